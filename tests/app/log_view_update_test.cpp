// A shown log viewer is told to read its file again once a run has closed
// its log: backups and the restore, verify and clean-up runs alike.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

// Records what the log file holds whenever the viewer is told to reload.
class TLogWatcher : public THeadlessMainServices {
 public:
  void UpdateLogView() override { seen << QString::fromUtf8(ReadWholeFile(logFile)); }
  QString logFile;
  QStringList seen;
};

TEST(LogViewUpdate, EveryRunAsksForItAfterItsLogIsComplete) {
  EnsureCoreApplication();
  TTempDir tmp;
  TProgramFolders folders{tmp.path()};
  tmp.write("src/a.txt", "hello");
  const QString log = tmp.file("run.log");
  const QString logKeys = "\nLogName=" + log + "\nLogFile=2\n";
  WriteTaskText(tmp, "t.buj",
                "[Global]\nDestination=" + tmp.file("dest") + logKeys +
                    "DestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" + tmp.file("src") + "\nBackupMode=1\n");
  const QString restore = WriteTaskText(
      tmp, "r.rsj", "[Restore]\nSource=" + tmp.file("dest") + "\nDestDir=" + tmp.file("out") + "\nOverwrite=0" + logKeys);
  const QString verify = WriteTaskText(
      tmp, "v.vfj", "[Verify]\nSource=" + tmp.file("dest") + "\nOrigin=0\nDestDir=" + tmp.file("src") + logKeys);
  const QString cleanup = WriteTaskText(tmp, "c.cuj", "[Cleanup]\nDirectory=" + tmp.file("out") + "\nMode=1\nTimeCount=30" + logKeys);
  THeadlessProgressView quiet(TVkLogSettings(), stderr, 0);
  TLogWatcher main;
  main.logFile = log;
  const TVkSettings prefs = FactorySettings();
  TBackupForm form(prefs);
  ASSERT_EQ(RunHeadlessJob(form, quiet, main, 0, tmp.file("t.buj")), 0);
  TToolTasks tools(form, tmp.file("ini/vaultkeep.ini"));
  for (const QString& task : {restore, verify, cleanup}) {
    TTaskKind kind;
    ASSERT_TRUE(ToolKindOfFile(task, kind));
    tools.RunTasks(kind, task, 0, iaQuiet);
  }
  // One reload per run, each after the run's log was written to its end.
  ASSERT_EQ(main.seen.size(), 4) << main.seen.join("\n----\n").toStdString();
  for (int i = 1; i < 4; ++i) EXPECT_GT(main.seen[i].size(), main.seen[i - 1].size()) << i;
  EXPECT_EQ(main.seen.last(), QString::fromUtf8(ReadWholeFile(log)));
  EXPECT_EQ(ReadWholeFile(tmp.file("out/a.txt")), "hello");
}

}  // namespace
