// Source availability with fixture mount tables: planned mount points that
// are not mounted, labelled media found on another mount point, the volume
// prompt; the overlap test of entries and the destination write test.
#include "run/source_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "dest_test_support.h"
#include "platform/posix_file.h"
#include "program/vk_settings.h"
#include "run/volume_paths.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "task/backup_task.h"
#include "task/extension_list.h"
#include "task/task_settings.h"
#include "task/task_test_files.h"
#include "task/time_period.h"

namespace {

// Task loading with the run's source check, as a run's task does.
void UseRunSourceCheck(TBackupTask& task) {
  task.CheckSourceDir = [&task](const QString& dir, const QString& volName, bool, QString& fullDir) {
    TSourceLocation found;
    const int result = CheckSourceDir(task.Task, dir, volName, found, nullptr);
    fullDir = found.FullDir;
    return result;
  };
}

class SourceCheck : public TMountFixture {
 protected:
  void SetUp() override {
    TMountFixture::SetUp();
    InitTaskSettings(task_, FactorySettings());
  }
  TTaskSettings task_;
};

TEST_F(SourceCheck, AnUnmountedMountPointIsNotAvailable) {
  const QString disk = tmp_.file("backupdisk");
  ASSERT_TRUE(ForceDirectories(disk + "/Data"));  // left behind on the root file system
  SetFstab(("/dev/vkfix-absent " + disk + " ext4 noauto 0 0\n").toUtf8());
  TSourceLocation loc;
  EXPECT_EQ(CheckSourceDir(task_, disk + "/Data", "", loc, nullptr), kSourceNotAvailable);
  THeadlessPrompter headless({}, nullptr);
  EXPECT_EQ(CheckSourceDir(task_, disk, "", loc, &headless), kSourceNotAvailable);

  // A task with that source loads it as not available, so no run lists it.
  const QString local = tmp_.file("local");
  ASSERT_TRUE(ForceDirectories(local));
  const QString path = WriteTaskText(tmp_, "t.buj",
                                     "[Global]\nDirCount=2\n[Dir000]\nSource=" + disk + "/Data\n[Dir001]\nSource=" +
                                         local + "\n");
  const TVkSettings prefs = FactorySettings();
  TBackupTask form(prefs);
  UseRunSourceCheck(form);
  ASSERT_TRUE(form.LoadTaskFile(path, true, iaNone));
  ASSERT_EQ(form.SourceList.size(), 2u);
  EXPECT_FALSE(form.SourceList[0]->IsAvailable);
  EXPECT_TRUE(form.SourceList[1]->IsAvailable);

  // Once the disk is mounted there, it is read.
  SetMounts({{disk, LabelledImage("Disk"), "ext4"}});
  EXPECT_EQ(CheckSourceDir(task_, disk + "/Data", "", loc, nullptr), 0);
  EXPECT_EQ(loc.FullDir, disk + "/Data/");
  EXPECT_EQ(loc.Drive, "/");
  EXPECT_EQ(loc.RelPath, (disk + "/Data/").mid(1));
}

TEST_F(SourceCheck, LabelledMediumFoundOnAnotherMountPoint) {
  const QString now = tmp_.file("media/anna/Backup1");
  ASSERT_TRUE(ForceDirectories(now + "/Data"));
  SetMounts({{now, LabelledImage("Backup"), "vfat"}});
  const QString stored = tmp_.file("media/anna/Backup/Data");
  struct Row {
    int destMode;
    QString drive;
  };
  for (const Row& r : {Row{0, "backup"}, Row{6, "backup"}, Row{1, now + "/"}, Row{3, now + "/"}}) {
    task_.Dest.DestMode = r.destMode;
    TSourceLocation loc;
    EXPECT_EQ(CheckSourceDir(task_, stored, "backup", loc, nullptr), 0) << r.destMode;  // labels match in any case
    EXPECT_EQ(loc.FullDir, now + "/Data/");
    EXPECT_EQ(loc.Drive, r.drive) << r.destMode;
    EXPECT_EQ(loc.RelPath, "Data/");
  }
  // Where it is mounted already, the folder stays; the label is the drive of layout 0.
  task_.Dest.DestMode = 0;
  TSourceLocation loc;
  EXPECT_EQ(CheckSourceDir(task_, now + "/Data", "Backup", loc, nullptr), 0);
  EXPECT_EQ(loc.FullDir, now + "/Data/");
  EXPECT_EQ(loc.Drive, "Backup");
  // A stored path that names no folder after the label cannot be placed on the volume.
  EXPECT_EQ(CheckSourceDir(task_, tmp_.file("mnt/usb/Data"), "Backup", loc, nullptr), kSourceNotAvailable);
}

TEST_F(SourceCheck, MissingVolumePrompt) {
  const QString stored = tmp_.file("media/Stick/Data");
  const int kSkip = 0, kRetry = 1, kClosed = -1;
  TAnsweringPrompter prompter;
  QStringList asked;
  int answer = kSkip;
  prompter.OnChoose = [&](const QString& title, const QString& message, const QStringList& buttons) {
    asked << title + "|" + message;
    EXPECT_EQ(buttons, (QStringList{"Skip", "Retry"}));
    if (answer == kRetry && asked.size() == 2) {
      ForceDirectories(tmp_.file("media/Stick2/Data"));
      SetMounts({{tmp_.file("media/Stick2"), LabelledImage("Stick"), "vfat"}});
    }
    return answer;
  };
  TSourceLocation loc;
  EXPECT_EQ(CheckSourceDir(task_, stored, "Stick", loc, nullptr), kSourceNotAvailable);
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(CheckSourceDir(task_, stored, "Stick", loc, &prompter), kSourceSkipped);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], "Backup of " + stored + "/|Volume \"Stick\" (" + tmp_.file("media/Stick") +
                          ") not found!\r\nPlease insert medium!");
  answer = kClosed;
  EXPECT_EQ(CheckSourceDir(task_, stored, "Stick", loc, &prompter), kSourceCancelled);
  task_.Scanning.SkipDir = true;  // unavailable folders are skipped without asking
  EXPECT_EQ(CheckSourceDir(task_, stored, "Stick", loc, &prompter), kSourceNotAvailable);
  EXPECT_EQ(asked.size(), 2);
  // Nobody to ask: not available, as without a prompter.
  task_.Scanning.SkipDir = false;
  THeadlessPrompter headless({}, nullptr);
  EXPECT_EQ(CheckSourceDir(task_, stored, "Stick", loc, &headless), kSourceNotAvailable);
  EXPECT_EQ(headless.Asked().size(), 1);

  asked.clear();
  answer = kRetry;
  EXPECT_EQ(CheckSourceDir(task_, stored, "Stick", loc, &prompter), 0);
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(loc.FullDir, tmp_.file("media/Stick2/Data/"));

  // With the volume check off the label is ignored.
  task_.Scanning.NoVolCheck = true;
  const QString plain = tmp_.file("plain");
  ASSERT_TRUE(ForceDirectories(plain));
  EXPECT_EQ(CheckSourceDir(task_, plain, "Gone", loc, &prompter), 0);
  EXPECT_EQ(loc.FullDir, plain + "/");
}

TEST(EntryOverlap, AnEarlierEntryInsideOrAroundBlocksEmptying) {
  std::vector<std::unique_ptr<TExtensionList>> sources;
  for (const char* p : {"/home/anna/docs", "/srv/data", "/home/anna", "/srv/database"}) {
    sources.push_back(std::make_unique<TExtensionList>(NewPeriod(), sdmNormal));
    sources.back()->SPath = p;
  }
  EXPECT_TRUE(EntryDestClearable(sources, "/home/anna/docs/", 0));
  EXPECT_TRUE(EntryDestClearable(sources, "/srv/data/", 1));
  EXPECT_FALSE(EntryDestClearable(sources, "/home/anna/", 2));       // holds entry 0
  EXPECT_TRUE(EntryDestClearable(sources, "/srv/database/", 3));     // a name that only begins alike
  EXPECT_FALSE(EntryDestClearable(sources, "/srv/data/sub/", 3));    // lies in entry 1
  EXPECT_FALSE(EntryDestClearable(sources, "/srv/data/", 99));       // clamped to the last entry
  EXPECT_TRUE(EntryDestClearable({}, "/x/", 3));
}

TEST(DestWriteAccess, FolderOfTheFirstEntryByLayout) {
  TTaskSettings task;
  InitTaskSettings(task, FactorySettings());
  task.Dest.DriveId = "Drv?";
  struct Row {
    int mode;
    const char* source;
    const char* folder;
  };
  const Row rows[] = {
      {0, "/home/anna", "/bak/DrvR/"},     {6, "//nas/share/x", "/bak/nas/share/"},
      {0, ":Stick:/Data", "/bak/Stick/"},  {1, "/home/anna", "/bak/home/anna"},
      {7, "/", "/bak"},                    {2, "/home/anna", "/bak"},
      {4, "/home/anna", "/bak"},           {5, "/home/anna", "/bak"},
      {3, "/home/anna/", "/bak/anna"},
  };
  for (const Row& r : rows) {
    task.Dest.DestMode = r.mode;
    EXPECT_EQ(FirstEntryDestDir(task, "/bak", r.source), r.folder) << r.mode << " " << r.source;
  }

  TTempDir tmp;
  task.Dest.DestMode = 1;
  EXPECT_TRUE(CheckDestWriteAccess(task, tmp.file("dest"), "/home/anna"));
  EXPECT_FALSE(PathExists(tmp.file("dest")));  // what the test made is gone again
  tmp.write("file", "in the way");
  EXPECT_FALSE(CheckDestWriteAccess(task, tmp.file("file"), "/home/anna"));
}

// A source folder the running user cannot list is not available.
TEST(SourceListing, AFolderThatCannotBeListedIsNotAvailable) {
  TTempDir tmp;
  const QString open = tmp.file("open"), locked = tmp.file("locked");
  ASSERT_TRUE(ForceDirectories(open) && ForceDirectories(locked));
  const QString path = WriteTaskText(tmp, "t.buj",
                                     "[Global]\nDirCount=2\n[Dir000]\nSource=" + open + "\n[Dir001]\nSource=" + locked +
                                         "\n");
  ::chmod(tmp.path().toUtf8().constData(), 0755);
  ::chmod(locked.toUtf8().constData(), 0711);
  const QString result = RunUnprivileged([&] {
    const TVkSettings prefs = FactorySettings();
    TBackupTask task(prefs);
    UseRunSourceCheck(task);
    if (!task.LoadTaskFile(path, true, iaNone)) return QStringLiteral("load failed");
    return QStringLiteral("%1 %2").arg(task.SourceList[0]->IsAvailable).arg(task.SourceList[1]->IsAvailable);
  });
  EXPECT_EQ(result, QStringLiteral("1 0"));
}

}  // namespace
