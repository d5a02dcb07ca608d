// The source scan: walks the folder tree of a source entry and rebuilds its
// file-type statistics and totals.
#include <QStringList>
#include <memory>
#include <vector>

#include "task/backup_task.h"
#include "engine/core/run_host.h"
#include "foundation/file_info.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"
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

// A file of the folder being walked, with its place in the type statistics.
void CountFile(TExtensionList& entry, const QString& key, bool sel, int64_t size) {
  auto add = [&](TTypeList& list, bool included) {
    const int at = AddTypeKey(list, key);
    if (!sel) return;
    list[size_t(at)].Data.FileCount += 1;
    list[size_t(at)].Data.SizeCount += size;
    if (included) {
      entry.ICount += 1;
      entry.IBytes += size;
    } else {
      entry.ECount += 1;
      entry.EBytes += size;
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

class TScanWalk {
 public:
  TScanWalk(const TBackupTask& form, TExtensionList& entry, StatusView* view)
      : form_(form), entry_(entry), view_(view), host_(RunHost::current()) {}

  // False only when the user stopped the walk.
  bool Walk(const QString& base, const QString& subDir, bool selected, const QString& linkPath) {
    const QString dir = AddTrailingDelimiter(base) + AddTrailingDelimiter(subDir);
    // A folder that vanished, or a link not followed, counts as walked.
    QString path;
    if (!EnterFolderLink(dir, !subDir.isEmpty(), form_.Task.Scanning.UseJunctions, linkPath, path) ||
        !open_.Enter(dir))
      return true;
    const bool result = WalkFolder(base, subDir, dir, selected, path);
    open_.Leave();
    return result;
  }

 private:
  bool WalkFolder(const QString& base, const QString& subDir, const QString& dir, bool selected,
                  const QString& path) {
    if (view_) view_->SetStatus(dir);
    Pump(true);

    const TFolderRule rule = ApplyFolderRule(entry_, dir, selected);
    // The subfolders first, so that totals grow from the deepest folders;
    // then the files, counted as a second listing gives them: a folder of
    // many files is never held in memory.
    QStringList folders;
    TSearchRec sr;
    if (rule.Descend && FindFirst(dir + QStringLiteral("*.*"), faAnyFile | faFoldersOnly | faNoArchiveBit, sr) == 0) {
      do {
        if (IsNotDotDir(sr.Name) && (sr.Attr & faDirectory)) folders.append(sr.Name);
      } while (FindNext(sr) == 0);
    }
    FindClose(sr);

    for (const QString& name : folders) {
      if (!Walk(base, JoinPath(subDir, name), rule.HandDown, path)) return false;
      Pump(true);
    }
    if (!rule.Take) return true;

    const TSelectionTimes times = form_.SelectionTimes();
    // The archive ledger is asked only when the selection looks at the bit.
    const int request = faAnyFile | (entry_.Attributes.Archive == amIgnore ? faNoArchiveBit : 0);
    bool stopped = false;
    TFileInfo info;
    if (FindFirst(dir + QStringLiteral("*.*"), request, sr) == 0) {
      do {
        if (!IsNotDotDir(sr.Name) || (sr.Attr & faDirectory)) continue;
        if (view_ && view_->Stopped()) {
          stopped = true;
          break;
        }
        SearchRecToFileInfo(sr, info);
        entry_.TCount += 1;
        const bool sel = MatchesFilters(info.Name, info, entry_, form_.CmdTmPeriod, times);
        CountFile(entry_, ExtensionKey(info.Name), sel, info.Size);
        Pump(false);
      } while (FindNext(sr) == 0);
    }
    FindClose(sr);
    if (stopped) return false;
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
  const bool result =
      DirectoryExists(entry.SPath) && ScanDirTree(entry.SPath, QString(), entry, interactive, false, QString());
  if (!result) entry.Assign(*saved);
  if (view) view->Close();
  ExDirChanged = false;
  return result;
}

bool TBackupTask::ScanDirTree(const QString& base, const QString& subDir, TExtensionList& entry, bool interactive,
                              bool selected, const QString& linkPath) {
  TScanWalk walk(*this, entry, interactive ? StatusWindow : nullptr);
  return walk.Walk(base, subDir, selected, linkPath);
}
