// Volume-label paths and drive-identifier folders, with fixture mount tables
// whose volumes are labelled FAT images.
#include "run/volume_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dest_test_support.h"
#include "platform/posix_file.h"
#include "run/drive_ids.h"
#include "task/extension_list.h"
#include "task/time_period.h"

namespace {

// Checks the translation between folders on mounted volumes and the form :Label:/path, and the
// folder layouts a destination gets from a source path. The fixture mounts one FAT image labelled
// Backup, and tests that need a second volume pass a new mount table that names Backup again.
// Missing media are tried with a prompter that retries, with one that cancels and with none. The
// DriveIds tests work on strings alone and need no mounts.
class VolumePaths : public TMountFixture {
 protected:
  void SetUp() override {
    TMountFixture::SetUp();
    backup_ = tmp_.file("media/Backup");
    ASSERT_TRUE(ForceDirectories(backup_ + "/Data"));
    image_ = LabelledImage("Backup");
    SetMounts({{backup_, image_, "vfat"}});
  }
  // Kept as members because a test that changes the mount table must list this volume again.
  QString backup_, image_;
};

TEST_F(VolumePaths, ResolveFindsTheMountedLabel) {
  for (const QString& path : {QString(":Backup:/Data"), QString(":BACKUP:/Data")}) {
    QString p = path, label;
    EXPECT_EQ(ResolveVolumePath(p, label, nullptr), kVolumeResolved) << path.toStdString();
    EXPECT_EQ(p, backup_ + "/Data");
    // The label comes back as the path spells it, not as the volume does: mid(1, 6) cuts BACKUP
    // out of ":BACKUP:/Data".
    EXPECT_EQ(label, path.mid(1, 6));
  }
  // A label with nothing after its second colon means the root of the volume, so the mount point
  // comes back with a slash at its end.
  QString p = ":Backup:", label;
  EXPECT_EQ(ResolveVolumePath(p, label, nullptr), kVolumeResolved);
  EXPECT_EQ(p, backup_ + "/");
  EXPECT_EQ(ExpandVolumePath(":Backup:/Data"), backup_ + "/Data");
  EXPECT_TRUE(VolumePathAvailable(":Backup:/Data"));
}

TEST_F(VolumePaths, MissingLabelGivesTwoAndLeavesThePath) {
  // The label starts with a stale value to show that a failed lookup clears it, while the path
  // stays as it was.
  QString p = ":Other:/Data", label = "stale";
  EXPECT_EQ(ResolveVolumePath(p, label, nullptr), kVolumeMissing);
  EXPECT_EQ(p, ":Other:/Data");
  EXPECT_EQ(label, "");
  EXPECT_EQ(ExpandVolumePath(":Other:/Data"), ":Other:/Data");
  EXPECT_FALSE(VolumePathAvailable(":Other:/Data"));

  // Plain paths pass unchanged; an empty one is missing but counts as available.
  p = "/srv/data";
  EXPECT_EQ(ResolveVolumePath(p, label, nullptr), kVolumePlainPath);
  EXPECT_EQ(p, "/srv/data");
  p.clear();
  EXPECT_EQ(ResolveVolumePath(p, label, nullptr), kVolumeMissing);
  EXPECT_TRUE(VolumePathAvailable(""));
  EXPECT_TRUE(VolumePathAvailable("/srv/data"));
}

TEST_F(VolumePaths, PromptRetriesUntilTheMediumIsMountedOrCancelled) {
  const QString image = LabelledImage("Stick");
  const QString stick = tmp_.file("media/Stick");
  ASSERT_TRUE(ForceDirectories(stick));
  TAnsweringPrompter prompter;
  // The question is already counted when this runs. The first retry therefore finds no Stick and
  // asks again; the second call mounts it, and the lookup that follows succeeds after exactly two
  // questions.
  prompter.OnRetry = [&](const QString&) {
    if (prompter.Asked().size() == 2) SetMounts({{backup_, image_, "vfat"}, {stick, image, "vfat"}});
    return true;
  };
  QString p = ":Stick:/x", label;
  EXPECT_EQ(ResolveVolumePath(p, label, &prompter), kVolumeResolved);
  EXPECT_EQ(p, stick + "/x");
  ASSERT_EQ(prompter.Asked().size(), 2);
  EXPECT_EQ(prompter.Asked()[0], "retry | Volume \"Stick\" not found!\r\nPlease insert medium!");

  // The headless answer cancels.
  THeadlessPrompter headless({}, nullptr);
  p = ":Gone:/x";
  EXPECT_EQ(ResolveVolumePath(p, label, &headless), kVolumeMissing);
  EXPECT_EQ(headless.Asked().size(), 1);
  // MakeVolumePath asks through the same prompter, so the count goes from 1 to 2, and a cancelled
  // question gives an empty path instead of the unchanged one.
  EXPECT_EQ(MakeVolumePath(":Gone:/x", &headless), "");
  EXPECT_EQ(headless.Asked().size(), 2);
  // Without a prompter nothing is asked.
  EXPECT_EQ(ResolveVolumePath(p, label, nullptr), kVolumeMissing);
  EXPECT_EQ(headless.Asked().size(), 2);
}

TEST_F(VolumePaths, MakeVolumePathSwitchesBetweenTheForms) {
  // The direction depends on the input: a folder on a labelled volume turns into the label form,
  // and a label form turns back into the folder.
  EXPECT_EQ(MakeVolumePath(backup_ + "/Data", nullptr), ":Backup:/Data");
  EXPECT_EQ(MakeVolumePath(backup_, nullptr), ":Backup:/");
  EXPECT_EQ(MakeVolumePath(backup_ + "/Data/", nullptr), ":Backup:/Data/");
  EXPECT_EQ(MakeVolumePath(":Backup:/Data", nullptr), backup_ + "/Data");
  // Here the caller supplies the label, and its spelling is kept. An empty label or a network path
  // leaves the input unchanged.
  EXPECT_EQ(MakeVolumePathFor(backup_ + "/Data", "Backup"), ":Backup:/Data");
  EXPECT_EQ(MakeVolumePathFor(backup_ + "/Data", ""), backup_ + "/Data");
  EXPECT_EQ(MakeVolumePathFor("//server/share/x", "Backup"), "//server/share/x");
  EXPECT_EQ(MakeVolumePathFor(backup_ + "/Data", "BACKUP"), ":BACKUP:/Data");

  // A volume without a label: the error names its mount point.
  const QString plain = tmp_.file("plain");
  ASSERT_TRUE(ForceDirectories(plain + "/sub"));
  QString image = tmp_.file("img-nolabel");
  ASSERT_EQ(RunShell("mkfs.vfat -C '" + image + "' 1024 >/dev/null 2>&1"), 0);
  SetMounts({{backup_, image_, "vfat"}, {plain, image, "vfat"}});
  TAnsweringPrompter prompter;
  // With no label to write, the result is empty and the reason goes to the prompter as an error,
  // not as a question.
  EXPECT_EQ(MakeVolumePath(plain + "/sub", &prompter), "");
  EXPECT_EQ(prompter.Errors, QStringList{"No volume name available for " + plain});
  // A folder on another volume is not tied to the label it was chosen under.
  EXPECT_EQ(MakeVolumePathFor(plain + "/sub", "Backup"), plain + "/sub");
}

TEST_F(VolumePaths, FirstSourceVolumeIsTheLabelOfTheFirstEntry) {
  std::vector<std::unique_ptr<TExtensionList>> sources;
  EXPECT_EQ(FirstSourceVolume(sources), "");
  sources.push_back(std::make_unique<TExtensionList>(NewPeriod(), sdmNormal));
  // For a plain folder the label is looked up from the volume it lies on. For ":Other:/Data" it is
  // read from the path itself, so it is found although no such volume is mounted.
  sources.back()->VPath = backup_ + "/Data";
  EXPECT_EQ(FirstSourceVolume(sources), "Backup");
  sources.back()->VPath = ":Other:/Data";
  EXPECT_EQ(FirstSourceVolume(sources), "Other");
  sources.back()->VPath = tmp_.file("x");  // the root of the fixture, which has no label
  EXPECT_EQ(FirstSourceVolume(sources), "");
}

TEST(DriveIds, DriveFoldersAndDestinationFoldersByLayout) {
  // The drive "/" is written as R in place of each "?", or at the end if the pattern has none.
  // Network paths and labels ignore the pattern and become folder names without their leading
  // slashes or colons.
  EXPECT_EQ(DriveIdDirName("Drv?", "/"), "DrvR/");
  EXPECT_EQ(DriveIdDirName("Drive", "/"), "DriveR/");
  EXPECT_EQ(DriveIdDirName("?-?", "/"), "R-R/");
  EXPECT_EQ(DriveIdDirName("Drv?", "//nas/backup"), "nas/backup/");
  EXPECT_EQ(DriveIdDirName("Drv?", ":Backup:"), "Backup/");
  EXPECT_EQ(DriveIdDirName("Drv?", "Backup"), "Backup/");
  // Only the folder a backup writes for "/" leads back to a drive, below a
  // root a test may move; a name merely like it in another case, with another
  // letter or an extension stands for none.
  EXPECT_EQ(DriveFolderRoot("DrvR", "Drv?"), "/");
  EXPECT_EQ(DriveFolderRoot("DrvR", "Drv?", "/tmp/root"), "/tmp/root/");
  EXPECT_EQ(DriveFolderRoot("DriveR", "Drive"), "/");
  EXPECT_EQ(DriveFolderRoot("R-R", "?-?"), "/");
  for (const char* name : {"drvR", "DRVR", "drv0", "DRVA", "DrvC", "DrvR.old", "Dr", "", "R-C"})
    EXPECT_EQ(DriveFolderRoot(name, "Drv?"), "") << name;
  // The target is what follows the drive folder, put below the root. In the next case drv0 is
  // passed over because it is no exact match, and the search goes on to DrvR.
  EXPECT_EQ(DriveFolderTarget("/bk/DrvR/home/u/", "Drv?"), "/home/u/");
  EXPECT_EQ(DriveFolderTarget("/x/drv0/bk/DrvR/home/", "Drv?", "/tmp/root"), "/tmp/root/home/");
  EXPECT_EQ(DriveFolderTarget("/x/drvr/bk/", "Drv?"), "");
  EXPECT_EQ(DriveFolderTarget("/x/DRVA/bk/", "Drv?"), "");

  struct Row {
    int mode;
    const char* source;
    const char* dest;
  };
  // Modes 0, 4 and 6 keep the drive folder and the whole path, 1 and 7 drop the drive folder, 2
  // puts everything straight into the destination, and 3 keeps just the last folder name.
  const Row rows[] = {
      {0, "/home/anna", "/bak/DrvR/home/anna"},
      {0, ":Backup:/Data/x", "/bak/Backup/Data/x"},
      {0, "//nas/share/docs", "/bak/nas/share/docs"},
      {6, "/home/anna", "/bak/DrvR/home/anna"},
      {6, ":Backup:/Data", "/bak/Backup/Data"},
      {4, "/home/anna", "/bak/DrvR/home/anna"},
      {1, "/home/anna", "/bak/home/anna"},
      {7, ":Backup:/Data", "/bak/Data"},
      {1, "/", "/bak/"},
      {2, "/home/anna", "/bak/"},
      {3, "/home/anna", "/bak/anna"},
      {3, ":Backup:/Data/", "/bak/Data"},
  };
  for (const Row& r : rows) EXPECT_EQ(GetDestSubDir(r.mode, "Drv?", "/bak", r.source), r.dest) << r.mode << " " << r.source;
  EXPECT_EQ(GetDestSubDir(0, "Drv?", "/bak/", "/home/anna"), "/bak/DrvR/home/anna");
}

TEST(DriveIds, ReplaceMappedDriveOnlyAtTheStart) {
  // The mapping reads from=to, and slashes at the end of either side do not matter. The left side
  // must match whole folder names from the start of the path, so /srv/database is not taken for
  // /srv/data. An empty right side maps nothing.
  EXPECT_EQ(ReplaceMappedDrive("/srv/data/x", "/srv/data=/run/snap"), "/run/snap/x");
  EXPECT_EQ(ReplaceMappedDrive("/srv/data", "/srv/data/=/run/snap/"), "/run/snap");
  EXPECT_EQ(ReplaceMappedDrive("/srv/database/x", "/srv/data=/run/snap"), "/srv/database/x");
  EXPECT_EQ(ReplaceMappedDrive("/home/srv/data/x", "/srv/data=/run/snap"), "/home/srv/data/x");
  EXPECT_EQ(ReplaceMappedDrive("/home/x", "/=/run/snap"), "/run/snap/home/x");
  EXPECT_EQ(ReplaceMappedDrive("/srv/data/x", "/srv/data="), "/srv/data/x");
  EXPECT_EQ(ReplaceMappedDrive("/srv/data/x", ""), "/srv/data/x");
}

}  // namespace
