#pragma once
// The log of a backup, restore, verify or clean-up run: a UTF-8 file appended
// per run at the level of the task's log-mode word, a copy for the report mail
// and the printer, numbered errors with a summary, and the program-wide error
// log "VkErrors.log". The log file is held (locked) while the run writes it;
// a second run finding it held logs into "name-1.log", "name-2.log", ...
// Lines are written straight to the file (nothing is buffered), so a crash
// loses no line. Main thread only: workers report through the run.
//
// Calling order: OpenLogFile, CheckLogError, InitLog, BeginLog, WriteToLog /
// WriteErrorToLog ..., WriteErrorSummary, CloseMailLog (mail step), CloseLogFile.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/date_time.h"
#include "run/run_work_dir.h"

class Prompter;
class THandleStream;
struct TVkSettings;

// Log-mode word bits (TProtMode).
enum : int {
  pmLevelMask = 0x03,
  pmDetails = 0x04,
  pmPrint = 0x40,
  pmSummary = 0x80,
  pmDelete = 0x100,
};

inline constexpr char16_t kErrorLogName[] = u"VkErrors.log";

// The live error list, which the log shows besides the prompter; the headless
// default has none.
class TRunLogViews {
 public:
  virtual ~TRunLogViews() = default;
  // The live list of errors, at the screen's top right.
  virtual void OpenErrorList(const QString& title, const QString& description) {}
  virtual void AddErrorListItem(const QString& text) {}
  virtual void CloseErrorList() {}
};

// The marks by which the text viewer finds its way in a run log: the start of
// each run's header line (the program's name and " -") and of an error line.
QString RunLogSectionText();
inline constexpr char16_t kLogErrorMark[] = u"  *** ";

// True when a line of Mode belongs in a log of word W.
bool LevelAllows(int w, int mode);

// Text as one line of a log or report: bytes of names that are not UTF-8, and
// the UTF-8 bytes of control characters (CR, LF, TAB, DEL, C1) and of the line
// and paragraph separators, show as \xHH, so that no name can start a line.
QString LogLineText(const QString& text);

class TRunLog {
 public:
  // Prefs (log size, log folder, name of the mail copy) and Views must outlive
  // the log; nullptr views use the headless default.
  explicit TRunLog(const TVkSettings& prefs, TRunLogViews* views = nullptr);
  TRunLog(const TVkSettings&&, TRunLogViews* = nullptr) = delete;
  ~TRunLog();
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;
  // Views in place of those given at construction (nullptr: the headless
  // default); they must outlive the log or be replaced before they go.
  void SetViews(TRunLogViews* views);

  // Opens the log for a run with word APm and file LogName (empty: the default
  // log; relative: in the log folder), and the mail/print copy when MailLog or
  // APm has pmPrint. Returns 0 or the Windows code of the failure (the run then
  // has no log).
  int OpenLogFile(int apm, const QString& logName, bool mailLog);
  // Tells about a failed open: on standard error, and an error message
  // through Prompts, or without one (a quiet run) an entry in the event log
  // when the event source is registered.
  void CheckLogError(int errorCode, Prompter* prompts);
  // The header line (program, version, mode, Action) and the system line.
  void InitLog(const QString& action);
  // "  ==> Start: " + Dt + " - " + Desc.
  void BeginLog(TDateTime dt, const QString& desc);

  void WriteToLog(int mode, const QString& msg);
  void WriteToLog(const QString& msg) { WriteToLog(1, msg); }
  void WriteToLog() { WriteToLog(1, QString()); }
  // An error entry: numbered and kept for the summary in long and verbose logs
  // with the summary on; details after "      -> ".
  void WriteErrorToLog(int mode, const QString& gMsg, const QString& aMsg, const QString& eMsg1,
                       const QString& eMsg2);
  void WriteErrorToLog(const QString& gMsg, const QString& aMsg, const QString& eMsg1, const QString& eMsg2) {
    WriteErrorToLog(1, gMsg, aMsg, eMsg1, eMsg2);
  }
  // ErrCode 0: no details; else "System error: " + the text of the Windows code.
  void WriteErrorToLog(int mode, const QString& gMsg, const QString& aMsg, int errCode);
  void WriteErrorToLog(const QString& gMsg, const QString& aMsg, int errCode) {
    WriteErrorToLog(1, gMsg, aMsg, errCode);
  }
  void WriteErrorToLog(int mode, const QString& gMsg, const QString& aMsg) {
    WriteErrorToLog(mode, gMsg, aMsg, QString(), QString());
  }
  void WriteErrorToLog(const QString& gMsg, const QString& aMsg) { WriteErrorToLog(1, gMsg, aMsg); }
  // The numbered errors again, at most 100 and a count of the others.
  void WriteErrorSummary();

  // When the current level is at least Mode: nothing to flush (lines are never
  // buffered), close the log, or open it again for appending (around external
  // programs that write into it).
  void FlushLogFile(int mode);
  void ReleaseLogFile(int mode);
  void ReopenLogFile(int mode);
  int CurrentLogMode() const { return ActMode & 3; }

  // Closes the mail/print copy (the report-mail step, which ends every run).
  void CloseMailLog();
  // Ends the run's log.
  void CloseLogFile();
  // Ends the run's log; a run whose exit code ExitCode is not 0 also goes
  // into "VkErrors.log", with Reason, or when that is empty the exit code's text.
  void CloseLogReporting(int exitCode, const QString& reason = QString());

  // Set by the caller.
  int CmdProtMode = -1;    // log mode of the command line; -1 = not given
  QString StartNote;       // written after the start line of every run when not empty
  int TaskProtMode = 0;    // the task's word (pmPrint prints the copy at the end)
  bool ShowErrors = false; // live error list wanted
  bool IsPortable = false; // portable programs keep no error log
  QString TaskName;        // title of the live error list
  // Folder of the mail/print copy, with trailing "/"; empty = the temporary folder in use.
  QString TempDir;
  // The system line's text; tests fix it.
  std::function<QString()> SysVersion;
  // Prints the mail/print copy after a run whose task word has pmPrint, with
  // the program's printer settings; main thread. Empty (runs without windows):
  // nothing is printed and standard error says so.
  std::function<void(const QString& fileName)> PrintLog;

  // Run state.
  int ActMode = 0;  // word AND 7 of the open log; 0 = no log
  int TempMode = 0; // level of the mail/print copy; 0 = none
  bool ErrorSummary = false;
  bool LogTime = false;  // verbose logs: time in front of each line
  QString LastLogFile;
  // Empty, or what the last OpenLogFile (or a reopening) could not open, said
  // as the run's result says it: the error and the file.
  QString OpenFailure;
  bool TempProt = false;
  QString TempLogName;
  QString LogHeader;
  QString LogBegin;
  std::optional<QStringList> LogErrorList;

 private:
  void WriteLine(THandleStream* file, const QString& text);

  const TVkSettings& prefs_;
  TRunLogViews* views_;
  std::unique_ptr<TRunLogViews> ownViews_;
  std::unique_ptr<THandleStream> fProt;
  std::unique_ptr<THandleStream> fMail;
  TRunWorkDir copyDir_;  // holds the mail/print copy
};
