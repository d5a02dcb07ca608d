/*
 * Keeps a task's processing settings consistent with each other and carries the option pages
 * between the task and TOptionValues. The setters store one choice with its direct consequences,
 * while UpdateProcessingControls settles the dependent boxes in the task and derives the control
 * states from the result. LoadOptionValues fills the values of all pages at once; ApplyOptionPage
 * writes back only the page it is given. The log file, log settings and display pages share the
 * word TaskProtMode, so each changes single bits and leaves the others standing.
 */
#include "editor/processing_rules.h"

#include <algorithm>

#include "editor/log_rules.h"
#include "foundation/comma_text.h"
#include "foundation/thread_priority.h"

namespace {

constexpr int kShowErrors = 0x400;
// The bits of the log word that the page "Log settings" owns.
constexpr int kLogPageBits = kLogLevelMask | kLogDetails | kLogPrint | kLogSummary;

const QString kNoExtension = QStringLiteral("<ohne>");

}  // namespace

// The order matters: boxes are settled in the task first and the states read from them afterwards.
// An encrypted zip layout forces Compress on before NoCompVisible is worked out, yet the type list
// stays hidden there because CompressEnabled is false.
TProcessingControls UpdateProcessingControls(TTaskSettings& task) {
  TProcessingControls c;
  TTaskProcessing& p = task.Processing;
  const bool zip = IsZipLayout(task.Dest.DestMode);
  if (!p.Encrypt) {
    p.FixPwd = false;
    p.CryptPwd.clear();
  }
  if (zip) p.ZipCompress = false;
  if (!zip || !p.Encrypt) p.EncNames = false;
  c.KeyLengthVisible = p.Encrypt;
  c.EncNamesEnabled = zip && p.Encrypt;
  if (zip) {
    c.CompressEnabled = !p.Encrypt;
    // An encrypted archive is always compressed.
    if (p.Encrypt) p.Compress = true;
  } else {
    c.CompressEnabled = !(p.ZipCompress && p.Encrypt);
  }
  // Per-file zip cannot outlive compression, so "as zip" is cleared with it.
  if (!p.Compress) p.ZipCompress = false;
  c.NoCompVisible = p.Compress && c.CompressEnabled;
  c.ZipCompressVisible = !zip && p.Compress;
  c.FixPwdEnabled = p.Encrypt;
  c.CryptPwdEnabled = p.Encrypt && p.FixPwd;
  return c;
}

void SetCompression(TTaskSettings& task, bool on) {
  task.Processing.Compress = on;
  task.Processing.ZipCompress = on && !IsZipLayout(task.Dest.DestMode);
}

void SetEncryption(TTaskSettings& task, bool on) {
  TTaskProcessing& p = task.Processing;
  p.Encrypt = on;
  if (!on) {
    p.FixPwd = false;
    p.CryptPwd.clear();
  }
  if (task.Dest.BuFtp && on && p.Compress && task.Scanning.CompareMode > 1) task.Scanning.CompareMode = 0;
  // Any nonzero LastCrypt counts as encrypted. With ZipCompress on and LastCrypt 1, switching
  // encryption off sets the flag and switching it on again clears it.
  task.Info.EncChg = p.ZipCompress && (on != (task.Info.LastCrypt != 0));
}

// The first spelling of a type wins, since duplicates are found without regard to case: " zip",
// "ZIP" and "" give "<ohne>", "zip".
QStringList NoCompressTypes(const QStringList& chosen) {
  QStringList types;
  for (const QString& type : chosen) {
    const QString t = type.trimmed().isEmpty() ? kNoExtension : type.trimmed();
    if (!types.contains(t, Qt::CaseInsensitive)) types << t;
  }
  std::sort(types.begin(), types.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return types;
}

void SetSyncMode(TTaskSettings& task, TSyncMode mode) {
  TTaskSync& s = task.Sync;
  if (mode == syOff) {
    s.SyncMode = syOff;
    s.SyncFiles = false;
    s.UseRecycler = false;
    return;
  }
  s.SyncMode = mode;
}

void EnableSourceDelete(TTaskSettings& task) {
  task.Processing.DeleteSource = true;
  task.Processing.Verify = true;
  SetSyncMode(task, syOff);
}

bool CompareIgnoreDst(int dstIgnore, bool kindsDiffer, bool fatInvolved) {
  // Bit 1 outranks bit 0, so the value 3 is handled as automatic and its bit 0 is ignored.
  if (dstIgnore & 2) return kindsDiffer && fatInvolved;
  return (dstIgnore & 1) != 0;
}

bool SizeCompareOffered(const TTaskSettings& task) {
  return !(task.Dest.BuFtp && (task.Processing.Compress || task.Processing.Encrypt));
}

int MaxBufferKiB(bool ftp) { return ftp ? kFtpMaxBufferKiB : kLocalMaxBufferKiB; }

int PriorityItem(int priority) {
  switch (priority) {
    case tpLowest: return 1;
    case tpLower: return 2;
    case tpHigher: return 3;
    case tpHighest: return 4;
    default: return 0;
  }
}

int ItemPriority(int item) {
  // The order must mirror the numbers PriorityItem returns, or a loaded priority would be stored
  // back as another one. An item outside the table gives tpNormal, just as an unknown priority
  // shows as item 0.
  static constexpr int kPriorities[] = {tpNormal, tpLowest, tpLower, tpHigher, tpHighest};
  return item >= 0 && item < int(std::size(kPriorities)) ? kPriorities[item] : int(tpNormal);
}

bool FollowJunctionOffered(const TTaskSettings& task, bool junctions) {
  const int m = task.Dest.DestMode;
  return junctions && (m == dmDriveFolders || m == dmZipPerDriveDir) && !task.Dest.BuFtp;
}

void ShowLogMode(TOptionValues& v, int mode) {
  const TLogFields f = LogFieldsOf(lkBackup, mode, QString());
  v.LogMode = f.Level;
  v.Print = f.Print;
  v.Warnings = f.Details;
  v.ErrSummary = f.Summary;
}

TOptionValues LoadOptionValues(const TTaskSettings& t) {
  TOptionValues v;
  v.Description = CommaTextToList(t.Info.TaskNote);
  // Both fields start with the stored password, so applying an untouched page passes the match
  // test and asks for nothing.
  v.Password = v.Confirm = t.Info.TaskPwd;
  v.LogName = t.Log.TaskLogName;
  v.TaskLog = !v.LogName.isEmpty();
  v.DeleteLog = v.TaskLog && (t.Log.TaskProtMode & kLogDeleteOld) != 0;
  ShowLogMode(v, t.Log.TaskProtMode);
  v.CaseMode = int(t.Dest.BuFtp ? t.Dest.FtpPar.CaseMode : t.Processing.FnMode);
  v.Replace = t.Scanning.ReplMode == cpSimple;
  // A QChar holds one 16-bit unit, so a code outside 1 to 0xFFFF is shown as an empty field.
  v.ReplChar = t.Scanning.ReplChar > 0 && t.Scanning.ReplChar <= 0xFFFF ? QString(QChar(t.Scanning.ReplChar)) : QString();
  v.IgnoreJunctions = t.Scanning.IgnoreJunctions;
  // Each junction box depends on the one before it: ignoring junctions disables and unchecks
  // Junctions, which in turn withdraws the offer to follow them.
  v.JunctionsEnabled = !v.IgnoreJunctions;
  v.Junctions = v.JunctionsEnabled && t.Scanning.UseJunctions;
  v.FollowEnabled = FollowJunctionOffered(t, v.Junctions);
  v.FollowJunction = v.FollowEnabled && t.Scanning.FollowJunctions;
  v.BufferMaxKiB = MaxBufferKiB(t.Dest.BuFtp);
  // The task holds bytes, the page whole KiB: 1000000 bytes show as 976, and 0 shows as the
  // minimum 64. BufferMaxKiB must be set first.
  v.BufferKiB = std::clamp(t.Transfer.TaskBufferSize / 1024, kMinBufferKiB, v.BufferMaxKiB);
  v.UseCacheVisible = !t.Dest.BuFtp;
  v.UseCache = !t.Scanning.NoWriteCache;
  v.NoAttributes = t.CopyOptions.CopyNoAttributes;
  v.Timeout = t.Transfer.CopyTimeout;
  v.TimeoutMax = t.Transfer.TimeOutMax;
  v.PriorityItem = PriorityItem(t.Transfer.TaskPriority);
  v.ReduceLoad = !t.Transfer.FullSpeed;
  v.Speed = t.Transfer.MaxRate;
  v.Timestamp = t.Scanning.WriteTsFile;
  v.SkipDirs = t.Scanning.SkipDir;
  v.ScanDirs = t.Scanning.ScanDirs;
  v.DisplayOff = t.Scanning.DisplayOff;
  v.ErrorList = t.Log.ShowErrors;
  v.NoVolume = t.Scanning.NoVolCheck;
  return v;
}

void SetCaseMode(TTaskSettings& task, int mode) {
  const TTextChange change = mode == 1 ? tcLower : mode == 2 ? tcUpper : tcNone;
  if (task.Dest.BuFtp)
    task.Dest.FtpPar.CaseMode = change;
  else
    task.Processing.FnMode = change;
}

// The checks that can refuse come before the first write of their page, so any result other than
// Applied leaves the task unchanged. An unknown index also returns Applied without storing
// anything.
TApplyResult ApplyOptionPage(TTaskSettings& t, int index, const TOptionValues& v, const QString& logDir,
                             const std::function<bool(QString& pwd)>& askCurrent) {
  int& word = t.Log.TaskProtMode;
  switch (index) {
    case opDescription:
      t.Info.TaskNote = ListToCommaText(v.Description);
      break;
    case opSecurity:
      if (v.Password != v.Confirm) return TApplyResult::PwdMismatch;
      // The current password is needed only to replace or remove an existing one. Setting a first
      // password asks nothing, and a missing askCurrent counts as not given.
      if (v.Password != t.Info.TaskPwd && !t.Info.TaskPwd.isEmpty()) {
        QString current;
        if (!askCurrent || !askCurrent(current) || current != t.Info.TaskPwd) return TApplyResult::PwdUnauthorized;
      }
      t.Info.TaskPwd = v.Password;
      break;
    case opLogFile: {
      TLogFields f;
      f.TaskLog = v.TaskLog;
      f.Name = v.LogName.trimmed();
      t.Log.TaskLogName = StoreLogName(f, logDir);
      // The default log is shared by other tasks: it is never emptied for one.
      if (v.TaskLog && v.DeleteLog && !t.Log.TaskLogName.isEmpty())
        word |= kLogDeleteOld;
      else
        word &= ~kLogDeleteOld;
      break;
    }
    case opLogSettings: {
      // A box that the chosen level does not offer is not stored, even if it is still checked in
      // the values.
      const TLogBoxes boxes = LogBoxesOf(lkBackup, v.LogMode);
      int page = v.LogMode & 0x03;
      if (v.Print && boxes.Options) page |= kLogPrint;
      if (v.Warnings && boxes.Details != TLogDetails::Hidden) page |= kLogDetails;
      if (v.ErrSummary && boxes.Summary) page |= kLogSummary;
      // Only the bits this page owns are replaced; the rest of the word belongs to other pages.
      word = (word & ~kLogPageBits) | page;
      break;
    }
    case opFilenames: {
      int code = 0;
      if (v.Replace) {
        // Reading whole code points keeps a surrogate pair from being cut in half: U+1F600 arrives
        // as 128512, above 0xFFFF, and is refused. Only the first character of a longer text
        // counts.
        const uint first = v.ReplChar.isEmpty() ? 0 : v.ReplChar.toUcs4().value(0);
        if (first == 0 || first > 0xFFFF) return TApplyResult::NoReplChar;
        code = int(first);
      }
      SetCaseMode(t, v.CaseMode);
      t.Scanning.ReplMode = v.Replace ? cpSimple : cpNot;
      // With replacing off, the earlier character stays in the task and shows again on the next
      // load.
      if (v.Replace) t.Scanning.ReplChar = code;
      break;
    }
    case opJunctions:
      t.Scanning.IgnoreJunctions = v.IgnoreJunctions;
      t.Scanning.UseJunctions = !v.IgnoreJunctions && v.Junctions;
      // Uses the UseJunctions value stored just above, so these lines cannot be swapped.
      t.Scanning.FollowJunctions = FollowJunctionOffered(t, t.Scanning.UseJunctions) && v.FollowJunction;
      break;
    case opBuffer:
      // Clamping before the multiplication keeps the byte count within int: at most 524288 * 1024
      // = 536870912.
      t.Transfer.TaskBufferSize = std::clamp(v.BufferKiB, kMinBufferKiB, MaxBufferKiB(t.Dest.BuFtp)) * 1024;
      // The cache box is hidden for FTP, so the task's own setting is left alone there.
      if (!t.Dest.BuFtp) t.Scanning.NoWriteCache = !v.UseCache;
      t.CopyOptions.CopyNoAttributes = v.NoAttributes;
      break;
    case opTimeout:
      t.Transfer.CopyTimeout = std::clamp(v.Timeout, 0, 3600);
      t.Transfer.TimeOutMax = std::clamp(v.TimeoutMax, 1, 1000);
      break;
    case opPriority:
      t.Transfer.TaskPriority = ItemPriority(v.PriorityItem);
      t.Transfer.FullSpeed = !v.ReduceLoad;
      break;
    case opSpeed:
      t.Transfer.MaxRate = std::clamp(v.Speed, 0, 500000);
      break;
    case opTimestamp:
      t.Scanning.WriteTsFile = v.Timestamp;
      break;
    case opSkipDirs:
      t.Scanning.SkipDir = v.SkipDirs;
      break;
    case opScanDirs:
      t.Scanning.ScanDirs = v.ScanDirs;
      break;
    case opDisplay:
      t.Scanning.DisplayOff = v.DisplayOff;
      // The summary is added only when the error list goes from off to on, so applying this page
      // again does not bring back a summary unchecked since. The test must run before ShowErrors
      // is overwritten.
      if (v.ErrorList && !t.Log.ShowErrors) word |= kLogSummary;
      t.Log.ShowErrors = v.ErrorList;
      word = v.ErrorList ? word | kShowErrors : word & ~kShowErrors;
      break;
    case opMedia:
      t.Scanning.NoVolCheck = v.NoVolume;
      break;
    default:
      break;
  }
  return TApplyResult::Applied;
}
