// Runs that read their sources through a btrfs snapshot (root; a loop-mounted
// image made by the test).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "backup/backup_form.h"
#include "backup/backup_run.h"
#include "engine/core/prompter.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

QString Quote(const QString& s) { return "'" + s + "'"; }

// Changes a live file when the walk starts scanning the folder that holds it.
class TChangingProgress : public THeadlessProgressView {
 public:
  TChangingProgress(QString file, QByteArray bytes)
      : THeadlessProgressView(TVkLogSettings(), stderr, 0), file_(std::move(file)), bytes_(std::move(bytes)) {}
  void SetPrompt(const QString& text) override {
    if (!done_ && text.startsWith("is being scanned: ")) {
      QFile f(file_);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(bytes_);
      done_ = true;
    }
  }
  bool done_ = false;

 private:
  QString file_;
  QByteArray bytes_;
};

class SnapshotRun : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_EQ(geteuid(), 0u) << "snapshots need root";
  }
  void TearDown() override {
    if (mounted_) RunShell("umount " + Quote(mnt()));
  }
  QString mnt() const { return tmp.file("mnt"); }
  void MountBtrfs() {
    ASSERT_EQ(RunShell("command -v mkfs.btrfs >/dev/null"), 0) << "mkfs.btrfs missing (btrfs-progs)";
    const QString image = tmp.file("btrfs.img");
    QDir().mkpath(mnt());
    ASSERT_EQ(RunShell("truncate -s 160M " + Quote(image) + " && mkfs.btrfs -q " + Quote(image) +
                       " >/dev/null 2>&1 && mount -t btrfs -o loop " + Quote(image) + " " + Quote(mnt())),
              0);
    mounted_ = true;
  }
  // Runs a task with the snapshot option over Source; returns the exit code.
  int Run(const QString& source, THeadlessProgressView& progress) {
    const QString task = WriteTaskText(tmp, "t.buj", "[Global]\nDestination=" + tmp.file("dest") +
                                                         "\nLogName=" + tmp.file("run.log") +
                                                         "\nLogFile=2\nCompress=0\nDestMode=2\nUseVss=1\nDirCount=1\n"
                                                         "[Dir000]\nSource=" + source + "\nBackupMode=1\n");
    THeadlessMainServices main;
    const TVkSettings prefs = FactorySettings();
    TBackupForm form(prefs);
    return RunHeadlessJob(form, progress, main, 0, task);
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(tmp.file("run.log"))); }

  TTempDir tmp;
  TProgramFolders folders_{tmp.path()};
  bool mounted_ = false;
};

TEST_F(SnapshotRun, ReadsTheFilesAsTheyWereAtTheStartAndRemovesTheSnapshot) {
  MountBtrfs();
  const QString source = mnt() + "/data";
  QDir().mkpath(source + "/inner");
  tmp.write("mnt/data/inner/doc.txt", "as at the start\n");
  tmp.write("mnt/data/other.txt", "other\n");
  TChangingProgress progress(source + "/inner/doc.txt", "changed during the run\n");
  EXPECT_EQ(Run(source, progress), 0) << Log().toStdString();
  EXPECT_TRUE(progress.done_);
  EXPECT_EQ(ReadWholeFile(tmp.file("dest/inner/doc.txt")), "as at the start\n") << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(tmp.file("dest/other.txt")), "other\n");
  EXPECT_TRUE(Log().contains("Volume Shadow Copy was created: " + mnt() + "/.vaultkeep-snapshot-")) << Log().toStdString();
  // Only the live data is left on the volume.
  EXPECT_EQ(QDir(mnt()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"data"});
  QByteArray list;
  RunShell("btrfs subvolume list " + Quote(mnt()), &list);
  EXPECT_TRUE(list.trimmed().isEmpty()) << list.toStdString();
}

TEST_F(SnapshotRun, WithoutBtrfsTheRunSaysSoAndReadsTheLiveFiles) {
  tmp.write("live/a.txt", "live\n");
  TChangingProgress progress(tmp.file("live/a.txt"), "changed\n");
  EXPECT_EQ(Run(tmp.file("live"), progress), 0) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  *** Creating of Volume Shadow Copy for drive " + tmp.file("live") + " failed!"))
      << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(tmp.file("dest/a.txt")), "changed\n");
}

}  // namespace
