// The scheduled-task wizard's window over a real store of the test's own:
// new, edited, imported tasks through its pages, Retry after an account
// error, the schedule's deletion, and the editor's scheduler commands. The
// modal windows are answered by a script, in the order they come.
#include "sched_tasks/sched_task_kinds.h"
#include "sched_tasks/ui/task_schedule_dialog.h"

#include "sched_tasks/sched_connection.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <optional>

#include "foundation/program_identity.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "program/program_texts.h"
#include "scheduler/task_service.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "widgets/check_boxes.h"
#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

// Answers each modal window once it is shown, by its object name, in the
// order given; a window the script does not expect is rejected and noted.
class TModalScript : public QObject {
 public:
  // A filter on the application sees the events of every widget, so windows that the wizard opens
  // by itself are found without a pointer to them.
  TModalScript() { qApp->installEventFilter(this); }
  ~TModalScript() override { qApp->removeEventFilter(this); }
  // Appends a step and returns the script, so calls can be chained. It may also be called from
  // inside a running answer, to prepare the window which that answer is about to open.
  TModalScript& Then(const QString& name, std::function<void(QWidget*)> answer) {
    steps_.emplace_back(name, std::move(answer));
    return *this;
  }
  // Clicks Button of the window Name, after Check.
  TModalScript& Click(const QString& name, const QString& button, std::function<void(QWidget*)> check = {}) {
    // Name, button and check are copied into the step, since it runs long after this call has
    // returned.
    return Then(name, [button, check](QWidget* w) {
      if (check) check(w);
      auto* b = w->findChild<QAbstractButton*>(button);
      ASSERT_NE(b, nullptr) << button.toStdString();
      b->click();
    });
  }
  // True once every step has been used; TearDown takes a step left over as a window that did not
  // come.
  bool Finished() const { return steps_.empty(); }
  // The object names of the windows that were rejected, in the order they came.
  QStringList Unexpected;

 protected:
  // Watches for modal top-level windows being shown and lets every event pass on by returning
  // false. The answer is put off with a zero timer: the Show event arrives while the window is
  // still being opened, and the timer fires from the event loop that then runs for it. The timer
  // is bound to this object, so it does not fire after the script is gone.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->isWidgetType()) {
      auto* w = static_cast<QWidget*>(object);
      if (w->isWindow() && w->isModal()) {
        // The window may be deleted or hidden before the timer fires; the QPointer is null in the
        // first case, and the visibility test covers the second.
        QPointer<QWidget> window(w);
        QTimer::singleShot(0, this, [this, window] {
          if (window && window->isVisible()) Answer(window);
        });
      }
    }
    return false;
  }

 private:
  // Compares the window with the front step only, so the windows have to come in exactly the order
  // of the script.
  void Answer(QWidget* w) {
    if (!steps_.empty() && steps_.front().first == w->objectName()) {
      // The step is taken out of the queue before it runs. Its answer may open another modal
      // window, whose own event loop calls Answer again while this call is still active, and that
      // inner call must find the next step at the front.
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step.second(w);
      return;
    }
    // An unexpected window is closed at once, since an unanswered modal window would keep the test
    // waiting; the name makes the test fail in TearDown.
    Unexpected << w->objectName();
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    else w->close();
  }
  std::deque<std::pair<QString, std::function<void(QWidget*)>>> steps_;
};

// The cast is unchecked, so pass only windows that the script has matched as "TaskScheduleDialog".
TTaskScheduleDialog* Wizard(QWidget* w) { return static_cast<TTaskScheduleDialog*>(w); }

// A message as the window shows it, with the breaks of long lines taken back.
QString Unwrapped(QString text) { return text.replace(u'\n', u' '); }

// The copy in the notes directory is made only where that directory exists. Its old file goes
// first, because QFile::copy fails on an existing target.
void Shoot(QWidget* w, const QString& name) {
  const QString path = SaveScreenshot(w, name);
  const QString notes = QStringLiteral("/work/notes/shots-104");
  if (QDir(notes).exists()) {
    QFile::remove(notes + u'/' + name + QStringLiteral(".png"));
    QFile::copy(path, notes + u'/' + name + QStringLiteral(".png"));
  }
}

// Presses the real button, so the page's checks run: the page may stay, and a message may open and
// be answered before this returns. On the last page the same button finishes the wizard.
void Next(TTaskScheduleDialog* d) { d->btnNext->click(); }

// The ids in the group are 0 daily, 1 weekly, 2 monthly, 3 one time, 4 on logon and 5 on waking
// up. A click, unlike setChecked, also sends the clicked signal.
void ChooseCycle(TTaskScheduleDialog* d, int cycle) { d->cycleGroup->button(cycle)->click(); }

// The picker is the cycle's number from 0 to 3; logon and waking up share picker 4.
void SetStart(TTaskScheduleDialog* d, int picker, const QDate& date, const QTime& time) {
  d->datePickers[picker]->setDate(date);
  d->timePickers[picker]->setTime(time);
}

// What the schedule pages show, as one text to compare.
QString Shown(TTaskScheduleDialog* d) {
  QStringList parts;
  const int cycle = d->cycleGroup->checkedId();
  // Cycles 4 and 5 are shown on the same page with one pair of pickers, so cycle 5 reads picker 4.
  const int picker = cycle >= 4 ? 4 : cycle;
  parts << QStringLiteral("cycle %1").arg(cycle) << QStringLiteral("enabled %1").arg(d->cbEnabled->isChecked())
        << d->datePickers[picker]->date().toString(Qt::ISODate) + u' ' + d->timePickers[picker]->time().toString();
  switch (cycle) {
    case 0:
      parts << QStringLiteral("every day %1, %2 days").arg(d->rbEveryDay->isChecked()).arg(d->reDays->value());
      break;
    case 1: {
      QString days;
      // One character per box from Monday to Sunday: "-x----x" means Tuesday and Sunday.
      for (QCheckBox* box : d->dayBoxes) days += box->isChecked() ? u'x' : u'-';
      parts << QStringLiteral("every %1 weeks on %2").arg(d->reWeeks->value()).arg(days);
      break;
    }
    case 2: {
      QString months;
      for (QCheckBox* box : d->monthBoxes) months += box->isChecked() ? u'x' : u'-';
      // The days of the month are printed in hexadecimal, as the mask can reach up to bit 31; the
      // other masks are decimal.
      parts << QStringLiteral("by day %1 days %2 weeks %3 weekdays %4 months %5")
                   .arg(d->rbDayOfMonth->isChecked())
                   .arg(d->ccMonthDays->Selected(), 0, 16)
                   .arg(d->ccMonthStart->Selected())
                   .arg(d->ccWeekdays->Selected())
                   .arg(months);
      break;
    }
    case 3:
      parts << QStringLiteral("random %1 %2 %3")
                   .arg(d->cbRandom->isChecked())
                   .arg(d->reRandom->value())
                   .arg(d->cbRndUnit->currentIndex());
      break;
    default:
      parts << QStringLiteral("activate %1 delay %2 %3 %4")
                   .arg(d->cbActivate->isChecked())
                   .arg(d->cbDelay->isChecked())
                   .arg(d->reDelay->value())
                   .arg(d->cbDelUnit->currentIndex());
      // The user label belongs to the logon cycle; on waking up it is hidden, so its text is left
      // out of the comparison.
      if (cycle == 4) parts << QStringLiteral("user ") + d->laUser->text();
      break;
  }
  return parts.join(QStringLiteral("; "));
}

// Gives each test a store, a connected scheduler, a wizard and a script for the modal windows.
// Execute blocks until the wizard is closed, so a test first queues the answers, then calls
// Execute, and afterwards compares its result with the store. TearDown checks that the queued
// answers and the windows that came match.
class SchedWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // Made after the application, because its constructor installs the filter on qApp.
    script_ = std::make_unique<TModalScript>();
    env_.set("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
    env_.set("VK_SCHED_BACKEND", "none");
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
    connection_ = std::make_unique<TSchedConnection>(scheduler_.get());
    dir_.write(QStringLiteral("tasks/Daily.buj"), "[Unicode]\n");
    // Ends with a slash, as the tests join it directly with "Daily.buj".
    tasks_ = dir_.file(QStringLiteral("tasks")) + u'/';
    // Comes last, as MakeWizard hands the wizard the raw pointer of the connection.
    wizard_ = MakeWizard();
  }
  // Looks at both directions: steps no window used, and windows no step was meant for. A test
  // therefore need not check either itself.
  void TearDown() override {
    EXPECT_TRUE(script_->Finished()) << "modal windows that did not come";
    EXPECT_EQ(script_->Unexpected, QStringList());
  }

  // Makes a wizard without any entries of an earlier one, on the same connection. The program path
  // is a fixed text, so the stored action can be compared exactly on every machine.
  std::unique_ptr<TTaskScheduleDialog> MakeWizard() {
    auto wizard = std::make_unique<TTaskScheduleDialog>();
    wizard->InitTaskScheduler(connection_.get());
    wizard->ProgramPath = QStringLiteral("/opt/vk/bin/vaultkeep");
    return wizard;
  }

  // Reads the store itself and not the scheduler's folder list, so the checks see what was really
  // saved.
  std::vector<TStoredTask> Stored() { return scheduler_->Store().Tasks(QStringLiteral("\\")); }
  TTaskDefinition Stored(const QString& name) {
    for (const TStoredTask& t : Stored())
      if (t.Name == name) return t.Definition;
    // A function with a return value cannot use the ASSERT macros. The failure is noted, the
    // caller gets an empty definition, and a caller that goes on to read a trigger should check
    // the number first.
    ADD_FAILURE() << "no task " << name.toStdString();
    return {};
  }

  // A new backup task of Daily.buj named Name through the wizard, whose
  // schedule page Set fills.
  TModalResult NewTask(const QString& name, const std::function<void(TTaskScheduleDialog*)>& set, int* taskNr = nullptr,
                       int* trgNr = nullptr) {
    // The name box comes before the wizard, so its step is queued first.
    script_->Then(QStringLiteral("InputTextDialog"), [name](QWidget* w) {
      w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->setEditText(name);
      w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    });
    script_->Then(QStringLiteral("TaskScheduleDialog"), [set](QWidget* w) {
      // The first Next leaves the program page, then set fills the schedule page; the second Next
      // goes on to the account page and the third finishes.
      Next(Wizard(w));
      set(Wizard(w));
      Next(Wizard(w));
      Next(Wizard(w));
    });
    // Takes the positions when the caller did not ask for them.
    int t = 0, g = 0;
    // The -1 asks for a new task. The file name goes in separately from its directory, and the
    // last argument says that this is no repeat after an error.
    const TModalResult r =
        wizard_->Execute(-1, 0, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), taskNr ? *taskNr : t,
                         trgNr ? *trgNr : g, false);
    return r;
  }

  // Schedule Trg of the task at folder position Index in a wizard of its own,
  // as the schedule page shows it.
  QString Reopen(int index, int trg) {
    // A separate wizard, so what the page shows must come from the stored task and not from
    // entries still held by the one that saved it.
    auto wizard = MakeWizard();
    QString shown;
    script_->Then(QStringLiteral("TaskScheduleDialog"), [&shown](QWidget* w) {
      Next(Wizard(w));
      shown = Shown(Wizard(w));
      Wizard(w)->btnCancel->click();
    });
    int t = 0, g = 0;
    // Execute counts tasks from 1, because 0 opens the selection list and negative numbers make
    // new tasks: position 0 is passed as 1. The schedule's number stays zero-based. Cancelling
    // keeps the store as it was.
    EXPECT_EQ(wizard->Execute(index + 1, trg, paBackup, tasks_, QString(), QString(), t, g, false), mrCancel);
    return shown;
  }

  // The order is that of the dependencies: the wizard uses the connection, which uses the
  // scheduler, which works in the directory. Destruction runs backwards, so the script goes first
  // and the directory last.
  TTempDir dir_;
  TEnvGuard env_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
  std::unique_ptr<TSchedConnection> connection_;
  std::unique_ptr<TTaskScheduleDialog> wizard_;
  QString tasks_;
  std::unique_ptr<TModalScript> script_;
};

}  // namespace

TEST_F(SchedWizard, NewWeeklyBackupTaskIsStoredAsItsPagesSay) {
  script_->Then(QStringLiteral("InputTextDialog"), [](QWidget* w) {
    // The proposed name is made from the kind of the task and the file's name without its
    // extension: "Daily.buj" gives "Backup-Daily".
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->currentText(), QStringLiteral("Backup-Daily"));
    // Without an owner window the name box opens in the screen's middle (a
    // few pixels off, as it takes its final size once shown).
    const QPoint off = w->frameGeometry().center() - w->screen()->availableGeometry().center();
    // The Manhattan length adds both distances: 10 pixels sideways and 5 down make 15 and pass, 10
    // and 7 make 17 and fail.
    EXPECT_LE(off.manhattanLength(), 16) << off.x() << "," << off.y();
    w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  script_->Then(QStringLiteral("TaskScheduleDialog"), [this](QWidget* w) {
    TTaskScheduleDialog* d = Wizard(w);
    EXPECT_EQ(d->pcMain->currentWidget(), d->tsProgram);
    EXPECT_EQ(d->edJobName->text(), QStringLiteral("Backup-Daily"));
    EXPECT_EQ(d->edTasks->text(), QStringLiteral("Daily.buj"));
    EXPECT_EQ(d->edOptions->text(), QStringLiteral("/force /startapp:scheduler /hide /prompt:delay /wait:3"));
    EXPECT_FALSE(d->btnBack->isEnabled());
    Shoot(w, QStringLiteral("sched_wizard_program"));
    // An empty task field cannot be left.
    d->edTasks->clear();
    // Queued from inside the wizard's own step, which has already left the queue, so this one is
    // at the front when Next opens the message.
    script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [](QWidget* m) {
      EXPECT_EQ(m->findChild<QLabel*>(QStringLiteral("stInfo"))->text(), QStringLiteral("No tasks specified!"));
    });
    Next(d);
    EXPECT_EQ(d->pcMain->currentWidget(), d->tsProgram);
    // The same text as before, so the stored arguments can be compared with those of an untouched
    // field.
    d->edTasks->setText(QStringLiteral("Daily.buj"));
    Next(d);
    // Fatal, because the following lines work on the schedule page and would only produce errors
    // after errors on another one.
    ASSERT_EQ(d->pcMain->currentWidget(), d->tsSchedule);
    EXPECT_EQ(d->laTrigger->text(), QStringLiteral("New schedule"));
    ChooseCycle(d, 1);
    EXPECT_EQ(d->pcSteps->currentWidget(), d->tsWeekly);
    SetStart(d, 1, QDate(2026, 3, 2), QTime(8, 30));
    // Box 0 is not touched, so the Monday in the stored mask shows that a new weekly schedule
    // starts with Monday checked.
    d->dayBoxes[2]->setChecked(true);  // Wednesday beside Monday
    // The other pages' pickers follow.
    EXPECT_EQ(d->timePickers[3]->time(), QTime(8, 30));
    Shoot(w, QStringLiteral("sched_wizard_weekly"));
    Next(d);
    EXPECT_EQ(d->pcSteps->currentWidget(), d->tsUser);
    // The account page is the last one, which the button's caption has to show.
    EXPECT_EQ(d->btnNext->text(), QStringLiteral("Done"));
    EXPECT_TRUE(d->rbLoggedUser->isChecked());
    EXPECT_FALSE(d->edUser->isEnabled());
    EXPECT_EQ(d->edUser->text(), GetQualifiedUserName());
    Next(d);
  });
  // Values that no result has, so the zeros below must have been written by Execute.
  int taskNr = -5, trgNr = -5;
  ASSERT_EQ(wizard_->Execute(-1, 0, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), taskNr, trgNr, false),
            mrOk);
  // The position handed back counts from 0, while the one passed to Execute counts from 1; callers
  // that edit the task again have to add 1.
  EXPECT_EQ(taskNr, 0);
  EXPECT_EQ(trgNr, 0);
  const TTaskDefinition def = Stored(QStringLiteral("Backup-Daily"));
  ASSERT_EQ(def.Triggers.size(), 1u);
  EXPECT_EQ(def.Triggers[0].Type, kTriggerWeekly);
  // In the service's mask Sunday is 1, Monday 2, Tuesday 4 and Wednesday 8, so Monday and
  // Wednesday give 10.
  EXPECT_EQ(def.Triggers[0].DaysOfWeek, 2 | 8);
  EXPECT_EQ(def.Triggers[0].WeeksInterval, 1);
  EXPECT_EQ(def.Triggers[0].StartBoundary, QStringLiteral("2026-03-02T08:30:00"));
  EXPECT_TRUE(def.Settings.DisallowStartIfOnBatteries);
  EXPECT_TRUE(def.Settings.StopIfGoingOnBatteries);
  EXPECT_FALSE(def.Settings.WakeToRun);
  // The value that goes with the choice of the logged-on user on the last page.
  EXPECT_EQ(def.Principal.LogonType, 3);
  EXPECT_EQ(def.Data, QStringLiteral("Backup"));
  EXPECT_EQ(def.RegistrationInfo.Description, QStringLiteral("This task was created by Vaultkeep"));
  ASSERT_EQ(def.Actions.size(), 1u);
  EXPECT_EQ(def.Actions[0].Path, QStringLiteral("/opt/vk/bin/vaultkeep"));
  // The full path comes first and then the options; the two spaces between them are part of the
  // stored text.
  EXPECT_EQ(def.Actions[0].Arguments, tasks_ + QStringLiteral("Daily.buj  /force /startapp:scheduler /hide /prompt:delay /wait:3"));
}

TEST_F(SchedWizard, EveryCycleOpensAgainAsItWasSaved) {
  // A Wednesday. No expected weekday is taken from it, so the lists below hold just what was set
  // or was there from the start.
  const QDate day(2026, 3, 4);
  const QTime at(8, 30);
  // Each case fills the schedule page and names the text that Shown must give after the task was
  // saved and opened again. The place in the table matters: the checks after the loop find their
  // task by it, as Task0 to Task7.
  const struct {
    const char* name;
    const char* shot;  // the page's screenshot, when taken
    std::function<void(TTaskScheduleDialog*)> set;
    const char* expected;
  } cases[] = {
      {"every third day", "sched_wizard_daily",
       [&](TTaskScheduleDialog* d) {
         SetStart(d, 0, day, at);
         // Choosing this button clears "every day", so the text starts with 0 and the interval of
         // 3 counts.
         d->rbSkipDays->click();
         d->reDays->setValue(3);
       },
       "cycle 0; enabled 1; 2026-03-04 08:30:00; every day 0, 3 days"},
      {"weekly every two weeks on Tuesday and Sunday", nullptr,
       [&](TTaskScheduleDialog* d) {
         ChooseCycle(d, 1);
         SetStart(d, 1, day, at);
         d->reWeeks->setValue(2);
         d->dayBoxes[1]->setChecked(true);
         d->dayBoxes[6]->setChecked(true);
         // Monday is checked on a new weekly page; without this line the result would be
         // "xx----x".
         d->dayBoxes[0]->setChecked(false);
       },
       "cycle 1; enabled 1; 2026-03-04 08:30:00; every 2 weeks on -x----x"},
      {"monthly on days 1, 15 and Last of two months", "sched_wizard_monthly",
       [&](TTaskScheduleDialog* d) {
         ChooseCycle(d, 2);
         SetStart(d, 2, day, at);
         // Bit 0 is day 1, bit 14 is day 15 and bit 31 is "Last": 1 + 0x4000 + 0x80000000 gives
         // the 80004001 of the expected text.
         d->ccMonthDays->SetSelected(1u | 1u << 14 | 1u << 31);
         // The loop starts at 1 and leaves January checked; of the other boxes only July, number
         // 6, stays on.
         for (int i = 1; i < 12; ++i) d->monthBoxes[i]->setChecked(i == 6);
       },
       "cycle 2; enabled 1; 2026-03-04 08:30:00; by day 1 days 80004001 weeks 1 weekdays 1 months x-----x-----"},
      {"monthly on weekdays with empty lists", nullptr,
       [&](TTaskScheduleDialog* d) {
         ChooseCycle(d, 2);
         SetStart(d, 2, day, at);
         d->rbSpecialday->click();
         // Both lists are emptied on purpose. A schedule without a week or weekday could not be
         // carried out, so the first entry of each list is saved: the page shows 1 and 1 again.
         d->ccMonthStart->SetSelected(0);
         d->ccWeekdays->SetSelected(0);
       },
       "cycle 2; enabled 1; 2026-03-04 08:30:00; by day 0 days 1 weeks 1 weekdays 1 months xxxxxxxxxxxx"},
      {"monthly on the second and last Sunday", nullptr,
       [&](TTaskScheduleDialog* d) {
         ChooseCycle(d, 2);
         SetStart(d, 2, day, at);
         d->rbSpecialday->click();
         // Bit 1 is the second week and bit 4 the last, together 18.
         d->ccMonthStart->SetSelected(2 | 16);
         // The list counts its weekdays from Monday as bit 0, so Sunday is bit 6, or 64; the
         // service stores the same day as 1.
         d->ccWeekdays->SetSelected(64);
       },
       "cycle 2; enabled 1; 2026-03-04 08:30:00; by day 0 days 1 weeks 18 weekdays 64 months xxxxxxxxxxxx"},
      {"one time with a random delay of 90 seconds, disabled", "sched_wizard_onetime",
       [&](TTaskScheduleDialog* d) {
         ChooseCycle(d, 3);
         SetStart(d, 3, day, at);
         d->cbRandom->click();
         // Unit 2 is seconds. The 90 must come back as 90 seconds and not turned into minutes.
         d->cbRndUnit->setCurrentIndex(2);
         d->reRandom->setValue(90);
         d->cbEnabled->setChecked(false);
       },
       "cycle 3; enabled 0; 2026-03-04 08:30:00; random 1 90 2"},
      {"on logon with a delay of 5 minutes", "sched_wizard_logon",
       [&](TTaskScheduleDialog* d) {
         ChooseCycle(d, 4);
         SetStart(d, 4, day, at);
         d->cbDelay->click();
         // The units run from hours (0) over minutes (1) to seconds (2).
         d->cbDelUnit->setCurrentIndex(1);
         d->reDelay->setValue(5);
       },
       nullptr},
      {"on waking up with a delay of 2 hours", "sched_wizard_wakeup",
       [&](TTaskScheduleDialog* d) {
         ChooseCycle(d, 5);
         // Cycle 5 sets picker 4, which it shares with the logon cycle.
         SetStart(d, 4, day, at);
         d->cbDelay->click();
         d->cbDelUnit->setCurrentIndex(0);
         d->reDelay->setValue(2);
       },
       "cycle 5; enabled 1; 2026-03-04 08:30:00; activate 1 delay 1 2 0"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The number after "Task" is the case's place in the table, counted from 0; a new case in the
    // middle would shift the names used below.
    const QString name = QStringLiteral("Task%1").arg(n++);
    int taskNr = -1;
    ASSERT_EQ(NewTask(name,
                      [&c](TTaskScheduleDialog* d) {
                        c.set(d);
                        if (c.shot) Shoot(d, QLatin1String(c.shot));
                      },
                      &taskNr),
              mrOk);
    // The logon case has no fixed text, since the page also shows the name of the user running the
    // test; its text is put together here.
    const QString expected =
        c.expected ? QLatin1String(c.expected)
                   : QStringLiteral("cycle 4; enabled 1; 2026-03-04 08:30:00; activate 1 delay 1 5 1; user ") +
                         GetQualifiedUserName();
    // The position comes from the save itself, so this also checks that taskNr names the right
    // task among those made before.
    EXPECT_EQ(Reopen(taskNr, 0), expected);
  }
  // The service's masks behind the lists.
  EXPECT_EQ(Stored(QStringLiteral("Task1")).Triggers[0].DaysOfWeek, 4 | 1);
  // The days of the month are stored with the same bits as in the list; unlike the weekdays they
  // need no conversion.
  EXPECT_EQ(Stored(QStringLiteral("Task2")).Triggers[0].DaysOfMonth, 1u | 1u << 14 | 1u << 31);
  // The case with the empty lists: what is stored has to agree with what the page showed.
  const TTaskTrigger empty = Stored(QStringLiteral("Task3")).Triggers[0];
  EXPECT_EQ(empty.Type, kTriggerMonthlyDow);
  EXPECT_EQ(empty.WeeksOfMonth, 1);
  // Monday, the first entry of the weekday list, is 2 in the service's mask because Sunday takes
  // the 1.
  EXPECT_EQ(empty.DaysOfWeek, 2);
  EXPECT_EQ(Stored(QStringLiteral("Task4")).Triggers[0].DaysOfWeek, 1);
  const TTaskTrigger wake = Stored(QStringLiteral("Task7")).Triggers[0];
  EXPECT_EQ(wake.Type, kTriggerEvent);
  EXPECT_EQ(wake.Subscription, DefaultWakeUpQuery());
  // The 2 with unit 0, hours, written as an ISO 8601 duration.
  EXPECT_EQ(wake.Delay, QStringLiteral("PT2H"));
}

TEST_F(SchedWizard, StartsEndsAndAnotherCycle) {
  // A one-time start picked with seconds starts at the nearest minute.
  int taskNr = -1, trgNr = -1;
  ASSERT_EQ(NewTask(QStringLiteral("Once"),
                    [](TTaskScheduleDialog* d) {
                      ChooseCycle(d, 3);
                      SetStart(d, 3, QDate(2026, 3, 5), QTime(14, 30, 40));
                    },
                    &taskNr),
            mrOk);
  // The 40 seconds are over half a minute, so 14:30:40 goes up to 14:31:00.
  EXPECT_EQ(Stored(QStringLiteral("Once")).Triggers[0].StartBoundary, QStringLiteral("2026-03-05T14:31:00"));

  // An end not after the new start becomes the start plus a minute.
  script_->Then(QStringLiteral("TaskScheduleDialog"), [this](QWidget* w) {
    TTaskScheduleDialog* d = Wizard(w);
    Next(d);
    EXPECT_EQ(d->laTrigger->text(), QStringLiteral("1st Schedule"));
    // The dialog for the end of the schedule opens from the wizard's page, so its step is queued
    // just before the click that brings it up.
    script_->Then(QStringLiteral("AdvancedScheduleDialog"), [](QWidget* a) {
      a->findChild<QCheckBox*>(QStringLiteral("cbExpire"))->setChecked(true);
      a->findChild<QDateEdit*>(QStringLiteral("dpExpire"))->setDate(QDate(2026, 3, 5));
      // The task starts at 14:31 that day, so this end lies 31 minutes before the start and cannot
      // be kept; the start plus a minute gives 14:32.
      a->findChild<QTimeEdit*>(QStringLiteral("dtExpire"))->setTime(QTime(14, 0));
      a->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    });
    d->findChild<QAbstractButton*>(QStringLiteral("btAdvOneTime"))->click();
    Next(d);
    Next(d);
  });
  // The first argument is computed before the call, so taskNr can also receive the result.
  ASSERT_EQ(wizard_->Execute(taskNr + 1, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, false), mrOk);
  EXPECT_EQ(Stored(QStringLiteral("Once")).Triggers[0].EndBoundary, QStringLiteral("2026-03-05T14:32:00"));

  // An unchanged schedule keeps its end, also one that has passed.
  TTaskDefinition ends = Stored(QStringLiteral("Once"));
  // Written past the wizard, which does not offer a way to check this otherwise: both dates lie in
  // the past. The folder has to be refreshed afterwards, as the store was changed behind its back.
  ends.Triggers[0].StartBoundary = QStringLiteral("2025-01-01T08:00:00");
  ends.Triggers[0].EndBoundary = QStringLiteral("2025-01-10T14:00:00");
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Once"), ends);
  scheduler_->TaskFolder()->Refresh();
  script_->Then(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
    // Three clicks go through program, schedule and account page without a change.
    for (int i = 0; i < 3; ++i) Next(Wizard(w));
  });
  ASSERT_EQ(wizard_->Execute(taskNr + 1, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, false), mrOk);
  EXPECT_EQ(Stored(QStringLiteral("Once")).Triggers[0].EndBoundary, QStringLiteral("2025-01-10T14:00:00"));

  // "Monthly" for the first of two schedules replaces it at the end.
  TTaskDefinition two = Stored(QStringLiteral("Once"));
  TTaskTrigger daily;
  daily.Type = kTriggerDaily;
  daily.StartBoundary = QStringLiteral("2026-03-05T06:00:00");
  // Put in front, so the daily trigger is number 0 and the one-time trigger number 1.
  two.Triggers.insert(two.Triggers.begin(), daily);
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Once"), two);
  scheduler_->TaskFolder()->Refresh();
  script_->Then(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
    TTaskScheduleDialog* d = Wizard(w);
    Next(d);
    // The page opens with the cycle of the chosen trigger, which shows that number 0 is the daily
    // one.
    EXPECT_EQ(d->pcSteps->currentWidget(), d->tsDaily);
    ChooseCycle(d, 2);
    EXPECT_EQ(d->pcSteps->currentWidget(), d->tsMonthly);
    Next(d);
    Next(d);
  });
  ASSERT_EQ(wizard_->Execute(taskNr + 1, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, false), mrOk);
  // The daily trigger is taken out, the one-time trigger moves from 1 to 0, and the monthly one is
  // added behind it as 1. The result has to follow to the new place.
  EXPECT_EQ(trgNr, 1);
  const TTaskDefinition replaced = Stored(QStringLiteral("Once"));
  ASSERT_EQ(replaced.Triggers.size(), 2u);
  EXPECT_EQ(replaced.Triggers[0].Type, kTriggerTime);
  EXPECT_EQ(replaced.Triggers[1].Type, kTriggerMonthly);
  // Choosing another cycle keeps the start that was entered: it is still 06:00 of the daily
  // trigger.
  EXPECT_EQ(replaced.Triggers[1].StartBoundary, QStringLiteral("2026-03-05T06:00:00"));
  EXPECT_EQ(replaced.Triggers[0].StartBoundary, QStringLiteral("2025-01-01T08:00:00"));

  // A logon trigger of any user cannot be edited here.
  TTaskDefinition logon = Stored(QStringLiteral("Once"));
  TTaskTrigger anyone;
  // A logon trigger without a user id applies to any user.
  anyone.Type = kTriggerLogon;
  logon.Triggers = {anyone};
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Once"), logon);
  scheduler_->TaskFolder()->Refresh();
  // Only the message is queued. If the wizard opened all the same, TearDown would report it as
  // unexpected.
  script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [](QWidget* m) {
    EXPECT_EQ(m->findChild<QLabel*>(QStringLiteral("stInfo"))->text(),
              QStringLiteral("The trigger mode \"At log on\" is not supported by Vaultkeep.\nDelete this schedule on "
                             "the scheduler page and add a new one!"));
  });
  EXPECT_EQ(wizard_->Execute(taskNr + 1, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, false), mrCancel);
  // The whole list of triggers is compared, so the refusal must not have changed anything in it.
  EXPECT_EQ(Stored(QStringLiteral("Once")).Triggers, logon.Triggers);
}

// Goes through the account rules with three tasks: "Mine" of the running user, "Foreign" with
// another user's id, and "Password", which asks for a password. After each refusal the store is
// read again to see that it was left alone.
TEST_F(SchedWizard, AccountErrorsRetryWithTheEntriesAndDeleteTriggerDoesNotLoop) {
  int taskNr = -1, trgNr = -1;
  // The schedule page is left as it opens, which is enough for a task with one trigger.
  ASSERT_EQ(NewTask(QStringLiteral("Mine"), [](TTaskScheduleDialog*) {}, &taskNr), mrOk);
  // Another user's account: the note on lingering, then the account's error.
  env_.set("VK_SCHED_BACKEND", "systemd");
  // Replaces the query about the user's lingering, so the note appears whatever is set on the
  // machine running the test.
  wizard_->Lingers = [](const QString&) { return false; };
  script_->Then(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
    TTaskScheduleDialog* d = Wizard(w);
    Next(d);
    Next(d);
    // Choosing another user opens the user field, which is disabled for the logged-on user.
    d->rbAnyUser->click();
    EXPECT_TRUE(d->edUser->isEnabled());
    d->edUser->setText(QStringLiteral("somebody-else"));
    d->edPwd->setText(QStringLiteral("secret"));
    d->leDesc->setText(QStringLiteral("Nightly"));
    EXPECT_TRUE(d->laAccountNote->isVisible());
    EXPECT_FALSE(d->laAccountNote->text().isEmpty());
    Shoot(w, QStringLiteral("sched_wizard_account"));
    Next(d);
  });
  // Said once, in the words of this system.
  const QString refusal = SystemErrorMessage(int(0x80070534u)) +
                          QStringLiteral(" - A scheduled task runs as the user who makes it: to run one as "
                                         "\"somebody-else\", log on as that user and make it there.");
  script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [&refusal](QWidget* m) {
    // The window breaks long lines, so line breaks are turned into spaces on both sides before
    // comparing.
    EXPECT_EQ(Unwrapped(m->findChild<QLabel*>(QStringLiteral("stInfo"))->text()),
              Unwrapped(QStringLiteral("Could not create or modify scheduled task!\n") + refusal));
    EXPECT_TRUE(SystemErrorMessage(int(0x80070534u)).startsWith(QStringLiteral("The account is not the running user's")));
  });
  // The window has closed after the error. mrRetry tells the caller to call Execute again with
  // true as the last argument.
  EXPECT_EQ(wizard_->Execute(taskNr + 1, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, false), mrRetry);
  // Back to the setting of SetUp; the checks from here on do not need the note.
  env_.set("VK_SCHED_BACKEND", "none");
  // Retry shows what was entered, password included; the store is unchanged.
  script_->Then(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
    TTaskScheduleDialog* d = Wizard(w);
    EXPECT_EQ(d->leDesc->text(), QStringLiteral("Nightly"));
    EXPECT_TRUE(d->rbAnyUser->isChecked());
    EXPECT_EQ(d->edUser->text(), QStringLiteral("somebody-else"));
    EXPECT_EQ(d->edPwd->text(), QStringLiteral("secret"));
    d->btnCancel->click();
  });
  // The same wizard object and true at the end: the fields keep what was typed instead of being
  // filled from the stored task. The button pressed here is Cancel, so nothing is saved by it.
  EXPECT_EQ(wizard_->Execute(taskNr + 1, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, true), mrCancel);
  EXPECT_EQ(Stored(QStringLiteral("Mine")).RegistrationInfo.Description,
            QStringLiteral("This task was created by Vaultkeep"));

  // A task of the logged-on user's kind that cannot be kept: the error, no password, no Retry.
  TTaskDefinition foreign = Stored(QStringLiteral("Mine"));
  // A copy of the trigger makes two, so a deletion would be visible as a change from 2 to 1.
  foreign.Triggers.push_back(foreign.Triggers[0]);
  // Only the user id is changed; the logon type stays that of a logged-on user, which is why no
  // password window is queued.
  foreign.Principal.UserId = QStringLiteral("somebody-else");
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Foreign"), foreign);
  TWinTaskFolder& folder = *scheduler_->TaskFolder();
  folder.Refresh();
  script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [&refusal](QWidget* m) {
    EXPECT_EQ(Unwrapped(m->findChild<QLabel*>(QStringLiteral("stInfo"))->text()),
              Unwrapped(refusal + QStringLiteral("\nCould not create or modify scheduled task!")));
  });
  // The task is counted from 1 as in Execute, the trigger from 0.
  EXPECT_EQ(wizard_->DeleteTrigger(folder.IndexOfTask(QStringLiteral("Foreign")) + 1, 0), mrCancel);
  EXPECT_EQ(Stored(QStringLiteral("Foreign")).Triggers.size(), 2u);
  // One's own: deleted and registered without a question.
  EXPECT_EQ(wizard_->DeleteTrigger(folder.IndexOfTask(QStringLiteral("Mine")) + 1, 0), mrOk);
  // It was the only trigger, and the task itself stays in the store without one.
  EXPECT_TRUE(Stored(QStringLiteral("Mine")).Triggers.empty());
  // A task that runs with a password asks for it first; cancelled, nothing changes.
  TTaskDefinition withPassword = Stored(QStringLiteral("Foreign"));
  // Based on "Foreign" for its two triggers, but with the running user's name again, so the
  // account is no reason for a refusal.
  withPassword.Principal.UserId = GetLogonUserName();
  // The logon type with a stored password, which has to be given again when the task is registered
  // anew.
  withPassword.Principal.LogonType = 1;
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Password"), withPassword);
  folder.Refresh();
  script_->Click(QStringLiteral("PasswordDialog"), QStringLiteral("CancelBtn"), [](QWidget* p) {
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("lblPrompt"))->text(),
              QStringLiteral("To change this scheduled task requires a password!"));
  });
  // mrCancel comes from the password window; the two triggers show that nothing was removed before
  // the question.
  EXPECT_EQ(wizard_->DeleteTrigger(folder.IndexOfTask(QStringLiteral("Password")) + 1, 1), mrCancel);
  EXPECT_EQ(Stored(QStringLiteral("Password")).Triggers.size(), 2u);
  script_->Then(QStringLiteral("PasswordDialog"), [](QWidget* p) {
    p->findChild<QLineEdit*>(QStringLiteral("edtPwd"))->setText(QStringLiteral("secret"));
    p->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  // The same call as above with a password entered: now one of the two triggers goes.
  EXPECT_EQ(wizard_->DeleteTrigger(folder.IndexOfTask(QStringLiteral("Password")) + 1, 1), mrOk);
  EXPECT_EQ(Stored(QStringLiteral("Password")).Triggers.size(), 1u);
}

TEST_F(SchedWizard, BackFromTheAccountPageAndTheSelectionListWithoutTasks) {
  // ProgramDir and the help opener are shared by the whole program, so both are put back before
  // the test's second half.
  const QString programDir = ProgramDir;
  ProgramDir = dir_.file(QStringLiteral("prog")) + u'/';
  for (const char* page : {"index.html", "vk-sched.html"}) dir_.write(QString("prog/vke-help/") + page, "<html/>");
  QStringList opened;
  SetHelpOpener([&opened](const QString& url) {
    opened << url.mid(url.lastIndexOf('/') + 1);
    return 0;
  });
  script_->Click(QStringLiteral("InputTextDialog"), QStringLiteral("OKBtn"));
  script_->Then(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
    TTaskScheduleDialog* d = Wizard(w);
    // On the wizard itself F1 opens the page without an anchor; the check after Execute compares
    // the whole name, so an added "#..." would fail.
    QTest::keyClick(d, Qt::Key_F1);
    Next(d);
    ChooseCycle(d, 5);
    EXPECT_EQ(d->laEvent->text(), QStringLiteral("On waking up the computer:"));
    Next(d);
    ASSERT_EQ(d->pcSteps->currentWidget(), d->tsUser);
    // From the account page Back leads to the page of the chosen cycle, and a second Back to the
    // program page, where the button is disabled again.
    d->btnBack->click();
    EXPECT_EQ(d->pcSteps->currentWidget(), d->tsEvent);
    // This page also serves the logon cycle, so it has to show the event's button and hide the
    // user's label for waking up.
    EXPECT_TRUE(d->btEventEdit->isVisible());
    EXPECT_FALSE(d->laUser->isVisible());
    EXPECT_EQ(d->btnNext->text(), QStringLiteral("Next"));
    d->btnBack->click();
    EXPECT_EQ(d->pcMain->currentWidget(), d->tsProgram);
    EXPECT_FALSE(d->btnBack->isEnabled());
    d->btnCancel->click();
  });
  // The shorter form of Execute, for callers that do not need the positions of the task and its
  // schedule.
  EXPECT_EQ(wizard_->Execute(-1, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), false), mrCancel);
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(opened, QStringList{"vk-sched.html"});
  SetHelpOpener({});
  ProgramDir = programDir;

  // No task of the program: asked to create one; No ends the call.
  script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [](QWidget* m) {
    EXPECT_EQ(m->findChild<QLabel*>(QStringLiteral("stInfo"))->text(),
              QStringLiteral("No scheduled tasks using Vaultkeep found!\nCreate new task?"));
  });
  // The 0 would open the selection list, but with no task to list the question comes in its place.
  EXPECT_EQ(wizard_->Execute(0, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), false), mrCancel);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(SchedWizard, ImportingAnExportedTaskMakesANewOne) {
  int taskNr = -1;
  ASSERT_EQ(NewTask(QStringLiteral("Original"),
                    [](TTaskScheduleDialog* d) {
                      ChooseCycle(d, 1);
                      SetStart(d, 1, QDate(2026, 3, 2), QTime(21, 15));
                      d->dayBoxes[4]->setChecked(true);
                    },
                    &taskNr),
            mrOk);
  TWinTaskFolder& folder = *scheduler_->TaskFolder();
  // The folder is read again before the task is looked up by its name.
  folder.Refresh();
  const QString xml = folder.Tasks(folder.IndexOfTask(QStringLiteral("Original")))->Xml();
  ASSERT_FALSE(xml.isEmpty());
  // The two bytes mark UTF-16 in little-endian order and have to stand before the text.
  const QByteArray bom = QByteArray::fromHex("fffe");
  QByteArray utf16 = bom;
  // size() counts 16-bit units, so the text takes twice as many bytes.
  utf16.append(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
  dir_.write(QStringLiteral("export/Original.xml"), utf16);

  script_->Then(QStringLiteral("InputTextDialog"), [](QWidget* w) {
    // The proposal comes from the name of the imported file, "Original.xml", and so does not clash
    // with the task that is already there.
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->currentText(), QStringLiteral("Backup-Original"));
    w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  script_->Then(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
    TTaskScheduleDialog* d = Wizard(w);
    // No file name is passed for the import, so the field can only have been filled from the
    // exported task.
    EXPECT_EQ(d->edTasks->text(), QStringLiteral("Daily.buj"));
    for (int i = 0; i < 3; ++i) Next(d);
  });
  int trgNr = -1;
  // The -2 asks for an import; the argument that otherwise names the file to run holds the path of
  // the XML file.
  ASSERT_EQ(wizard_->Execute(-2, 0, paBackup, tasks_, dir_.file(QStringLiteral("export/Original.xml")), QString(),
                             taskNr, trgNr, false),
            mrOk);
  const TTaskDefinition original = Stored(QStringLiteral("Original"));
  const TTaskDefinition imported = Stored(QStringLiteral("Backup-Original"));
  // Triggers and actions have to survive the way through the XML unchanged; the names differ, as
  // the new task has its own.
  EXPECT_EQ(imported.Triggers, original.Triggers);
  EXPECT_EQ(imported.Actions, original.Actions);
  EXPECT_EQ(Stored().size(), 2u);

  // A file that is no task is refused.
  dir_.write(QStringLiteral("export/Broken.xml"), "<Task><Triggers>");
  // The name is asked for before the file turns out to be unusable, so its window is queued first.
  script_->Click(QStringLiteral("InputTextDialog"), QStringLiteral("OKBtn"));
  script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [](QWidget* m) {
    // Only the beginning is compared, because the rest of the message describes what is wrong in
    // the file.
    EXPECT_TRUE(m->findChild<QLabel*>(QStringLiteral("stInfo"))->text().startsWith(
        QStringLiteral("Error creating new scheduled task!\n- ")));
  });
  EXPECT_EQ(wizard_->Execute(-2, paBackup, tasks_, dir_.file(QStringLiteral("export/Broken.xml")), QString(), false),
            mrCancel);
  EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(SchedWizard, TheEditorsCommandsScheduleItsFileAndChooseFromTheList) {
  // "Task Scheduler": a new task of the saved file.
  script_->Then(QStringLiteral("InputTextDialog"), [](QWidget* w) {
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->currentText(), QStringLiteral("Backup-Daily"));
    w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  script_->Then(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
    for (int i = 0; i < 3; ++i) Next(Wizard(w));
  });
  // The item is given with its full path and quoted as it would stand in a command line, and the
  // proposed name must still be "Backup-Daily".
  EXPECT_TRUE(NewScheduledTask(*wizard_, tasks_, QuoteTaskItem(tasks_ + QStringLiteral("Daily.buj"))));
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].Name, QStringLiteral("Backup-Daily"));

  // "Edit scheduled task": the list, then the chosen task in the wizard.
  script_->Click(QStringLiteral("SelectSchedTaskDialog"), QStringLiteral("btbEdit"));
  script_->Then(QStringLiteral("TaskScheduleDialog"), [](QWidget* w) {
    EXPECT_EQ(Wizard(w)->edJobName->text(), QStringLiteral("Backup-Daily"));
    Wizard(w)->btnCancel->click();
  });
  EXPECT_EQ(EditEditorSchedule(*wizard_, tasks_, tasks_ + QStringLiteral("Daily.buj")), mrCancel);
}

TEST_F(SchedWizard, EveryTextOfThePagesIsTranslated) {
  // Set before the wizard is made, so that its texts are created in German.
  TLookScope look(TLook::German);
  TTaskScheduleDialog wizard;
  EXPECT_EQ(UntranslatedTexts(&wizard), QStringList());
  EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Assistent für geplante Aufgaben"));
  // The dates too: no English month in a picker or its calendar.
  for (QDateEdit* picker : wizard.datePickers) {
    SCOPED_TRACE(picker->objectName().toStdString());
    // December differs in its short form in both languages, "Dec" and "Dez", so an English month
    // cannot pass unnoticed.
    picker->setDate(QDate(2026, 12, 15));
    EXPECT_FALSE(picker->text().contains(QStringLiteral("Dec"))) << picker->text().toStdString();
    QCalendarWidget* calendar = picker->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    calendar->setCurrentPage(2026, 12);
    // The name Qt gives to the month button in a calendar's navigation bar; the ASSERT stops the
    // test here if no such button is found.
    const auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("Dezember"));
  }
}

// A window that redraws while a dialog is open (the backup page's pane after
// a mount, say) reads the scheduler's folder again: nothing the wizard, its
// selection list or its questions hold may go with it.
TEST_F(SchedWizard, TheFolderReadAgainWhileADialogIsOpenHarmsNothing) {
  // Wraps an answer in two refreshes of the scheduler: the first when the window is open, the
  // second after the answer has pressed its last button.
  const auto refreshed = [this](std::function<void(QWidget*)> answer) {
    return [this, answer](QWidget* w) {
      ASSERT_EQ(scheduler_->Refresh(), 0);
      answer(w);
      // The code that opened the window goes on only after this returns, so the folder is also
      // read again between the click and the use of its result.
      ASSERT_EQ(scheduler_->Refresh(), 0);
    };
  };
  const auto throughThePages = [](QWidget* w) {
    TTaskScheduleDialog* d = Wizard(w);
    Next(d);
    // Lets events waiting on the schedule page be handled before it is left.
    QApplication::processEvents();
    Next(d);
    Next(d);
  };
  // A new task: the name, then the pages.
  script_->Then(QStringLiteral("InputTextDialog"), refreshed([](QWidget* w) {
                  w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->setEditText(QStringLiteral("Redrawn"));
                  w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
                }));
  script_->Then(QStringLiteral("TaskScheduleDialog"), refreshed([](QWidget* w) {
                  TTaskScheduleDialog* d = Wizard(w);
                  Next(d);
                  ChooseCycle(d, 1);
                  SetStart(d, 1, QDate(2026, 3, 2), QTime(7, 5));
                  Next(d);
                  Next(d);
                }));
  int taskNr = -1, trgNr = -1;
  ASSERT_EQ(wizard_->Execute(-1, 0, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), taskNr, trgNr, false),
            mrOk);
  // The position has to be right although the folder was read again during the dialog.
  EXPECT_EQ(taskNr, 0);
  EXPECT_EQ(Stored(QStringLiteral("Redrawn")).Triggers.size(), 1u);

  // Its name again: "edit?" is asked, and the task edited is the stored one.
  script_->Then(QStringLiteral("InputTextDialog"), [](QWidget* w) {
    w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->setEditText(QStringLiteral("Second"));
    w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  script_->Then(QStringLiteral("TaskScheduleDialog"), throughThePages);
  ASSERT_EQ(wizard_->Execute(-1, 0, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), taskNr, trgNr, false),
            mrOk);
  TWinTaskFolder* folder = scheduler_->TaskFolder();
  ASSERT_NE(folder, nullptr);
  // The refresh happens while the "edit?" question is open, between finding the task and loading
  // it into the wizard.
  script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btCenter"), [this](QWidget*) {
    ASSERT_EQ(scheduler_->Refresh(), 0);
  });
  script_->Then(QStringLiteral("TaskScheduleDialog"), refreshed([throughThePages](QWidget* w) {
                  TTaskScheduleDialog* d = Wizard(w);
                  EXPECT_EQ(d->edJobName->text(), QStringLiteral("Backup-Daily"));
                  d->leDesc->setText(QStringLiteral("edited"));
                  throughThePages(w);
                }));
  // Gives the store a task with the name the wizard proposes for "Daily.buj". The next call
  // therefore starts with the question, and no name box is queued. The folder is not refreshed
  // here, so the wizard has to notice the new task itself.
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Backup-Daily"), Stored(QStringLiteral("Second")));
  EXPECT_EQ(wizard_->Execute(-1, 0, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), taskNr, trgNr, false),
            mrOk);
  // The new description is in the existing task, so it was edited and not made a second time.
  EXPECT_EQ(Stored(QStringLiteral("Backup-Daily")).RegistrationInfo.Description, QStringLiteral("edited"));

  // An edit by position and one chosen in the selection list.
  ASSERT_EQ(scheduler_->Refresh(), 0);
  // Looked up after the refresh, as a position is good only for the list it was read from.
  const int redrawn = scheduler_->TaskFolder()->IndexOfTask(QStringLiteral("Redrawn"));
  script_->Then(QStringLiteral("TaskScheduleDialog"), refreshed([throughThePages](QWidget* w) {
                  Wizard(w)->leDesc->setText(QStringLiteral("by position"));
                  throughThePages(w);
                }));
  EXPECT_EQ(wizard_->Execute(redrawn + 1, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, false), mrOk);
  EXPECT_EQ(Stored(QStringLiteral("Redrawn")).RegistrationInfo.Description, QStringLiteral("by position"));
  // The edit replaced the trigger; it must not have been added a second time.
  EXPECT_EQ(Stored(QStringLiteral("Redrawn")).Triggers.size(), 1u);
  script_->Then(QStringLiteral("SelectSchedTaskDialog"), refreshed([](QWidget* w) {
                  // Takes the row that is current when the list opens; which task that is does not
                  // matter for the count below.
                  w->findChild<QAbstractButton*>(QStringLiteral("btbEdit"))->click();
                }));
  script_->Then(QStringLiteral("TaskScheduleDialog"), refreshed([throughThePages](QWidget* w) {
                  Wizard(w)->leDesc->setText(QStringLiteral("from the list"));
                  throughThePages(w);
                }));
  // The 0 opens the selection list first, so two windows are queued for this one call.
  EXPECT_EQ(wizard_->Execute(0, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, false), mrOk);
  // "Redrawn", "Second" and "Backup-Daily": the three edits added no task.
  EXPECT_EQ(Stored().size(), 3u);

  // An import names its task in a dialog of its own.
  ASSERT_EQ(scheduler_->Refresh(), 0);
  // Fetched anew after the refresh instead of using the pointer from further up.
  folder = scheduler_->TaskFolder();
  const QString xml = folder->Tasks(folder->IndexOfTask(QStringLiteral("Redrawn")))->Xml();
  // Written as UTF-8 without a mark, where the import test above uses UTF-16.
  dir_.write(QStringLiteral("export/Redrawn.xml"), xml.toUtf8());
  script_->Then(QStringLiteral("InputTextDialog"), refreshed([](QWidget* w) {
                  w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->setEditText(QStringLiteral("Imported"));
                  w->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
                }));
  script_->Then(QStringLiteral("TaskScheduleDialog"), refreshed(throughThePages));
  EXPECT_EQ(wizard_->Execute(-2, 0, paBackup, tasks_, dir_.file(QStringLiteral("export/Redrawn.xml")), QString(),
                             taskNr, trgNr, false),
            mrOk);
  EXPECT_EQ(Stored(QStringLiteral("Imported")).Triggers, Stored(QStringLiteral("Redrawn")).Triggers);

  // A schedule deleted after the password window.
  TTaskDefinition withPassword = Stored(QStringLiteral("Redrawn"));
  withPassword.Principal.LogonType = 1;
  // Two triggers, so that deleting number 1 leaves one to count.
  withPassword.Triggers.push_back(withPassword.Triggers[0]);
  scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("Password"), withPassword);
  ASSERT_EQ(scheduler_->Refresh(), 0);
  const int password = scheduler_->TaskFolder()->IndexOfTask(QStringLiteral("Password"));
  script_->Then(QStringLiteral("PasswordDialog"), refreshed([](QWidget* p) {
                  p->findChild<QLineEdit*>(QStringLiteral("edtPwd"))->setText(QStringLiteral("secret"));
                  p->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
                }));
  EXPECT_EQ(wizard_->DeleteTrigger(password + 1, 1), mrOk);
  EXPECT_EQ(Stored(QStringLiteral("Password")).Triggers.size(), 1u);

  // The selection list's deletion after its question.
  script_->Then(QStringLiteral("SelectSchedTaskDialog"), [this](QWidget* w) {
    // Queued inside the list's step, as the click on Delete opens the question while that step is
    // still running.
    script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btCenter"), [this](QWidget*) {
      ASSERT_EQ(scheduler_->Refresh(), 0);
    });
    w->findChild<QAbstractButton*>(QStringLiteral("btnDelete"))->click();
    // Other tasks are left, so the list stays open after the deletion and has to be closed by
    // hand. The result is still mrYes, because the caller has to reload.
    w->findChild<QAbstractButton*>(QStringLiteral("btbCancel"))->click();
  });
  // Counted just before the call, so the check does not depend on how many tasks the steps above
  // have made.
  const size_t before = Stored().size();
  EXPECT_EQ(wizard_->Execute(0, 0, paBackup, tasks_, QString(), QString(), taskNr, trgNr, false), mrYes);
  EXPECT_EQ(Stored().size(), before - 1);
}

// The wizard's pages in every look: its own title, whole captions, pictures to look at.
TEST_F(SchedWizard, EveryLookShowsThePagesWhole) {
  for (const TLook look : kLooks) {
    // Must be in force before the wizard is made, and lasts until the end of this round, after the
    // wizard has been destroyed.
    TLookScope scope(look);
    SCOPED_TRACE(scope.Name().toStdString());
    auto wizard = MakeWizard();
    script_->Click(QStringLiteral("InputTextDialog"), QStringLiteral("OKBtn"));
    script_->Then(QStringLiteral("TaskScheduleDialog"), [&scope](QWidget* w) {
      TTaskScheduleDialog* d = Wizard(w);
      EXPECT_FALSE(d->windowTitle().contains(QStringLiteral("Windows"))) << d->windowTitle().toStdString();
      for (const char* page : {"program", "schedule", "account"}) {
        // Lets the layout of the page just opened settle; the widths measured before that would
        // not be the final ones.
        QCoreApplication::processEvents();
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
          // The buttons of the hidden pages belong to the dialog too and are skipped, as are those
          // without a caption.
          if (!b->isVisible() || b->text().isEmpty()) continue;
          // A button narrower than its size hint would cut off its caption.
          EXPECT_GE(b->width(), b->sizeHint().width()) << page << ' ' << b->objectName().toStdString();
        }
        Shoot(w, QStringLiteral("sched_wizard_%1_%2").arg(QLatin1String(page), scope.Name()));
        // Two clicks lead through three pages. On the account page another one would finish the
        // wizard and store a task, so the loop stops there and the wizard is cancelled.
        if (QLatin1String(page) != QLatin1String("account")) Next(d);
      }
      d->btnCancel->click();
    });
    EXPECT_EQ(wizard->Execute(-1, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), false), mrCancel);
  }
  EXPECT_TRUE(Stored().empty());
}

// A name a task cannot have is refused in a window whose title is the kind's
// and whose text is the whole sentence, the character list with its bar
// included: a bar in a text never makes a title. The name is asked again.
// In English and German, light and dark.
TEST_F(SchedWizard, AnInvalidNameIsRefusedWithTheWholeSentence) {
  for (const bool dark : {false, true})
    for (const bool german : {false, true}) {
      // The looks are optional because a scope works from its creation to its end: an empty one
      // changes nothing, and both end with each round of the inner loop.
      std::optional<TLookScope> darkLook, germanLook;
      if (dark) darkLook.emplace(TLook::Dark);
      if (german) germanLook.emplace(TLook::German);
      const QString look = QLatin1String(german ? "de" : "en") + u'_' + QLatin1String(dark ? "dark" : "light");
      SCOPED_TRACE(look.toStdString());
      // One name with quotation marks and one with a bar, tried in all four looks, which makes
      // eight refusals.
      for (const QString& name : {QStringLiteral("Night \"A\""), QStringLiteral("a|b")}) {
        SCOPED_TRACE(name.toStdString());
        auto wizard = MakeWizard();
        script_->Then(QStringLiteral("InputTextDialog"), [name](QWidget* w) {
          // The name is typed key by key into the box's edit line, so it takes the way of a user's
          // input; the selection makes it replace the proposal.
          QLineEdit* edit = w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->lineEdit();
          edit->selectAll();
          QTest::keyClicks(edit, name);
          QTest::keyClick(edit, Qt::Key_Return);
        });
        script_->Click(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [&](QWidget* m) {
          EXPECT_EQ(m->windowTitle(), german ? QStringLiteral("Fehler") : QStringLiteral("Error"));
          const QString sentence = german ? QStringLiteral("Aufgabenplanung\n\"%1\" enthält ungültige Zeichen (%2)!")
                                          : QStringLiteral("Task Scheduler\n\"%1\" contains invalid characters (%2)!");
          // The name and the list of characters are filled in by one call of arg, so nothing in
          // the name can be taken for a placeholder.
          EXPECT_EQ(m->findChild<QLabel*>(QStringLiteral("stInfo"))->text(),
                    sentence.arg(name, QStringLiteral("* ? < > : \" / \\ |")));
          // Takes a picture for the name with the quotation marks only, one for each look.
          if (name.contains(u'"')) Shoot(m, QStringLiteral("sched_wizard_invalid_name_") + look);
        });
        // The name box that comes after the refusal; cancelling it ends Execute.
        script_->Click(QStringLiteral("InputTextDialog"), QStringLiteral("CancelBtn"));
        int t = 0, g = 0;
        EXPECT_EQ(wizard->Execute(-1, 0, paBackup, tasks_, QStringLiteral("Daily.buj"), QString(), t, g, false),
                  mrCancel);
      }
    }
  // None of the eight attempts may have stored a task.
  EXPECT_TRUE(Stored().empty());
}
