// The selection list of scheduled tasks over a real store of the test's own,
// with runs and deletions by other processes (the scheduler's own program).
#include "sched_tasks/ui/select_sched_task_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include "foundation/program_identity.h"
#include "foundation/system_errors.h"
#include "platform/command_line.h"
#include "program/program_texts.h"
#include "run/run_texts.h"
#include "scheduler/task_service.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// The limit for each wait on another process. The waits end as soon as their condition holds, so a
// passing run takes far less.
constexpr int kDeadlineMs = 60000;

// Gives each test a store of its own under dir_ and a scheduler connected to it. The order of the
// members matters: connection_ holds the raw pointer of scheduler_ and is therefore declared after
// it, so that it is destroyed first, and the directory and the environment outlast both.
class SelectSchedTask : public ::testing::Test {
 protected:
  // The variables come before the connect, so that the scheduler is made with them in place; Sched
  // and the QProcess of the run hand the same environment to the child, which makes both processes
  // work on one store. A fatal failure here keeps the test's body from running.
  void SetUp() override {
    EnsureWidgetApplication();
    env_.set("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
    env_.set("VK_SCHED_BACKEND", "none");
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
    connection_ = std::make_unique<TSchedConnection>(scheduler_.get());
  }

  // A task whose program is Program; a time trigger unless told otherwise.
  TTaskDefinition Task(const char* program, const QString& arguments = {}, bool trigger = true) {
    TTaskDefinition def;
    TTaskAction exec;
    exec.Path = QLatin1String(program);
    exec.Arguments = arguments;
    // The waiting script of the "Job" task looks for "go" by a relative name, so it finds the file
    // the test writes into dir_ only if it is started there.
    exec.WorkingDirectory = dir_.path();
    def.Actions = {exec};
    if (trigger) {
      TTaskTrigger t;
      t.StartBoundary = QStringLiteral("2025-03-03T10:00:00");
      def.Triggers = {t};
    }
    // With the setting on, a machine running on battery could refuse the start that the run test
    // waits for.
    def.Settings.DisallowStartIfOnBatteries = false;
    def.RegistrationInfo.Description = QStringLiteral("A task of the test");
    return def;
  }
  // Writes into the root folder of the store directly. The tests call Select right afterwards
  // without a refresh of their own, so the list has to pick up the new tasks itself.
  void Add(const char* name, const TTaskDefinition& def) {
    scheduler_->Store().RegisterTask(QStringLiteral("\\"), QLatin1String(name), def);
  }

  // The filter "sh" decides what is listed: tasks running /bin/sh appear, one running /bin/true
  // does not. Both indexes are passed by reference, so a test can see which of them a result
  // leaves alone.
  TModalResult Select(int& taskIndex, int& trgIndex) {
    return SelectScheduledTask(QStringLiteral("Test"), *connection_, QStringLiteral("sh"), taskIndex, trgIndex);
  }

  // A run of the scheduler's own program with Args; waits for its end.
  void Sched(const QStringList& args, const QByteArray& now = {}) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The time goes into the environment of this one child; the test's own process keeps its
    // clock.
    if (!now.isEmpty()) e.insert(QStringLiteral("VK_SCHED_NOW"), QString::fromLatin1(now));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(VK_SCHED_PROGRAM), args);
    // On a timeout this leaves only Sched; the calling test goes on and fails at its own checks.
    ASSERT_TRUE(p.waitForFinished(kDeadlineMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }

  TTempDir dir_;
  TEnvGuard env_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
  std::unique_ptr<TSchedConnection> connection_;
};

QTreeWidget* List(QWidget* w) { return w->findChild<QTreeWidget*>("lvTasks"); }
QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }

// Compares the whole text of column 0 and gives null when no row has that name, which the deletion
// test relies on.
QTreeWidgetItem* Row(QWidget* w, const QString& name) {
  const QList<QTreeWidgetItem*> found = List(w)->findItems(name, Qt::MatchExactly, 0);
  return found.isEmpty() ? nullptr : found.first();
}

// A missing row gives an empty text instead of a null access, so a wait can poll this at any
// moment; it simply does not match yet.
QString StatusOf(QWidget* w, const QString& name) {
  QTreeWidgetItem* row = Row(w, name);
  return row ? row->text(1) : QString();
}

// Takes the screenshot in any case and copies it to the notes directory only where that exists.
// The old copy is removed first because QFile::copy does not overwrite a file.
void Shoot(QWidget* w, const QString& name) {
  const QString path = SaveScreenshot(w, name);
  const QString notes = QStringLiteral("/work/notes/shots-103");
  if (QDir(notes).exists()) {
    QFile::remove(notes + u'/' + name + QStringLiteral(".png"));
    QFile::copy(path, notes + u'/' + name + QStringLiteral(".png"));
  }
}

}  // namespace

TEST_F(SelectSchedTask, NoProgramTasksThenDeletingToTheEnd) {
  Add("Other", Task("/bin/true"));
  // A recognisable start value: with nothing to choose, mrNo must come back with both variables
  // still at 5.
  int taskIndex = 5, trgIndex = 5;
  EXPECT_EQ(Select(taskIndex, trgIndex), mrNo);
  EXPECT_EQ(taskIndex, 5);
  EXPECT_EQ(trgIndex, 5);

  Add("A", Task("/bin/sh"));
  Add("B", Task("/bin/sh"));
  // A deletion, then "Close": the caller must reload.
  ClickInNextModal("SelectSchedTaskDialog", "btbCancel", [](QWidget* w) {
    // The store holds three tasks by now, but "Other" runs another program and is not counted.
    EXPECT_EQ(List(w)->topLevelItemCount(), 2);
    EXPECT_EQ(w->findChild<QGroupBox*>("gbDetails")->title(), QStringLiteral("Properties of task: A"));
    // Set up before the click, because the click opens the question as a modal window and returns
    // only once that is answered.
    ClickInNextModal("ShowMsgDialog", "btCenter");
    Button(w, "btnDelete")->click();
    EXPECT_EQ(List(w)->topLevelItemCount(), 1);
    // The selection moves on to the row that is left, and the details follow it.
    EXPECT_EQ(w->findChild<QGroupBox*>("gbDetails")->title(), QStringLiteral("Properties of task: B"));
  });
  EXPECT_EQ(Select(taskIndex, trgIndex), mrYes);
  EXPECT_EQ(trgIndex, 5);

  // Deleting the last one closes the list.
  OnNextModal("SelectSchedTaskDialog", [](QWidget* w) {
    ClickInNextModal("ShowMsgDialog", "btCenter");
    Button(w, "btnDelete")->click();
  });
  EXPECT_EQ(Select(taskIndex, trgIndex), mrYes);
  // No listed task is left that an index could name, so the 5 from above is replaced by -1.
  // "Other" must still be in the store.
  EXPECT_EQ(taskIndex, -1);
  ASSERT_EQ(scheduler_->Store().Tasks(QStringLiteral("\\")).size(), 1u);
  EXPECT_EQ(scheduler_->Store().Tasks(QStringLiteral("\\"))[0].Name, QStringLiteral("Other"));
}

// A header click sorts by its column with the column's arrow: run times
// first from the earliest, again from the latest; F1 opens the list's help.
TEST_F(SelectSchedTask, HeaderClicksSortAndF1OpensTheHelp) {
  // ProgramDir is global to the program, so its value is kept here and put back at the end of the
  // test.
  const QString programDir = ProgramDir;
  ProgramDir = dir_.file(QStringLiteral("prog")) + u'/';
  for (const char* page : {"index.html", "vk-sched.html"}) dir_.write(QString("prog/vke-help/") + page, "<html/>");
  QStringList opened;
  // Keeps the part after the last slash, for instance "vk-sched.html#tasks", so the check does not
  // depend on the temporary directory. The 0 tells the caller that the page was opened.
  SetHelpOpener([&opened](const QString& url) {
    opened << url.mid(url.lastIndexOf('/') + 1);
    return 0;
  });
  // "Late" is registered first, so the first check below can pass only if the list sorts by name.
  // Names and times run the same way (Early 2040, Late 2041): the first click on the time column
  // keeps the order and the second one turns it round.
  for (const char* name : {"Late", "Early"}) {
    TTaskDefinition def = Task("/bin/sh");
    def.Triggers[0].StartBoundary =
        QLatin1String(name) == QLatin1String("Late") ? QStringLiteral("2041-01-01T10:00:00") : QStringLiteral("2040-01-01T10:00:00");
    Add(name, def);
  }
  auto order = [](QWidget* w) {
    QStringList names;
    for (int i = 0; i < List(w)->topLevelItemCount(); ++i) names << List(w)->topLevelItem(i)->text(0);
    return names;
  };
  OnNextModal("SelectSchedTaskDialog", [&](QWidget* w) {
    QHeaderView* header = List(w)->header();
    EXPECT_EQ(order(w), (QStringList{"Early", "Late"}));  // by name
    // Emits the header's signal directly, so no mouse position has to be worked out.
    emit header->sectionClicked(3);
    EXPECT_EQ(order(w), (QStringList{"Early", "Late"}));
    EXPECT_EQ(header->sortIndicatorSection(), 3);
    // The arrow is checked apart from the rows: with the earliest time on top it has the
    // Descending value, with the latest on top the Ascending one.
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    emit header->sectionClicked(3);
    EXPECT_EQ(order(w), (QStringList{"Late", "Early"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    emit header->sectionClicked(0);
    EXPECT_EQ(order(w), (QStringList{"Early", "Late"}));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    QTest::keyClick(List(w), Qt::Key_F1);
    Button(w, "btbCancel")->click();
  });
  int taskIndex = 0, trgIndex = 0;
  EXPECT_EQ(Select(taskIndex, trgIndex), mrCancel);
  EXPECT_EQ(opened, QStringList{"vk-sched.html#tasks"});
  // The opener refers to the local list "opened", so it must be taken out before the test returns.
  SetHelpOpener({});
  ProgramDir = programDir;
}

TEST_F(SelectSchedTask, ShowsRunsAndDeletionsOfOtherProcesses) {
  // The shell loops until a file "go" exists and then ends with 0, which lets the test decide how
  // long the run lasts. JoinCommandLine keeps the script, which has spaces, together as one
  // argument after "-c".
  const QString waiting =
      JoinCommandLine({QStringLiteral("-c"), QStringLiteral("while [ ! -e go ]; do sleep 0.02; done; exit 0")});
  Add("Job", Task("/bin/sh", waiting));
  TTaskDefinition off = Task("/bin/sh");
  off.Settings.Enabled = false;
  Add("Off", off);
  TTaskDefinition old = Task("/bin/sh");
  // The schedule ends at 11:00 and the task may be deleted one hour later, from 12:00 of that day;
  // the tick below runs with a time in 2030, long after that.
  old.Triggers[0].EndBoundary = QStringLiteral("2025-03-03T11:00:00");
  old.Settings.DeleteExpiredTaskAfter = QStringLiteral("PT1H");
  Add("Old", old);
  Add("Failed", Task("/bin/sh", {}, false));
  TTaskRunState failed;
  // The result is written into the store without a run, so the row shows a failure from the start.
  failed.LastResult = 4;
  failed.LastRunTime = QStringLiteral("2025-03-03T10:00:00");
  scheduler_->Store().SetRunState(QStringLiteral("\\"), QStringLiteral("Failed"), failed);
  TTaskDefinition wake = Task("/bin/sh", {}, false);
  TTaskTrigger event;
  event.Type = kTriggerEvent;
  wake.Triggers = {event};
  Add("Wake", wake);

  int taskIndex = -1, trgIndex = 9;
  ClickInNextModal("SelectSchedTaskDialog", "btbCancel", [&](QWidget* w) {
    QTreeWidget* list = List(w);
    EXPECT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(Row(w, QStringLiteral("Job"))->text(2), QStringLiteral("Not yet run"));
    EXPECT_EQ(Row(w, QStringLiteral("Wake"))->text(3), QStringLiteral("on wake up"));

    // A disabled task: switch off, no run.
    list->setCurrentItem(Row(w, QStringLiteral("Off")));
    EXPECT_FALSE(w->findChild<QCheckBox*>("tsStatus")->isChecked());
    EXPECT_FALSE(Button(w, "btbRun")->isEnabled());

    // The red mark's balloon: the program's own text for its exit codes.
    QTreeWidgetItem* failedRow = Row(w, QStringLiteral("Failed"));
    const QRect cell = list->visualItemRect(failedRow);
    const int nameEnd = list->header()->sectionViewportPosition(0) + list->header()->sectionSize(0);
    // The point is 15 pixels left of the name column's right edge (23 back, 8 forward) and at half
    // the height of the row.
    const QPoint mark(nameEnd - 23 + 8, cell.center().y());
    QHelpEvent help(QEvent::ToolTip, mark, list->viewport()->mapToGlobal(mark));
    // Item views get their tooltip events through the viewport. sendEvent delivers at once, so the
    // balloon's text can be read in the next line.
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), SchedResultHint(4));

    // Another process starts a task: its row and the run button follow.
    list->setCurrentItem(Row(w, QStringLiteral("Job")));
    EXPECT_EQ(Button(w, "btbRun")->toolTip(), QStringLiteral("Run task"));
    // Started here and not through Sched, which would block until the run's end, and that end
    // needs the file written further down.
    QProcess run;
    run.start(QStringLiteral(VK_SCHED_PROGRAM), {QStringLiteral("run"), QStringLiteral("\\Job")});
    // qWaitFor keeps handling events, so the open dialog can notice the change; a blocking wait
    // would freeze it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return StatusOf(w, QStringLiteral("Job")) == u"Running" && Button(w, "btbRun")->toolTip() == u"Stop task"; },
        kDeadlineMs));
    Shoot(w, QStringLiteral("select_sched_task"));
    // Ends the shell's loop and with it the run.
    dir_.write(QStringLiteral("go"), "");
    EXPECT_TRUE(run.waitForFinished(kDeadlineMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusOf(w, QStringLiteral("Job")) == u"Ready"; }, kDeadlineMs));

    // Another process deletes a listed task (the tick lets it expire): the list goes on without it.
    list->setCurrentItem(Row(w, QStringLiteral("Old")));
    Sched({QStringLiteral("tick")}, "2030-01-01T00:00:00");
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 4; }, kDeadlineMs));
    EXPECT_EQ(Row(w, QStringLiteral("Old")), nullptr);
    list->setCurrentItem(Row(w, QStringLiteral("Wake")));
    EXPECT_EQ(w->findChild<QGroupBox*>("gbDetails")->title(), QStringLiteral("Properties of task: Wake"));
    // The single event trigger of "Wake" is listed, so the details belong to the new selection and
    // not to the deleted task.
    EXPECT_EQ(w->findChild<QListWidget*>("lbTriggers")->count(), 1);
  });
  EXPECT_EQ(Select(taskIndex, trgIndex), mrCancel);
  EXPECT_GE(taskIndex, 0);
  EXPECT_EQ(trgIndex, 9);

  // "Edit task" chooses the task; a task without schedules gives -1.
  for (const char* name : {"Job", "Failed"}) {
    ClickInNextModal("SelectSchedTaskDialog", "btbEdit",
                     [&](QWidget* w) { List(w)->setCurrentItem(Row(w, QLatin1String(name))); });
    EXPECT_EQ(Select(taskIndex, trgIndex), mrOk);
    // The index handed back is a zero-based position in the scheduler's folder, not a row of the
    // list.
    EXPECT_EQ(scheduler_->TaskFolder()->Tasks(taskIndex)->TaskName(), QLatin1String(name));
    // Made a std::string, as comparing two char pointers would compare addresses. "Job" has one
    // trigger and gives 0, "Failed" has none and gives -1.
    EXPECT_EQ(trgIndex, std::string(name) == "Job" ? 0 : -1);
  }
}

TEST(SelectSchedTaskHint, TheProgramsExitCodesHaveItsOwnTexts) {
  // Both sides are simplified because a hint may have line breaks where the message has spaces.
  for (int code = 1; code <= 6; ++code) {
    EXPECT_EQ(SchedResultHint(code).simplified(), TaskResultText(code).simplified()) << code;
    EXPECT_NE(SchedResultHint(code).simplified(), SystemErrorMessage(code).simplified()) << code;
  }
  const QString system = SchedResultHint(int32_t(0x80070002u));
  EXPECT_EQ(system.simplified(), SystemErrorMessage(int32_t(0x80070002u)).simplified());
  // The balloon's text is broken into lines of at most 50 characters.
  for (const QString& line : SchedResultHint(int32_t(0x8007042Bu)).split(u'\n')) EXPECT_LE(line.size(), 50);
}
