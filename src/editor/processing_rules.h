#pragma once
// The rules of the editor's file processing (compression, encryption), the
// couplings of synchronisation and source deletion, and the option pages of
// "Other options": what each page shows for a task and what "Apply changes"
// stores from it. The task records hold the checked states, so a box that a
// rule unchecks is cleared in the task. No I/O, no window; any thread.
#include <QString>
#include <QStringList>
#include <functional>

#include "task/key_mode.h"
#include "task/task_settings.h"

// Enabled and shown states of the processing controls.
struct TProcessingControls {
  bool KeyLengthVisible = false;   // the key-length panel: with encryption
  bool EncNamesEnabled = false;    // "Encrypt filenames": zip layouts with encryption
  bool CompressEnabled = true;     // "Compress files"
  bool ZipCompressVisible = false; // "as zip": layouts 0 to 3 with compression
  bool NoCompVisible = false;      // the types not compressed, their label and button
  bool FixPwdEnabled = false;      // "Use fixed password": with encryption
  bool CryptPwdEnabled = false;    // its button: with a fixed password
};

// The states of the compression and encryption controls, clearing in Task
// what they uncheck and checking "Compress files" where an encrypted archive
// is always compressed.
TProcessingControls UpdateProcessingControls(TTaskSettings& task);

// "Compress files" set to On: "as zip" follows it.
void SetCompression(TTaskSettings& task, bool on);
// "Encrypt files" set to On (a fixed password is dropped when it goes off):
// an FTP destination with compression and encryption cannot compare sizes,
// so such a compare mode falls back to newer time stamps; the changed-
// encryption flag holds only for per-file zip compression.
void SetEncryption(TTaskSettings& task, bool on);
// Types not compressed from a list editor: an empty entry means files
// without extension ("<ohne>"); sorted, without duplicates.
QStringList NoCompressTypes(const QStringList& chosen);

// Synchronisation set to Mode (0 switches it off with what belongs to it).
// Entries' synchronisation counters restart when it is switched on.
void SetSyncMode(TTaskSettings& task, TSyncMode mode);
// Source deletion turned on: files are verified and synchronisation is off.
void EnableSourceDelete(TTaskSettings& task);
// The ignore flag handed to the comparison dialog: for "automatic" (bit 1)
// true when the file systems differ and one is FAT or exFAT, else bit 0.
bool CompareIgnoreDst(int dstIgnore, bool kindsDiffer, bool fatInvolved);
// Size comparison is offered unless the FTP destination changes the sizes.
bool SizeCompareOffered(const TTaskSettings& task);

// The fifteen option pages, in the order of their list.
enum TOptionPageIndex {
  opDescription, opSecurity, opLogFile, opLogSettings, opFilenames, opJunctions, opBuffer, opTimeout,
  opPriority, opSpeed, opTimestamp, opSkipDirs, opScanDirs, opDisplay, opMedia, opPageCount
};

// The smallest buffer in KiB, and the largest for FTP and local destinations.
constexpr int kMinBufferKiB = 64;
constexpr int kFtpMaxBufferKiB = 16384;
constexpr int kLocalMaxBufferKiB = 524288;
int MaxBufferKiB(bool ftp);

// The values of every option page's controls.
struct TOptionValues {
  QStringList Description;
  QString Password, Confirm;
  bool TaskLog = false;  // "Use following log file for current task"
  QString LogName;
  bool DeleteLog = false;
  int LogMode = 0;  // "Off", "Short", "Long", "Verbose"
  bool Warnings = false, Print = false, ErrSummary = false;
  int CaseMode = 0;  // 0 none, 1 lower, 2 upper
  bool Replace = false;
  QString ReplChar;
  bool IgnoreJunctions = true, Junctions = false, FollowJunction = false;
  bool JunctionsEnabled = false, FollowEnabled = false;
  int BufferKiB = kMinBufferKiB, BufferMaxKiB = kLocalMaxBufferKiB;
  bool UseCache = true, UseCacheVisible = true, NoAttributes = false;
  int Timeout = 0, TimeoutMax = 1;
  int PriorityItem = 0;  // "Normal", "Very low", "Low", "High", "Very high"
  bool ReduceLoad = false;
  int Speed = 0;
  bool Timestamp = false, SkipDirs = false, ScanDirs = false, DisplayOff = false, ErrorList = false,
       NoVolume = false;
};

// The pages' values as the task holds them.
TOptionValues LoadOptionValues(const TTaskSettings& task);
// A mode word's level and boxes on the page "Log settings".
void ShowLogMode(TOptionValues& v, int mode);
// "Use junction paths" is offered for layouts 0 and 6 on a local destination.
bool FollowJunctionOffered(const TTaskSettings& task, bool junctions);
// The radio item of a thread priority and back.
int PriorityItem(int priority);
int ItemPriority(int item);

// The case of file names: 1 lower, 2 upper, else none; into the FTP
// connection for an FTP destination.
void SetCaseMode(TTaskSettings& task, int mode);

enum class TApplyResult { Applied, PwdMismatch, PwdUnauthorized, NoReplChar };

// What "Apply changes" on page Index stores into Task. The security page asks
// AskCurrent for the current password before it changes one (false: not
// given); the log file is made relative to LogDir when it lies below it.
TApplyResult ApplyOptionPage(TTaskSettings& task, int index, const TOptionValues& v, const QString& logDir,
                             const std::function<bool(QString& pwd)>& askCurrent);
