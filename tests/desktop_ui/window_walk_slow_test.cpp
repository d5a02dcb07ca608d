// A walk through the windows a desktop user meets, on an X server at
// 1366×768 (support/x_child.h) with each page reached by a click, in English
// and German, light and dark: the task editor with each of its pages and
// option pages, the new-task wizard's steps, the preferences' pages and the
// main window's automatic-backup and scheduler pages. Each page must lie on
// the screen (and fit 1280×800), show every control and text whole (a combo
// box each of its choices), need no sideways scrolling and, in German, show
// no text the catalogue translates. The screenshots stay in
// <build>/screenshots/walk_*.png.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/prefs_dialog.h"
#include "desktop_ui/program_fixture.h"
#include "editor/ui/wizard_dialog.h"
#include "editor_ui/editor_window_parts.h"
#include "platform/posix_file.h"
#include "program/auto_task.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/x_child.h"
#include "task/task_test_files.h"
#include "widgets/check_boxes.h"
#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

// The room a window has on the smaller of the two screens.
constexpr int kScreenWidth = 1280;

struct TLookCase {
  bool dark;
  bool german;
  const char* name;
};
constexpr TLookCase kWalkLooks[] = {
    {false, false, "light"}, {true, false, "dark"}, {false, true, "de"}, {true, true, "de_dark"}};

// What the walk found, each finding with the place it was seen.
class TWalk {
 public:
  explicit TWalk(const TLookCase& look) : look_(look) {}
  void Look(QWidget* window, const QString& where) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    SaveScreenshot(window, "walk_" + where + "_" + look_.name);
    const QRect frame = window->frameGeometry();
    if (frame.width() > kScreenWidth || frame.height() > kSmallScreenClientHeight)
      Found(where, QStringLiteral("window %1x%2 larger than the screen").arg(frame.width()).arg(frame.height()));
    if (!window->screen()->geometry().contains(frame))
      Found(where, QStringLiteral("window at %1,%2 %3x%4 not whole on the screen")
                       .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
    for (const QString& text : CutTexts(window)) Found(where, "cut " + text);
    for (const QString& text : HiddenControls(window)) Found(where, "hidden " + text);
    for (const QString& page : SidewaysScrolledPages(window)) Found(where, "scrolls sideways " + page);
    if (look_.german)
      for (const QString& text : UntranslatedTexts(window)) Found(where, "English " + text);
  }
  // Reported where the walk could not go on.
  void Stuck(const QString& where) { Found(where, QStringLiteral("not reached")); }
  QStringList Findings() const { return findings_; }

 private:
  void Found(const QString& where, const QString& what) {
    if (!findings_.contains(where + " " + what)) findings_ << where + " " + what;
  }
  TLookCase look_;
  QStringList findings_;
};

// Window shown on the display, ready for clicks.
bool Shown(QWidget* window) {
  window->raise();
  window->activateWindow();
  return WaitForEvents([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
}

// The page Index of Tabs, chosen with a click on its tab.
bool ClickTab(QTabWidget* tabs, int index) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (tabs->currentIndex() != index) XClickOn(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
  return WaitForEvents([&] { return tabs->currentIndex() == index; });
}

// Row of List, chosen with a click.
bool ClickRow(QListWidget* list, int row) {
  list->scrollToItem(list->item(row));
  QCoreApplication::processEvents();
  const QRect r = list->visualItemRect(list->item(row));
  XClickOn(list->viewport(), r.center());
  return WaitForEvents([&] { return list->currentRow() == row; });
}

// Clicks Button, once it shows in its place, and waits until Done holds.
bool ClickUntil(QWidget* button, const std::function<bool()>& done) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (!WaitForEvents([button] { return button->isVisible(); })) return false;
  // A radio button takes clicks on its mark and text only.
  if (qobject_cast<QRadioButton*>(button))
    XClickOn(button, QPoint(button->height() / 2, button->height() / 2));
  else
    XClickOn(button);
  return WaitForEvents(done);
}

class WindowWalk : public TProgramFixture {
 public:
  void WalkEditor(TWalk& walk) {
    TEditorWindowParts parts;
    parts.TakeSourceDirsAsGiven();
    QDir().mkpath(parts.tmp.file("src/sub"));
    parts.tmp.write("src/a.txt", "a");
    parts.task.ActTaskName = WriteTaskText(parts.tmp, "T.buj",
                                           "[Global]\nDestination=" + parts.tmp.file("dest") +
                                               "\nDirCount=1\n[Dir000]\nSource=" + parts.tmp.file("src") + "\n");
    TBackupEditor& editor = parts.editor;
    editor.show();
    if (!Shown(&editor)) return walk.Stuck(QStringLiteral("editor"));
    // The command bar and the page tabs show their images in each look.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(editor.NewTaskBtn), static_cast<QAbstractButton*>(editor.sbSaveTask),
                               static_cast<QAbstractButton*>(editor.LoadTaskBtn), static_cast<QAbstractButton*>(editor.LoadListBtn),
                               static_cast<QAbstractButton*>(editor.sbSaveTaskAs), static_cast<QAbstractButton*>(editor.bbShortcut),
                               static_cast<QAbstractButton*>(editor.ProtBtn), static_cast<QAbstractButton*>(editor.sbScheduler),
                               static_cast<QAbstractButton*>(editor.sbAuto), static_cast<QAbstractButton*>(editor.StartBtn)})
      EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    for (int i = 0; i < editor.pcMain->count(); ++i) EXPECT_FALSE(editor.pcMain->tabIcon(i).isNull()) << i;
    for (int main = 0; main < editor.pcMain->count(); ++main) {
      const QString page = QStringLiteral("editor_page%1").arg(main);
      if (!ClickTab(editor.pcMain, main)) return walk.Stuck(page);
      if (editor.pcMain->currentWidget() == editor.tsDirectories) {
        for (int sel = 0; sel < editor.pcSelection->count(); ++sel) {
          if (!editor.pcSelection->isTabVisible(sel)) continue;
          if (!ClickTab(editor.pcSelection, sel)) return walk.Stuck(QStringLiteral("editor_sel%1").arg(sel));
          for (int tool = 0; tool < editor.pcTools->count(); ++tool) {
            const QString where = QStringLiteral("editor_sel%1_tool%2").arg(sel).arg(tool);
            if (!ClickTab(editor.pcTools, tool)) return walk.Stuck(where);
            walk.Look(&editor, where);
          }
        }
      } else if (editor.pcMain->currentWidget() == editor.tsOptions) {
        for (int option = 0; option < editor.lbOptions->count(); ++option) {
          const QString where = QStringLiteral("editor_option%1").arg(option, 2, 10, QLatin1Char('0'));
          if (!ClickRow(editor.lbOptions, option)) return walk.Stuck(where);
          walk.Look(&editor, where);
        }
      } else {
        walk.Look(&editor, page);
      }
    }
    editor.hide();
  }

  // Each step reached with its Next, the method step with copies and with
  // zip archives, the last with a daily schedule.
  void WalkWizard(TWalk& walk) {
    TVkSettings prefs = FactorySettings();
    TAnsweringPrompter prompts;
    TWizardServices services;
    services.Prefs = &prefs;
    services.Prompts = &prompts;
    services.GetFreeAutoTask = [] { return 1; };
    TWizardTask input;
    input.TargetDir = home.file("dest");
    QDir().mkpath(input.TargetDir);
    QDir().mkpath(home.file("src"));
    TWizardDialog wizard(services);
    wizard.Init(input);
    wizard.move(0, 0);
    wizard.show();
    if (!Shown(&wizard)) return walk.Stuck(QStringLiteral("wizard"));
    auto step = [&](int n) { return [&wizard, n] { return wizard.Step() == n; }; };
    walk.Look(&wizard, QStringLiteral("wizard_step1"));
    if (!ClickUntil(wizard.btnWizard, step(2))) return walk.Stuck(QStringLiteral("wizard_step2"));
    walk.Look(&wizard, QStringLiteral("wizard_step2"));
    if (!ClickUntil(wizard.btnNext2, step(3))) return walk.Stuck(QStringLiteral("wizard_step3"));
    wizard.AddDirs({home.file("src")});  // as the folder chooser hands it over
    walk.Look(&wizard, QStringLiteral("wizard_step3"));
    if (!ClickUntil(wizard.btnNext3, step(4))) return walk.Stuck(QStringLiteral("wizard_step4"));
    walk.Look(&wizard, QStringLiteral("wizard_step4"));
    if (!ClickUntil(wizard.rbZipFiles, [&] { return wizard.rbZipFiles->isChecked() && wizard.btnPhZip->isVisible(); }))
      return walk.Stuck(QStringLiteral("wizard_step4_zip"));
    walk.Look(&wizard, QStringLiteral("wizard_step4_zip"));
    if (!ClickUntil(wizard.btnNext4, step(5))) return walk.Stuck(QStringLiteral("wizard_step5"));
    if (!ClickUntil(wizard.rbSched, [&] { return wizard.ccWeekdays->isVisible(); }))
      return walk.Stuck(QStringLiteral("wizard_step5_schedule"));
    walk.Look(&wizard, QStringLiteral("wizard_step5"));
    wizard.hide();
  }

  void WalkPreferences(TWalk& walk) {
    TVkSettings settings;
    InitDefaultSettings(settings, home.file("Tasks/"));
    TPrefsEnv env;
    env.IniDir = home.file("config/");
    env.DefTaskDir = home.file("Tasks/");
    env.FileExists = [](const QString& f) { return FileExists(f); };
    env.DirExists = [](const QString& d) { return DirectoryExists(d); };
    env.Printers = {"Office"};  // without printers the printer page asks first
    TPrefsDialog dialog(nullptr, env);
    bool walked = false;
    OnNextModal("PrefsDialog", [&](QWidget* shown) {
      auto* pages = shown->findChild<QListWidget*>("lbSettings");
      if (Shown(shown))
        for (int page = 0; page < pages->count(); ++page) {
          const QString where = QStringLiteral("prefs_page%1").arg(page);
          if (!ClickRow(pages, page)) {
            walk.Stuck(where);
            break;
          }
          walk.Look(shown, where);
        }
      walked = true;
      shown->findChild<QAbstractButton*>("CancelBtn")->click();
    });
    dialog.Execute(0, settings);
    if (!walked) walk.Stuck(QStringLiteral("prefs"));
  }

  // The slots with the most to show: a daily time with weekdays and an
  // alternating schedule of four lines, a weekly slot, and the scheduler page.
  void WalkMainPages(TWalk& walk) {
    const QString savedTaskFolder = TaskFolder;
    TaskFolder = home.path() + "/tasks/";
    TVkSettings settings;
    TProgramIni ini{settings};
    TProgramIniStart start;
    start.DefTaskDir = TaskFolder;
    ini.LoadFromIni(home.file("vaultkeep.ini"), start);
    TAutoTask& daily = ini.AutoTasks[0];
    daily = TAutoTask(TaskFolder + "Documents.buj");
    daily.BuProcess = asDailyAt;
    daily.SchedProps = {1, 1000, 3, 1, 14, 0, smIncr};
    TAutoTask& weekly = ini.AutoTasks[1];
    weekly = TAutoTask(TaskFolder + "Photos.buj");
    weekly.BuProcess = asWeekly;
    TBackupForm buForm(settings);
    TToolTasks tools(buForm, home.file("vaultkeep.ini"));
    TAnsweringPrompter prompts;
    TMainState state;
    TTestStart startParts{state};
    startParts.ini = &ini;
    startParts.prompts = &prompts;
    startParts.tools = &tools;
    {
      TBuMainForm form(state);
      state.Window = &form;
      form.TaskSchedulerAvailable = true;
      form.move(0, 0);
      form.show();
      if (Shown(&form)) {
        for (const auto& [button, name] : {std::pair{"sbAuto", "auto_daily"}, std::pair{"AutoTaskBtn1", "auto_weekly"},
                                           std::pair{"sbScheduler", "scheduler"}}) {
          auto* b = form.findChild<QToolButton*>(QLatin1String(button));
          const QString where = QStringLiteral("main_%1").arg(QLatin1String(name));
          // A page button stays down; a slot button is checked with its slot.
          if (!ClickUntil(b, [b] { return !b->isCheckable() || b->isChecked(); })) {
            walk.Stuck(where);
            break;
          }
          walk.Look(&form, where);
        }
      } else {
        walk.Stuck(QStringLiteral("main"));
      }
      form.hide();
      state.Window = nullptr;
    }
    TaskFolder = savedTaskFolder;
  }
};

TEST_F(WindowWalk, EveryPageShowsItsTextsWholeOnTheScreenInEachLook) {
  if (!RunOnXDisplay()) return;
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
  const struct {
    const char* Name;
    void (WindowWalk::*Walk)(TWalk&);
  } windows[] = {{"editor", &WindowWalk::WalkEditor},
                 {"new-task wizard", &WindowWalk::WalkWizard},
                 {"preferences", &WindowWalk::WalkPreferences},
                 {"main window's pages", &WindowWalk::WalkMainPages}};
  for (const TLookCase& look : kWalkLooks) {
    SCOPED_TRACE(look.name);
    std::optional<TLookScope> dark, german;
    if (look.dark) dark.emplace(TLook::Dark);
    if (look.german) german.emplace(TLook::German);
    TWalk walk(look);
    for (const auto& window : windows) (this->*window.Walk)(walk);
    EXPECT_EQ(walk.Findings(), QStringList()) << walk.Findings().join(u'\n').toStdString();
  }
}

}  // namespace
