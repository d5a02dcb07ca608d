// The scheduler page of the main window over a real store of the test's
// own: the program's tasks and their details, stepping through schedules,
// deletion through the selection list, a failed run, export and import in
// each encoding, a cancelled new task, the backup page's scheduled-task
// image with the page shown after it, and the screenshots of the page.
#include "sched_tasks/ui/program_scheduler.h"
#include "sched_tasks/ui/scheduler_page.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <QRegularExpression>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/tools_page.h"
#include "sched_tasks/ui/task_schedule_dialog.h"
#include "engine/core/prompter.h"
#include "platform/command_line.h"
#include "platform/name_codec.h"
#include "program/program_values.h"
#include "run/run_result.h"
#include "sched_tasks/sched_task_list.h"
#include "sched_tasks/ui/sched_task_view.h"
#include "scheduler/run_shim.h"
#include "scheduler/task_error.h"
#include "scheduler/task_service.h"
#include "scheduler/task_xml.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "program/vk_settings.h"
#include "tools/restore_task.h"
#include "tools/ui/restore_dialog.h"
#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

constexpr const char* kProgram = "/opt/My Apps/vaultkeep";

class SchedulerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    env_.set("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
    env_.set("VK_SCHED_BACKEND", "none");
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
    savedTaskFolder_ = TaskFolder;
    TaskFolder = dir_.file(QStringLiteral("My Tasks")) + u'/';
    // A small backup task, which the backup page reads.
    dir_.write(QStringLiteral("src/a.txt"), "hello");
    for (const char* file : {"x.buj", "a.buj", "b.buj"})
      WriteTaskText(dir_, QStringLiteral("My Tasks/") + file,
                    "[Global]\nDestination=" + dir_.file(QStringLiteral("dest")) +
                        "\nDestMode=2\nDirCount=1\n[Dir000]\nSource=" + dir_.file(QStringLiteral("src")) + "\n");
    wizard_ = std::make_unique<TTaskScheduleDialog>();
    connection_ = std::make_unique<TSchedConnection>(scheduler_.get());
    wizard_->InitTaskScheduler(connection_.get());
    wizard_->ProgramPath = QLatin1String(kProgram);
    page_ = std::make_unique<TSchedulerPage>(state_, nullptr);
    page_->Scheduler = connection_.get();
    page_->Wizard = [this]() -> TTaskScheduleDialog& { return *wizard_; };
    page_->ProgramFile = QLatin1String(kProgram);
    page_->resize(760, 480);
    page_->show();
  }
  void TearDown() override {
    page_.reset();
    wizard_.reset();
    TaskFolder = savedTaskFolder_;
  }

  // A task that runs Program with Arguments and Triggers time triggers
  // (a logon trigger when Logon).
  void Add(const QString& name, const QString& program, const QString& arguments, int triggers, bool logon = false) {
    TTaskDefinition def;
    TTaskAction exec;
    exec.Path = program;
    exec.Arguments = arguments;
    def.Actions = {exec};
    for (int i = 0; i < triggers; ++i) {
      TTaskTrigger t;
      t.StartBoundary = QStringLiteral("2040-03-0%1T10:00:00").arg(i + 1);
      def.Triggers.push_back(t);
    }
    if (logon) {
      TTaskTrigger t;
      t.Type = kTriggerLogon;
      def.Triggers.push_back(t);
    }
    def.Settings.DisallowStartIfOnBatteries = false;
    scheduler_->Store().RegisterTask(QStringLiteral("\\"), name, def);
  }
  // The program's usual tasks, and one of another program.
  void AddTasks() {
    const QString args = JoinCommandLine({QStringLiteral("/force"), TaskFolder + QStringLiteral("x.buj"),
                                          QStringLiteral("/hide")});
    Add(QStringLiteral("Quoted"), QStringLiteral("\"/opt/My Apps/Vaultkeep\""), args, 1);
    Add(QStringLiteral("Other"), QStringLiteral("/bin/true"), args, 1);
    Add(QStringLiteral("Logon"), QLatin1String(kProgram), QStringLiteral("/force y.rsj"), 0, true);
    Add(QStringLiteral("Bare"), QLatin1String(kProgram), QString(), 0);
    Add(QStringLiteral("Three"), QLatin1String(kProgram), QStringLiteral("/force a.buj b.buj"), 3);
  }

  template <class T>
  T* Child(const char* name) const {
    return page_->findChild<T*>(QLatin1String(name));
  }
  QTreeWidget* List() const { return Child<QTreeWidget>("lvTasks"); }
  QString Text(const char* label) const { return Child<QLabel>(label)->text(); }
  bool Enabled(const char* name) const { return Child<QWidget>(name)->isEnabled(); }
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) names << List()->topLevelItem(i)->text(0);
    return names;
  }
  QTreeWidgetItem* Row(const QString& name) const {
    const QList<QTreeWidgetItem*> found = List()->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
  }
  void Select(const QString& name) {
    QTreeWidgetItem* row = Row(name);
    ASSERT_NE(row, nullptr) << name.toStdString();
    List()->setCurrentItem(row);
  }
  // The status mark of the task's row is red (else green).
  void ExpectMark(const QString& task, bool red) const {
    SCOPED_TRACE(task.toStdString());
    List()->clearSelection();
    const QImage image = List()->viewport()->grab().toImage();
    const int nameEnd = List()->header()->sectionViewportPosition(0) + List()->header()->sectionSize(0);
    QTreeWidgetItem* item = Row(task);
    ASSERT_NE(item, nullptr);
    const QRect row = List()->visualItemRect(item);
    int reds = 0, greens = 0;
    for (int x = nameEnd - 30; x < nameEnd; ++x) {
      const QColor pixel = image.pixelColor(x * image.width() / List()->viewport()->width(),
                                            row.center().y() * image.height() / List()->viewport()->height());
      reds += pixel.red() > 0xA0 && pixel.green() < 0x60 && pixel.blue() < 0x60;
      greens += pixel.green() > 0x80 && pixel.red() < 0x60 && pixel.blue() < 0x60;
    }
    EXPECT_EQ(reds > 0, red) << reds << " red, " << greens << " green";
    EXPECT_EQ(greens > 0, !red) << reds << " red, " << greens << " green";
  }
  // The task's folder position; the folder is read again, as the wizard and
  // the backup page do, which frees the objects the page saw.
  int Position(const QString& name) const {
    scheduler_->Refresh();
    return scheduler_->TaskFolder()->IndexOfTask(name);
  }

  TTempDir dir_;
  TEnvGuard env_;
  QString savedTaskFolder_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
  std::unique_ptr<TSchedConnection> connection_;
  std::unique_ptr<TTaskScheduleDialog> wizard_;
  TMainState state_;
  std::unique_ptr<TSchedulerPage> page_;
};

// Steps through the wizard of a new or imported task named Name to its end.
void FinishWizard(const QString& name) {
  OnNextModal(QStringLiteral("InputTextDialog"), [name](QWidget* w) {
    w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->setEditText(name);
    w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    OnNextModal(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
      for (int i = 0; i < 3; ++i) static_cast<TTaskScheduleDialog*>(w)->btnNext->click();
    });
  });
}

}  // namespace

// Only the program's tasks are listed, a quoted program path of another
// case among them; each shows its name with its schedule count, its task
// files relative to the task folder and the kind of the first.
TEST_F(SchedulerPage, ListsTheProgramsTasksWithTheirDetails) {
  AddTasks();
  page_->ShowScheduledTasks(-1, 0);
  QStringList names = Names();
  names.sort();
  EXPECT_EQ(names, (QStringList{"Bare", "Logon", "Quoted", "Three"}));
  EXPECT_EQ(Row("Logon")->text(2), QStringLiteral("on logon"));
  EXPECT_EQ(Row("Bare")->text(1), QStringLiteral("Not yet run"));

  const struct {
    const char* name;
    const char* trigger;
    const char* files;
    const char* label;
    bool scheduleButtons;
  } cases[] = {
      {"Quoted", "Quoted: 1 schedule", "x.buj", "Backup task:", true},
      {"Logon", "Logon: 1 schedule", "y.rsj", "Restore task:", true},
      {"Bare", "Bare: No schedule", "", "Backup task:", false},
      {"Three", "Three: 3 schedules", "a.buj,b.buj", "Backup task:", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Select(QLatin1String(c.name));
    EXPECT_EQ(Text("laTrigger"), QLatin1String(c.trigger));
    EXPECT_EQ(Child<QLineEdit>("edBuTask")->text(), QLatin1String(c.files));
    EXPECT_EQ(Text("laBuTask"), QLatin1String(c.label));
    EXPECT_EQ(Enabled("bbEditSchedTask"), *c.files != 0);
    EXPECT_EQ(Enabled("bbRemTrigger"), c.scheduleButtons);
    EXPECT_TRUE(Enabled("btnExpSched"));
    if (!c.scheduleButtons) {
      EXPECT_EQ(Text("paTrgNr"), QString());
      EXPECT_EQ(Text("laTriggerProp"), QString());
      EXPECT_FALSE(Enabled("bbPrevTrigger"));
      EXPECT_FALSE(Enabled("bbNextTrigger"));
    }
  }
}

// The mark at the end of the name column is red after a failed run: an
// error of the service or an exit code of the program that is not 0.
TEST_F(SchedulerPage, TheMarkIsRedAfterAFailedRun) {
  AddTasks();
  const struct {
    const char* name;
    int32_t result;
    bool red;
  } cases[] = {{"Quoted", 0, false},
               {"Logon", int32_t(ecInvalidTask), true},
               {"Three", int32_t(0x80070002u), true},
               {"Bare", kTaskHasNotRun, false}};
  for (const auto& c : cases) {
    TTaskRunState state;
    state.LastRunTime = QStringLiteral("2040-01-01T10:00:00");
    state.LastResult = c.result;
    scheduler_->Store().SetRunState(QStringLiteral("\\"), QLatin1String(c.name), state);
  }
  page_->ShowScheduledTasks(-1, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMark(QLatin1String(c.name), c.red);
  }
}

// Something other than a lock file at the store's lock stops every change
// and scheduled run: each task's mark is red with the fault as its hint,
// and the details show it as the status, until the lock file is usable.
TEST_F(SchedulerPage, AStoreThatCannotBeLockedShowsItsFault) {
  AddTasks();
  const QString lock = dir_.file(QStringLiteral("state/vaultkeep/scheduler/store.lock"));
  const struct {
    const char* name;
    const char* plant;
  } cases[] = {{"a link", "ln -s /dev/null '%1'"}, {"a folder", "mkdir '%1'"}, {"a pipe", "mkfifo '%1'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunShell(QStringLiteral("mkdir -p \"$(dirname '%1')\" && rm -rf '%1' && ").arg(lock) +
                       QString::fromLatin1(c.plant).arg(lock)),
              0);
    QString fault;
    try {
      scheduler_->Store().SetEnabled(QStringLiteral("\\"), QStringLiteral("Three"), true);
    } catch (const ETaskSchedulerError& e) {
      fault = e.Message();
    }
    ASSERT_FALSE(fault.isEmpty()) << "the store took its lock";
    page_->ShowScheduledTasks(-1, 0);
    for (const char* task : {"Quoted", "Three", "Bare"}) ExpectMark(QLatin1String(task), true);
    Select(QStringLiteral("Three"));
    EXPECT_EQ(Child<QLineEdit>("edStatus")->text(), fault);
    const QModelIndex name = List()->indexFromItem(Row(QStringLiteral("Three")));
    // The mark's hint gives the same reason, with the code as a failure.
    const QString hint = SchedResultHint(name.data(kSchedResultRole).toInt()).simplified();
    const QString reason = fault.left(fault.lastIndexOf(QStringLiteral(" (0x")));
    EXPECT_FALSE(reason.isEmpty()) << fault.toStdString();
    EXPECT_TRUE(hint.startsWith(reason)) << hint.toStdString() << " / " << fault.toStdString();
  }
  ASSERT_EQ(RunShell(QStringLiteral("rm -rf '%1'").arg(lock)), 0);
  page_->ShowScheduledTasks(-1, 0);
  ExpectMark(QStringLiteral("Three"), false);
  Select(QStringLiteral("Three"));
  EXPECT_EQ(Child<QLineEdit>("edStatus")->text(), QStringLiteral("Ready"));
}

// With three schedules "Previous" is disabled on the first and "Next" on
// the third; each step shows that schedule.
TEST_F(SchedulerPage, StepsThroughThreeSchedules) {
  AddTasks();
  page_->ShowScheduledTasks(Position(QStringLiteral("Three")), 0);
  EXPECT_EQ(List()->currentItem()->text(0), QStringLiteral("Three"));
  const QString first = Text("laTriggerProp");
  EXPECT_EQ(Text("paTrgNr"), QStringLiteral("Schedule 1:"));
  EXPECT_FALSE(Enabled("bbPrevTrigger"));
  EXPECT_TRUE(Enabled("bbNextTrigger"));
  Child<QAbstractButton>("bbNextTrigger")->click();
  EXPECT_EQ(Text("paTrgNr"), QStringLiteral("Schedule 2:"));
  EXPECT_NE(Text("laTriggerProp"), first);
  EXPECT_TRUE(Enabled("bbPrevTrigger"));
  EXPECT_TRUE(Enabled("bbNextTrigger"));
  Child<QAbstractButton>("bbNextTrigger")->click();
  EXPECT_EQ(Text("paTrgNr"), QStringLiteral("Schedule 3:"));
  EXPECT_TRUE(Enabled("bbPrevTrigger"));
  EXPECT_FALSE(Enabled("bbNextTrigger"));
  Child<QAbstractButton>("bbNextTrigger")->click();  // stays on the last
  EXPECT_EQ(Text("paTrgNr"), QStringLiteral("Schedule 3:"));
  for (int i = 0; i < 3; ++i) Child<QAbstractButton>("bbPrevTrigger")->click();
  EXPECT_EQ(Text("paTrgNr"), QStringLiteral("Schedule 1:"));
  EXPECT_EQ(Text("laTriggerProp"), first);
}

// "Delete" without a selected row offers the tasks in the selection list,
// which deletes one; the page then lists the rest.
TEST_F(SchedulerPage, DeleteWithoutSelectionGoesThroughTheSelectionList) {
  AddTasks();
  page_->ShowScheduledTasks(-1, 0);
  List()->clearSelection();
  bool listed = false;
  OnNextModal(QStringLiteral("SelectSchedTaskDialog"), [&listed](QWidget* w) {
    listed = true;
    auto* list = w->findChild<QTreeWidget*>(QStringLiteral("lvTasks"));
    EXPECT_EQ(list->topLevelItemCount(), 4);
    list->setCurrentItem(list->findItems(QStringLiteral("Bare"), Qt::MatchExactly, 0).value(0));
    ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btCenter"));
    w->findChild<QAbstractButton*>(QStringLiteral("btnDelete"))->click();
    w->findChild<QAbstractButton*>(QStringLiteral("btbCancel"))->click();
  });
  Child<QAbstractButton>("btnDelSched")->click();
  EXPECT_TRUE(listed);
  QStringList names = Names();
  names.sort();
  EXPECT_EQ(names, (QStringList{"Logon", "Quoted", "Three"}));
  EXPECT_EQ(Position(QStringLiteral("Other")) >= 0, true);

  // With a row selected the question comes, and the task goes.
  Select(QStringLiteral("Logon"));
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btCenter"), [](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("stInfo"))->text(), QStringLiteral("Delete selected task?"));
  });
  Child<QAbstractButton>("btnDelSched")->click();
  EXPECT_EQ(Row("Logon"), nullptr);
  EXPECT_EQ(Position(QStringLiteral("Logon")), -1);
}

// A run that cannot start names the task.
TEST_F(SchedulerPage, ARunThatFailsNamesTheTask) {
  AddTasks();
  page_->ShowScheduledTasks(Position(QStringLiteral("Quoted")), 0);
  QStringList ran;
  page_->RunTask = [this, &ran](int task) {
    ran << scheduler_->TaskFolder()->Tasks(task)->TaskName();
    return QStringLiteral("no program");
  };
  QString shown;
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [&shown](QWidget* w) {
    shown = w->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
  });
  Child<QAbstractButton>("btbRunWinSched")->click();
  EXPECT_EQ(ran, QStringList{"Quoted"});
  EXPECT_EQ(shown, QStringLiteral("Could not start task: Quoted"));
  EXPECT_EQ(List()->currentItem()->text(0), QStringLiteral("Quoted"));
}

// Export writes each encoding with its byte-order mark and a declaration
// that names it, which xmllint reads; importing the file makes a task the
// page lists with the same schedule.
TEST_F(SchedulerPage, ExportsInEachEncodingAndImportsTheFile) {
  AddTasks();
  const struct {
    TXmlEncoding encoding;
    QByteArray bom;
    const char* declared;
    QStringConverter::Encoding decode;
  } cases[] = {{xeUtf16LE, QByteArray("\xFF\xFE", 2), "encoding=\"UTF-16\"", QStringConverter::Utf16LE},
               {xeUtf8, QByteArray("\xEF\xBB\xBF", 3), "encoding=\"UTF-8\"", QStringConverter::Utf8}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(XmlEncodingName(c.encoding).toStdString());
    page_->ShowScheduledTasks(Position(QStringLiteral("Three")), 0);
    const QString file = dir_.file(QStringLiteral("export %1.xml").arg(++n));
    page_->ChooseExportFile = [&](QString& name, TXmlEncoding& encoding) {
      name = file;
      encoding = c.encoding;
      return true;
    };
    Child<QAbstractButton>("btnExpSched")->click();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith(c.bom));
    QStringDecoder decoder(c.decode);
    const QString text = decoder(bytes.mid(c.bom.size()));
    EXPECT_FALSE(decoder.hasError());
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" ") + QLatin1String(c.declared)))
        << text.left(80).toStdString();
    EXPECT_EQ(text.count(QStringLiteral("<?xml")), 1);
    QByteArray lint;
    EXPECT_EQ(RunShell(QStringLiteral("xmllint --noout '%1' 2>&1").arg(file), &lint), 0) << lint.toStdString();

    const QString name = QStringLiteral("Imported %1").arg(n);
    page_->ChooseImportFile = [&file] { return file; };
    FinishWizard(name);
    Child<QAbstractButton>("btnImpSched")->click();
    ASSERT_NE(Row(name), nullptr);
    EXPECT_EQ(List()->currentItem()->text(0), name);
    EXPECT_EQ(Text("laTrigger"), name + QStringLiteral(": 3 schedules"));
    EXPECT_EQ(Child<QLineEdit>("edBuTask")->text(), QStringLiteral("a.buj,b.buj"));
  }
}

// A cancelled wizard of a new task answers false and registers nothing.
TEST_F(SchedulerPage, CancellingTheWizardOfANewTaskAnswersFalse) {
  const size_t before = scheduler_->Store().Tasks(QStringLiteral("\\")).size();
  OnNextModal(QStringLiteral("InputTextDialog"), [](QWidget* w) {
    w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    OnNextModal(QStringLiteral("TaskScheduleDialog"),
                [](QWidget* w) { static_cast<TTaskScheduleDialog*>(w)->btnCancel->click(); });
  });
  EXPECT_FALSE(page_->NewScheduledTask(QStringLiteral("x.buj")));
  EXPECT_EQ(scheduler_->Store().Tasks(QStringLiteral("\\")).size(), before);

  // Finished, it answers true and the page shows the new task.
  FinishWizard(QStringLiteral("New one"));
  EXPECT_TRUE(page_->NewScheduledTask(QStringLiteral("x.buj")));
  EXPECT_EQ(List()->currentItem()->text(0), QStringLiteral("New one"));
  EXPECT_EQ(Child<QLineEdit>("edBuTask")->text(), QStringLiteral("x.buj"));
}

// GetSchedIndex gives the folder position of the first task naming the file.
TEST_F(SchedulerPage, GetSchedIndexGivesTheFolderPosition) {
  AddTasks();
  EXPECT_EQ(page_->GetSchedIndex(TaskFolder + QStringLiteral("x.buj")), Position(QStringLiteral("Quoted")));
  EXPECT_EQ(page_->GetSchedIndex(TaskFolder + QStringLiteral("b.buj")), Position(QStringLiteral("Three")));
  EXPECT_EQ(page_->GetSchedIndex(TaskFolder + QStringLiteral("X.buj")), -1);  // another file here
  EXPECT_EQ(page_->GetSchedIndex(TaskFolder + QStringLiteral("none.buj")), -1);
  page_->Scheduler = nullptr;
  EXPECT_EQ(page_->GetSchedIndex(TaskFolder + QStringLiteral("x.buj")), -1);
  EXPECT_EQ(page_->LoadScheduledTasks(), -1);
}

namespace {

// Answers nothing; keeps the errors it was asked to show.
class TShownErrors : public THeadlessPrompter {
 public:
  void ShowError(const QString& text, int) override { errors << text; }
  QStringList errors;
};

}  // namespace

// The main window: the backup page shows the scheduled-task image of a task
// that a scheduled task runs (GetSchedIndex reads the folder again), and
// the page shown after it works on rows, never on the freed objects; F5
// reloads; Ctrl+P focuses "New backup as scheduled task"; the warning line
// shows without a waker. Screenshots of both.
TEST_F(SchedulerPage, TheMainWindowsPagesShareTheConnection) {
  AddTasks();
  page_.reset();
  TShownErrors prompts;
  TMainState state;
  TTestStart startParts{state};
  startParts.prompts = &prompts;
  TBuMainForm form(state);
  form.BackupPage->ChooseFiles = [](const QString&, const QString&) { return QStringList(); };
  TProgramScheduler programScheduler(*connection_, [this]() -> TTaskScheduleDialog& { return *wizard_; });
  form.SetScheduler(&programScheduler);
  auto* page = form.findChild<TSchedulerPage*>(QStringLiteral("SchedPage"));
  ASSERT_NE(page, nullptr);
  page->ProgramFile = QLatin1String(kProgram);
  page->WakerAvailable = [] { return true; };
  form.show();

  form.ShowTaskSchedulerPage(Position(QStringLiteral("Three")));
  auto* list = form.findChild<QTreeWidget*>(QStringLiteral("lvTasks"));
  ASSERT_EQ(list->currentItem()->text(0), QStringLiteral("Three"));
  page->findChild<QAbstractButton*>(QStringLiteral("bbNextTrigger"))->click();

  // The backup page asks for its task: the folder is read again.
  form.ShowTask(TaskFolder + QStringLiteral("x.buj"));
  auto* image = form.findChild<QToolButton*>(QStringLiteral("imgSched"));
  EXPECT_TRUE(image->isVisibleTo(&form));
  EXPECT_TRUE(form.findChild<QAbstractButton*>(QStringLiteral("bbBuScheduler"))->isEnabled());
  // The rows of the page still name their tasks.
  page->findChild<QAbstractButton*>(QStringLiteral("bbNextTrigger"))->click();
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("paTrgNr"))->text(), QStringLiteral("Schedule 3:"));
  image->click();
  EXPECT_EQ(form.findChild<QStackedWidget*>(QStringLiteral("pcMain"))->currentWidget()->objectName(),
            QStringLiteral("tsScheduler"));
  EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Quoted"));
  EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("edBuTask"))->text(), QStringLiteral("x.buj"));

  // Another process adds a task; F5 lists it.
  Add(QStringLiteral("Later"), QLatin1String(kProgram), QStringLiteral("/force z.buj"), 1);
  EXPECT_EQ(list->findItems(QStringLiteral("Later"), Qt::MatchExactly, 0).size(), 0);
  QTest::keyClick(&form, Qt::Key_F5);
  EXPECT_EQ(list->findItems(QStringLiteral("Later"), Qt::MatchExactly, 0).size(), 1);
  EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Quoted"));
  SaveScreenshot(&form, QStringLiteral("sched_page_tasks"));

  form.ShowTask(TaskFolder + QStringLiteral("x.buj"));
  QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(form.focusWidget(), page->findChild<QWidget*>(QStringLiteral("btnCreateSched")));

  page->WakerAvailable = [] { return false; };
  form.ShowTaskSchedulerPage(-1);
  EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("laWaker"))->isVisibleTo(&form));
  SaveScreenshot(&form, QStringLiteral("sched_page_warning"));
  EXPECT_EQ(prompts.errors, QStringList());
}

// The restore window's "Scheduled tasks" shows with a connected scheduler
// and hands the window's saved task file on as a restore task.
TEST_F(SchedulerPage, TheRestoreWindowSchedulesItsTaskFile) {
  TVkSettings prefs = FactorySettings();
  TRestoreTask task{prefs};
  task.Dest = dir_.file(QStringLiteral("back"));
  const QString file = dir_.file(QStringLiteral("My Tasks/r.rsj"));
  ASSERT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
  TRestoreDialog window(task);
  window.show();
  auto* button = window.findChild<QAbstractButton*>(QStringLiteral("btnSchedTask"));
  QList<QPair<TVkAction, QString>> scheduled;
  const auto record = [&scheduled](TVkAction kind, const QString& taskFile) { scheduled.append({kind, taskFile}); };
  BindToolWindowScheduler(window, tkRestore, false, record);
  EXPECT_FALSE(button->isVisible());
  BindToolWindowScheduler(window, tkRestore, true, record);
  EXPECT_TRUE(button->isVisible());
  ASSERT_TRUE(window.LoadTask(file));
  // "Use current settings?": yes saves the task file and schedules it.
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btLeft"));
  button->click();
  ASSERT_EQ(scheduled.size(), 1);
  EXPECT_EQ(scheduled[0].first, paRestore);
  EXPECT_EQ(scheduled[0].second, file);
  EXPECT_EQ(ToolVkAction(tkVerify), paVerify);
  EXPECT_EQ(ToolVkAction(tkCleanup), paCleanup);
}

// The tools page's and the restore window's "Task Scheduler" hand their
// task file on whole, even a name that holds a comma and a blank.
TEST_F(SchedulerPage, ToolTaskFilesAreScheduledWhole) {
  page_.reset();
  TShownErrors prompts;
  TMainState state;
  TTestStart startParts{state};
  startParts.prompts = &prompts;
  TBuMainForm form(state);
  TProgramScheduler programScheduler(*connection_, [this]() -> TTaskScheduleDialog& { return *wizard_; });
  form.SetScheduler(&programScheduler);
  form.show();
  TVkSettings prefs = FactorySettings();
  TRestoreTask task{prefs};
  task.Dest = dir_.file(QStringLiteral("back"));
  const QString file = TaskFolder + QStringLiteral("a, b.rsj");
  ASSERT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
  // The task files the scheduled task named Name runs.
  const auto scheduledFiles = [this](const QString& name) {
    QStringList files;
    for (const TStoredTask& t : scheduler_->Store().Tasks(QStringLiteral("\\"))) {
      if (t.Name != name || t.Definition.Actions.size() != 1) continue;
      for (const QString& arg : SplitCommandLine(t.Definition.Actions[0].Arguments))
        if (!arg.startsWith(u'/') || arg.endsWith(QStringLiteral(".rsj"))) files << arg;
    }
    return files;
  };

  TToolSubPage& sub = form.ToolsPage->Sub(tkRestore);
  ASSERT_TRUE(sub.ShowInfo(file));
  FinishWizard(QStringLiteral("From the page"));
  form.findChild<QAbstractButton*>(QStringLiteral("bbRestSchedule"))->click();
  EXPECT_EQ(scheduledFiles(QStringLiteral("From the page")), QStringList{file});

  TRestoreDialog window(task);
  programScheduler.BindToolWindow(window, tkRestore);
  window.show();
  ASSERT_TRUE(window.LoadTask(file));
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btLeft"));  // "Use current settings?"
  FinishWizard(QStringLiteral("From the window"));
  window.findChild<QAbstractButton*>(QStringLiteral("btnSchedTask"))->click();
  EXPECT_EQ(scheduledFiles(QStringLiteral("From the window")), QStringList{file});
  EXPECT_EQ(prompts.errors, QStringList());
}

// A run missed while the computer was off shows as missed, with its time and
// an amber mark, until the task runs again; run times show hours and minutes.
TEST_F(SchedulerPage, AMissedRunShowsItsTimeAndMark) {
  AddTasks();
  const struct {
    const char* name;
    const char* lastRun;
    const char* lastMissed;
    bool missed;
  } cases[] = {{"Quoted", "2039-01-01T10:00:00", "2039-02-01T09:30:00", true},
               {"Bare", "", "2039-02-01T09:30:00", true},
               {"Three", "2039-03-01T10:00:00", "2039-02-01T09:30:00", false}};
  for (const auto& c : cases) {
    TTaskRunState state;
    state.LastRunTime = QLatin1String(c.lastRun);
    state.LastResult = *c.lastRun ? 0 : kTaskHasNotRun;
    state.MissedRuns = 2;
    state.LastMissedTime = QLatin1String(c.lastMissed);
    scheduler_->Store().SetRunState(QStringLiteral("\\"), QLatin1String(c.name), state);
  }
  page_->ShowScheduledTasks(-1, 0);
  List()->clearSelection();
  const QImage image = List()->viewport()->grab().toImage();
  const int nameEnd = List()->header()->sectionViewportPosition(0) + List()->header()->sectionSize(0);
  const QRegularExpression seconds(QStringLiteral("\\d:\\d\\d:\\d\\d"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTreeWidgetItem* row = Row(QLatin1String(c.name));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1).startsWith(QStringLiteral("Missed: ")), c.missed) << row->text(1).toStdString();
    if (c.missed) {
      EXPECT_TRUE(row->text(1).contains(QStringLiteral("30"))) << row->text(1).toStdString();
    }
    EXPECT_FALSE(row->text(1).contains(seconds)) << row->text(1).toStdString();
    EXPECT_FALSE(row->text(2).contains(seconds)) << row->text(2).toStdString();
    const QRect rect = List()->visualItemRect(row);
    int amber = 0;
    for (int x = nameEnd - 30; x < nameEnd; ++x) {
      const QColor pixel = image.pixelColor(x * image.width() / List()->viewport()->width(),
                                            rect.center().y() * image.height() / List()->viewport()->height());
      amber += pixel.red() > 0xC0 && pixel.green() > 0x60 && pixel.green() < 0xB0 && pixel.blue() < 0x40;
    }
    EXPECT_EQ(amber > 0, c.missed) << amber;
  }
  EXPECT_EQ(Row("Three")->text(2).isEmpty(), false);
  EXPECT_TRUE(SchedMissedHint(2).contains(QStringLiteral("2 missed")));
  SaveScreenshot(page_.get(), QStringLiteral("sched_page_missed"));
}

// Without the scheduler's program beside the program the page says so, in
// a red that reads in the light and in the dark look.
TEST_F(SchedulerPage, AMissingSchedulerProgramIsTheWarning) {
  page_->WakerAvailable = [] { return true; };
  page_->ShowWakerWarning();
  EXPECT_FALSE(Child<QLabel>("laWaker")->isVisible());
  page_->MissingProgram = [this] { return MissingSchedulerProgram(dir_.file(QStringLiteral("prog/vaultkeep-sched"))); };
  for (TLook look : {TLook::Light, TLook::Dark}) {
    TLookScope scope(look);
    page_->ShowWakerWarning();
    auto* warning = Child<QLabel>("laWaker");
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().contains(dir_.file(QStringLiteral("prog/vaultkeep-sched")))) << warning->text().toStdString();
    const QColor text = warning->palette().color(QPalette::WindowText);
    const QColor back = page_->palette().color(QPalette::Window);
    EXPECT_GT(std::abs(text.lightness() - back.lightness()), 60) << text.name().toStdString() << " on "
                                                                   << back.name().toStdString();
    EXPECT_GT(text.red(), text.green() + 60);
    SaveScreenshot(page_.get(), look == TLook::Dark ? QStringLiteral("sched_page_missing_dark")
                                                    : QStringLiteral("sched_page_missing_light"));
  }
}

// In every look, at the main window's smallest size, every button of the
// page shows its whole caption; the warning reads on the page's background.
TEST_F(SchedulerPage, EveryLookShowsWholeCaptionsAndAReadableWarning) {
  AddTasks();
  page_.reset();
  for (const TLook look : kLooks) {
    TLookScope scope(look);
    SCOPED_TRACE(scope.Name().toStdString());
    TShownErrors prompts;
    TMainState state;
    TTestStart startParts{state};
    startParts.prompts = &prompts;
    TBuMainForm form(state);
    TProgramScheduler programScheduler(*connection_, [this]() -> TTaskScheduleDialog& { return *wizard_; });
    form.SetScheduler(&programScheduler);
    auto* page = form.findChild<TSchedulerPage*>(QStringLiteral("SchedPage"));
    page->ProgramFile = QLatin1String(kProgram);
    page->WakerAvailable = [] { return false; };
    form.resize(form.minimumSize());
    form.show();
    form.ShowTaskSchedulerPage(Position(QStringLiteral("Three")));
    QCoreApplication::processEvents();
    for (TKtButton* b : page->findChildren<TKtButton*>()) {
      if (!b->isVisible() || b->text().isEmpty()) continue;
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString() << ": " << b->text().toStdString();
    }
    auto* warning = page->findChild<QLabel*>(QStringLiteral("laWaker"));
    ASSERT_TRUE(warning->isVisible());
    EXPECT_GE(ContrastRatio(warning->palette().color(QPalette::WindowText), page->palette().color(QPalette::Window)), 4.5);
    SaveScreenshot(&form, QStringLiteral("sched_page_") + scope.Name());
  }
}

// A daily schedule's repetition is in the page's text, every day as every
// few days; in English and German, light and dark.
TEST_F(SchedulerPage, ADailyScheduleShowsItsRepetition) {
  for (const int days : {1, 2}) {
    TTaskDefinition def;
    TTaskAction exec;
    exec.Path = QLatin1String(kProgram);
    exec.Arguments = QStringLiteral("/force x.buj");
    def.Actions = {exec};
    TTaskTrigger daily;
    daily.Type = kTriggerDaily;
    daily.DaysInterval = days;
    daily.StartBoundary = QStringLiteral("2040-03-01T10:00:00");
    daily.RepetitionInterval = QStringLiteral("PT15M");
    daily.RepetitionDuration = QStringLiteral("PT8H");
    def.Triggers = {daily};
    scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Every%1").arg(days), def);
  }
  for (const int days : {1, 2}) {
    page_->ShowScheduledTasks(Position(QStringLiteral("Every%1").arg(days)), 0);
    const QString text = Text("laTriggerProp");
    EXPECT_TRUE(text.startsWith(days == 1 ? QStringLiteral("At 10:00 every day - ")
                                          : QStringLiteral("At 10:00 every 2 days - ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" - After triggered, repeat every 15 minutes for a duration of 8 hours")))
        << text.toStdString();
  }
  page_.reset();
  for (const bool dark : {false, true})
    for (const bool german : {false, true}) {
      std::optional<TLookScope> darkLook, germanLook;
      if (dark) darkLook.emplace(TLook::Dark);
      if (german) germanLook.emplace(TLook::German);
      TSchedulerPage page(state_, nullptr);
      page.Scheduler = connection_.get();
      page.Wizard = [this]() -> TTaskScheduleDialog& { return *wizard_; };
      page.ProgramFile = QLatin1String(kProgram);
      page.resize(760, 480);
      page.show();
      page.ShowScheduledTasks(Position(QStringLiteral("Every1")), 0);
      const QString text = page.findChild<QLabel*>(QStringLiteral("laTriggerProp"))->text();
      EXPECT_TRUE(text.contains(german ? QStringLiteral("15 Minuten") : QStringLiteral("15 minutes"))) << text.toStdString();
      SaveScreenshot(&page, QStringLiteral("scheduler_page_daily_repetition_%1_%2")
                                .arg(QLatin1String(german ? "de" : "en"), QLatin1String(dark ? "dark" : "light")));
    }
}

// Tasks written into the store by hand under names the store would not make
// (a line break, a byte that is no UTF-8) are listed, run and deleted from
// the page.
TEST_F(SchedulerPage, TasksWithOddFileNamesRunAndGo) {
  const QString program = dir_.file(QStringLiteral("bin/vaultkeep"));
  dir_.write(QStringLiteral("bin/vaultkeep"),
             "#!/bin/sh\necho \"$1\" >> '" + dir_.file(QStringLiteral("runs")).toUtf8() + "'\n");
  ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  page_->ProgramFile = program;
  const QByteArray tasks = dir_.file(QStringLiteral("config")).toUtf8() + "/vaultkeep/scheduler/tasks/";
  ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(tasks)));
  const struct {
    QByteArray file;
    const char* marker;
  } odd[] = {{"Two\nLines", "lines"}, {"Caf\xe9", "latin"}};
  for (const auto& o : odd) {
    TTaskDefinition def;
    TTaskAction exec;
    exec.Path = program;
    exec.Arguments = QLatin1String(o.marker);
    def.Actions = {exec};
    QString xml, error;
    ASSERT_TRUE(WriteTaskXml(def, xml, error)) << error.toStdString();
    const QByteArray path = tasks + o.file + ".xml";
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray bytes = xml.toUtf8();
    ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    ::close(fd);
  }
  page_->ShowScheduledTasks(-1, 0);
  for (const auto& o : odd) {
    const QString name = DecodeFileName(o.file);
    SCOPED_TRACE(o.marker);
    Select(name);
    Child<QAbstractButton>("btbRunWinSched")->click();
    QDeadlineTimer deadline(60000);
    while (!ReadWholeFile(dir_.file(QStringLiteral("runs"))).contains(o.marker) && !deadline.hasExpired())
      QThread::msleep(20);
    EXPECT_TRUE(ReadWholeFile(dir_.file(QStringLiteral("runs"))).contains(o.marker));
    Select(name);
    ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btCenter"));
    Child<QAbstractButton>("btnDelSched")->click();
    EXPECT_EQ(Row(name), nullptr);
    EXPECT_NE(::access((tasks + o.file + ".xml").constData(), F_OK), 0);
  }
}
