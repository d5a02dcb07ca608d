// Synchronisation of local destinations on real trees: the mode table with
// include and exclude lists, compressed names, sync copies, the trash, and a
// source that is not there leaving the destination untouched.
#include "backup/sync_local.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "backup/backup_form.h"
#include "run/dest_test_support.h"
#include "engine/core/progress_view.h"
#include "foundation/directory_walk.h"
#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "engine/formats/gzip_header.h"
#include "program/vk_settings.h"
#include "run/dest_files.h"
#include "support/env_guard.h"
#include "support/ledger_sandbox.h"
#include "support/quiet_views.h"

namespace {

// Every file and link below Dir, relative, sorted; folders end with "/" when empty.
QStringList TreeOf(const QString& dir, const QString& rel = QString()) {
  QStringList out;
  TSearchRec rec;
  if (FindFirst(dir + "/" + rel + "*", faAnyFile, rec) != 0) return out;
  bool empty = true;
  do {
    if (rec.Name == "." || rec.Name == "..") continue;
    empty = false;
    if ((rec.Attr & faDirectory) && !(rec.Attr & faSymLink))
      out += TreeOf(dir, rel + rec.Name + "/");
    else
      out << rel + rec.Name;
  } while (FindNext(rec) == 0);
  FindClose(rec);
  if (empty && !rel.isEmpty()) out << rel;
  std::sort(out.begin(), out.end());
  return out;
}

// A progress view that records what the step shows and whose Stop button is
// pressed at the Nth look at it.
class TStoppingView : public TQuietProgressView {
 public:
  void SetPrompt(const QString& text) override { prompts << text; }
  void SetActionHint(const QString& text) override { hints << text; }
  void SetPauseEnabled(bool enabled) override { pauseStates.push_back(enabled); }
  void WriteStatus(int index, const QString& text) override { statuses << QString::number(index) + ": " + text; }
  bool Stopped() const override { return stopAt > 0 && ++looks >= stopAt; }
  void SetStopped(bool) override {}
  int ShowStatus(TResultStatus, const QString&, const QString&, const QString&, uint32_t, int) override {
    return srActionNone;
  }
  int stopAt = 0;
  mutable int looks = 0;
  QStringList prompts, hints, statuses;
  std::vector<bool> pauseStates;
};

class SyncLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.OpenLogFile(0x03, tmp_.file("run.log"), false);
    form_.Task.Sync.SyncMode = syAll;
    form_.Task.Processing.Compress = form_.Task.Processing.ZipCompress = false;
    entry_ = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
    entry_->SPath = Src();
  }
  void TearDown() override { log_.CloseLogFile(); }

  QString Src() const { return tmp_.file("src/"); }
  QString Dst() const { return tmp_.file("dst/"); }
  void Files(const QString& root, const QStringList& names) {
    for (const QString& n : names) tmp_.write(root + "/" + n, n.toUtf8());
  }
  // Source: a.txt b.doc keep/x.txt sel/y.txt; destination: those and what is gone.
  void StandardTrees() {
    Files("src", {"a.txt", "b.doc", "keep/x.txt", "sel/y.txt"});
    Files("dst", {"a.txt", "b.doc", "gone.txt", "gone.doc", "keep/x.txt", "keep/old.txt", "olddir/z.txt",
                  "sel/y.txt", "sel/gone2.txt", "$TimeStamp.vku"});
  }
  bool Run() {
    TLocalSync sync(form_, files_);
    sync.BaseDir = Dst();
    bool ok = sync.SyncLocalDestination(*entry_, Src(), Dst());
    deleted_ = sync.DeletedFiles;
    errors_ = sync.ErrorCount;
    return ok;
  }
  QString LogText() { return QString::fromUtf8(ReadWholeFile(tmp_.file("run.log"))); }

  TLedgerSandbox ledger_;
  TTempDir tmp_;
  TRecordingHost host_;
  TVkSettings prefs_ = FactorySettings();
  TBackupForm form_{prefs_};
  TRunLog& log_ = form_.Log;
  TDestFiles files_{form_.Log};
  std::unique_ptr<TExtensionList> entry_;
  int deleted_ = 0, errors_ = 0;
};

TEST_F(SyncLocal, ModesWithTypeAndFolderLists) {
  struct Row {
    const char* name;
    TSyncMode mode;
    bool includeDirs;
    QStringList listed;  // source folders of the entry's list
    QStringList kept;
  };
  const QStringList all = {"$TimeStamp.vku", "a.txt", "b.doc", "gone.doc", "gone.txt", "keep/old.txt",
                           "keep/x.txt",     "olddir/z.txt", "sel/gone2.txt", "sel/y.txt"};
  const Row rows[] = {
      {"all files", syAll, false, {}, {"$TimeStamp.vku", "a.txt", "b.doc", "keep/x.txt", "sel/y.txt"}},
      // Only *.txt is selected: a gone *.doc stays.
      {"retain other", syRetainOther, false, {}, {"$TimeStamp.vku", "a.txt", "b.doc", "gone.doc", "keep/x.txt", "sel/y.txt"}},
      // What is not selected goes although its source exists.
      {"delete other", syDeleteOther, false, {}, {"$TimeStamp.vku", "a.txt", "keep/x.txt", "sel/y.txt"}},
      // An excluded folder is not entered in mode 2 ...
      {"retain other, excluded folder", syRetainOther, false, {"keep/"},
       {"$TimeStamp.vku", "a.txt", "b.doc", "gone.doc", "keep/old.txt", "keep/x.txt", "sel/y.txt"}},
      // ... and removed in mode 3.
      {"delete other, excluded folder", syDeleteOther, false, {"keep/"}, {"$TimeStamp.vku", "a.txt", "sel/y.txt"}},
      // Included folders only: files at the base level and unselected folders stay in mode 2.
      {"retain other, included folder", syRetainOther, true, {"sel/"},
       {"$TimeStamp.vku", "a.txt", "b.doc", "gone.doc", "gone.txt", "keep/old.txt", "keep/x.txt", "olddir/z.txt",
        "sel/y.txt"}},
      // Mode 3 with an include list clears the base level and everything not included.
      {"delete other, included folder", syDeleteOther, true, {"sel/"}, {"$TimeStamp.vku", "sel/y.txt"}},
  };
  for (const Row& r : rows) {
    DeleteDirectoryTree(tmp_.file("src"), true);
    DeleteDirectoryTree(tmp_.file("dst"), true);
    StandardTrees();
    form_.Task.Sync.SyncMode = r.mode;
    entry_->InclMode = buInclude;
    entry_->Include = MakeTypeList({"TXT"});
    entry_->IncludeDirs = r.includeDirs;
    entry_->SubDirList.Clear();
    for (const QString& l : r.listed) entry_->SubDirList.Add(Src() + l, false);
    entry_->SyncCount = 0;
    const qsizetype logged = LogText().size();
    EXPECT_TRUE(Run()) << r.name;
    EXPECT_EQ(TreeOf(tmp_.file("dst")), r.kept) << r.name;
    EXPECT_EQ(deleted_, all.size() - r.kept.size()) << r.name;
    const QString status = deleted_ == 1 ? "1 file deleted" : QString("%1 files deleted").arg(deleted_);
    EXPECT_TRUE(LogText().mid(logged).contains("    => Status: " + status)) << r.name;
  }
}

TEST_F(SyncLocal, CompressedAndEncryptedNames) {
  form_.Task.Processing.Compress = true;
  form_.Task.Processing.AktNoComp = {"gz", "jpg"};
  Files("src", {"a.txt", "b.txt", "x.gz", "p.jpg", "e.doc"});
  Files("dst", {"a.txt", "b.txt.gz", "c.txt.gz", "x.gz", "p.jpg", "q.jpg", "e.doc.gze"});
  EXPECT_TRUE(Run());
  // A plain a.txt where a compressed one belongs goes; a stored x.gz stays.
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"b.txt.gz", "e.doc.gze", "p.jpg", "x.gz"}));
}

// With security copies the header of a packed copy names its source; a
// user's own gzip file copied as it is names something else and stays.
TEST_F(SyncLocal, OnlyTheBackupsOwnGzipFilesAreNamedByTheirHeader) {
  form_.Task.Processing.Compress = true;
  form_.Task.Processing.AktNoComp = {"gz"};
  form_.Task.Sync.BakFiles = true;
  Files("src", {"b.txt"});
  QByteArray body(10, 'd');
  body += QByteArray(8, '\0');
  tmp_.write("dst/b.txt.gz", BuildGzHeader("b.txt", 1, -1) + body);
  tmp_.write("dst/c.txt.gz", BuildGzHeader("c.txt", 1, -1) + body);
  ASSERT_EQ(RunShell("cd '" + tmp_.path() + "' && printf 'text' > a.txt && gzip -c a.txt > src/notes.txt.gz && "
                     "cp src/notes.txt.gz dst/notes.txt.gz && rm a.txt"),
            0);
  EXPECT_TRUE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"b.txt.gz", "notes.txt.gz"}));
}

TEST_F(SyncLocal, SyncCopiesGetTheirNamesOnce) {
  prefs_.SecCopySettings.SyncSuffix = "sync";
  form_.Task.Sync.SyncFiles = true;
  form_.Task.Sync.SyncSec.DirMode = sdNone;
  form_.Task.Sync.SyncSec.DirPrefix = "~sync-";
  form_.Task.Sync.SyncSec.FileSuffix = "sync";
  form_.Task.Sync.SyncSec.DirSuffix = "";
  StandardTrees();
  EXPECT_TRUE(Run());
  const QStringList after = {"$TimeStamp.vku", "a.txt", "b.doc", "gone.sync.doc", "gone.sync.txt", "keep/old.sync.txt",
                             "keep/x.txt", "sel/gone2.sync.txt", "sel/y.txt", "~sync-olddir/z.txt"};
  EXPECT_EQ(TreeOf(tmp_.file("dst")), after);
  // A later run finds the copies and leaves them as they are.
  EXPECT_TRUE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), after);
  EXPECT_TRUE(LogText().contains("Directory \"~sync-olddir\" contains security copies and was not deleted"));

  // In a folder of their own, below each destination folder.
  DeleteDirectoryTree(tmp_.file("dst"), true);
  StandardTrees();
  form_.Task.Sync.SyncSec.DirMode = sdSubDir;
  EXPECT_TRUE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")),
            (QStringList{"$TimeStamp.vku", "a.txt", "b.doc", "keep/x.txt", "keep/~sync-sync/old.sync.txt",
                         "sel/y.txt", "sel/~sync-sync/gone2.sync.txt", "~sync-sync/gone.sync.doc",
                         "~sync-sync/gone.sync.txt", "~sync-sync/olddir/z.txt"}));
}

TEST_F(SyncLocal, DeletedItemsGoToTheTrashWithTheirInfo) {
  TEnvGuard env;
  env.set("XDG_DATA_HOME", tmp_.file("data").toUtf8());
  ForceDirectories(tmp_.file("data"));
  form_.Task.Sync.UseRecycler = true;
  StandardTrees();
  EXPECT_TRUE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"$TimeStamp.vku", "a.txt", "b.doc", "keep/x.txt", "sel/y.txt"}));
  const QString trash = tmp_.file("data/Trash/");
  EXPECT_EQ(TreeOf(trash + "files"), (QStringList{"gone.doc", "gone.txt", "gone2.txt", "old.txt", "olddir/z.txt"}));
  for (const QString& item : {QString("gone.txt"), QString("olddir"), QString("gone2.txt")}) {
    const QString info = QString::fromUtf8(ReadWholeFile(trash + "info/" + item + ".trashinfo"));
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << item.toStdString();
    EXPECT_TRUE(info.contains("DeletionDate=")) << item.toStdString();
  }
  EXPECT_TRUE(ReadWholeFile(trash + "info/olddir.trashinfo").contains("/dst/olddir\n"));
  EXPECT_TRUE(LogText().contains("File was moved to Recycle Bin: \"gone.txt\""));
  EXPECT_TRUE(LogText().contains("Directory was moved to Recycle Bin: \"olddir\" (1 file)"));
  EXPECT_EQ(deleted_, 5);

  // No usable trash: an error, and the file stays.
  env.set("XDG_DATA_HOME", tmp_.file("data/blocked").toUtf8());
  tmp_.write("data/blocked", "a file where the folder belongs");
  tmp_.write("dst/late.txt", "x");
  EXPECT_FALSE(Run());
  EXPECT_TRUE(PathExists(tmp_.file("dst/late.txt")));
  EXPECT_TRUE(LogText().contains("Error deleting file: \"" + tmp_.file("dst/late.txt") + "\""));
  EXPECT_TRUE(LogText().contains("  *** Warning: There were errors during synchronization!"));
}

TEST_F(SyncLocal, MissingSourceLeavesTheDestinationUntouched) {
  Files("dst", {"a.txt", "sub/b.txt"});
  EXPECT_FALSE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"a.txt", "sub/b.txt"}));
  EXPECT_EQ(errors_, 1);
  EXPECT_TRUE(LogText().contains("not found"));
}

TEST_F(SyncLocal, StopEndsTheStepBetweenFiles) {
  Files("src", {"a.txt"});
  QStringList gone;
  for (int i = 0; i < 20; ++i) gone << QString("gone%1.txt").arg(i);
  Files("dst", gone);
  TStoppingView view;
  view.stopAt = 8;
  form_.ProgressWindow = &view;
  entry_->SyncCount = 20;  // counted before: no look at Stopped while counting
  EXPECT_TRUE(Run());
  const int left = TreeOf(tmp_.file("dst")).size();
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 20);
  EXPECT_EQ(deleted_, 20 - left);
  EXPECT_TRUE(view.prompts.contains(Dst()));
  form_.ProgressWindow = nullptr;
}

TEST_F(SyncLocal, ShowsItsHintHoldsPauseAndCountsTheDeletedFiles) {
  StandardTrees();
  TStoppingView view;
  form_.ProgressWindow = &view;
  EXPECT_TRUE(Run());
  form_.ProgressWindow = nullptr;
  ASSERT_FALSE(view.hints.isEmpty());
  EXPECT_EQ(view.hints.first(), "is being synchronized");
  // Counted first, then the count in the hint while the files are removed.
  EXPECT_EQ(view.hints.last(), "is being synchronized (" + SyncFilesText(9) + ")");
  EXPECT_EQ(view.pauseStates, (std::vector<bool>{false, true}));
  ASSERT_GT(deleted_, 0);
  EXPECT_EQ(view.statuses.last(), "2: " + SyncFilesDeletedText(deleted_));
}

class SyncLocalMounts : public SyncLocal {
 protected:
  void SetUp() override {
    SyncLocal::SetUp();
    saved_ = SystemTables();
    tables_.write("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vkfix-root rw\n");
  }
  void TearDown() override {
    SetSystemTables(saved_);
    SyncLocal::TearDown();
  }
  void Fstab(const QString& mountPoint) {
    tables_.write("fstab", ("/dev/vkfix-absent " + mountPoint + " ext4 noauto 0 0\n").toUtf8());
    SetSystemTables({tables_.file("mountinfo"), tables_.file("fstab"), saved_.Sysfs, saved_.Proc});
  }
  TTempDir tables_;
  TSystemTables saved_;
};

TEST_F(SyncLocalMounts, SourceOnAnUnmountedMountPointLeavesTheDestinationUntouched) {
  // The mount point's empty folder is no empty source.
  ForceDirectories(tmp_.file("src"));
  Files("dst", {"a.txt", "sub/b.txt"});
  Fstab(tmp_.file("src"));
  EXPECT_FALSE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"a.txt", "sub/b.txt"}));
  EXPECT_EQ(errors_, 1);

  // A folder of the source that is an unmounted mount point keeps its
  // destination; after that failure the files beside it are left alone too.
  Fstab(tmp_.file("src/media"));
  Files("src", {"a.txt"});
  ForceDirectories(tmp_.file("src/media"));
  Files("dst", {"gone.txt", "media/photo.jpg", "media/deep/raw.cr2"});
  EXPECT_FALSE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"a.txt", "gone.txt", "media/deep/raw.cr2", "media/photo.jpg"}));
  EXPECT_TRUE(LogText().contains("Error accessing directory: \"" + tmp_.file("src/media/") + "\""));
}

TEST_F(SyncLocal, LinksInTheDestinationAreRemovedNotFollowed) {
  Files("src", {"a.txt"});
  Files("outside", {"precious.txt", "deep/more.txt"});
  Files("dst", {"a.txt"});
  ASSERT_EQ(symlink(EncodeFileName(tmp_.file("outside")).constData(), EncodeFileName(tmp_.file("dst/lnk")).constData()), 0);
  EXPECT_TRUE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), QStringList{"a.txt"});
  EXPECT_EQ(TreeOf(tmp_.file("outside")), (QStringList{"deep/more.txt", "precious.txt"}));
}

TEST_F(SyncLocal, EmptiedFoldersGoWithEmptyDirs) {
  Files("src", {"a.txt", "sub/keep.txt"});
  ForceDirectories(tmp_.file("src/emptied"));
  Files("dst", {"a.txt", "sub/keep.txt", "emptied/old.txt"});
  EXPECT_TRUE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"a.txt", "emptied/", "sub/keep.txt"}));
  form_.Task.CopyOptions.EmptyDirs = true;
  tmp_.write("dst/emptied/old.txt", "x");
  EXPECT_TRUE(Run());
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"a.txt", "sub/keep.txt"}));
  EXPECT_TRUE(LogText().contains("Empty directory was deleted: \"" + tmp_.file("dst/emptied/") + "\""));
}

TEST_F(SyncLocal, DeleteFilesBelowEmptiesAFolderAndKeepsItsBase) {
  Files("dst", {"a.txt", "s/b.txt", "s/t/c.txt"});
  TLocalSync sync(form_, files_);
  int errors = 0, deleted = 0;
  EXPECT_TRUE(sync.DeleteFilesBelow(Dst(), QString(), errors, deleted, 0, 3, true, true, false, "B"));
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(DirectoryExists(Dst()));
  EXPECT_TRUE(IsEmptyDirectory(Dst()));
  // A missing folder is no failure.
  EXPECT_TRUE(sync.DeleteDirTree(Dst(), "none", deleted, true, true, true, "B"));
}

TEST_F(SyncLocal, FileHelpersDeleteRenameAndPruneByAge) {
  Files("dst", {"a.txt", "b.txt", "old1.log", "old2.log", "new.log", "old.txt", "sub.log/x"});
  TLocalSync sync(form_, files_);
  EXPECT_TRUE(sync.FileDelete(Dst(), Dst() + "a.txt"));
  EXPECT_TRUE(sync.FileDelete(Dst() + "missing.txt"));
  EXPECT_FALSE(PathExists(Dst() + "a.txt"));

  int errors = 0, warnings = 0;
  EXPECT_EQ(sync.FileRename(Dst(), Dst() + "b.txt", Dst() + "c.txt", errors, warnings), 0);
  EXPECT_TRUE(PathExists(Dst() + "c.txt"));
  // Never over an existing file.
  EXPECT_GT(sync.FileRename(Dst(), Dst() + "c.txt", Dst() + "new.log", errors, warnings), 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ReadWholeFile(Dst() + "new.log"), "new.log");

  const TDateTime cutOff = Now() - 1;
  for (const char* name : {"old1.log", "old2.log", "old.txt"}) {
    const QByteArray path = EncodeFileName(Dst() + name);
    ASSERT_EQ(RunShell("touch -d '3 days ago' '" + QString::fromUtf8(path) + "'"), 0);
  }
  sync.DeleteOldFiles(Dst(), "*.log", cutOff);
  EXPECT_EQ(TreeOf(tmp_.file("dst")), (QStringList{"c.txt", "new.log", "old.txt", "sub.log/x"}));
}

}  // namespace
