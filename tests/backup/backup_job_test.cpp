#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/date_time.h"
#include "platform/event_log.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/main_services.h"
#include "run/task_run_lock.h"
#include "support/env_guard.h"
#include "support/program_folders.h"
#include "task/task_test_files.h"

namespace {

// Records every question and answers from its lists (else the default).
struct TRecordingPrompter : THeadlessPrompter {
  TRecordingPrompter() : THeadlessPrompter({}, nullptr) {}
  void ShowError(const QString& text, int autoClose) override { errors << QStringLiteral("%1|%2").arg(text).arg(autoClose); }
  bool Confirm(const QString&, const QString& text, bool def) override {
    asked << text;
    return confirms.isEmpty() ? def : confirms.takeFirst();
  }
  TModalResult YesNoCancel(const QString& text, TModalResult def) override {
    asked << text;
    return answer3;
  }
  bool InputText(const QString& title, const QString& label, QString& value) override {
    asked << title + "|" + label;
    if (input.isNull()) return false;
    value = input;
    return true;
  }
  QStringList errors, asked;
  QList<bool> confirms;
  TModalResult answer3 = mrNo;
  QString input;
};

struct TRecordingMain : MainServices {
  void SetExitCode(int code, int nr) override { codes << QStringLiteral("%1/%2").arg(code).arg(nr); }
  void StartIconAnimate(QChar) override { ++animations; }
  bool CheckSchedule(const QString&) override { return alternating; }
  void PerformAction(TBuResult r) override { actions << r; }
  bool alternating = false;
  QList<TBuResult> actions;
  void StopIconAnimate(bool) override { --animations; }
  QStringList codes;
  int animations = 0;
};

// A form whose run is the test's own when it sets one.
struct TFakeRunForm : TBackupForm {
  explicit TFakeRunForm(const TVkSettings& prefs) : TTaskServices(prefs), TBackupForm(prefs) {}
  TBuResult RunBackup(int nr, const QString& name, TInteraction ia) override {
    return run ? run(nr, name, ia) : TBackupForm::RunBackup(nr, name, ia);
  }
  std::function<TBuResult(int nr, const QString& name, TInteraction ia)> run;
};

struct TEvent {
  QString ident;
  int priority;
  QString message;
};

class BackupJob : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRegistered_ = EventSourceRegistered;
    prefs.Directories.LogDir = tmp.path() + "/logs/";
    EventSourceRegistered = true;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SetClock([] { return EncodeDateTime(2026, 3, 4, 10, 20, 30, 0); });
    SetEventLogSink([this](const QString& ident, int priority, const QString& message) {
      events.push_back({ident, priority, message});
    });
    form.Prompts = &prompter;
    form.Main = &main;
  }
  void TearDown() override {
    SetEventLogSink({});
    SetClock({});
    EventSourceRegistered = savedRegistered_;
  }
  QString DefaultLog() const { return QString::fromUtf8(ReadWholeFile(DefaultLogFile)); }

  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  TFakeRunForm form{prefs};
  TRecordingPrompter prompter;
  TRecordingMain main;
  std::vector<TEvent> events;
  TProgramFolders folders_{tmp.path() + "/ini/", tmp.path() + "/logs/vaultkeep.log", tmp.path() + "/temp/",
                           tmp.path() + "/tasks/"};
  bool savedRegistered_ = false;
};

TEST_F(BackupJob, MissingTaskQuietLogsAndWritesOneEvent) {
  const QString path = tmp.file("tasks/gone.buj");
  EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpNormal, path), brError);
  EXPECT_EQ(main.codes, QStringList{"1/0"});
  const QString log = DefaultLog();
  EXPECT_TRUE(log.contains("  ==> Start: "));
  EXPECT_TRUE(log.contains("Backup task: gone.buj")) << log.toStdString();  // relative to the task folder
  EXPECT_TRUE(log.contains("  *** 3/4/2026 10:20:30 AM - File not found: " + path) ||
              log.contains(" - File not found: " + path))
      << log.toStdString();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].ident, "Vaultkeep");
  EXPECT_TRUE(events[0].message.contains(path));
  EXPECT_TRUE(prompter.errors.isEmpty());
  EXPECT_EQ(main.animations, 0);
}

TEST_F(BackupJob, MissingTaskOfASlotShowsTheMessage) {
  form.AutoWaitTime = 7;
  const QString path = tmp.file("elsewhere/gone.buj");
  // Delay: the message closes by itself; prompt: it waits.
  EXPECT_EQ(form.DoBackupJob(3, iaDelay, tpNormal, path), brError);
  EXPECT_EQ(form.DoBackupJob(0, iaPrompt, tpNormal, path), brError);
  EXPECT_EQ(prompter.errors,
            (QStringList{"Automatic backup 3: File\r\n\"" + path + "\"\r\nnot found!|7",
                         "File\r\n\"" + path + "\"\r\nnot found!|0"}));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(main.codes, (QStringList{"1/3", "1/0"}));
  EXPECT_TRUE(DefaultLog().contains("Automatic backup 3: " + path));
}

TEST_F(BackupJob, CountersThatCannotBeWrittenAreSaidInTheRunLog) {
  ASSERT_EQ(form.Log.OpenLogFile(0x01, "task.log", false), 0);
  form.UpdateTaskCounters(tmp.file("gone.buj"));
  form.Log.CloseLogFile();
  EXPECT_EQ(ReadWholeFile(tmp.file("logs/task.log")),
            "\xEF\xBB\xBF  *** Could not update task file: \"" + tmp.file("gone.buj").toUtf8() + "\"\r\n\r\n");
}

TEST_F(BackupJob, MissingTaskWithoutEventSourceWritesNoEvent) {
  EventSourceRegistered = false;
  form.DoBackupJob(0, iaQuiet, tpNormal, tmp.file("gone.buj"));
  EXPECT_TRUE(events.empty());
}

TEST_F(BackupJob, ZipNames) {
  form.Task.Info.BackupCount = 4;
  QString defaultPattern;
  DefaultZipName(defaultPattern);
  struct Case {
    QString pattern, expected;
  } cases[] = {
      {"Monday", "Monday.zip"},
      {"Monday.ZIP", "Monday.ZIP"},
      {"Monday.zip.old", "Monday.zip.old.zip"},
      {"", "VK-Zip-2026-03-04.zip"},
      {defaultPattern, "VK-Zip-2026-03-04.zip"},  // the default pattern names the same archive
  };
  for (const auto& c : cases) EXPECT_EQ(form.MakeZipName(c.pattern), c.expected) << c.pattern.toStdString();
}

class BackupJobRun : public BackupJob {
 protected:
  void SetUp() override {
    BackupJob::SetUp();
    source = tmp.path() + "/src";
    QDir().mkpath(source);
    task = WriteTaskText(tmp, "tasks/t.buj",
                         "[Global]\nDestination=" + tmp.path() + "/dest\nZipName=Weekly\nLogName=" + tmp.path() +
                             "/logs/t.log\nBackupCount=2\nDirCount=1\n[Dir000]\nSource=" + source +
                             "\nFileCount=0\nByteCountH=0\nByteCountL=0\n");
    form.run = [this](int nr, const QString& name, TInteraction ia) {
      ++runs;
      runZip = form.ZipName;
      form.Log.WriteToLog(1, "run of " + name);
      return results.isEmpty() ? result : results.takeFirst();
    };
  }
  QString source, task;
  TBuResult result = brOK;
  QList<TBuResult> results;  // first results, then Result
  int runs = 0;
  QString runZip;
};

TEST_F(BackupJobRun, RunsTheLoadedTaskIntoItsLogAndCountsIt) {
  form.CmdZip = "Extra";
  EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpLower, task), brOK);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(runZip, "Extra.zip");
  EXPECT_EQ(form.CopyPriority, tpLower);
  EXPECT_EQ(form.ActTaskName, task);
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(tmp.path() + "/logs/t.log")).contains("run of " + task));
  EXPECT_TRUE(LinesOf(ReadTaskText(task), "Global").contains("BackupCount=3"));
  EXPECT_EQ(main.animations, 0);
}

TEST_F(BackupJobRun, ACommandLineNameReplacesTheTasksArchiveName) {
  const struct {
    QString cmdZip, expected;
  } cases[] = {{"Nightly", "Nightly.zip"}, {"Nightly.Zip", "Nightly.Zip"}, {"", "Weekly.zip"}};
  for (const auto& c : cases) {
    form.CmdZip = c.cmdZip;
    EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpNormal, task), brOK);
    EXPECT_EQ(runZip, c.expected) << c.cmdZip.toStdString();
  }
}

TEST_F(BackupJobRun, LeavesTheCountersAloneWhenTheRunFailsOrTheSourceIsReplaced) {
  const QByteArray before = ReadWholeFile(task);
  result = brError;
  EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpNormal, task), brError);
  EXPECT_EQ(ReadWholeFile(task), before);
  result = brOK;
  form.ReplSourceDir = source;
  EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpNormal, task), brOK);
  EXPECT_EQ(ReadWholeFile(task), before);
}

TEST_F(BackupJobRun, ReturnsARepeatWithoutRepeating) {
  result = brRepeat;
  EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpNormal, task), brRepeat);
  EXPECT_EQ(runs, 1);
}

// The manual start, with the questions it asks before it runs.
class DirectBackup : public BackupJobRun {
 protected:
  void Start(const QString& extraGlobal = QString()) {
    const QString dest = tmp.path() + "/dest";
    QDir().mkpath(dest);
    WriteTaskText(tmp, "tasks/m.buj",
                  "[Global]\nDestination=" + dest + "\nLogName=" + tmp.path() + "/logs/m.log\n" + extraGlobal +
                      "DirCount=1\n[Dir000]\nSource=" + source + "\nFileCount=0\nByteCountH=0\nByteCountL=0\n");
    prompter.confirms = {true};  // "Do you really want ..."
    form.StartDirectBackup(tmp.file("tasks/m.buj"));
  }
};

TEST_F(DirectBackup, ATaskOfAnAlternatingScheduleIsRefusedFirst) {
  main.alternating = true;
  Start();
  EXPECT_TRUE(prompter.asked.isEmpty());
  ASSERT_EQ(prompter.errors.size(), 1);
  EXPECT_TRUE(prompter.errors[0].startsWith("This backup task is in use as automatic task for alternating schedules!"));
  EXPECT_EQ(runs, 0);
}

TEST_F(DirectBackup, RepeatsWhileTheRunAsksAndCountsOnce) {
  results = {brRepeat, brRepeat};
  result = brShutdown;
  ErrorCount = 3;
  Start();
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(LinesOf(ReadTaskText(tmp.file("tasks/m.buj")), "Global").contains("BackupCount=2"));
  EXPECT_EQ(main.actions, QList<TBuResult>{brShutdown});
  EXPECT_EQ(ErrorCount, 0);
}

TEST_F(DirectBackup, AnExistingArchiveIsReplacedOnlyWhenConfirmed) {
  WriteTaskText(tmp, "dest/Week.zip", "old");
  prompter.confirms = {true, false};
  const QString task = WriteTaskText(tmp, "tasks/z.buj",
                                     "[Global]\nDestination=" + tmp.path() + "/dest\nDestMode=4\nZipName=Week\nDirCount=0\n");
  form.StartDirectBackup(task);
  EXPECT_EQ(prompter.asked.last(), "Backup to zip archive\r\nArchive \"Week.zip\" already exists.\r\nDo you want to replace it?");
  EXPECT_EQ(runs, 0);
  prompter.confirms = {true, true};
  form.StartDirectBackup(task);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(runZip, "Week.zip");
}

TEST_F(DirectBackup, AnArchiveWithoutANameIsAskedFor) {
  Start("DestMode=4\nZipDefault=\nZipName=\n");
  EXPECT_EQ(prompter.asked.last(), "Backup to zip archive|Filename:");
  EXPECT_EQ(runs, 0);
  prompter.input = "mine";
  Start("DestMode=4\nZipDefault=\nZipName=\n");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(runZip, "mine.zip");
}

TEST_F(DirectBackup, CancellingTheSaveOfANewTaskPreventsTheRun) {
  form.Task.Dest.DestMode = 4;
  form.Task.Dest.ZipName = "Week";
  form.Task.Dest.Destination = tmp.path() + "/dest";
  prompter.confirms = {true, true};
  prompter.answer3 = mrCancel;
  form.StartDirectBackup(QString());
  EXPECT_TRUE(prompter.asked.contains("Save new backup task?"));
  EXPECT_EQ(runs, 0);
}

}  // namespace

// Task files differ by case: the recent-task list keeps "a.buj" and "A.buj"
// apart, through the program INI too, and holds 25 of them.
TEST_F(BackupJob, RecentTasksKeepNamesThatDifferInCase) {
  for (int i = 0; i < 30; ++i) AddRecentTask(form.TaskList, TaskFolder + QString("t%1.buj").arg(i));
  AddRecentTask(form.TaskList, TaskFolder + "A.buj");
  AddRecentTask(form.TaskList, TaskFolder + "a.buj");
  ASSERT_EQ(form.TaskList.Count(), 25);
  TMemIniFile ini(tmp.file("vk.ini"));
  form.TaskList.SaveToIni(ini, "RecentBuTasks", true);
  TBackupForm again{prefs};
  again.TaskList.LoadFromIni(ini, "RecentBuTasks");
  EXPECT_EQ(again.TaskList.Strings().mid(0, 3), QStringList({"a.buj", "A.buj", "t29.buj"}));
}

// A run of the same file elsewhere holds its lock: the job waits for it and
// then runs, saying how long it waited, or after the wait is refused with
// its own exit code. The file by another name is the same task.
TEST_F(BackupJobRun, AnotherRunOfTheFileIsWaitedForOrRefused) {
  TEnvGuard env;
  env.set("XDG_RUNTIME_DIR", tmp.file("run").toUtf8());
  QFile::link(task, tmp.file("tasks/link.buj"));
  TTaskRunLock other;
  int64_t waited = 0;
  ASSERT_EQ(other.Acquire(tmp.file("tasks/link.buj"), 0, waited), 0);
  form.TaskBusyWaitMs = 1200;
  EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpNormal, task), brError);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(main.codes.last(), "7/0");
  EXPECT_TRUE(DefaultLog().contains(" - Another run of this task did not end in time: " + task)) << DefaultLog().toStdString();

  form.TaskBusyWaitMs = 120000;
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    other.Release();
  });
  EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpNormal, task), brOK);
  release.join();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(form.RunNote.startsWith("Waited ")) << form.RunNote.toStdString();
  // Held by nobody now: the next job takes it at once and says nothing.
  EXPECT_EQ(form.DoBackupJob(0, iaQuiet, tpNormal, task), brOK);
  EXPECT_EQ(form.RunNote, QString());
  // The wait in whole seconds, one in the singular.
  EXPECT_EQ(TaskWaitNote(1), "Waited 1 second for another run of this task to end");
  EXPECT_EQ(TaskWaitNote(1000), "Waited 1 second for another run of this task to end");
  EXPECT_EQ(TaskWaitNote(1001), "Waited 2 seconds for another run of this task to end");
}
