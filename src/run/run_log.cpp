/*
 * Writes the lines of a run to up to two files, the held log and a private copy for mail or print,
 * each filtered by its own level. OpenLogFile settles levels, name, rotation and the copy; when
 * the log cannot be opened it sets ActMode to 0, and later write calls do nothing instead of
 * failing. Run lines pass through WriteToLog, which checks the level, and WriteLine, which makes
 * the text one line. InitLog and BeginLog also keep their lines, because CloseLogReporting repeats
 * them in the error log. CloseLogFile deletes the copy, so the mail must have read it before.
 */
#include "run/run_log.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"
#include "foundation/sys_version.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/append_file.h"
#include "platform/create_file.h"
#include "platform/event_log.h"
#include "platform/judged_path.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_texts.h"

QString RunLogSectionText() { return ProgramDisplayName() + QStringLiteral(" -"); }

// A short log that asks for details takes detail lines although their level is higher: word 5
// (level 1 with pmDetails) takes mode 6 (level 2 with pmDetails), since 1 >= 2 fails but the
// second test holds. Mode 2 without pmDetails stays out.
bool LevelAllows(int w, int mode) {
  if ((w & 3) >= (mode & 3)) return true;
  return (w & pmDetails) && (w & 3) == 1 && (mode & pmDetails);
}

// Works on UTF-16 units; surrogate pairs pass unchanged. A replaced character shows each of its
// UTF-8 bytes: TAB becomes \x09, U+0085 becomes \xC2\x85. A backslash in the text is not escaped,
// so the result cannot be reliably turned back into the name.
QString LogLineText(const QString& text) {
  const QString shown = DisplayFileName(text);
  QString out;
  out.reserve(shown.size());
  for (QChar c : shown) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) {
      for (char b : QString(c).toUtf8())
        out += QStringLiteral("\\x") + QStringLiteral("%1").arg(uint8_t(b), 2, 16, QLatin1Char('0')).toUpper();
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Bounds both name searches: OpenLogFile tries the plain name and then -1 to -100, CreateFresh the
// plain name and then -1 to -99.
constexpr int kMaxBusyNames = 100;
constexpr int kSummaryEntries = 100;
const QString kErrorMark = QString::fromUtf16(kLogErrorMark);
const QString kDetailMark = QStringLiteral("      -> ");

// Name opened for appending by the rule of every file a run appends to (no
// planted link, pipe or other user's file; see OpenAppendFile) and held; a
// file that is new or empty gets the UTF-8 byte-order mark first.
std::unique_ptr<THandleStream> OpenAppending(const QString& name, int& code) {
  int fd = -1;
  // Code is 0 exactly when a stream is returned; callers tell a busy file from other failures by
  // it.
  code = OpenAppendLocked(name, 0666, fd);
  if (code != 0) return nullptr;
  auto file = std::make_unique<THandleStream>(fd);
  struct stat st;
  static const char bom[] = "\xEF\xBB\xBF";
  // The size is read through the descriptor already held, so two runs starting on the same empty
  // file cannot both write the mark.
  if (::fstat(fd, &st) == 0 && st.st_size == 0 && file->Write(bom, 3) != 3) {
    code = ERROR_WRITE_FAULT;
    return nullptr;
  }
  return file;
}

// Name without extension + "-" + N + ".log".
QString BusyName(const QString& name, int n) { return RemoveFileExt(name) + QStringLiteral("-%1.log").arg(n); }

// The size of the open file File; -1 when unknown.
int64_t FileSize(const THandleStream& file) {
  struct stat st;
  return ::fstat(file.Handle(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// What a run says of a log it could not open: the error and the file.
QString OpenFailureText(int code, const QString& name) {
  return LogLineText(Tr("Error opening log file!") + u' ' + SystemErrorMessage(code) + QStringLiteral(": \"") + name +
                     u'"');
}

void SayOnStandardError(const QString& text) {
  std::fprintf(stderr, "vaultkeep: %s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

// A new file beside Name when Name is taken, so that two runs never share one.
std::unique_ptr<THandleStream> CreateFresh(const QString& name, QString& created) {
  for (int n = 0; n < kMaxBusyNames; ++n) {
    const QString candidate = n == 0 ? name : InsertBeforeExt(name, QStringLiteral("-%1").arg(n));
    const int fd = CreateFileHandle(candidate, false);
    if (fd >= 0) {
      created = candidate;
      return std::make_unique<THandleStream>(fd);
    }
    if (GetLastWinError() != ERROR_FILE_EXISTS) break;
  }
  return nullptr;
}

}  // namespace

TRunLog::TRunLog(const TVkSettings& prefs, TRunLogViews* views) : prefs_(prefs), views_(views) {
  if (!views_) {
    ownViews_ = std::make_unique<TRunLogViews>();
    views_ = ownViews_.get();
  }
  SysVersion = [] { return SysVersionString(); };
}

TRunLog::~TRunLog() = default;

void TRunLog::SetViews(TRunLogViews* views) {
  // The pointer views_ is never left null, so calls through it need no test; the default, once
  // made, is kept for later switches.
  if (!views && !ownViews_) ownViews_ = std::make_unique<TRunLogViews>();
  views_ = views ? views : ownViews_.get();
}

void TRunLog::WriteLine(THandleStream* file, const QString& text) {
  // After CloseMailLog TempProt is still true while fMail is null; this test then drops the copy's
  // lines.
  if (!file) return;
  const QByteArray bytes = LogLineText(text).toUtf8() + "\r\n";
  file->Write(bytes.constData(), bytes.size());  // a lost line is not worth failing the run
}

int TRunLog::OpenLogFile(int apm, const QString& logName, bool mailLog) {
  int w = apm;
  bool erase = (apm & pmDelete) != 0;
  // The command line's mode replaces the whole task word: its last digit is the new word, and a
  // value above 10 asks for a fresh file, so 12 gives level 2 with erase. One digit cannot hold
  // pmSummary or pmPrint, so errors are then not numbered and a copy is made only for mailLog.
  if (CmdProtMode >= 0) {
    w = CmdProtMode % 10;
    erase = CmdProtMode > 10;
  }
  ActMode = w & 7;
  ErrorSummary = (w & pmSummary) != 0;
  const bool wantCopy = mailLog || (w & pmPrint);
  // With the log off, a wanted copy still gets level 1, so a mail has the short lines.
  TempMode = wantCopy ? (ActMode != 0 ? ActMode : 1) : 0;
  fProt.reset();
  fMail.reset();
  OpenFailure.clear();
  int result = 0;
  if (ActMode > 0) {
    QString name;
    if (logName.isEmpty()) {
      name = DefaultLogFile;
    } else if (IsAbsolutePath(logName)) {
      name = logName;
    } else {
      GetLogDir(prefs_.Directories, name);
      name += logName;
    }
    const QString dir = ExtractFileDir(name);
    // Made with every link on the way judged; a refused way is said when the log is opened.
    if (!dir.isEmpty()) (void)ForceJudgedDirectories(dir);

    // The first name that nobody holds. Opening creates the file and takes the
    // hold in one step, so that parallel runs never share one or lose theirs.
    QString candidate = name;
    std::unique_ptr<THandleStream> held;
    // Only a sharing violation moves on to the next name; any other code ends the search and is
    // reported for the name that failed.
    for (int n = 1;; ++n) {
      held = OpenAppending(candidate, result);
      if (held || result != ERROR_SHARING_VIOLATION || n > kMaxBusyNames) break;
      candidate = BusyName(name, n);
    }
    LastLogFile = candidate;

    QString dated;
    const TVkLogSettings& ls = prefs_.LogSettings;
    // A LogSize of 500 means 512000 bytes, or 500000 with DecimalSizes; 0 sets no limit. The
    // product is taken in 64 bits so that a large setting cannot overflow.
    const int64_t limit = int64_t(ls.LogSize) * (ls.DecimalSizes ? 1000 : 1024);
    if (held && limit > 0 && FileSize(*held) > limit) {
      const QString target = InsertBeforeExt(LastLogFile, u' ' + FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date()));
      // Renamed while still held, so that no other run gets the file between the size check and
      // the move. If renaming fails, the run goes on in the oversized file.
      if (RenameOrDeleteHeldFile(LastLogFile, held->Handle(), ExtractFileName(target)) == 0) {
        dated = target;
        held.reset();
      }
    }
    // After a rotation held is empty, so erase does not touch the dated file; the reopening below
    // starts the new one.
    if (held && erase) {
      (void)RenameOrDeleteHeldFile(LastLogFile, held->Handle(), QString());
      held.reset();
    }
    // What stands at the name now is opened by the same rule.
    if (result == 0 && !held) held = OpenAppending(LastLogFile, result);
    if (result == 0) {
      fProt = std::move(held);
      if (!dated.isEmpty()) {
        WriteToLog(1, TryFormat(Tr("Continuation of \"%s\""), {dated}));
        WriteToLog(1, QString());
      }
    } else {
      // A log that cannot be opened turns logging off rather than stopping the run; ActMode 0 also
      // makes ReopenLogFile do nothing.
      ActMode = 0;
      OpenFailure = OpenFailureText(result, LastLogFile);
    }
  }
  TempProt = false;
  TempLogName.clear();
  LogHeader.clear();
  if (result == 0 && wantCopy) {
    QString dir = TempDir;
    if (dir.isEmpty()) dir = WorkTempDir.isEmpty() ? DefaultTempDir : WorkTempDir;
    // The copy lies in a private folder of this run: what it is named by
    // stays this run's file until the mail has read it.
    int code = ForceJudgedDirectories(dir);
    if (code == 0) code = copyDir_.Create(AddTrailingDelimiter(dir));
    if (code != 0)
      WriteToLog(1, QStringLiteral("  *** ") + Format(Tr("Could not create directory: \"%s\""), {dir}) +
                        QStringLiteral(" (") + SystemErrorMessage(code) + QStringLiteral(")"));
    const QString name = copyDir_.Path() + prefs_.LogSettings.MailLogPrefix +
                         FormatDateTime(QStringLiteral(" yy-mm-dd hh-nn-ss"), Now()) + QStringLiteral(".log");
    QString created;
    if (code == 0) fMail = CreateFresh(name, created);
    // A failed copy does not change the result: TempLogName stays empty and TempProt false, so
    // nothing is copied or printed later.
    if (fMail) {
      static const char bom[] = "\xEF\xBB\xBF";
      if (fMail->Write(bom, 3) == 3) {
        TempLogName = created;
        TempProt = true;
      } else {
        fMail.reset();
        DeleteFilePath(created);
      }
    }
  }
  // An empty list is not the same as no list: WriteErrorToLog numbers errors only while one
  // exists, from here until CloseLogFile resets it.
  LogErrorList = QStringList();
  return result;
}

void TRunLog::CheckLogError(int errorCode, Prompter* prompts) {
  if (errorCode <= 0) return;
  // Said whoever watches: a run without its log must not pass unnoticed.
  SayOnStandardError(OpenFailureText(errorCode, LastLogFile));
  if (prompts) {
    prompts->ShowError(Tr("Error opening log file!") + u'\n' + SystemErrorMessage(errorCode) + u'\n' +
                           DisplayFileName(LastLogFile),
                       0);
  } else if (EventSourceRegistered) {
    WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_ERROR_TYPE, 1, 0xC000000D, {});
  }
}

void TRunLog::InitLog(const QString& action) {
  LogTime = false;
  LogHeader = ProgramDisplayName() + BitnessText() + QStringLiteral(" (") + Tr("Version") + u' ' +
              ProgramVersion4() + QStringLiteral(") [") +
              QStringLiteral("%1").arg(ActMode, 2, 16, QLatin1Char('0')).toUpper() + u']' + QStringLiteral(" - ") +
              action;
  WriteToLog(1, LogHeader);
  WriteToLog(2, QStringLiteral("  ") + Tr("Operating system: ") + SysVersion());
}

void TRunLog::BeginLog(TDateTime dt, const QString& desc) {
  LogBegin = QStringLiteral("  ==> ") + Tr("Start: ") + DateTimeToStr(dt) + QStringLiteral(" - ") + desc;
  WriteToLog(1, LogBegin);
  if (!StartNote.isEmpty()) WriteToLog(1, StartNote);
}

void TRunLog::WriteToLog(int mode, const QString& msg) {
  QString text = msg;
  if (CurrentLogMode() == 3 && LogTime && !msg.isEmpty()) {
    // Up to four leading blanks give way to the time, so deeper indents stay visible: a detail
    // line starts with six and keeps two of them.
    qsizetype blanks = 0;
    while (blanks < 4 && blanks < msg.size() && msg[blanks] == u' ') ++blanks;
    text = FormatDateTime(QStringLiteral("  hh:nn:ss.zzz:"), Now()) + u' ' + msg.mid(blanks);
  }
  if (fProt && LevelAllows(ActMode, mode)) WriteLine(fProt.get(), text);
  if (TempProt && LevelAllows(TempMode, mode)) WriteLine(fMail.get(), text);
}

void TRunLog::WriteErrorToLog(int mode, const QString& gMsg, const QString& aMsg, const QString& eMsg1,
                              const QString& eMsg2) {
  const int level = CurrentLogMode();
  QString line;
  if (level >= 2 && (mode & 3) <= level && ErrorSummary && LogErrorList) {
    const qsizetype a = LogErrorList->size();
    // The slot is taken before the views are called, so an error logged during those calls gets
    // the next number instead of the same one.
    LogErrorList->append(QString());
    QString head = QStringLiteral("(%1)").arg(a + 1);
    if (ShowErrors) {
      if (a == 0) views_->OpenErrorList(TaskName, Tr("Summary of errors:"));
      // Shown as in the log: a name's line break cannot split or hide the entry.
      views_->AddErrorListItem(LogLineText(head + u' ' + aMsg));
    }
    if (!gMsg.isEmpty()) head += u' ' + gMsg;
    head += QStringLiteral(": ") + aMsg;
    (*LogErrorList)[a] = head;
    line = kErrorMark + head;
  } else {
    line = kErrorMark + aMsg;
  }
  WriteToLog(mode, line);
  if (level >= 2 || (ActMode & pmDetails)) {
    if (!eMsg1.isEmpty()) WriteToLog(mode, kDetailMark + eMsg1);
    if (!eMsg2.isEmpty()) WriteToLog(mode, kDetailMark + eMsg2);
  }
}

void TRunLog::WriteErrorToLog(int mode, const QString& gMsg, const QString& aMsg, int errCode) {
  const QString detail =
      errCode == 0 ? QString() : TryFormat(Tr("System error: %s"), {SystemErrorMessage(errCode)});
  WriteErrorToLog(mode, gMsg, aMsg, detail, QString());
}

void TRunLog::WriteErrorSummary() {
  LogTime = false;
  if (!LogErrorList || !ErrorSummary || LogErrorList->isEmpty()) return;
  WriteToLog(2, kErrorMark + Tr("Summary of errors:"));
  const qsizetype shown = qMin<qsizetype>(LogErrorList->size(), kSummaryEntries);
  for (qsizetype i = 0; i < shown; ++i) WriteToLog(2, QStringLiteral("      => ") + LogErrorList->at(i));
  // With 130 errors the first 100 are listed and the last line counts the other 30.
  if (LogErrorList->size() > kSummaryEntries)
    WriteToLog(2, QStringLiteral("      => ") +
                      TryFormat(Tr("%u more errors"), {LogErrorList->size() - kSummaryEntries}));
}

void TRunLog::FlushLogFile(int mode) {
  // Every line goes to the file when it is written: nothing waits in a buffer.
  (void)mode;
}

void TRunLog::ReleaseLogFile(int mode) {
  // ActMode stays as it is, so ReopenLogFile knows the log is wanted; until then lines reach only
  // the copy.
  if (CurrentLogMode() >= mode && fProt) fProt.reset();
}

void TRunLog::ReopenLogFile(int mode) {
  if (CurrentLogMode() >= mode && !fProt && ActMode > 0) {
    int code = 0;
    // Reopens the very file used before, with no search for a free name. If that fails, ActMode
    // stays set but further lines reach only the copy, until a later call succeeds.
    fProt = OpenAppending(LastLogFile, code);
    if (!fProt) {
      OpenFailure = OpenFailureText(code, LastLogFile);
      SayOnStandardError(OpenFailure);
    }
  }
}

void TRunLog::CloseMailLog() { fMail.reset(); }

void TRunLog::CloseLogReporting(int exitCode, const QString& reason) {
  if (exitCode != 0 && !IsPortable) {
    // Code 5, a canceled run, is entered in the error log but not counted.
    if (exitCode != 5) ++ErrorCount;
    QString dir;
    GetLogDir(prefs_.Directories, dir);
    const QString name = dir + QString::fromUtf16(kErrorLogName);
    std::unique_ptr<THandleStream> file;
    int code = 0;
    // Only a file that another run holds is worth a second try.
    for (int attempt = 0; attempt < 2 && !file && (attempt == 0 || code == ERROR_SHARING_VIOLATION); ++attempt) {
      if (attempt > 0) RunHost::current().sleepMs(2000);
      file = OpenAppending(name, code);
    }
    if (!file) SayOnStandardError(OpenFailureText(code, name));
    if (file) {
      WriteLine(file.get(), LogHeader);
      WriteLine(file.get(), LogBegin);
      WriteLine(file.get(), kErrorMark + (reason.isEmpty() ? TaskResultText(exitCode) : reason));
      WriteLine(file.get(), QString());
    }
  }
  CloseLogFile();
}

void TRunLog::CloseLogFile() {
  if (ActMode > 0 && fProt) WriteLine(fProt.get(), QString());
  fProt.reset();
  ActMode = 0;
  TempMode = 0;
  fMail.reset();
  TempProt = false;
  if ((TaskProtMode & pmPrint) && !TempLogName.isEmpty()) {
    if (PrintLog)
      PrintLog(TempLogName);
    else
      std::fprintf(stderr, "%s\n", Tr("The log cannot be printed without windows.").toLocal8Bit().constData());
  }
  // The copy goes as soon as PrintLog returns, so PrintLog must have finished reading by then.
  // Clearing the name keeps a second call from printing again.
  if (!TempLogName.isEmpty()) DeleteFilePath(TempLogName);
  TempLogName.clear();
  copyDir_.Remove();
  LogErrorList.reset();
  if (ShowErrors) views_->CloseErrorList();
}
