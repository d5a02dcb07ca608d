// The source scan: walks the folder tree of a source entry and rebuilds its
// file-type statistics and totals.
#include <sys/stat.h>

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

#include "task/backup_task.h"
#include "engine/core/run_host.h"
#include "foundation/file_info.h"
#include "foundation/path_utils.h"
#include "foundation/reparse_points.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/path_at.h"
#include "program/value_texts.h"
#include "task/file_selection.h"
#include "task/folder_walk.h"
#include "task/status_view.h"
#include "task/task_editor.h"
#include "vk_version.h"

namespace {

// Pending events run at most this often, so that a large tree does not spend
// its time in the event loop while the status window stays responsive.
constexpr int64_t kPumpIntervalMs = 20;

// "No files", "1 file totaling ..." or "<n> files totaling ...".
QString FoundText(int64_t count, int64_t bytes, const TBackupTask& form) {
  if (count <= 0) return FileCountText(0, false);
  return FileCountText(count, false) + Tr(" totaling ") + form.SizeText(bytes);
}

// Count files of type Key that the rules select (Bytes their size) in the
// type statistics; the key joins its list even when Count is 0.
void CountFiles(TExtensionList& entry, const QString& key, int32_t count, int64_t bytes) {
  auto add = [&](TTypeList& list, bool included) {
    const int at = AddTypeKey(list, key);
    if (count == 0) return;
    list[size_t(at)].Data.FileCount += count;
    list[size_t(at)].Data.SizeCount += bytes;
    if (included) {
      entry.ICount += count;
      entry.IBytes += bytes;
    } else {
      entry.ECount += count;
      entry.EBytes += bytes;
    }
  };
  if (entry.EFilter->GetMode() != fmOff) {
    if (entry.EFilter->MatchesFilter(key))
      add(entry.Include, true);
    else
      add(entry.Exclude, false);
  } else if (entry.InclMode == buExclude) {
    if (FindTypeKey(entry.Exclude, key) >= 0)
      add(entry.Exclude, false);
    else
      add(entry.Include, true);  // new types are included
  } else {
    if (FindTypeKey(entry.Include, key) >= 0)
      add(entry.Include, true);
    else
      add(entry.Exclude, false);  // new types are excluded
  }
}

// The files of one folder by type, in the order the listing first gave each
// type: one record per type, never one per file.
class TFolderTally {
 public:
  void Add(const QString& key, bool selected, int64_t size) {
    const auto it = index_.constFind(key);
    const size_t at = it == index_.cend() ? types_.size() : *it;
    if (at == types_.size()) {
      index_.insert(key, at);
      types_.push_back({key, 0, 0});
    }
    if (!selected) return;
    types_[at].Count += 1;
    types_[at].Bytes += size;
  }
  void CountInto(TExtensionList& entry) const {
    for (const TType& t : types_) CountFiles(entry, t.Key, t.Count, t.Bytes);
  }

 private:
  struct TType {
    QString Key;
    int32_t Count;
    int64_t Bytes;
  };
  std::vector<TType> types_;
  QHash<QString, size_t> index_;
};

// The walk over one entry's folder tree. Below the entry's root every folder
// is opened from its parent's descriptor without following a link; a link to
// a folder is walked only where the task follows links, as a tree of its own
// through the folder it leads to when it is reached, and never into a folder
// open on the walk's way (a loop). Each folder is listed once.
class TScanWalk {
 public:
  TScanWalk(const TBackupTask& form, TExtensionList& entry, StatusView* view)
      : form_(form), entry_(entry), view_(view), host_(RunHost::current()) {}

  // False when Root cannot be opened as a folder or the user stopped the walk.
  bool Walk(const QString& root) {
    TConfinedTree tree;
    if (tree.Open(root) != 0) return false;
    const QString dir = AddTrailingDelimiter(root);
    return Enter(dir, false, dir);
  }

 private:
  struct TSubfolder {
    QString Name;
    bool Link;
  };

  // Dir ends with a delimiter, as does Real, the folder it is after the
  // links the walk followed to it. A folder that vanished or became a link
  // counts as walked.
  bool Enter(const QString& dir, bool selected, const QString& real) {
    const std::shared_ptr<const TSharedFolder> held = way_.Hold(dir);
    struct stat st;
    if (!held || ::fstat(held->Dir(), &st) != 0 || !open_.Enter(st)) return true;
    const bool result = WalkFolder(dir, selected, real);
    open_.Leave();
    return result;
  }

  // The link Dir in the folder Real.
  bool EnterLink(const QString& dir, bool selected, const QString& real) {
    const QString link = ExcludeTrailingPathDelimiter(dir);
    QString target;
    if (!form_.Task.Scanning.UseJunctions || !GetReparseTarget(link, target) || IsInDir(target, real)) return true;
    TConfinedTree tree;
    if (tree.OpenLink(link, link) != 0) return true;
    return Enter(dir, selected, AddTrailingDelimiter(target));
  }

  bool WalkFolder(const QString& dir, bool selected, const QString& real) {
    if (view_) view_->SetStatus(dir);
    Pump(true);

    const TFolderRule rule = ApplyFolderRule(entry_, dir, selected);
    if (!rule.Take && !rule.Descend) return true;
    // One listing gives the subfolders and the files; the subfolders are
    // walked before the folder's types are counted, so that the type lists
    // grow from the deepest folders.
    std::vector<TSubfolder> folders;
    TFolderTally tally;
    const TSelectionTimes times = form_.SelectionTimes();
    // The archive ledger is asked only when the selection looks at the bit.
    const int request = !rule.Take                             ? faAnyFile | faFoldersOnly | faNoArchiveBit
                        : entry_.Attributes.Archive == amIgnore ? faAnyFile | faNoArchiveBit
                                                                : faAnyFile;
    bool stopped = false;
    TFileInfo info;
    TSearchRec sr;
    if (FindFirst(dir + QStringLiteral("*.*"), request, sr) == 0) {
      do {
        if (!IsNotDotDir(sr.Name)) continue;
        if (sr.Attr & faDirectory) {
          if (rule.Descend) folders.push_back({sr.Name, (sr.Attr & faSymLink) != 0});
          continue;
        }
        if (view_ && view_->Stopped()) {
          stopped = true;
          break;
        }
        SearchRecToFileInfo(sr, info);
        entry_.TCount += 1;
        tally.Add(ExtensionKey(info.Name), MatchesFilters(info.Name, info, entry_, form_.CmdTmPeriod, times), info.Size);
        Pump(false);
      } while (FindNext(sr) == 0);
    }
    FindClose(sr);
    if (stopped) return false;

    for (const TSubfolder& f : folders) {
      const QString sub = dir + f.Name + QLatin1Char('/');
      if (!(f.Link ? EnterLink(sub, rule.HandDown, real) : Enter(sub, rule.HandDown, real + f.Name + QLatin1Char('/'))))
        return false;
      Pump(true);
    }
    if (!rule.Take) return true;
    tally.CountInto(entry_);
    if (view_) view_->SetInfo(Tr("Found: ") + FoundText(entry_.ICount, entry_.IBytes, form_));
    return true;
  }

  void Pump(bool always) {
    const int64_t now = host_.tickMs();
    if (!always && now - lastPump_ < kPumpIntervalMs) return;
    lastPump_ = now;
    host_.pump();
  }

  const TBackupTask& form_;
  TExtensionList& entry_;
  StatusView* view_;
  RunHost& host_;
  int64_t lastPump_ = 0;
  TOpenFolders open_;
  TFolderWay way_;
};

}  // namespace

bool TBackupTask::ScanSourceDirs(bool allSelected, bool interactive) {
  bool ok = true;
  for (auto& entry : SourceList) {
    if (!entry->DoUpdate && !(allSelected && entry->Selected)) continue;
    if (!ScanSourceDir(*entry, interactive)) {
      ok = false;
      break;
    }
    entry->SyncCount = 0;
    entry->DoUpdate = false;
  }
  if (allSelected && Editor) Editor->ShowCurrentEntry();
  return ok;
}

bool TBackupTask::ScanSourceDir(TExtensionList& entry, bool interactive) {
  const std::unique_ptr<TExtensionList> saved = TExtensionList::CreateAssign(entry);
  Heute = Date();
  StatusView* view = interactive ? StatusWindow : nullptr;
  if (view) {
    view->ShowStatus(QStringLiteral(VK_PROGRAM_NAME " - ") + Tr("Scanning directories"), QString(), true,
                     10);
    RunHost::current().pump();
  }
  // A type filter decides the lists afresh; otherwise the known types stay.
  if (entry.EFilter->GetMode() != fmOff)
    entry.Clear();
  else
    entry.Reset();
  const bool result = TScanWalk(*this, entry, view).Walk(entry.SPath);
  if (!result) entry.Assign(*saved);
  if (view) view->Close();
  ExDirChanged = false;
  return result;
}
