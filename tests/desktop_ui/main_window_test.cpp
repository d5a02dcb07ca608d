// The main window: shown by an interactive start, its title bar, pages and
// status bar, its place in the program INI, and how closing it hides or ends
// the program.
#include "desktop/ui/main_form.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QAction>
#include <QAbstractButton>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>

#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "app/start_modes.h"
#include "desktop/auto_backups_rules.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/window_program.h"
#include "desktop_ui/program_fixture.h"
#include "backup/backup_form.h"
#include "editor/ui/backup_editor.h"
#include "widgets/progress_window.h"
#include "widgets/show_memo.h"
#include "widgets/widget_test_support.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "app/headless_views.h"
#include "foundation/program_identity.h"
#include "foundation/mem_ini_file.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_result.h"
#include "foundation/icon_style.h"
#include "support/answering_prompter.h"
#include "support/fake_logind.h"
#include "support/private_bus.h"
#include "widgets/indicators.h"
#include "widgets/window_prompter.h"
#include "task/task_test_files.h"

namespace {

TBuMainForm* MainForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<TBuMainForm*>(w)) return form;
  return nullptr;
}

TBuMainForm* VisibleMainForm() {
  TBuMainForm* form = MainForm();
  return form && form->isVisible() ? form : nullptr;
}

template <class T>
T* Child(QWidget* w, const char* name) {
  return w->findChild<T*>(QString::fromLatin1(name));
}

class MainWindow : public TProgramFixture {
 protected:
  QString IniName() const { return home.file("cfg/vaultkeep/" + ProgramName + ".ini"); }
  int IniInt(const char* key) const {
    return TUnicodeIniFile::CreateForRead(IniName()).ReadInteger(QStringLiteral("Config"), QString::fromLatin1(key), -1);
  }
};

// A plain start shows the window with its title bar, four pages and the
// status bar, then the backup page runs "New" for its empty list (here: the
// new-task wizard, answered "Configure task", and the editor); closing it with "Keep
// running in background" unchecked ends the program with code 0 and keeps
// its place and size for the next start.
TEST_F(MainWindow, APlainStartShowsTheWindowWhichKeepsItsPlace) {
  QStringList pages;
  QString panel0, panel1, exitCaption, quitCaption, title, message;
  // A size of the user's, a little above the window's smallest; the screen's work area.
  QSize chosen, smallest;
  QRect work;
  bool utilsPopup = false, menuPopup = false, windowUnderMessage = false;
  int code = RunWithScript({}, [&](int64_t ms) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      windowUnderMessage = VisibleMainForm() != nullptr;
      if (modal->objectName() == u"WizardDialog") {  // "New" asks the wizard first: "Configure task"
        Child<QAbstractButton>(modal, "btnNew")->click();
        return false;
      }
      if (auto* editor = dynamic_cast<TBackupEditor*>(modal)) message = "editor: " + editor->laTaskName->text();
      CloseModal();
      return false;
    }
    TBuMainForm* w = VisibleMainForm();
    if (!w || (message.isEmpty() && ms < 30000)) return false;
    title = w->windowTitle();
    for (int i = 0; i < Child<QStackedWidget>(w, "pcMain")->count(); ++i)
      pages << Child<QStackedWidget>(w, "pcMain")->widget(i)->objectName();
    panel0 = Child<QLabel>(w, "StatusPanel0")->text();
    panel1 = Child<QLabel>(w, "StatusPanel1")->text();
    exitCaption = Child<QToolButton>(w, "sbExit")->text();
    quitCaption = Child<QAction>(w, "pmiQuit")->text();
    menuPopup = Child<QToolButton>(w, "sbMenu")->menu() != nullptr;
    utilsPopup = Child<QToolButton>(w, "sbUtils")->menu() != nullptr;
    EXPECT_FALSE(Child<QCheckBox>(w, "cbSysTray")->isChecked());
    SaveScreenshot(w, "main_window_first_start");
    smallest = w->minimumSize();
    chosen = smallest + QSize(17, 11);
    work = w->screen()->availableGeometry();
    w->setGeometry(QRect(QPoint(60, 70), chosen));
    Child<QToolButton>(w, "sbExit")->click();
    return true;
  });
  EXPECT_EQ(code, 0);
  // With no task listed, "New" opens the editor on a new task over the window.
  EXPECT_EQ(message, "editor: New backup task");
  EXPECT_TRUE(windowUnderMessage);
  EXPECT_EQ(title, "Vaultkeep - Control Panel");
  EXPECT_EQ(pages, QStringList({"tsBackup", "tsAutoBackup", "tsScheduler", "tsTools"}));
  EXPECT_EQ(panel0, ProgramNameVersion(4));
  EXPECT_EQ(panel1, UserNameText());
  EXPECT_EQ(exitCaption, "End");
  EXPECT_EQ(quitCaption, "Close Vaultkeep");
  EXPECT_TRUE(menuPopup && utilsPopup);
  // A size is kept where the screen leaves 100 pixels beside it; else (the
  // offscreen screen is 800 pixels wide) the window comes back at its
  // smallest.
  const QSize kept(chosen.width() <= work.width() - 100 ? chosen.width() : smallest.width(),
                   chosen.height() <= work.height() - 100 ? chosen.height() : smallest.height());
  if (kept.width() == chosen.width()) {
    EXPECT_EQ(IniInt("Width"), chosen.width());
  }
  EXPECT_EQ(IniInt("Height"), chosen.height());
  EXPECT_EQ(IniInt("SysTray"), 0);

  // The next start puts it back, and Escape closes it.
  QRect shownAt;
  code = RunWithScript({}, [&](int64_t) {
    if (CloseModal()) return false;
    TBuMainForm* w = VisibleMainForm();
    if (!w) return false;
    shownAt = w->geometry();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc);
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(shownAt.size(), kept) << work.width() << 'x' << work.height();
}

// Notes the splash as it shows: its hint, and its picture under Shot.
class TSplashWatch : public QObject {
 public:
  TSplashWatch() { qApp->installEventFilter(this); }
  ~TSplashWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show || o->objectName() != u"StartScreen") return false;
    auto* splash = static_cast<QWidget*>(o);
    hints << splash->findChild<QLabel*>(QStringLiteral("lbHint"))->text();
    if (!shot.isEmpty()) SaveScreenshot(splash, shot);
    return false;
  }
  QStringList hints;
  QString shot;
};

bool SplashVisible() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == u"StartScreen" && w->isVisible()) return true;
  return false;
}

// The splash shows while the start sets up, with the hint of a plain or a
// batch start, unless "-hide" switches it off; it is gone once the start
// shows its first window.
TEST_F(MainWindow, TheSplashShowsUntilTheStartsFirstWindow) {
  const struct {
    QStringList args;
    QString hint;  // empty: no splash
  } cases[] = {
      {{}, "Starting Vaultkeep"},
      {{"-hide"}, ""},
      {{"-showlog"}, "Starting batch processing"},
  };
  home.write("cfg/vaultkeep/" + ProgramName + ".ini", "[Config]\n");  // no first-start question comes first
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    TSplashWatch watch;
    if (c.args.isEmpty()) watch.shot = "splash";
    bool windowShown = false, splashWithWindow = false;
    RunWithScript(c.args, [&](int64_t) {
      QWidget* window = ShownTextViewer() ? static_cast<QWidget*>(ShownTextViewer()) : VisibleMainForm();
      if (!window) window = QApplication::activeModalWidget();
      if (!window) return false;
      windowShown = true;
      splashWithWindow = SplashVisible();
      ::raise(SIGTERM);
      return true;
    });
    EXPECT_TRUE(windowShown);
    EXPECT_FALSE(splashWithWindow);
    EXPECT_EQ(watch.hints, c.hint.isEmpty() ? QStringList() : QStringList{c.hint});
  }
}

// At start the task list has the focus; Tab walks the window without
// stopping on the status bar's texts; the first message (here: no task
// editor) stands centred on the window; the windows carry the program's icon.
TEST_F(MainWindow, TheFocusTabStopsFirstAndIconOfAStart) {
  bool editorShown = false;
  QString focused;
  QStringList tabStops;
  bool icons = false;
  const int code = RunWithScript({}, [&](int64_t) {
    TBuMainForm* w = VisibleMainForm();
    // The new task's wizard ("Configure task") and editor of a start with no task listed come first.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (modal->objectName() == u"WizardDialog") {
        Child<QAbstractButton>(modal, "btnNew")->click();
        return false;
      }
      editorShown = editorShown || (w && dynamic_cast<TBackupEditor*>(modal));
      modal->close();
      return false;
    }
    if (!w || !editorShown) return false;
    focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
    icons = !w->windowIcon().isNull() && w->Progress && !w->Progress->windowIcon().isNull();
    w->activateWindow();
    QCoreApplication::processEvents();
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      const QString name = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "(none)";
      if (name == focused) break;
      tabStops << name;
    }
    w->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(focused, "lbMyBackups");
  for (const char* label : {"StatusPanel0", "StatusPanel1", "StatusPanel2"}) EXPECT_FALSE(tabStops.contains(label));
  EXPECT_TRUE(tabStops.contains("bbBuOpen") && tabStops.contains("cbSysTray")) << tabStops.join(' ').toStdString();
  EXPECT_TRUE(icons);
}

// A start with a backup task file asks with the start dialog: "Control
// Panel" shows the window with that task current, "Start backup" runs it
// waiting for the user at the end and then ends, "Edit" opens the editor on
// it, moves it to the top of the backup list and then shows the window,
// "Cancel" ends at once.
TEST_F(MainWindow, AStartWithATaskFileAsksWhatToDoWithIt) {
  home.write("src/a.txt", "hello\n");
  const QString task = WriteTaskText(home, "mine.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                         "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                                         home.file("src") + "\nBackupMode=1\n");
  const QString other = WriteTaskText(home, "other.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  const struct {
    const char* button;
    bool window;     // the main window showed
    bool backedUp;   // the task ran
    bool editor;     // the task editor opened
    bool onTop;      // the task heads the backup list afterwards
  } cases[] = {
      {"btnMain", true, false, false, false},
      {"btnStart", false, true, false, false},
      {"btnEdit", true, false, true, true},
      {"btnCancel", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    QDir(home.file("dest")).removeRecursively();
    home.write("cfg/vaultkeep/" + ProgramName + ".ini",
               Utf16LeFile("[MyBackup]\nCount=2\nTask0=" + other + "\nTask1=" + task + "\n"));
    QString caption, current, finalButton;
    bool window = false, editor = false;
    const int code = RunWithScript({task}, [&](int64_t ms) {
      if (ms > 120000) {
        ADD_FAILURE() << "the start did not end";
        if (TBuMainForm* w = MainForm()) w->State.EndProgram(false);
        CloseModal();
        return true;
      }
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal->objectName() == u"StartDialog") {
          caption = modal->windowTitle();
          Child<QAbstractButton>(modal, c.button)->click();
        } else {
          editor = editor || modal->objectName() == u"BackupForm";
          modal->close();
        }
        return false;
      }
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != u"ZeigFortschritt" || !w->isVisible()) continue;
        auto* button = w->findChild<QPushButton*>(QStringLiteral("Button"));
        // The final page: it waits for the user, with no count-down.
        if (button->text().startsWith(QStringLiteral("Done"))) {
          finalButton = button->text();
          button->click();
        }
        return false;
      }
      TBuMainForm* w = VisibleMainForm();
      if (!w) return false;
      window = true;
      current = w->State.CurrentTask;
      w->close();
      return true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(caption, ProgramNameVersion(3));
    EXPECT_EQ(window, c.window);
    if (c.window) {
      EXPECT_EQ(current, task);
    }
    EXPECT_EQ(QFile::exists(home.file("dest/a.txt")), c.backedUp);
    if (c.backedUp) {
      EXPECT_EQ(finalButton, "Done");
    }
    EXPECT_EQ(editor, c.editor);
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(IniName()).ReadString("MyBackup", "Task0", ""), c.onTop ? task : other);
  }

  // A task file that does not exist is said so, and the start ends with its code.
  QString missing;
  EXPECT_EQ(RunWithScript({home.file("gone.buj")}, [&](int64_t) {
              CloseModal(&missing);
              return !missing.isEmpty();
            }),
            ecTaskNotFound);
  EXPECT_TRUE(missing.contains("gone.buj") && missing.contains("not found!")) << missing.toStdString();
}

// The title bar's administrator lamp shows and is lit for root only.
TEST_F(MainWindow, TheAdminLampShowsOnlyForRoot) {
  ASSERT_EQ(::geteuid(), 0u) << "the tests run as root";
  TMainState state;
  TBuMainForm form(state);
  form.InitProgram();
  form.ShowMainWindow();
  QCoreApplication::processEvents();
  auto* lamp = static_cast<TLamp*>(Child<QWidget>(&form, "lmpAdmin"));
  ASSERT_NE(lamp, nullptr);
  EXPECT_TRUE(lamp->isVisible());
  EXPECT_TRUE(lamp->LightOn());
  EXPECT_LT(Child<QCheckBox>(&form, "cbSysTray")->x(), lamp->x());
  EXPECT_LT(lamp->x(), Child<QToolButton>(&form, "sbUtils")->x());
  form.ShowAdminLamp(65534);  // nobody
  EXPECT_FALSE(lamp->isVisible());
  EXPECT_FALSE(lamp->LightOn());
  form.hide();
}

// The backup page's "Edit" opens the editor on the current task at its first
// page, an option image at the options page; a task file handed over while
// the editor is open is refused and the editor keeps its task.
TEST_F(MainWindow, TheBackupPageEditsItsTaskInTheEditor) {
  const QString task = WriteTaskText(home, "mine.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  const QString other = WriteTaskText(home, "other.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  enum { kStart, kEdit, kRefusing, kRefused, kEdited, kOptions, kClose, kDone } step = kStart;
  QStringList messages, editorShown;
  QString refusal, pending = "unset";
  // What opens a modal window runs from the event loop, not inside a step.
  auto later = [](std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); };
  const int code = RunWithScript({task}, [&](int64_t) {
    if (AnswerStartDialog("btnMain")) return false;
    TBuMainForm* w = VisibleMainForm();
    if (!w) return false;
    QWidget* modal = QApplication::activeModalWidget();
    auto* editor = dynamic_cast<TBackupEditor*>(modal);
    if (modal && !editor) {  // a message
      QString text;
      CloseModal(&text);
      messages << text;
      if (step != kEdit) return false;
      w->close();  // a message in place of the editor: nothing more to see
      return true;
    }
    switch (step) {
      case kStart:
        step = kEdit;
        later([w] { Child<QAbstractButton>(w, "bbBuEdit")->click(); });
        return false;
      case kEdit:
        if (!editor) return false;
        editorShown << QString("%1 %2").arg(editor->pcMain->currentIndex()).arg(editor->laTaskName->text());
        step = kRefusing;
        later([&, w] {
          refusal = w->State.OpenForwardedTask(false, other);
          pending = w->State.OpenTaskName();
          step = kRefused;
        });
        return false;
      case kRefused:
        if (!editor) return false;
        editorShown << QString("%1 %2").arg(editor->isVisible()).arg(editor->laTaskName->text());
        step = kEdited;
        editor->close();
        return false;
      case kEdited:
        if (modal) return false;
        step = kOptions;
        later([w] { Child<QAbstractButton>(w, "imgMail")->click(); });
        return false;
      case kOptions:
        if (!editor) return false;
        editorShown << QString("%1 %2").arg(editor->pcMain->currentIndex()).arg(editor->laTaskName->text());
        step = kClose;
        editor->close();
        return false;
      case kClose:
        if (modal) return false;
        step = kDone;
        w->close();
        return true;
      default: return false;
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, kDone);
  EXPECT_EQ(editorShown, QStringList({"0 Backup task: mine", "1 Backup task: mine", "2 Backup task: mine"}));
  EXPECT_EQ(refusal, "The editor window is already opened for another task!");
  EXPECT_EQ(messages, QStringList{refusal});
  EXPECT_EQ(pending, QString());
  // The editor's recent tasks and place come back at the next start.
  EXPECT_TRUE(TUnicodeIniFile::CreateForRead(IniName()).SectionExists("MainWindow"));
}

// "-reset" puts the editor's stored place and size back to their defaults;
// without it the editor keeps them.
TEST_F(MainWindow, ResetPutsTheEditorBackToItsDefaults) {
  const QString task = WriteTaskText(home, "mine.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  struct Case {
    QStringList args;
    int left;
    bool useDefault;
  };
  for (const Case& c : {Case{{}, 300, false}, Case{{"-reset"}, 50, true}}) {
    QDir().mkpath(home.file("cfg/vaultkeep"));
    QFile ini(IniName());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(Utf16LeFile("[MyBackup]\nCount=1\nTask0=" + task +
                          "\n[MainWindow]\nLeft=300\nMultLeft=300\nTop=200\nMultTop=200\nWidth=1100\nHeight=750\n"));
    ini.close();
    TEditorFormProps seen;
    RunWithScript(c.args, [&](int64_t) {
      TBuMainForm* w = VisibleMainForm();
      if (CloseModal() || !w) return false;
      seen = w->findChild<TBackupEditor*>()->Settings.UForm;
      w->close();
      return true;
    });
    const std::string name = c.args.join(' ').toStdString();
    EXPECT_EQ(seen.FormPos.xprim, c.left) << name;
    EXPECT_EQ(seen.FormPos.xmult, c.left) << name;
    EXPECT_EQ(seen.FormPos.yprim, c.useDefault ? 50 : 200) << name;
    EXPECT_EQ(seen.UseDefault, c.useDefault) << name;
    EXPECT_EQ(seen.ws, 0) << name;
  }
}

// A task file handed over while a run is in progress waits until the run
// has ended; the run here is a job that pumps events as real runs do.
TEST_F(MainWindow, AForwardedTaskFileOpensOnlyAfterTheRun) {
  home.write("src/a.txt", "a");
  const QString task = WriteTaskText(home, "run.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                         "\nLogFile=2\nDirCount=1\n[Dir000]\nSource=" + home.file("src") +
                                         "\nBackupMode=1\n");
  const QString forwarded = WriteTaskText(home, "other.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  TMainState state;
  TBuMainForm form(state);
  bool ran = false;
  bool shownDuringRun = true;
  QString currentDuringRun = QStringLiteral("unset");
  struct TPumpingRun : TBackupForm {
    explicit TPumpingRun(const TVkSettings& prefs) : TTaskServices(prefs), TBackupForm(prefs) {}
    TBuResult RunBackup(int, const QString&, TInteraction) override { return run(); }
    std::function<TBuResult()> run;
  } backup(VkSettings);
  backup.run = [&] {
    ran = true;
    EXPECT_TRUE(state.RunInProgress());
    EXPECT_EQ(state.OpenForwardedTask(true, forwarded), QString());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    shownDuringRun = form.isVisible();
    currentDuringRun = state.CurrentTask;
    return brOK;
  };
  THeadlessPrompter prompter({}, nullptr);
  THeadlessProgressView progress(VkSettings.LogSettings);
  backup.Prompts = &prompter;
  backup.ProgressWindow = &progress;
  backup.Copy.Progress = &progress;
  backup.Main = &state;
  backup.DoBackupJob(0, iaQuiet, tpNormal, task);
  ASSERT_TRUE(ran);
  EXPECT_FALSE(shownDuringRun);
  EXPECT_EQ(currentDuringRun, QString());
  EXPECT_EQ(state.OpenTaskName(), forwarded);
  for (int i = 0; i < 100 && !form.isVisible(); ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(state.CurrentTask, forwarded);
  EXPECT_EQ(state.OpenTaskName(), QString());

  // Without a run it opens at once.
  form.hide();
  EXPECT_EQ(state.OpenForwardedTask(true, task), QString());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(state.CurrentTask, task);
  form.hide();
}

// With "Keep running in background" the close hides the window and the
// program stays; SIGTERM then ends it with code 0, the preferences written.
TEST_F(MainWindow, KeepRunningHidesTheWindowAndTheProgramStaysUntilSigterm) {
  enum { kShown, kHidden, kSignalled } step = kShown;
  QString exitCaption;
  int hiddenTicks = 0;
  const int code = RunWithScript({}, [&](int64_t) {
    if (CloseModal()) return false;
    TBuMainForm* w = MainForm();
    if (!w) return false;
    switch (step) {
      case kShown:
        if (!w->isVisible()) return false;
        Child<QCheckBox>(w, "cbSysTray")->setChecked(true);
        exitCaption = Child<QToolButton>(w, "sbExit")->text();
        Child<QToolButton>(w, "sbExit")->click();
        step = kHidden;
        return false;
      case kHidden:
        // The program goes on running with the window hidden.
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->State.EndRequested());
        if (++hiddenTicks < 20) return false;
        ::raise(SIGTERM);
        step = kSignalled;
        return true;
      case kSignalled: return true;
    }
    return true;
  });
  EXPECT_EQ(step, kSignalled);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(exitCaption, "Standby");
  EXPECT_EQ(IniInt("SysTray"), 1);
}

// SIGTERM while the backup page's parallel runs copy or wait on their final
// pages: each child cancels and ends, then the program ends with the cancel
// code instead of waiting for the children's pages.
TEST_F(MainWindow, SigtermEndsTheParallelRunsAndTheProgramWithTheCancelCode) {
  home.write("big/big.bin", QByteArray(40 << 20, 'x'));  // about 40 s at the speed limit
  home.write("small/small.txt", "small");
  const QString slow = WriteTaskText(home, "slow.buj",
                                     "[Global]\nDestination=" + home.file("dest1") + "\nLogName=" + home.file("slow.log") +
                                         "\nLogFile=2\nDestMode=2\nCompress=0\nBufferSize=65536\nSpeed=1000\n"
                                         "DirCount=1\n[Dir000]\nSource=" + home.file("big") + "\nBackupMode=1\n");
  const QString quick = WriteTaskText(home, "quick.buj",
                                      "[Global]\nDestination=" + home.file("dest2") + "\nDestMode=2\nCompress=0\n"
                                      "DirCount=1\n[Dir000]\nSource=" + home.file("small") + "\nBackupMode=1\n");
  // The children's final pages would wait 20 s.
  QDir().mkpath(home.file("cfg/vaultkeep"));
  QFile ini(IniName());
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(Utf16LeFile("[Config]\nWaitTime=20\n[MyBackup]\nCount=2\nTask0=" + slow + "\nTask1=" + quick + "\n"));
  ini.close();
  env.set("LSAN_OPTIONS", "suppressions=" VK_SOURCE_DIR "/tests/support/qt_dbus_leaks.supp");
  enum { kShown, kStarting, kRunning, kSignalled } step = kShown;
  // The log names the destination of a folder as its copy begins.
  auto copying = [this] {
    QFile log(home.file("slow.log"));
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("Dest.:");
  };
  const int code = RunWithScript({}, [&](int64_t) {
    TBuMainForm* w = VisibleMainForm();
    switch (step) {
      case kShown: {
        if (CloseModal() || !w) return false;
        step = kStarting;
        w->BackupPage->ProgramFile = QStringLiteral(VK_PROGRAM);
        Child<QListWidget>(w, "lbMyBackups")->selectAll();
        OnNextModal("StartChoiceBox", [](QWidget* box) {
          box->findChild<QCheckBox*>(QStringLiteral("cbCloseAuto"))->setChecked(true);
          box->findChild<QAbstractButton*>(QStringLiteral("btParallel"))->click();
        });
        Child<QPushButton>(w, "bbBuStart")->click();
        step = kRunning;
        return false;
      }
      case kStarting: return false;
      case kRunning:
        // The slow run copies; the quick one has copied and waits on its page.
        if (!copying() || !QFileInfo::exists(home.file("dest2/small.txt"))) return false;
        ::raise(SIGTERM);
        step = kSignalled;
        return true;
      case kSignalled: return true;
    }
    return true;
  });
  EXPECT_EQ(step, kSignalled);
  EXPECT_EQ(code, ecCanceled);
  QFile log(home.file("slow.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains("Canceled by user")) << text.toStdString();
}

// The current task is remembered between starts.
TEST_F(MainWindow, TheCurrentTaskComesBackAtTheNextStart) {
  const QString one = WriteTaskText(home, "one.buj", "[Global]\nDestination=" + home.file("d1") + "\n");
  const QString two = WriteTaskText(home, "two.buj", "[Global]\nDestination=" + home.file("d2") + "\n");
  QDir().mkpath(home.file("cfg/vaultkeep"));
  QFile ini(IniName());
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(Utf16LeFile("[MyBackup]\nCount=2\nTask0=" + one + "\nTask1=" + two + "\n"));
  ini.close();
  QStringList current;
  for (int start = 0; start < 2; ++start) {
    const int code = RunWithScript({}, [&](int64_t) {
      if (CloseModal()) return false;
      TBuMainForm* w = VisibleMainForm();
      if (!w) return false;
      current << w->State.CurrentTask;
      if (start == 0) w->ShowTask(two);
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(w, &esc);
      return true;
    });
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(current, (QStringList{one, two}));
}

// Unchecked, closing ends the program with the exit code of the last run:
// an automatic start that stays resident ran a slot whose task is missing.
TEST_F(MainWindow, ClosingEndsWithTheExitCodeOfTheLastRun) {
  const QString ini = home.file("vk.ini");
  home.write("vk.ini", Utf16LeFile("[Config]\nStartup=5\nTaskCount=1\n[AutoTask0]\nName=" + home.file("missing.buj") +
                                   "\nMode=1\n"));
  bool requested = false, hiddenAtFirst = false;
  const int code = RunWithScript({"-auto", "-stay", "-prompt:quiet", "-noupdate", "-ini:" + ini}, [&](int64_t) {
    TBuMainForm* w = MainForm();
    if (!w) return false;
    if (!requested) {
      // Resident after its pass; a second start's "show" brings the window up.
      if (!w->State.Form() || w->State.Form()->ExitCode != ecTaskNotFound || w->State.RunInProgress()) return false;
      hiddenAtFirst = !w->isVisible();
      w->State.ShowRequested();
      requested = true;
      return false;
    }
    if (!w->isVisible()) return false;
    Child<QCheckBox>(w, "cbSysTray")->setChecked(false);
    w->close();
    return true;
  });
  EXPECT_TRUE(hiddenAtFirst);
  EXPECT_EQ(code, ecTaskNotFound);
}

// The icon's clicks: a hidden window offers the schedule overview, whose
// "Control Panel" shows it; a visible one on top hides with "Keep running in
// background" and stays without; the menu's reset puts the windows back in
// their default places.
TEST_F(MainWindow, TheIconsClicksShowHideOrResetTheWindow) {
  TProgramIni ini(VkSettings);
  ini.LoadFromIni(home.file("vk.ini"), {});
  TWindowPrompter prompter;
  TMainState state;
  TTestStart startParts{state};
  startParts.ini = &ini;
  startParts.prompts = &prompter;
  TBuMainForm form(state);
  QCheckBox* keep = Child<QCheckBox>(&form, "cbSysTray");
  QString overview;
  ClickInNextModal("ShowInfoDialog", "btnExtra", [&overview](QWidget* w) {
    overview = w->findChild<QLabel*>(QStringLiteral("lbInfo"))->text();
    SaveScreenshot(w, "schedule_overview");
  });
  state.TrayLeftClick();
  EXPECT_EQ(overview, GetSchedulesAsText(ini.AutoTasks));
  EXPECT_TRUE(form.isVisible());
  keep->setChecked(false);
  state.TrayLeftClick();
  EXPECT_TRUE(form.isVisible());
  keep->setChecked(true);
  state.TrayLeftClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(state.EndRequested());
  EXPECT_TRUE(QFileInfo::exists(home.file("vk.ini")));  // the preferences, saved by the close

  // Closing the overview leaves the window hidden.
  ClickInNextModal("ShowInfoDialog", "btnClose");
  state.TrayLeftClick();
  EXPECT_FALSE(form.isVisible());

  form.show();
  form.move(120, 90);
  state.ResetProgram();
  EXPECT_EQ(form.pos(), QPoint(50, 50));
  EXPECT_TRUE(form.isVisible());
  form.hide();
}

// An after-action of a run (shut down) ends the program, which then asks
// logind to power off.
TEST_F(MainWindow, AShutdownAfterARunEndsTheProgramAndPowersOff) {
  TFakeLogind logind;
  ASSERT_TRUE(logind.Ok()) << logind.Error().toStdString();
  bool asked = false;
  const int code = RunWithScript({}, [&](int64_t) {
    if (CloseModal()) return false;
    TBuMainForm* w = VisibleMainForm();
    if (!w) return false;
    asked = true;
    w->State.PerformAction(brShutdown);
    return true;
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(logind.WaitForLog("PowerOff")) << logind.Log().toStdString();
}

// The pid of the process that holds File open; 0 when none does.
pid_t HolderOf(const QString& file) {
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    if (pid.toInt() <= 0 || pid.toInt() == ::getpid()) continue;
    const QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System))
      if (fd.symLinkTarget() == file) return pid.toInt();
  }
  return 0;
}

// The pid of a process of the program in Home whose arguments are Args; 0
// when there is none.
pid_t ProgramWithArgs(const QString& home, const QStringList& args) {
  QByteArray wanted;
  for (const QString& a : args) wanted += a.toUtf8() + '\0';
  const QString program = QFileInfo(QStringLiteral(VK_PROGRAM)).canonicalFilePath();
  auto read = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    if (pid.toInt() <= 0 || pid.toInt() == ::getpid()) continue;
    const QString proc = QStringLiteral("/proc/") + pid;
    if (QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget() != program) continue;
    if (!read(proc + QStringLiteral("/environ")).split('\0').contains("HOME=" + home.toUtf8())) continue;
    const QByteArray line = read(proc + QStringLiteral("/cmdline"));
    if (line.mid(line.indexOf('\0') + 1) == wanted) return pid.toInt();
  }
  return 0;
}

// Yes to the restart after a change of the view style: the program ends,
// and the real program starts again as this start did: a plain start as the
// first instance once this one has let go of its lock (started beside it,
// it would have handed over and ended), a start with its own INI with that
// INI again, beside any instance as such starts run.
TEST_F(MainWindow, AChangedViewStyleStartsTheProgramAgain) {
  const QString ownIni = home.write("own/vk.ini", Utf16LeFile("[Config]\n"));
  const QString lock = home.file("run/vaultkeep/instance.lock");
  for (const QStringList& args : {QStringList(), QStringList{"-ini:" + ownIni}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    SetRestartProgram(QStringLiteral(VK_PROGRAM));
    TAnsweringPrompter yes;
    bool asked = false;
    const int code = RunWithScript(args, [&](int64_t) {
      if (CloseModal()) return false;
      TBuMainForm* w = VisibleMainForm();
      if (!w || asked) return false;
      asked = true;
      w->State.Start()->SetPrompts(&yes);
      w->State.Preferences = [](int, TSettingsEdit& edit) {
        edit.ViewStyle = GetIconStyle() == 0 ? 1 : 0;
        return true;
      };
      w->State.EditSettings(0);
      return true;
    });
    SetRestartProgram(QString());
    EXPECT_EQ(code, 0);
    ASSERT_EQ(yes.asked.size(), 1);
    pid_t restarted = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (restarted = ProgramWithArgs(home.path(), args)) != 0; }, 60000));
    ASSERT_NE(restarted, 0);
    if (args.isEmpty()) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return HolderOf(lock) == restarted; }, 60000));
    } else {
      EXPECT_EQ(HolderOf(lock), 0);
    }
    kill(restarted, SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProgramWithArgs(home.path(), args) == 0; }, 60000));
  }
}

// Both looks, saved for review: the dark one really is dark.
TEST_F(MainWindow, ScreenshotsInTheLightAndTheDarkLook) {
  SetDarkStyleName(QString::fromLatin1(kDarkStyleName));
  TMainState state;
  TBuMainForm form(state);
  form.InitProgram();
  int lightness[2] = {};
  for (const bool dark : {false, true}) {
    ApplyDarkMode(dark);
    form.ShowMainWindow();
    QCoreApplication::processEvents();
    const QImage image = QImage(SaveScreenshot(&form, dark ? "main_window_dark" : "main_window_light"));
    ASSERT_FALSE(image.isNull());
    lightness[dark] = image.pixelColor(image.width() / 2, image.height() / 2).lightness();
  }
  form.hide();
  EXPECT_GT(lightness[0], 160);
  EXPECT_LT(lightness[1], 100);
}

// The view preferences' box follows the desktop's dark mode (here dark):
// unchecked through the real dialog and OK, the windows turn light at once
// and the configuration file keeps it for the next start; checked again,
// dark at once and kept so.
TEST_F(MainWindow, TheDarkModeBoxSwitchesTheLookAtOnceAndIsKept) {
  TPrivateBus bus;
  ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error().toStdString();
  ASSERT_TRUE(bus.StartFakePortal("1")) << bus.Error().toStdString();
  env.set("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
  const QString task = WriteTaskText(home, "mine.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  home.write("cfg/vaultkeep/" + ProgramName + ".ini", Utf16LeFile("[MyBackup]\nCount=1\nTask0=" + task + "\n"));
  const auto dark = [] { return ActiveStyleName() == QString::fromLatin1(kDarkStyleName); };
  struct TSeen {
    bool darkBefore = false, checked = false, darkAfter = false;
    QString caption, stored;
  };
  std::vector<TSeen> seen;
  for (int start = 0; start < 2; ++start) {
    TSeen s;
    bool opened = false;
    const int code = RunWithScript({}, [&](int64_t) {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal->objectName() == u"PrefsDialog") {
        auto* box = Child<QCheckBox>(modal, "cbDarkMode");
        s.checked = box->isChecked();
        s.caption = box->text();
        box->click();
        Child<QAbstractButton>(modal, "OKBtn")->click();
        return false;
      }
      if (CloseModal()) return false;
      TBuMainForm* w = VisibleMainForm();
      if (!w) return false;
      if (!opened) {
        opened = true;
        s.darkBefore = dark();
        // Main menu, "Preferences", "View ...".
        QTimer::singleShot(0, Child<QAction>(w, "pmiView"), &QAction::trigger);
        return false;
      }
      s.darkAfter = dark();
      s.stored = TMemIniFile(ConfigFile).ReadString("Config", "DarkMode", "");
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(w, &esc);
      return true;
    });
    EXPECT_EQ(code, 0);
    seen.push_back(s);
    ApplyDarkMode(false);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "Follow the desktop's dark mode");
  EXPECT_TRUE(seen[0].darkBefore && seen[0].checked);
  EXPECT_FALSE(seen[0].darkAfter);
  EXPECT_EQ(seen[0].stored, "0");
  EXPECT_FALSE(seen[1].darkBefore || seen[1].checked);
  EXPECT_TRUE(seen[1].darkAfter);
  EXPECT_EQ(seen[1].stored, "1");
}

// The tip of a run names its tasks within about 250 characters.
TEST_F(MainWindow, TheRunHintNamesTheTasksAndStopsWithFf) {
  const QString head = ProgramNameVersion(3) + "\nBackup task: ";
  EXPECT_EQ(GetRunHint("Backup task", "#3"), head + "\n- Automatic backup 3: ");
  EXPECT_EQ(GetRunHint("Backup task", "#"), head + "\n- all Automatic backups");
  EXPECT_EQ(GetRunHint("Backup task", "#0"), head + "\n- all Automatic backups");
  EXPECT_EQ(GetRunHint("Backup task", "a.buj,\"b c.buj\""), head + "\n- a.buj\n- b c.buj");
  QStringList many;
  for (int i = 0; i < 12; ++i) many << QString("/home/someone/Documents/Vaultkeep/a-rather-long-task-name-%1.buj").arg(i);
  const QString hint = GetRunHint("Backup task", many.join(','));
  EXPECT_TRUE(hint.endsWith(" ff.")) << hint.toStdString();
  EXPECT_LE(hint.size(), 250);
  EXPECT_TRUE(hint.contains(many[0]));
}
}  // namespace
