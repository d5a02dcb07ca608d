// The folder filters [DirFilter], one section per source entry, and the run
// counters written back into a task file.
#include "task/backup_task.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/run_host.h"
#include "foundation/comma_text.h"
#include "foundation/directory_walk.h"
#include "foundation/enum_or.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/stored_dates.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "task/file_selection.h"
#include "task/folder_walk.h"
#include "task/status_view.h"
#include "task/task_values.h"
#include "vk_version.h"

namespace {

const QString kGlobal = QStringLiteral("Global");
const QString kDirFilter = QStringLiteral("DirFilter");

// Filter texts the filter refuses leave it as it was.
void SetFilterText(TTextFilter& filter, const QString& text) {
  // A throw would end the reading of the whole entry, so a bad text in the task file costs just
  // that one filter. The mode, which ReadEntryRules sets beforehand, stays in force with the old
  // text.
  try {
    filter.SetFilter(text);
  } catch (const EFilterError&) {
  }
}

// A decimal size up to the first "|"; false for an empty or invalid text.
bool ReadSize(const TUnicodeIniFile& ini, const QString& section, const QString& key, int64_t& size) {
  // A text without a bar is taken whole, and "1024|x" gives 1024. Size is written on success
  // alone, so ReadEntryRules can drop the result: the limit then keeps the value the new entry
  // came with.
  const QString text = ini.ReadString(section, key, QString()).section(QLatin1Char('|'), 0, 0).trimmed();
  bool ok;
  const qlonglong v = text.toLongLong(&ok);
  if (ok) size = v;
  return ok;
}

// The rules and counters of an entry, after its folder passed the source check.
// Sets CountersMissing when the section holds no valid counters.
void ReadEntryRules(const TUnicodeIniFile& ini, const QString& s, TExtensionList& e, bool& countersMissing) {
  // A missing key takes the default given in its read, so a section with little more than its
  // Source still yields an entry. SPath must be set before the call, because the subfolders at the
  // end are joined to it.
  e.Selected = ini.ReadBool(s, QStringLiteral("Enabled"), true);

  TTextFilter& ff = *e.FFilter;
  // The kind of pattern is set before the text, so that the filter already knows it when the text
  // arrives.
  ff.SetRegular(ini.ReadBool(s, QStringLiteral("Regular"), false));
  ff.SetMode(EnumOr(ini.ReadInteger(s, QStringLiteral("FilterMode"), 1), fmExclude, fmOff));
  // "*.*" is a wildcard and no valid regular expression, since nothing stands before the first "*"
  // to repeat. It is therefore swapped for the filter's own match-all text, whichever kind is set.
  QString text = ini.ReadString(s, QStringLiteral("Filter"), ff.GetMatchAll());
  SetFilterText(ff, text == QLatin1String("*.*") ? ff.GetMatchAll() : text);
  // A file filter holds "*" completed to "*.*".
  if (!ff.GetRegular() && (ff.GetFilter() == QLatin1String("*") || ff.GetFilter() == QLatin1String("*.*")))
    ff.SetMode(fmOff);

  TTextFilter& ef = *e.EFilter;
  ef.SetRegular(ini.ReadBool(s, QStringLiteral("ExtRegular"), false));
  // Without a stored mode this filter starts from 0, the file filter above from 1. Nor is it
  // switched off afterwards when its text matches everything.
  ef.SetMode(EnumOr(ini.ReadInteger(s, QStringLiteral("ExtFilterMode"), 0), fmExclude, fmOff));
  text = ini.ReadString(s, QStringLiteral("ExtFilter"), ef.GetMatchAll());
  SetFilterText(ef, text == QLatin1String("*.*") ? ef.GetMatchAll() : text);

  TTimePeriod& tp = e.TmPeriod;
  tp.Days = ini.ReadInteger(s, QStringLiteral("Days"), 1);
  const int timeMode = ini.ReadInteger(s, QStringLiteral("TimeMode"), 0);
  // The range is checked before the cast, so a number below 0 or above tmUpdate turns into tmAll
  // instead of an undefined mode.
  tp.Mode = timeMode >= 0 && timeMode <= tmUpdate ? TTimeMode(timeMode) : tmAll;
  tp.TmRef = EnumOr(ini.ReadInteger(s, QStringLiteral("UseCreationTime"), 0), trBoth, trModify);
  // An unreadable value switches the slot off; values read before it stay.
  if (!TryStoredTextToTime(ini.ReadString(s, QStringLiteral("DayTime"), QStringLiteral("06:00")), tp.DayTime) ||
      !TryStoredTextToDate(ini.ReadString(s, QStringLiteral("DateFrom"), QString()), tp.Dat1) ||
      !TryStoredTextToDate(ini.ReadString(s, QStringLiteral("DateTo"), QString()), tp.Dat2))
    tp.Mode = tmAll;

  e.SizeLimits.Mode = EnumOr(ini.ReadInteger(s, QStringLiteral("SizeMode"), 0), szBetween, szAll);
  ReadSize(ini, s, QStringLiteral("MinSize"), e.SizeLimits.MinSize);
  ReadSize(ini, s, QStringLiteral("MaxSize"), e.SizeLimits.MaxSize);
  const int attr = ini.ReadInteger(s, QStringLiteral("Attributes"), 0);
  // Four settings share one number, two bits each, lowest first. 36 is binary 100100: Archive gets
  // 0, ReadOnly 1, Hidden 2 and System 0. WriteEntry packs them back as 4 * 1 + 16 * 2 = 36.
  auto attrMode = [attr](int shift) { return EnumOr((attr >> shift) & 3, amExclude, amIgnore); };
  e.Attributes.Archive = attrMode(0);
  e.Attributes.ReadOnly = attrMode(2);
  e.Attributes.Hidden = attrMode(4);
  e.Attributes.System = attrMode(6);

  // The lowest bit alone decides, so the cast cannot leave the two modes: a stored 3 reads as 1.
  e.InclMode = TIncludeMode(ini.ReadInteger(s, QStringLiteral("BackupMode"), 0) & 1);
  // Both lists are read whatever the mode, although WriteEntry saves just the one that the mode
  // uses.
  e.Include = MakeTypeList(CommaTextToList(ini.ReadString(s, QStringLiteral("Include"), QString())));
  e.Exclude = MakeTypeList(CommaTextToList(ini.ReadString(s, QStringLiteral("Exclude"), QString())));

  e.ICount = ini.ReadInteger(s, QStringLiteral("FileCount"), -1);
  // The byte count is stored as two signed 32-bit halves. 5000000000 is 1 in ByteCountH and
  // 705032704 in ByteCountL. The low half goes through uint32_t, because a stored negative number
  // would otherwise spread its sign over the high half. With both keys missing, the two -1
  // defaults join to -1, which counts as missing below.
  const int64_t high = ini.ReadInteger(s, QStringLiteral("ByteCountH"), -1);
  const uint32_t low = uint32_t(ini.ReadInteger(s, QStringLiteral("ByteCountL"), -1));
  e.IBytes = int64_t(uint64_t(high) << 32 | low);
  e.SyncCount = uint32_t(ini.ReadInteger(s, QStringLiteral("SyncCount"), 0));
  // The flag is shared by the entries of one load and is never reset here: once a section lacks
  // its counters, the entries read after it see the flag set too.
  countersMissing = countersMissing || e.ICount < 0 || e.IBytes < 0;

  e.DirMask = CommaTextToList(ini.ReadString(s, QStringLiteral("DirFilter"), QString()));
  e.IncludeDirs = ini.ReadBool(s, QStringLiteral("IncludeDirs"), false);
  // A stated count is bounded by the keys present: a file cannot make us count to 2^31.
  const int subCount = std::min(ini.ReadInteger(s, QStringLiteral("SubCount"), 0), ini.KeyCount(s));
  // Without stored subfolders the list is left untouched, not cleared.
  if (subCount > 0) {
    e.SubDirList.Clear();
    for (int i = 0; i < subCount; ++i) {
      // Paths are stored relative to the entry's folder: "docs" below "/home/u/" becomes
      // "/home/u/docs/". A missing or empty key and an absolute path are skipped. The false marks
      // the folder as tagged by hand, which makes WriteEntry save it again.
      const QString sub = UnquoteStoredText(ini.ReadString(s, NumberedKey(QStringLiteral("SubDir"), i), QString()));
      // A folder's path ends with "/": one written by hand without it is taken as meant.
      if (!sub.isEmpty() && !IsAbsolutePath(sub)) e.SubDirList.Add(JoinPath(e.SPath, AddTrailingDelimiter(sub)), false);
    }
  }
}

// The counterpart of ReadEntryRules and of the Source, Volume and FileMode reads in
// ReadSourceSections. Key names, number forms and bit packing must change on both sides together.
// Source receives VPath, not SPath, so placeholders are stored unreplaced.
void WriteEntry(TUnicodeIniFile& ini, const QString& s, const TExtensionList& e) {
  ini.WriteBool(s, QStringLiteral("Enabled"), e.Selected);
  ini.WriteString(s, QStringLiteral("Source"), e.VPath);
  ini.WriteString(s, QStringLiteral("Volume"), e.VName);
  ini.WriteInteger(s, QStringLiteral("FileMode"), int(e.SubDirMode));
  ini.WriteBool(s, QStringLiteral("Regular"), e.FFilter->GetRegular());
  ini.WriteInteger(s, QStringLiteral("FilterMode"), int(e.FFilter->GetMode()));
  ini.WriteString(s, QStringLiteral("Filter"), e.FFilter->GetFilter());
  ini.WriteBool(s, QStringLiteral("ExtRegular"), e.EFilter->GetRegular());
  ini.WriteInteger(s, QStringLiteral("ExtFilterMode"), int(e.EFilter->GetMode()));
  ini.WriteString(s, QStringLiteral("ExtFilter"), e.EFilter->GetFilter());
  ini.WriteInteger(s, QStringLiteral("TimeMode"), int(e.TmPeriod.Mode));
  ini.WriteInteger(s, QStringLiteral("UseCreationTime"), int(e.TmPeriod.TmRef));
  ini.WriteInteger(s, QStringLiteral("Days"), e.TmPeriod.Days);
  ini.WriteString(s, QStringLiteral("DayTime"), TimeToStoredText(e.TmPeriod.DayTime));
  ini.WriteString(s, QStringLiteral("DateFrom"), DateToStoredText(e.TmPeriod.Dat1));
  ini.WriteString(s, QStringLiteral("DateTo"), DateToStoredText(e.TmPeriod.Dat2));
  ini.WriteInteger(s, QStringLiteral("SizeMode"), int(e.SizeLimits.Mode));
  ini.WriteString(s, QStringLiteral("MinSize"), QString::number(e.SizeLimits.MinSize));
  ini.WriteString(s, QStringLiteral("MaxSize"), QString::number(e.SizeLimits.MaxSize));
  const TAttributes& a = e.Attributes;
  // Each factor shifts by two bits, matching the shifts 0, 2, 4 and 6 in ReadEntryRules. A setting
  // above 3 would run into its neighbour.
  ini.WriteInteger(s, QStringLiteral("Attributes"), a.Archive + 4 * a.ReadOnly + 16 * a.Hidden + 64 * a.System);
  ini.WriteInteger(s, QStringLiteral("FileCount"), e.ICount);
  // The shift is done unsigned, then each half is stored as a signed 32-bit number. 3000000000
  // gives 0 and -1294967296, and the reader's uint32_t cast restores it.
  ini.WriteInteger(s, QStringLiteral("ByteCountH"), int32_t(uint64_t(e.IBytes) >> 32));
  ini.WriteInteger(s, QStringLiteral("ByteCountL"), int32_t(uint32_t(uint64_t(e.IBytes))));
  ini.WriteInteger(s, QStringLiteral("SyncCount"), int32_t(e.SyncCount));
  ini.WriteInteger(s, QStringLiteral("BackupMode"), int(e.InclMode));
  // The key of the list not in use is deleted, so that a section written over an older one keeps
  // no stale list that the next load would pick up.
  if (e.InclMode == buInclude) {
    ini.WriteString(s, QStringLiteral("Include"), ListToCommaText(TypeKeys(e.Include)));
    ini.DeleteKey(s, QStringLiteral("Exclude"));
  } else {
    ini.WriteString(s, QStringLiteral("Exclude"), ListToCommaText(TypeKeys(e.Exclude)));
    ini.DeleteKey(s, QStringLiteral("Include"));
  }
  ini.WriteString(s, QStringLiteral("DirFilter"), ListToCommaText(e.DirMask));
  ini.WriteBool(s, QStringLiteral("IncludeDirs"), e.IncludeDirs);
  // Subfolders tagged by hand whose folder still exists; while the entry's own
  // folder cannot be reached (an absent drive) nothing can be checked, so all stay.
  const bool reachable = DirectoryExists(e.SPath);
  // Counts the folders written, not those looked at, so the SubDir keys are numbered without gaps
  // although some items are skipped. The reader stops at SubCount and ignores higher numbers left
  // from an earlier save.
  int n = 0;
  for (const TSubDirItem& item : e.SubDirList.Items()) {
    // Folders tagged by a mask are not saved, since ApplyDirMasks finds them again from DirMask.
    if (item.ByMask || (reachable && !DirectoryExists(item.Path))) continue;
    const QString rel = AddTrailingDelimiter(MakeRelativePath(e.SPath, item.Path));
    ini.WriteString(s, NumberedKey(QStringLiteral("SubDir"), n++), QuoteStoredText(rel));
  }
  ini.WriteInteger(s, QStringLiteral("SubCount"), n);
}

// Tags (or untags) the subfolders of Dir (with trailing delimiter) and below
// that a mask matches, without going below a matching one.
class TMaskWalk {
 public:
  // The list and the masks are held by reference and must outlive the walk. Tag chooses between
  // adding matches to the list and removing them from it.
  TMaskWalk(TSubDirList& tagged, const TFolderMasks& masks, bool followLinks, bool tag)
      : tagged_(tagged), masks_(masks), followLinks_(followLinks), tag_(tag) {}

  // Dir must end with "/", because names are appended to it directly. IsSub is false for the
  // folder the walk starts from when that is the entry's own. Real is filled in by EnterFolderLink
  // and handed down as the parent's real path for the next level.
  void Walk(const QString& dir, bool isSub, const QString& realParent) {
    QString real;
    // Either refusal ends this branch without a Leave, so Leave below pairs with a successful
    // Enter. A further return between the two would break that pairing.
    if (!EnterFolderLink(dir, isSub, followLinks_, realParent, real) || !open_.Enter(dir)) return;
    QStringList folders;
    TSearchRec sr;
    // The names are collected and the search is closed before the walk goes deeper, so a deep tree
    // does not hold one open search per level.
    if (FindFirst(dir + QStringLiteral("*.*"), faAnyFile, sr) == 0) {
      do {
        if ((sr.Attr & faDirectory) && IsNotDotDir(sr.Name)) folders << sr.Name;
      } while (FindNext(sr) == 0);
    }
    FindClose(sr);
    for (const QString& name : folders) {
      const QString sub = dir + name + u'/';
      // With a mask that matches "tmp", "/a/tmp/" is tagged and "/a/tmp/x/" is not visited, while
      // "/a/src/" is searched further. The true marks the tag as made by a mask, so RemoveByMask
      // can drop it later.
      if (!masks_.Matches(name, sub))
        Walk(sub, true, real);
      else if (tag_)
        tagged_.Add(sub, true);
      else
        tagged_.Remove(sub);
    }
    open_.Leave();
  }

 private:
  TSubDirList& tagged_;
  const TFolderMasks& masks_;
  const bool followLinks_;
  const bool tag_;
  TOpenFolders open_;
};

// Writes the same four keys in the same form as WriteEntry, for a file whose other settings must
// stay as they are. A change to the counters' format has to be made in both.
void WriteCounters(TUnicodeIniFile& ini, const QString& s, const TExtensionList& e) {
  ini.WriteInteger(s, QStringLiteral("FileCount"), e.ICount);
  ini.WriteInteger(s, QStringLiteral("ByteCountH"), int32_t(uint64_t(e.IBytes) >> 32));
  ini.WriteInteger(s, QStringLiteral("ByteCountL"), int32_t(uint32_t(uint64_t(e.IBytes))));
  ini.WriteInteger(s, QStringLiteral("SyncCount"), int32_t(e.SyncCount));
}

}  // namespace

// Replaces the masks held so far. Text up to the first bar is dropped, so "x|*.tmp" is kept as
// "*.tmp". The count is capped by the number of keys in the section, as for SubCount.
void TBackupTask::ReadDirFilter(const TUnicodeIniFile& ini) {
  MaskExprs.clear();
  const int count = std::min(ini.ReadInteger(kDirFilter, QStringLiteral("Count"), 0), ini.KeyCount(kDirFilter));
  for (int i = 0; i < count; ++i) {
    QString mask = UnquoteStoredText(ini.ReadString(kDirFilter, NumberedKey(QStringLiteral("Mask"), i), QString()));
    const qsizetype bar = mask.indexOf(QLatin1Char('|'));
    if (bar >= 0) mask = mask.mid(bar + 1);
    MaskExprs << mask;
  }
}

// Empty masks are left out and the rest numbered afresh: "a", "", "b" become Mask0, Mask1 and a
// Count of 2, assuming numbering from the index passed in.
void TBackupTask::WriteDirFilter(TUnicodeIniFile& ini) const {
  int n = 0;
  for (const QString& mask : MaskExprs)
    if (!mask.isEmpty()) ini.WriteString(kDirFilter, NumberedKey(QStringLiteral("Mask"), n++), QuoteStoredText(mask));
  ini.WriteInteger(kDirFilter, QStringLiteral("Count"), n);
}

// Appends to SourceList one entry per usable section. False means that the source check was
// cancelled or skipped: the loop stops there and later sections are not read. Task.Dest must be
// loaded before the call, because its layout decides at the end whether ClearDest may stay on.
bool TBackupTask::ReadSourceSections(const TUnicodeIniFile& ini, TInteraction interaction) {
  // Bounded by the sections present: a file cannot make us count to 2^31.
  const int dirCount = std::min(ini.ReadInteger(kGlobal, QStringLiteral("DirCount"), 0), ini.SectionCount());
  // A replacement source folder stands in for the whole list, so just the first section is read,
  // for its rules.
  const int count = ReplSourceDir.isEmpty() ? dirCount : 1;
  bool countersMissing = false;
  bool completed = true;
  for (int i = 0; i < count && completed; ++i) {
    const QString s = DirSectionName(i);
    if (!ini.SectionExists(s)) continue;
    const QString source = ini.ReadString(s, QStringLiteral("Source"), QString());
    if (source.isEmpty()) continue;
    const auto mode = EnumOr(ini.ReadInteger(s, QStringLiteral("FileMode"), 0), sdmPortable, sdmNormal);
    auto entry = std::make_unique<TExtensionList>(NewPeriod(), mode);
    entry->VPath = source;
    entry->VName = ini.ReadString(s, QStringLiteral("Volume"), QString());
    if (!ReplSourceDir.isEmpty()) {
      entry->VPath = ReplSourceDir;
      entry->VName.clear();
    }
    entry->SPath = ReplaceFolderPlaceholders(entry->VPath);
    // A volume name is kept for folders on removable media or without a root. It is cleared
    // elsewhere, so the check below does not ask for a volume. Without the callback the name
    // stays.
    if (!entry->VName.isEmpty() && IsRemovableOrNoRoot && !IsRemovableOrNoRoot(entry->SPath)) entry->VName.clear();

    QString fullDir;
    // With no check installed the source counts as not available. Its entry is still created and
    // its rules are read, so nothing is lost when the task is saved.
    const int check = CheckSourceDir ? CheckSourceDir(entry->SPath, entry->VName, PromptsOnError(interaction), fullDir)
                                     : kSourceNotAvailable;
    if (check == kSourceCancelled || check == kSourceSkipped) {
      completed = false;  // the entry stays with what it has so far
    } else {
      int listError;
      // The folder is tested only after a check result of 0, since fullDir is the check's output.
      entry->IsAvailable = check == 0 && CheckDirectory(fullDir, listError);
      ReadEntryRules(ini, s, *entry, countersMissing);
      // Stored counters describe the folder named in the file, so they do not serve when another
      // folder replaces it.
      entry->DoUpdate = countersMissing || !ReplSourceDir.isEmpty();
    }
    SourceList.push_back(std::move(entry));
  }
  // Emptying the destination per entry would destroy what other entries wrote.
  if (IsZipLayout(Task.Dest.DestMode) || (Task.Dest.DestMode == dmOneFolder && (dirCount > 1 || SourceList.size() > 1)))
    Task.Mode.ClearDest = false;
  return completed;
}

// Items holds indexes into SourceList, and their order sets the new section numbers: {2, 0} writes
// entry 2 to the first section and entry 0 to the second. Each index must be valid, as it is not
// checked. DirCount is not written here.
void TBackupTask::WriteSourceSections(TUnicodeIniFile& ini, const std::vector<int>& items) const {
  for (size_t n = 0; n < items.size(); ++n) WriteEntry(ini, DirSectionName(int(n)), *SourceList[size_t(items[n])]);
}

// Returns a line of text for the user, empty on success or when there is no file name. The early
// returns come before Task.Info is touched. After a failed Save, however, the new count and time
// stay in memory.
QString TBackupTask::WriteTaskCounters(const QString& fileName, TDateTime startTime) {
  const QString failed = QStringLiteral("  *** ");
  const QString notUpdated = failed + TryFormat(Tr("Could not update task file: \"%s\""), {DisplayFileName(fileName)});
  if (!FileExists(fileName)) return fileName.isEmpty() ? QString() : notUpdated;
  // A read-only task file is the user's choice: it stays as it is.
  const int attr = FileGetAttr(fileName);
  if (attr >= 0 && (attr & FILE_ATTRIBUTE_READONLY)) {
    return QStringLiteral("  ==> ") +
           TryFormat(Tr("Task file \"%s\" is read-only: the counters were not saved"), {DisplayFileName(fileName)});
  }
  std::optional<TUnicodeIniFile> ini;
  try {
    ini.emplace(TUnicodeIniFile::CreateForWrite(fileName, false));
  } catch (const EStreamError& e) {
    return failed + QString::fromUtf8(e.what());
  }
  // Counters are never written over a file that is no task file.
  if (!IsTaskFile(*ini)) {
    return failed + NotATaskFileText(fileName);
  }
  WriteTaskProgramInfo(*ini);
  ini->DeleteKey(kGlobal, QStringLiteral("Program"));
  ini->DeleteKey(kGlobal, QStringLiteral("Version"));
  Task.Info.EncChg = false;
  Task.Info.LastCrypt = Task.Processing.Encrypt ? 1 : 0;
  ini->WriteBool(kGlobal, QStringLiteral("ChangedEnc"), false);
  ++Task.Info.BackupCount;
  ini->WriteInteger(kGlobal, QStringLiteral("BackupCount"), Task.Info.BackupCount);
  Task.Info.LastBackupTime = startTime;
  ini->WriteString(kGlobal, QStringLiteral("LastBackup"), DateTimeToStoredText(startTime));
  // Without a new root the stored pair is left alone. With one, DestLink is written even when
  // empty, so that a link text from an earlier run does not stay beside the new root.
  if (!Task.Info.DestRoot.isEmpty()) {
    ini->WriteString(kGlobal, QStringLiteral("DestRoot"), Task.Info.DestRoot);
    ini->WriteString(kGlobal, QStringLiteral("DestLink"), Task.Info.DestLink);
  }
  for (size_t i = 0; i < SourceList.size(); ++i) WriteCounters(*ini, DirSectionName(int(i)), *SourceList[i]);
  try {
    ini->Save();
  } catch (const EStreamError&) {
    return notUpdated;
  }
  return QString();
}

void TBackupTask::ApplyDirMasks(TExtensionList& entry, bool tag) {
  // Old mask tags go first, before the early return, so they vanish even when the masks were
  // emptied or the mode changed. Folders tagged by hand stay.
  if (tag) entry.SubDirList.RemoveByMask();
  const TFolderMasks masks(entry.DirMask);
  if (masks.IsEmpty() || entry.SubDirMode != sdmNormal) return;
  ApplyDirMaskRecursive(AddTrailingDelimiter(entry.SPath), QString(), entry.SubDirList, masks, tag);
}

void TBackupTask::ApplyDirMaskRecursive(const QString& base, const QString& relDir, TSubDirList& tagged,
                                        const TFolderMasks& masks, bool tag) {
  // An empty relDir starts at the entry's own folder. Otherwise "docs" on "/home/u/" starts at
  // "/home/u/docs/" and is treated as a subfolder, so the link rules apply to it.
  const QString dir = relDir.isEmpty() ? base : AddTrailingDelimiter(base + relDir);
  TMaskWalk(tagged, masks, Task.Scanning.UseJunctions, tag).Walk(dir, !relDir.isEmpty(), QString());
}

void TBackupTask::ApplyFolderMasks(const QString& taskFile) {
  auto hasMasks = [](const std::unique_ptr<TExtensionList>& e) { return e->Selected && !e->DirMask.isEmpty(); };
  // Leaves before the status window is touched when there is nothing to do, which includes an
  // empty list.
  if (std::none_of(SourceList.begin(), SourceList.end(), hasMasks)) return;
  if (StatusWindow) {
    const QString name = ExtractFileName(taskFile);
    StatusWindow->ShowStatus(QStringLiteral(VK_PROGRAM_NAME " - ") + Tr("Backup task") +
                                 QStringLiteral(": ") + name.left(name.size() - ExtractFileExt(name).size()),
                             QString(), false, 0);
    StatusWindow->SetInfo(Tr("Applying directory filters"));
  }
  for (const auto& entry : SourceList) {
    if (!hasMasks(entry)) continue;
    if (StatusWindow) {
      StatusWindow->SetStatus(DisplayFileName(entry->SPath));
      RunHost::current().pump();
    }
    ApplyDirMasks(*entry);
  }
  if (StatusWindow) StatusWindow->Close();
}
