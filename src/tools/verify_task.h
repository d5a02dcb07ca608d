#pragma once
// The verify task as plain data: the settings of the verify window that a
// run reads, its task file (".vfj", UTF-16 LE with byte-order mark), the
// window's section of the program INI and the snapshot that keeps the
// program INI's settings while a task file is loaded. No window here: the
// verify window shows and changes this record. One thread at a time.
#include <QString>
#include <QStringList>

#include "engine/net/ftp_params.h"
#include "foundation/date_time.h"
#include "foundation/text_filter.h"
#include "task/backup_task.h"
#include "task/mail_data.h"
#include "task/sec_settings.h"
#include "tools/tool_task_file.h"

class TMemIniFile;
struct TVkSettings;

// Verify modes: separated files, zip archives per folder, one zip archive.
enum TVerifyMode : int { vmFiles = 0, vmZipPerDir = 1, vmSingleZip = 2 };

inline constexpr char kVerifyTaskExt[] = "vfj";
inline constexpr char kVerifySection[] = "Verify";

// The settings a loaded task file may change, taken when it is loaded and put
// back when the window closes.
struct TVOptions {
  QString Source, ZBase, Dest;  // backup location, zip base folder, reference folder
  int RAMode = 0;               // age mode
  int TmCount = 0;              // age count
  int PMode = 0;                // log mode word
  int BuMode = vmFiles;         // verify mode
  TDateTime Date = 0;
  bool DIgnore = false, FiSuffix = false, SySuffix = false;  // not used by the verify window
  bool Org = true;              // the reference is the source directory
  bool RegExp = false, UnPack = true, Decrypt = false;
  TSecSettings Bak, Sync;
  TFilterMode FilterMode = fmOff;
  QString DrvId, FilterString;
  TFtpParams FFtpPar;
};

struct TVerifyTask {
  QString Source;       // mode 0: a folder; modes 1 and 2: the path of a zip archive
  QString DestDir;      // the selected reference folder
  QString ZipBase;      // base folder of a backup with zip archives per folder
  int VerifyMode = vmFiles;
  bool Origin = true;   // "Source directory": the reference comes from the drive folders
  int AgeMode = 0;      // 0 to 11 (GetAgeLimits)
  int TimeCount = 0;    // the age count
  TDateTime AgeDate = 0;
  int ProtMode = 0;     // log mode word
  QString TaskLogName;  // log file pattern ("LogName")
  bool UnCompress = true;  // "Examine compressed single files"
  bool NoDecrypt = false;  // "No decryption of *.enc files"
  QString DefPwd;          // the fixed password; empty when none
  // Security copies left out: Selection holds the excluded kinds.
  TSecSettings BakSec, SyncSec;
  TFilterKeys Filter;   // the file-name filter on the reference name
  QString DriveIdent;   // "?" marks the drive letter
  bool VfFtp = false;   // the location is an FTP server
  TFtpParams FtpPar;
  TMailMode MailMode = mmNone;
  TMailData MailData;
  QString UserAccount, UserPwd;  // account for a network location
  QString VJobName;     // the task file; empty for a new task
  QString BuJobName;    // the backup task the task was made from
  int VfAction = 0;     // after-action preset of the progress window
  QString LastSource;   // the location read from the program INI
  QStringList SourceHistory, DestHistory;  // newest first
  TEditStatus EditStatus = esNew;
  bool LoadedTask = false;  // a task file was loaded or saved
  TVOptions VOptions;       // the settings from before loading a task file
};

// The window's settings at creation: defaults of the preferences (drive
// identifier, security-copy names with folders and files excluded), Today as
// the age date, FTP defaults, no mail.
void InitVerifyTask(TVerifyTask& task, const TVkSettings& prefs, TDateTime today);

// Sets the mode as the window does: the zip modes use the selected reference
// and never leave ".enc" files undecrypted; mode 0 cuts a location with an
// extension to its folder.
void SetVerifyMode(TVerifyTask& task, int mode);

// Snapshot and its return. RestoreVerifyOptions also ends the loaded task:
// no fixed password, both security-copy kinds excluded, no mail, age mode
// from the snapshot.
TVOptions SaveVerifyOptions(const TVerifyTask& task);
void RestoreVerifyOptions(TVerifyTask& task, const TVOptions& options);

// Loads a verify task file over Task: the snapshot first, then every key
// (a missing one as the format says; an invalid filter text is ignored, a
// date that is not readable is Today). False with Error when the file cannot
// be read; nothing changes then.
bool LoadVerifyTaskFile(TVerifyTask& task, const QString& fileName, const TVkSettings& prefs, TDateTime today,
                        QString& error);
// Writes Task to FileName through the replace guard. False with Error
// ("Error saving task ...") when it cannot be written; the task counts as
// saved in either case.
bool SaveVerifyTaskFile(TVerifyTask& task, const QString& fileName, QString& error);

// The program INI: section "Verify" and the histories "VSource" and
// "VDestination". Reading starts every program with the age mode "All", the
// preference's drive identifier, "Source directory" and no zip base.
void ReadVerifySettings(const TMemIniFile& ini, TVerifyTask& task, const TVkSettings& prefs, TDateTime today);
void WriteVerifySettings(TMemIniFile& ini, const TVerifyTask& task);
