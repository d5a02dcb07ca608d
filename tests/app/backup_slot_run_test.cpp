// Runs of automatic-task slots: the alternating schedule picks the mode and
// the slot folder, and a completed run records its place in the cycle; and a
// failure that nothing expected ends a run cleanly with the error code.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <vector>

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "backup/backup_form.h"
#include "backup/backup_run.h"
#include "program/auto_task.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

TEST(AlternatingSchedule, StepsAndSlotFolders) {
  struct TCase {
    int stepMode, aktZyk, numZyk, fullZyk;
    TSchedMode mode;
    int step;             // 1 full, 2 differential, 3 incremental
    const char* folder;
  };
  const TCase cases[] = {
      {1, 1, 6, 0, smDiff2, 1, "BD01F"},  {1, 2, 6, 0, smDiff2, 2, "BD02D"},  {1, 3, 6, 0, smDiff2, 2, "BD03D"},
      {1, 4, 6, 0, smDiff2, 1, "BD04F"},  {1, 5, 6, 0, smDiff2, 2, "BD05D"},  {1, 6, 6, 0, smDiff2, 2, "BD06D"},
      {1, 1, 4, 0, smIncr2, 1, "BD01F"},  {1, 3, 4, 0, smIncr2, 3, "BD03I"},  {1, 3, 7, 0, smIncr, 3, "BD03I"},
      {3, 12, 120, 0, smDiff, 2, "BW012D"}, {2, 1, 4, 0, smIncr, 1, "BW01F"},
      // A weekly cycle counts from the weekday of its full backup.
      {1, 3, 7, 2, smDiff, 1, "BD03F"},   {1, 1, 7, 2, smDiff, 2, "BD01D"},
  };
  for (const TCase& c : cases) {
    TSchedule s;
    s.StepMode = c.stepMode;
    s.AktZyk = c.aktZyk;
    s.NumZyk = c.numZyk;
    s.FullZyk = c.fullZyk;
    s.SchedMode = c.mode;
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(AlternatingStep(s), c.step);
    EXPECT_EQ(SlotFolderName(s, c.step), c.folder);
  }
  TSchedule plain;
  plain.StepMode = 1;
  plain.AktZyk = 2;
  plain.NumZyk = 5;
  EXPECT_EQ(SlotFolderName(plain, 1), "BD02");
  EXPECT_EQ(SlotStepText(plain), " (day 2)");
  plain.StepMode = 3;
  EXPECT_EQ(SlotStepText(plain), " (week 2)");
  plain.StepMode = 0;
  EXPECT_EQ(SlotFolderName(plain, 1), "");
}

// Main services that hand the run one automatic-task slot.
struct TSlotMain : THeadlessMainServices {
  TAutoTask* AutoTask(int nr) override { return nr == 3 ? slot : nullptr; }
  TAutoTask* slot = nullptr;
};

// A progress view that fails in a way nobody planned for: when the walk
// shows b.txt, or when it shows the speed of the copy of big.bin.
struct TBreakingProgress : THeadlessProgressView {
  TBreakingProgress() : THeadlessProgressView(TVkLogSettings(), stderr, 0) {}
  void SetPrompt(const QString& text) override {
    copyingBig = text.endsWith("/big.bin");
    if (breakAt == 1 && text.endsWith("/b.txt")) Break();
  }
  void SetSpeed(int64_t) override {
    if (breakAt == 2 && copyingBig) Break();
  }
  void Break() {
    breakAt = 0;
    throw std::logic_error("broken view");
  }
  int breakAt = 0;
  bool copyingBig = false;
};

class SlotRun : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    tmp.write("src/a.txt", "a\n");
    tmp.write("src/b.txt", "b\n");
    tmp.write("src/c.txt", "c\n");
    slot.TaskName = "t";
    slot.TaskPath = task();
    slot.BuProcess = asByRequest;
  }
  QString task() const { return tmp.file("t.buj"); }
  void WriteTask(const QString& extra, const QString& source = "src") {
    WriteTaskText(tmp, "t.buj",
                  "[Global]\nDestination=" + tmp.file("dest") + "\nLogName=" + tmp.file("run.log") +
                      "\nLogFile=2\nCompress=0\nDestMode=2\n" + extra + "DirCount=1\n[Dir000]\nSource=" +
                      tmp.file(source) + "\nBackupMode=1\n");
  }
  // Runs the task as slot 3 at position Pos; returns the exit code.
  int Run(int pos, THeadlessProgressView* view = nullptr) {
    QFile::remove(tmp.file("run.log"));
    slot.SchedProps.AktZyk = pos;
    THeadlessProgressView quiet(TVkLogSettings(), stderr, 0);
    TSlotMain main;
    main.slot = &slot;
    const TVkSettings prefs = FactorySettings();
    TBackupForm form(prefs);
    const int code = RunHeadlessJob(form, view ? *view : quiet, main, 3, task());
    mode = {form.Task.Mode.ClearDest, form.Task.Mode.UseArch, form.Task.Mode.ArchBit};
    return code;
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(tmp.file("run.log"))); }
  QString Files(const QString& folder) const {
    return QDir(tmp.file("dest/" + folder)).entryList(QDir::Files).join(",");
  }
  void Change(const char* name) {
    tmp.write(QString("src/") + name, "changed\n");
    RunShell("touch -d '+1 minute' '" + tmp.file(QString("src/") + name) + "'");
  }

  TLedgerSandbox ledger;
  TTempDir tmp;
  TProgramFolders folders_{tmp.path()};
  TAutoTask slot;
  std::vector<bool> mode;  // ClearDest, UseArch, ArchBit after the last run
};

TEST_F(SlotRun, AnAlternatingCycleWritesFullAndThenChangedFilesToItsSlotFolders) {
  for (const TSchedMode sched : {smDiff, smIncr}) {
    const bool diff = sched == smDiff;
    SCOPED_TRACE(diff ? "differential" : "incremental");
    RunShell("rm -rf '" + tmp.file("dest") + "' '" + ledger.dir().path() + "'/*");
    WriteTask(QString());
    slot.SchedProps.StepMode = 1;
    slot.SchedProps.NumZyk = 3;
    slot.SchedProps.SchedMode = sched;
    slot.SchedProps.LastZyk = 1000;
    slot.LastTime = 0;
    const QString l = diff ? "D" : "I";

    ASSERT_EQ(Run(1), 0) << Log().toStdString();
    EXPECT_EQ(Files("BD01F"), "$TimeStamp.vku,a.txt,b.txt,c.txt");
    EXPECT_TRUE(Log().contains(" - Automatic backup 3: t (F)\r\n")) << Log().toStdString();
    EXPECT_TRUE(Log().contains("      Filename: " + task() + "\r\n      Time schedule: By request\r\n"))
        << Log().toStdString();
    EXPECT_TRUE(Log().contains("  Backup mode: Update to \"" + tmp.file("dest/BD01F") + "\"")) << Log().toStdString();
    EXPECT_EQ(mode, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(slot.SchedProps.LastZyk, 1);
    EXPECT_GT(slot.LastTime, 0);

    Change("b.txt");
    ASSERT_EQ(Run(2), 0) << Log().toStdString();
    EXPECT_EQ(Files("BD02" + l), "$TimeStamp.vku,b.txt") << Log().toStdString();
    EXPECT_TRUE(Log().contains(" - Automatic backup 3: t (" + l + ")\r\n")) << Log().toStdString();
    EXPECT_EQ(mode, (std::vector<bool>{true, true, !diff}));
    EXPECT_EQ(slot.SchedProps.LastZyk, 2);

    // Differential runs copy everything changed since the full backup,
    // incremental ones only what changed since the last run.
    Change("c.txt");
    ASSERT_EQ(Run(3), 0) << Log().toStdString();
    EXPECT_EQ(Files("BD03" + l), diff ? "$TimeStamp.vku,b.txt,c.txt" : "$TimeStamp.vku,c.txt") << Log().toStdString();
    EXPECT_EQ(slot.SchedProps.LastZyk, 3);
  }
}

TEST_F(SlotRun, ASlotFolderWithoutAlternationKeepsTheTasksMode) {
  WriteTask(QString());
  slot.SchedProps.StepMode = 3;
  slot.SchedProps.NumZyk = 4;
  slot.SchedProps.SchedMode = smNormal;
  ASSERT_EQ(Run(2), 0) << Log().toStdString();
  EXPECT_EQ(Files("BW02"), "a.txt,b.txt,c.txt");
  EXPECT_EQ(mode, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(slot.SchedProps.LastZyk, 2);
  // A slot folder that the run leaves empty goes again.
  QDir().mkpath(tmp.file("nothing"));
  WriteTask("TimestampFile=1\n", "nothing");
  ASSERT_EQ(Run(3), 0) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(tmp.file("dest/BW03"))) << Log().toStdString();
  EXPECT_EQ(Files("BW02"), "a.txt,b.txt,c.txt");
}

TEST_F(SlotRun, ASlotFolderThatCannotBeMadeFailsTheRunAndKeepsThePosition) {
  WriteTask(QString());
  tmp.write("dest/BD02D", "a file where the slot folder belongs");
  slot.SchedProps.StepMode = 1;
  slot.SchedProps.NumZyk = 5;
  slot.SchedProps.SchedMode = smDiff;
  slot.SchedProps.LastZyk = 1;
  EXPECT_EQ(Run(2), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  *** Could not create directory: \"" + tmp.file("dest/BD02D") + "\"")) << Log().toStdString();
  EXPECT_EQ(slot.SchedProps.LastZyk, 1);
  EXPECT_EQ(slot.LastTime, 0);
}

TEST_F(SlotRun, AnUnexpectedFailureEndsTheRunWithCodeFourAfterItsCleanUp) {
  // 4 MiB at 2000 kB/s: the worker reports several times during its copy.
  tmp.write("src/big.bin", QByteArray(4 << 20, 'x'));
  WriteTask("Speed=2000\nMaxLoad=0\n");
  for (const int at : {1, 2}) {
    SCOPED_TRACE(at == 1 ? "between files" : "during a copy");
    RunShell("rm -rf '" + tmp.file("dest") + "'");
    slot.LastTime = 0;
    TBreakingProgress progress;
    progress.breakAt = at;
    EXPECT_EQ(Run(1, &progress), 4);
    EXPECT_EQ(progress.breakAt, 0);
    EXPECT_TRUE(Log().contains("  *** Unexpected error during backup (broken view)")) << Log().toStdString();
    // The lock is gone, and nothing half-written is left under a final name.
    EXPECT_FALSE(QFileInfo::exists(IniDir + "Vaultkeep.lock"));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(at == 1 ? "dest/b.txt" : "dest/big.bin")));
    EXPECT_EQ(slot.LastTime, 0);
    // The next run goes through. (Where files get a temporary name before
    // their own, the one the abandoned copy was writing goes when it ends.)
    EXPECT_EQ(Run(1, &progress), 0) << Log().toStdString();
    EXPECT_EQ(ReadWholeFile(tmp.file("dest/b.txt")), "b\n");
    EXPECT_EQ(ReadWholeFile(tmp.file("dest/big.bin")).size(), 4 << 20);
    const QStringList left = QDir(tmp.file("dest")).entryList({"*tmp*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
  }
}

}  // namespace
