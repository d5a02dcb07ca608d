#pragma once
// What the restore, verify and clean-up tasks share: the task file and its
// edit status, the network account, the fixed password, the drive
// identifier, the log, mail and FTP settings, the file-name filter as data,
// the histories of the two location combos, and the keys and sections that
// hold them in a tool task file. The windows show and change this data; the
// runs read it. Plain data; the interface thread uses it.
#include <QString>
#include <QStringList>
#include <functional>

#include "engine/net/ftp_connection.h"
#include "engine/net/ftp_params.h"
#include "foundation/date_time.h"
#include "foundation/text_filter.h"
#include "task/backup_task.h"
#include "task/mail_data.h"
#include "task/sec_settings.h"

class TMemIniFile;
class TUnicodeIniFile;
struct TVkSettings;

// A file-name filter as the task keeps it ("Regular", "FilterMode",
// "Filter"), so that a task and its snapshot copy it.
struct TToolFilter {
  bool Regular = false;
  TFilterMode Mode = fmOff;
  QString Text = QStringLiteral("*");

  // Mode and kind, then the text; false when the text is not a legal filter
  // (Filter keeps its previous text then).
  bool ApplyTo(TTextFilter& filter) const;
  void TakeFrom(const TTextFilter& filter);
  bool operator==(const TToolFilter&) const = default;
};

// Reads the three keys over Filter; a text that is not a legal filter is
// ignored and the filter keeps its text.
void ReadToolFilter(const TMemIniFile& ini, const QString& section, TToolFilter& filter);
void WriteToolFilter(TMemIniFile& ini, const QString& section, const TToolFilter& filter);

// The drive identifier with the placeholder "?" appended when it has none.
QString WithDrivePlaceholder(const QString& driveId);

// How a tool connects to its server: Questions asks for what is missing
// (null: nothing is asked); MakeDir: a missing server folder is made.
TFtpConnectContext ToolFtpContext(const TVkSettings& prefs, Prompter* questions, bool makeDir);

// The mail mode a task file's "SendMail" gives: kept only when the mail
// settings name a server and at least one recipient, else mmNone.
TMailMode KeptMailMode(int stored, const TMailData& data);

// Restore, verify and clean-up modes of the backup's layout: a mode other
// than 0 only for a location ending in ".zip".
int ZipModeFor(const QString& source, int mode);

// Age modes of restore and verify: 3, 5, 7, 9 "older than" and 4, 6, 8, 10
// "newer than" days, weeks, months or years.
bool AgeModeHasCount(int ageMode);
bool AgeModeIsOlder(int ageMode);
int AgeUnitOf(int ageMode);  // 0 days ... 3 years; 0 for modes without count
int AgeModeOfUnit(int unit, bool older);
// Modes 1, 2 and 11 take a date.
bool AgeModeHasDate(int ageMode);

// Security-copy texts of the tool windows: "Disabled" when the group is off,
// "Ignore" for a record without selection, else the lines for folders and
// files.
QString SecCopyText(const TSecSettings& sec, bool enabled);

// The answers of the save question.
enum class TSaveAnswer { Yes, No, Cancel };

// What every tool task's snapshot keeps besides the kind's own settings, so
// that a loaded task's location kind, account, log, age count and date,
// security copies, filter, drive identifier and FTP settings do not outlive
// the window's closing.
struct TToolOptions {
  bool Ftp = false;
  QString Account, AccountPwd, LogName;
  int PMode = 0;    // log mode word
  int TmCount = 0;  // age count
  TDateTime Date = 0;
  TSecSettings Bak, Sync;
  bool RegExp = false;
  TFilterMode FilterMode = fmOff;
  QString DrvId, FilterString;
  TFtpParams FFtpPar;
};

class TToolTask {
 public:
  // Prefs must outlive the task.
  explicit TToolTask(const TVkSettings& prefs);
  virtual ~TToolTask() = default;
  TToolTask(const TToolTask&) = delete;
  TToolTask& operator=(const TToolTask&) = delete;

  const TVkSettings& Prefs;

  QString Source;       // the backup location: folder, archive path, or empty for FTP
  QString Dest;         // the second folder of the window (destination or reference)
  QString LastSource;   // the window's own location; the documents folder at first
  QString TaskFile;     // the loaded or saved task file; empty for an unsaved task
  QString BuJobName;    // backup task file the task was made from
  QString TaskLogName;  // "LogName": the task's log-name pattern
  int ProtMode = 0;     // the log mode word
  QString DriveId;      // drive identifier; "?" stands for the drive
  QString FixedPwd;     // fixed password for encrypted files; empty = none
  QString UserAccount, UserPwd;  // network account for the location
  bool UseFtp = false;  // the location is an FTP server
  TFtpParams FtpPar;
  TMailMode MailMode = mmNone;
  TMailData MailData;
  int AgeMode = 0;      // the kind's age modes
  int TimeCount = 0;    // units of the age modes that count
  TDateTime Date = 0;   // date of the age modes that take one
  bool DateUnread = false;  // the loaded task file's "Date" was no date (Date is today then)
  TSecSettings Bak, SyncSec;  // security copies of backups and of synchronisation
  TToolFilter Filter;
  bool LoadedTask = false;   // a task file was loaded or saved
  bool LoadingTask = false;  // a task file is being read
  QStringList SourceHistory, DestHistory;  // newest first

  TEditStatus EditStatus() const { return editStatus_; }
  void SetEditStatus(TEditStatus status);
  // Every change of a task's setting but the drive identifier.
  void Changed() { SetEditStatus(esChanged); }
  // Called after every SetEditStatus (the window enables its save button).
  std::function<void()> OnEditStatus;

  // The text of the last failed save or load, as shown; empty after a success.
  QString SaveError;

  // The task file of the kind: false with SaveError set on failure (a file
  // that cannot be read leaves the task as it was). A load takes the
  // snapshot first; a loaded or saved task is saved and loaded. A failed
  // save keeps the task changed and the old file whole.
  virtual bool LoadTaskFile(const QString& fileName) = 0;
  virtual bool SaveTaskFile(const QString& fileName) = 0;

  // The snapshot of the window's own settings, held while a task file is
  // loaded: LoadTaskFile takes it unless one is held already (a second task
  // loaded keeps the settings from before the first). RestoreOptions puts it
  // back (closing the window), only while one is held, and then also
  // switches the mail off, clears the fixed password and the task file and
  // marks the task not loaded.
  void SaveOptions();
  void RestoreOptions();
  bool HasSnapshot() const { return snapshot_; }

  // The window's own settings in the program INI, remembered by the kind's
  // Init: SaveToIni writes them there (nothing without a name); false with
  // SaveError (the file and the reason) when the file cannot be written.
  // The window's own settings from the program INI IniName, read by the
  // first call with a name (the kind says what a later one does).
  virtual void Init(const QString& iniName) = 0;
  const QString& IniName() const { return iniName_; }
  void ClearIniName() { iniName_.clear(); }
  bool SaveToIni();

  // Nothing to do (0) unless the task is changed. Otherwise Ask gets the
  // question ("Save changed task to "<file>"?", or NewTaskQuestion + "?" for
  // an unsaved task). Cancel answers 2. Yes calls Save: 0 when it saved,
  // 2 when it did not (a cancelled file dialog or a failed save keeps the
  // window and the changes). No answers 1 for an unsaved task, else marks
  // the task saved and answers 0.
  int ConfirmSaveChanges(const QString& newTaskQuestion, const std::function<TSaveAnswer(const QString&)>& ask,
                         const std::function<bool()>& save);

 protected:
  // Keeps IniName for SaveToIni; false (nothing to read) when a name is held
  // already or IniName is empty.
  bool TakeIniName(const QString& iniName);
  // The kind's section and histories of the program INI.
  virtual void WriteWindowSettings(TUnicodeIniFile& ini) const = 0;

  // The kind's own settings into its snapshot record (Take) or back; it
  // calls ExchangeShared for the shared part.
  virtual void ExchangeSnapshot(bool take) = 0;
  // What the kind clears besides once its snapshot was put back.
  virtual void SnapshotPutBack() {}
  void ExchangeShared(bool take, TToolOptions& kept);
  template <class T>
  static void Exchange(bool take, T& field, T& kept) {
    if (take)
      kept = field;
    else
      field = kept;
  }

  // Something is there to read (a folder too: reading it says what it is).
  static bool TaskFileExists(const QString& fileName);
  // The frame of LoadTaskFile: opens FileName (false with the reason in
  // SaveError, the task unchanged; a file without Section is "not a task
  // file"), takes the snapshot, sets TaskFile; then
  // ReadSection reads the kind's keys and ReadTaskSections the shared ones;
  // the task is loaded and saved.
  bool ReadTaskFile(const QString& fileName, const QString& section,
                    const std::function<void(const TUnicodeIniFile&)>& readSection);
  // The frame of SaveTaskFile, through the replace guard: [Global] dropped,
  // [Unicode], Section emptied and filled by WriteSection, its "SendMail",
  // then WriteTaskSections. On failure SaveError is "Error saving task
  // "<file>"!"; else the task is saved and loaded from FileName.
  bool WriteTaskFile(const QString& fileName, const QString& section,
                     const std::function<void(TUnicodeIniFile&)>& writeSection);

  // In a task file's action section: "Password" only with a fixed password.
  void WriteFixedPassword(TUnicodeIniFile& ini, const QString& section) const;
  void ReadFixedPassword(const TUnicodeIniFile& ini, const QString& section);
  // [Ftp] with [Proxy], [Mail], then [User] with "Username" and "Password".
  void WriteTaskSections(TUnicodeIniFile& ini) const;
  // [Ftp], [Mail] with "SendMail" of Section, and [User].
  void ReadTaskSections(const TUnicodeIniFile& ini, const QString& section);
  // Loads both histories from the program INI's sections.
  void ReadHistories(const TMemIniFile& ini, const QString& sourceSection, const QString& destSection);
  void WriteHistories(TMemIniFile& ini, const QString& sourceSection, const QString& destSection) const;

 private:
  TEditStatus editStatus_ = esNew;
  QString iniName_;
  bool snapshot_ = false;
};
