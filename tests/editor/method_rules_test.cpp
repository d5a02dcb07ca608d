// The rules of the editor's destination, layout and backup-mode controls, as
// tables of task states and destination facts.
#include "editor/method_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "task/backup_task.h"
#include "task/time_period.h"

namespace {

// Each short name stands for one boolean member of TTaskControls, held as a pointer to member. The
// table rows can then list just the flags they care about as text, and a failure prints that text.
// "ZipName" is the visibility of the archive name and "ZipNameEdit" is whether it can be edited,
// so the two are checked separately.
const std::map<std::string, bool TTaskControls::*> kFlags = {
    {"BuMode", &TTaskControls::BuModeEnabled},
    {"SyncGroup", &TTaskControls::SyncGroupEnabled},
    {"SyncWhen", &TTaskControls::SyncWhenEnabled},
    {"SyncRecycle", &TTaskControls::SyncRecycleEnabled},
    {"KeepBak", &TTaskControls::KeepBakEnabled},
    {"BakName", &TTaskControls::BakNameEnabled},
    {"KeepSync", &TTaskControls::KeepSyncEnabled},
    {"SyncName", &TTaskControls::SyncNameEnabled},
    {"ReplMode", &TTaskControls::ReplModeVisible},
    {"ZipCompress", &TTaskControls::ZipCompressVisible},
    {"DriveId", &TTaskControls::DriveIdVisible},
    {"CreationTime", &TTaskControls::CreationTimeEnabled},
    {"NoAttributes", &TTaskControls::NoAttributesVisible},
    {"CopySummary", &TTaskControls::CopySummaryEnabled},
    {"AltStreams", &TTaskControls::AltStreamsEnabled},
    {"CopyPerms", &TTaskControls::CopyPermsEnabled},
    {"SourceDelete", &TTaskControls::SourceDeleteEnabled},
    {"UseVss", &TTaskControls::UseVssEnabled},
    {"ZipName", &TTaskControls::ZipNameVisible},
    {"ZipNameEdit", &TTaskControls::ZipNameEnabled},
    {"ArchBoxes", &TTaskControls::ArchBoxesEnabled},
    {"ResArchiv", &TTaskControls::ResArchivVisible},
    {"OnlyArch", &TTaskControls::OnlyArchVisible},
    {"Compare", &TTaskControls::CompareVisible},
    {"Preview", &TTaskControls::PreviewVisible},
    {"FollowJunction", &TTaskControls::FollowJunctionEnabled},
};

// An ext4-like local destination with a Trash.
TDestFacts PosixFacts() {
  // Remote and SnapshotUsable keep their defaults here. A row that needs a network share or usable
  // snapshots has to set them itself.
  TDestFacts f;
  f.KindKnown = f.PosixCapable = f.TrashUsable = true;
  return f;
}

// One case of the big table. A row starts from the default task, PosixFacts() and one entry, and
// its setup changes only what the case is about.
struct Row {
  const char* name;
  // All three arguments are references, so a setup can change the task, the destination facts and
  // the number of source entries together.
  std::function<void(TTaskSettings&, TDestFacts&, int& entries)> setup;
  // The list may be partial: a flag left out is not checked for that row.
  std::map<std::string, bool> expect;  // flags of kFlags
  int modeIndex = -1;                  // the mode box's item when not negative
};

// Compression is switched off whatever the factory settings say, because it takes away the
// alternate streams and shows the "as zip" box. Rows that expect streams to be enabled depend on
// this.
TTaskSettings DefaultTask() {
  TTaskSettings t;
  InitTaskSettings(t, FactorySettings());
  t.Processing.Compress = t.Processing.ZipCompress = false;
  return t;
}

void Layout(TTaskSettings& t, int mode) { t.Dest.DestMode = mode; }
// The facts are replaced as a whole, so anything a setup stored in them earlier is lost. Call this
// first and adjust single facts afterwards.
void Ftp(TTaskSettings& t, TDestFacts& f) {
  t.Dest.BuFtp = true;
  f = TDestFacts();
}

// The tests that need a source list work on the member task, while the pure table tests build
// their own TTaskSettings. prefs must stay declared before task, since members are initialised in
// order of declaration and task is built from prefs.
class ControlRules : public ::testing::Test {
 protected:
  void SetUp() override { task.Prompts = &prompts; }
  // Replaces the whole source list with one entry for each pair of path and volume name. It
  // changes the list alone, so a test that goes on to UpdateTaskControls must pass the matching
  // entry count itself.
  void Sources(std::initializer_list<std::pair<QString, QString>> paths) {
    task.SourceList.clear();
    for (const auto& [path, volume] : paths) {
      auto entry = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
      entry->SPath = entry->VPath = path;
      entry->VName = volume;
      task.SourceList.push_back(std::move(entry));
    }
  }
  TVkSettings prefs = FactorySettings();
  TBackupTask task{prefs};
  TAnsweringPrompter prompts;
};

TEST_F(ControlRules, TableOfLayoutsModesDestinationsAndOptions) {
  // The layout numbers in the row names follow the dm constants: 0 dmDriveFolders, 1 dmFullPath, 2
  // dmOneFolder, 3 dmRootFolders, 4 dmOneZip, 5 dmZipPerRoot, 6 dmZipPerDriveDir, 7 dmZipPerDir. A
  // row that doesn't call Layout tests layout 0.
  const std::vector<Row> rows = {
      {"layout 0 update local ext4",
       [](TTaskSettings&, TDestFacts&, int&) {},
       {{"BuMode", true}, {"SyncGroup", true}, {"KeepBak", true}, {"KeepSync", false}, {"SyncWhen", false},
        {"DriveId", true}, {"CreationTime", true}, {"NoAttributes", true}, {"AltStreams", true}, {"CopyPerms", true},
        {"CopySummary", false}, {"ZipName", false}, {"ReplMode", true}, {"ArchBoxes", true}, {"ResArchiv", false},
        {"OnlyArch", true}, {"Compare", true}, {"Preview", false}, {"FollowJunction", true}},
       0},
      {"layout 1 hides the drive identifier, no junction paths",
       [](TTaskSettings& t, TDestFacts&, int&) { Layout(t, dmFullPath); },
       {{"DriveId", false}, {"FollowJunction", false}, {"SyncGroup", true}}},
      {"layout 6 shows the drive identifier",
       [](TTaskSettings& t, TDestFacts&, int&) { Layout(t, dmZipPerDriveDir); },
       {{"DriveId", true}, {"FollowJunction", true}}},
      {"layout 4 local without size keeps 'During backup'",
       [](TTaskSettings& t, TDestFacts&, int&) { Layout(t, dmOneZip); },
       {{"KeepBak", true}, {"SyncGroup", false}, {"KeepSync", false}, {"BuMode", false}, {"ZipName", true},
        {"ZipNameEdit", true}, {"CreationTime", false}, {"NoAttributes", false}, {"AltStreams", false},
        {"CopyPerms", false}, {"ArchBoxes", true}, {"ResArchiv", true}, {"OnlyArch", false}, {"Compare", false},
        {"Preview", true}, {"DriveId", false}},
       1},
      {"layout 4 with a maximum size",
       [](TTaskSettings& t, TDestFacts&, int&) {
         // The limit is in bytes: 100 << 20 is 104857600, or 100 MiB. Any difference in KeepBak
         // from the row before comes from this value, as the layout and the destination are the
         // same.
         Layout(t, dmOneZip);
         t.Dest.MaxZipSize = 100 << 20;
       },
       {{"KeepBak", false}, {"BakName", false}}},
      {"layout 4 on FTP",
       [](TTaskSettings& t, TDestFacts& f, int&) {
         // No maximum size is set here, so the FTP destination alone has to turn KeepBak off.
         Layout(t, dmOneZip);
         Ftp(t, f);
       },
       {{"KeepBak", false}, {"ReplMode", false}, {"SyncRecycle", false}}},
      {"layout 5", [](TTaskSettings& t, TDestFacts&, int&) { Layout(t, dmZipPerRoot); },
       {{"KeepBak", false}, {"ZipName", true}, {"ZipNameEdit", false}}, 1},
      {"layout 6", [](TTaskSettings& t, TDestFacts&, int&) { Layout(t, dmZipPerDriveDir); }, {{"KeepBak", false}}},
      {"layout 7", [](TTaskSettings& t, TDestFacts&, int&) { Layout(t, dmZipPerDir); },
       {{"KeepBak", false}, {"DriveId", false}}},
      {"layout 2 with one entry",
       [](TTaskSettings& t, TDestFacts&, int& n) {
         Layout(t, dmOneFolder);
         n = 1;
       },
       {{"BuMode", true}, {"SyncGroup", true}, {"KeepBak", true}}},
      {"layout 2 with two entries locks 'Update'",
       [](TTaskSettings& t, TDestFacts&, int& n) {
         // Item 1 is chosen before the update, yet the row expects item 0 in a disabled box. This
         // shows that two entries in one folder force the mode back, and that the archive boxes
         // then follow the forced mode: they are enabled, unlike in the full-mode row below.
         Layout(t, dmOneFolder);
         SetBackupMode(t.Mode, 1);
         n = 2;
       },
       {{"BuMode", false}, {"SyncGroup", false}, {"KeepBak", false}, {"KeepSync", false}, {"ArchBoxes", true}},
       0},
      {"layout 3 full mode disables the groups and archive boxes",
       [](TTaskSettings& t, TDestFacts&, int&) {
         Layout(t, dmRootFolders);
         SetBackupMode(t.Mode, 1);
       },
       {{"BuMode", true}, {"SyncGroup", false}, {"KeepBak", false}, {"ArchBoxes", false}, {"ResArchiv", true},
        {"OnlyArch", false}, {"Compare", false}, {"Preview", false}},
       1},
      {"incremental mode shows the preview",
       [](TTaskSettings& t, TDestFacts&, int&) { SetBackupMode(t.Mode, 3); },
       {{"ArchBoxes", false}, {"Preview", true}}, 3},
      {"update using the archive bit",
       [](TTaskSettings& t, TDestFacts&, int&) { t.Mode.UseArch = true; },
       {{"ArchBoxes", true}, {"ResArchiv", true}, {"Compare", false}, {"OnlyArch", true}, {"Preview", false}}, 0},
      {"update using only files with the archive bit",
       [](TTaskSettings& t, TDestFacts&, int&) {
         // Both bits are needed for the preview in update mode. The row above sets UseArch alone
         // and expects it hidden.
         t.Mode.UseArch = true;
         t.Mode.OnlyArch = true;
       },
       {{"Preview", true}}},
      {"layout 0 on FTP",
       [](TTaskSettings& t, TDestFacts& f, int&) { Ftp(t, f); },
       {{"SyncGroup", true}, {"KeepBak", true}, {"ReplMode", false}, {"CreationTime", false},
        {"NoAttributes", false}, {"AltStreams", false}, {"CopyPerms", false}, {"FollowJunction", false},
        {"UseVss", false}}},
      {"FAT destination: no streams nor permissions",
       [](TTaskSettings&, TDestFacts& f, int&) { f.PosixCapable = false; },
       {{"AltStreams", false}, {"CopyPerms", false}, {"CreationTime", true}}},
      {"network share keeps permissions only",
       [](TTaskSettings&, TDestFacts& f, int&) {
         // Remote makes the difference from the FAT row: with PosixCapable off in both,
         // permissions come back for a share while alternate streams stay disabled.
         f.PosixCapable = false;
         f.Remote = true;
       },
       {{"AltStreams", false}, {"CopyPerms", true}}},
      {"compression takes the streams and shows 'as zip'",
       [](TTaskSettings& t, TDestFacts&, int&) { t.Processing.Compress = true; },
       {{"AltStreams", false}, {"CopyPerms", true}, {"ZipCompress", true}}},
      {"'as zip' stays hidden for zip layouts",
       [](TTaskSettings& t, TDestFacts&, int&) {
         // The same Compress setting shows the "as zip" box in the row before on layout 0, so the
         // zip layout is what hides it here.
         Layout(t, dmZipPerDir);
         t.Processing.Compress = true;
       },
       {{"ZipCompress", false}}},
      {"encryption leaves the copy options alone",
       [](TTaskSettings& t, TDestFacts&, int&) { t.Processing.Encrypt = true; },
       {{"AltStreams", true}, {"CopyPerms", true}, {"CopySummary", false}}},
      {"synchronisation on a Trash-capable destination",
       [](TTaskSettings& t, TDestFacts&, int&) { t.Sync.SyncMode = syAll; },
       {{"KeepSync", true}, {"SyncWhen", true}, {"SyncRecycle", true}, {"SyncName", false}}},
      {"synchronisation with security copies takes the Trash",
       [](TTaskSettings& t, TDestFacts&, int&) {
         // The Trash is usable in this row, so SyncRecycle can be off only because security copies
         // are on. The two ways of keeping deleted files exclude each other.
         t.Sync.SyncMode = syAll;
         t.Sync.SyncFiles = true;
       },
       {{"KeepSync", true}, {"SyncName", true}, {"SyncRecycle", false}}},
      {"synchronisation without a Trash",
       [](TTaskSettings& t, TDestFacts& f, int&) {
         // Only the Trash choice depends on TrashUsable. Security copies remain on offer, because
         // they don't need a Trash.
         t.Sync.SyncMode = syAll;
         f.TrashUsable = false;
       },
       {{"SyncRecycle", false}, {"KeepSync", true}}},
      {"snapshots usable",
       [](TTaskSettings& t, TDestFacts& f, int&) {
         // A usable snapshot that is switched on blocks deletion of the source. In the next row
         // the same UseVss setting meets a destination fact that rules snapshots out, and source
         // deletion stays enabled.
         f.SnapshotUsable = true;
         t.Processing.UseVss = true;
       },
       {{"UseVss", true}, {"SourceDelete", false}}},
      {"snapshots not usable",
       [](TTaskSettings& t, TDestFacts&, int&) { t.Processing.UseVss = true; },
       {{"UseVss", false}, {"SourceDelete", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // This local task hides the fixture's member of the same name. Building the settings, facts
    // and entry count anew for each row keeps a setup, or the changes UpdateTaskControls makes to
    // its argument, from reaching the next row.
    TTaskSettings task = DefaultTask();
    TDestFacts facts = PosixFacts();
    int entries = 1;
    row.setup(task, facts, entries);
    const TTaskControls c = UpdateTaskControls(task, entries, facts);
    // The call to at() binds before the .* operator, so the member pointer is looked up first and
    // then applied to c. A misspelt flag name makes at() throw and the test fail, where operator[]
    // could not be used on the const map.
    for (const auto& [flag, value] : row.expect) EXPECT_EQ(c.*kFlags.at(flag), value) << flag;
    if (row.modeIndex >= 0) {
      EXPECT_EQ(c.BuModeIndex, row.modeIndex);
    }
  }
}

// UpdateTaskControls takes the task by reference and clears options whose boxes it disables.
// Without that, an option the user can no longer see as available would still act in the backup.
TEST_F(ControlRules, DisabledBoxesAreUncheckedInTheTask) {
  TTaskSettings t = DefaultTask();
  t.Dest.DestMode = dmZipPerRoot;
  // Every option is switched on first, so that each false found below must come from the call and
  // not from a default.
  t.Sync.BakFiles = t.Sync.SyncFiles = t.Sync.UseRecycler = true;
  t.CopyOptions.CreationTime = t.CopyOptions.CopyAltStreams = t.CopyOptions.CopyPermissions = true;
  t.CopyOptions.CopySummary = true;
  t.Processing.UseVss = true;
  UpdateTaskControls(t, 1, PosixFacts());
  EXPECT_FALSE(t.Sync.BakFiles);
  EXPECT_FALSE(t.Sync.SyncFiles);
  EXPECT_FALSE(t.Sync.UseRecycler);
  EXPECT_FALSE(t.CopyOptions.CreationTime);
  EXPECT_FALSE(t.CopyOptions.CopyAltStreams);
  EXPECT_FALSE(t.CopyOptions.CopyPermissions);
  EXPECT_FALSE(t.CopyOptions.CopySummary);
  EXPECT_FALSE(t.Processing.UseVss);

  // An unknown local destination keeps "Use Recycle Bin" as the task says.
  TTaskSettings u = DefaultTask();
  // With default facts the kind of destination is not known, so a missing Trash proves nothing and
  // the setting must survive. In the table row without a Trash, KindKnown is true and the box is
  // disabled.
  u.Sync.UseRecycler = true;
  UpdateTaskControls(u, 1, TDestFacts());
  EXPECT_TRUE(u.Sync.UseRecycler);
  // Source deletion goes while the snapshot box is on.
  TTaskSettings v = DefaultTask();
  TDestFacts snap = PosixFacts();
  snap.SnapshotUsable = true;
  // When both options are on, the snapshot wins: UseVss stays and DeleteSource is cleared.
  v.Processing.UseVss = v.Processing.DeleteSource = true;
  UpdateTaskControls(v, 1, snap);
  EXPECT_TRUE(v.Processing.UseVss);
  EXPECT_FALSE(v.Processing.DeleteSource);
}

// Layout 5 shows a fixed text in place of the archive name, so UpdateTaskControls parks the user's
// name in UserZipName and puts it back when layout 4 returns. A second update on layout 5 finds
// the fixed text in ZipName and must not park that.
TEST_F(ControlRules, LayoutFiveKeepsTheUsersNameAndLayoutFourBringsItBack) {
  TTaskSettings t = DefaultTask();
  t.Dest.ZipName = QStringLiteral("Data-%date%");
  t.Dest.DestMode = dmZipPerRoot;
  UpdateTaskControls(t, 1, PosixFacts());
  EXPECT_EQ(t.Dest.ZipName, "<root directory>");
  EXPECT_EQ(t.Dest.UserZipName, "Data-%date%");
  // Shown again while still on layout 5: the kept name is not overwritten.
  UpdateTaskControls(t, 1, PosixFacts());
  EXPECT_EQ(t.Dest.UserZipName, "Data-%date%");
  t.Dest.DestMode = dmOneZip;
  UpdateTaskControls(t, 1, PosixFacts());
  EXPECT_EQ(t.Dest.ZipName, "Data-%date%");
}

TEST_F(ControlRules, ModeItemsAndArchiveBitsMapBothWays) {
  const struct {
    int item;
    // The three columns are the expected UseArch, ArchBit and ClearDest. Items 2 and 3 differ only
    // in ArchBit, so BackupModeIndex has to look at that bit to tell them apart.
    bool use, reset, clear;
  } cases[] = {{0, false, false, false}, {1, false, true, true}, {2, true, false, true}, {3, true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    TTaskMode m;
    // OnlyArch starts as true so that items 0 and 1 have something to clear. It makes sense only
    // together with UseArch, which is why both are compared with the same column.
    m.OnlyArch = true;
    SetBackupMode(m, c.item);
    EXPECT_EQ(m.UseArch, c.use);
    EXPECT_EQ(m.ArchBit, c.reset);
    EXPECT_EQ(m.ClearDest, c.clear);
    EXPECT_EQ(m.OnlyArch, c.use);
    EXPECT_EQ(BackupModeIndex(m), c.item);
  }
  TTaskMode m;
  // Item 3 sets UseArch and ArchBit, and OnlyArch is added by hand. Switching UseArch off must
  // then take both dependent bits with it.
  SetBackupMode(m, 3);
  m.OnlyArch = true;
  SetUseArchive(m, false);
  EXPECT_FALSE(m.ArchBit);
  EXPECT_FALSE(m.OnlyArch);
}

TEST_F(ControlRules, ShowBackupModeAfterReading) {
  const struct {
    const char* name;
    int layout;
    // These are the bits as read from a task. In the second case ClearDest stands alone, which
    // fits none of the four mode items: item 1 also needs ArchBit and items 2 and 3 need UseArch.
    // It is therefore treated as update, and ClearDest is dropped.
    bool clear, use, reset;
    bool clearAfter, syncAfter;
  } cases[] = {
      {"full keeps clearing and ends sync", dmDriveFolders, true, false, true, true, false},
      {"emptying without a box is update", dmFullPath, true, false, false, false, true},
      {"update keeps sync", dmRootFolders, false, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTaskSettings t = DefaultTask();
    t.Dest.DestMode = c.layout;
    t.Mode.ClearDest = c.clear;
    t.Mode.UseArch = c.use;
    t.Mode.ArchBit = c.reset;
    // Synchronisation is on in each case, so syncAfter tells whether ShowBackupMode ended it. It
    // ends only where ClearDest remains.
    t.Sync.SyncMode = syAll;
    ShowBackupMode(t);
    EXPECT_EQ(t.Mode.ClearDest, c.clearAfter);
    EXPECT_EQ(t.Sync.SyncMode != syOff, c.syncAfter);
  }
}

TEST_F(ControlRules, LayoutTwoWithTwoEntriesLocksUntilOneIsRemoved) {
  Sources({{"/data/a/", ""}, {"/data/b/", ""}});
  // t refers to the settings inside the fixture's task, so ApplyDestMode(task) and
  // UpdateTaskControls(t, ...) work on the same data.
  TTaskSettings& t = task.Task;
  SetBackupMode(t.Mode, 1);
  t.Sync.SyncMode = syAll;
  t.Sync.SyncFiles = t.Sync.BakFiles = true;
  t.Dest.DestMode = dmOneFolder;
  // ApplyDestMode takes the entry count from the task's source list, whereas UpdateTaskControls is
  // told it as an argument. Both must speak of the same number, here 2 and further down 1.
  ApplyDestMode(task);
  TTaskControls c = UpdateTaskControls(t, 2, PosixFacts());
  EXPECT_EQ(c.BuModeIndex, 0);
  EXPECT_FALSE(c.BuModeEnabled);
  EXPECT_FALSE(t.Mode.ClearDest);
  EXPECT_EQ(t.Sync.SyncMode, syOff);
  EXPECT_FALSE(c.SyncGroupEnabled);
  EXPECT_FALSE(c.KeepBakEnabled);
  EXPECT_FALSE(t.Sync.BakFiles);

  task.SourceList.pop_back();
  ApplyDestMode(task);
  // The groups come back because the lock has already moved the mode from item 1 to item 0. Had
  // full mode survived, they would stay disabled, as the layout 3 row of the table shows.
  c = UpdateTaskControls(t, 1, PosixFacts());
  EXPECT_TRUE(c.BuModeEnabled);
  EXPECT_TRUE(c.SyncGroupEnabled);
  EXPECT_TRUE(c.KeepBakEnabled);
}

TEST_F(ControlRules, ZipLayoutsEndSyncAndLaterLayoutsTheirSecurityCopies) {
  Sources({{"/data/a/", ""}});
  TTaskSettings& t = task.Task;
  t.Sync.SyncMode = syAll;
  t.Sync.BakFiles = t.Sync.SyncFiles = true;
  t.Scanning.FollowJunctions = true;
  // Moving to a zip layout ends synchronisation and clears the options tied to it, but layout 4
  // may still keep security copies made during backup. Only the later step to layout 5 removes
  // BakFiles, and ApplyDestMode does this without a call to UpdateTaskControls.
  t.Dest.DestMode = dmOneZip;
  ApplyDestMode(task);
  EXPECT_EQ(t.Sync.SyncMode, syOff);
  EXPECT_TRUE(t.Sync.BakFiles);  // layout 4 keeps them
  EXPECT_FALSE(t.Sync.SyncFiles);
  EXPECT_FALSE(t.Scanning.FollowJunctions);
  t.Dest.DestMode = dmZipPerRoot;
  ApplyDestMode(task);
  EXPECT_FALSE(t.Sync.BakFiles);
}

TEST_F(ControlRules, RefusedLayoutFallsBackOnItsPage) {
  // Two entries with the same last folder name do not fit a folder per root folder.
  Sources({{"/data/a/x/", ""}, {"/data/b/x/", ""}});
  // Both folders end in "x" and would land in the same place. The refused layout falls back to the
  // per-drive layout of its own kind: folders to dmDriveFolders, and further down zips to
  // dmZipPerDriveDir. Each refusal reports one error, hence the count of 2.
  task.Task.Dest.DestMode = dmRootFolders;
  ApplyDestMode(task);
  EXPECT_EQ(task.Task.Dest.DestMode, dmDriveFolders);
  task.Task.Dest.DestMode = dmZipPerRoot;
  ApplyDestMode(task);
  EXPECT_EQ(task.Task.Dest.DestMode, dmZipPerDriveDir);
  EXPECT_EQ(prompts.errors.size(), 2u);
}

TEST_F(ControlRules, MaximumZipSize) {
  // A refused text still writes a size of 0. The word for no limit is passed in by the caller and
  // matched without regard to case. 64 KiB is accepted as 65536 bytes but 60 KiB is too small, and
  // 2 GiB is 2147483648, one more than a signed 32-bit integer holds.
  const struct {
    const char* text;
    bool ok;
    int64_t size;
  } cases[] = {{"unlimited", true, 0},   {"UNLIMITED", true, 0},    {"64 KiB", true, 65536},
               {"60 KiB", false, 0},     {"2 GiB", true, 2147483648LL}, {"650 MiB", true, 681574400},
               {"-1 MiB", false, 0},     {"lots", false, 0},        {"", false, 0}};
  for (const auto& c : cases) {
    // Starting from -1, which no case expects, shows that the size is written on failure as well
    // as on success.
    int64_t size = -1;
    EXPECT_EQ(ParseMaxZipSize(QString::fromUtf8(c.text), QStringLiteral("unlimited"), size), c.ok) << c.text;
    EXPECT_EQ(size, c.size) << c.text;
  }
}

TEST_F(ControlRules, PlaceholderGoesToTheCaret) {
  // Caret 3 lies between "k" and the last slash of "/bk/". A negative caret, or one past the four
  // characters, appends the text at the end.
  EXPECT_EQ(InsertAtCaret("/bk/", "%date%", 3), "/bk%date%/");
  EXPECT_EQ(InsertAtCaret("/bk/", "%date%", -1), "/bk/%date%");
  EXPECT_EQ(InsertAtCaret("/bk/", "%date%", 99), "/bk/%date%");
  EXPECT_TRUE(IsVolumePlaceholder("%Volume%"));
  EXPECT_FALSE(IsVolumePlaceholder("%date%"));
}

}  // namespace
