// A walk through the windows a desktop user meets, in English and German,
// light and dark: the task editor with each of its pages, the new-task
// wizard's steps and the preferences' pages. Each must fit a screen of
// 1366×768 (and 1280×800), show every control whole and, in German, no text
// the catalogue translates. The screenshots stay in <build>/screenshots/walk_*.png.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/main_state.h"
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
#include "task/task_test_files.h"
#include "widgets/widget_test_support.h"

namespace {

// The room a window has on the smaller of the two screens.
constexpr int kScreenWidth = 1280;

// One look of the walk. The name ends up in the failure trace and at the end of the screenshot
// names, so it has to differ between looks or their pictures would share a name.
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
  // The look is copied, and its german flag later decides whether texts are searched for leftover
  // English.
  explicit TWalk(const TLookCase& look) : look_(look) {}
  // Lets the window settle, takes its picture and then measures it. Problems are collected instead
  // of failing at once, so one run reports the findings of all the pages in a look, and the
  // picture is taken whatever the checks find.
  void Look(QWidget* window, const QString& where) {
    // Switching a page only posts the layout request. It is delivered here first, then the
    // remaining events, so that the picture and the measurements below see the new page laid out
    // and not the sizes of the page before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    SaveScreenshot(window, "walk_" + where + "_" + look_.name);
    // The frame geometry includes the title bar and borders, which take up room on the screen too.
    const QSize size = window->frameGeometry().size();
    // A window exactly as large as the limit still fits: 1280 wide passes, 1281 is a finding.
    if (size.width() > kScreenWidth || size.height() > kSmallScreenClientHeight)
      Found(where, QStringLiteral("window %1x%2 larger than the screen").arg(size.width()).arg(size.height()));
    for (const QString& text : CutTexts(window)) Found(where, "cut " + text);
    for (const QString& text : HiddenControls(window)) Found(where, "hidden " + text);
    if (look_.german)
      for (const QString& text : UntranslatedTexts(window)) Found(where, "English " + text);
  }
  QStringList Findings() const { return findings_; }

 private:
  // Keeps a finding once per place: two controls on one page cut at the same text give one line,
  // while the same text on another page gives its own.
  void Found(const QString& where, const QString& what) {
    if (!findings_.contains(where + " " + what)) findings_ << where + " " + what;
  }
  TLookCase look_;
  QStringList findings_;
};

class WindowWalk : public TProgramFixture {
 protected:
  // Sets the look for the scope of Body.
  void InLook(const TLookCase& look, const std::function<void()>& body) {
    // The scopes are optionals declared outside the ifs, so that a look switched on lasts until
    // the body has returned. The body must therefore create and destroy its windows itself. For
    // {true, false} only the dark scope is ever entered.
    std::optional<TLookScope> dark, german;
    if (look.dark) dark.emplace(TLook::Dark);
    if (look.german) german.emplace(TLook::German);
    body();
  }
};

TEST_F(WindowWalk, TheEditorsPagesFitAndSpeakTheLanguage) {
  for (const TLookCase& look : kWalkLooks) {
    SCOPED_TRACE(look.name);
    TWalk walk(look);
    InLook(look, [&] {
      TEditorWindowParts parts;
      // Makes src as well, so the source named in the task exists before a.txt is written into it.
      QDir().mkpath(parts.tmp.file("src/sub"));
      parts.tmp.write("src/a.txt", "a");
      // DirCount=1 matches the single section [Dir000]; the sections are numbered from 000.
      parts.task.ActTaskName = WriteTaskText(parts.tmp, "T.buj",
                                             "[Global]\nDestination=" + parts.tmp.file("dest") +
                                                 "\nDirCount=1\n[Dir000]\nSource=" + parts.tmp.file("src") + "\n");
      TBackupEditor& editor = parts.editor;
      editor.show();
      // The command bar and the page tabs show their images in each look.
      for (QAbstractButton* b : {static_cast<QAbstractButton*>(editor.NewTaskBtn), static_cast<QAbstractButton*>(editor.sbSaveTask),
                                 static_cast<QAbstractButton*>(editor.LoadTaskBtn), static_cast<QAbstractButton*>(editor.LoadListBtn),
                                 static_cast<QAbstractButton*>(editor.sbSaveTaskAs), static_cast<QAbstractButton*>(editor.bbShortcut),
                                 static_cast<QAbstractButton*>(editor.ProtBtn), static_cast<QAbstractButton*>(editor.sbScheduler),
                                 static_cast<QAbstractButton*>(editor.sbAuto), static_cast<QAbstractButton*>(editor.StartBtn)})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
      for (int i = 0; i < editor.pcMain->count(); ++i) EXPECT_FALSE(editor.pcMain->tabIcon(i).isNull()) << i;
      // Two of the main pages hold pages of their own and are walked in nested loops; any other
      // page gets a single look.
      for (int main = 0; main < editor.pcMain->count(); ++main) {
        editor.pcMain->setCurrentIndex(main);
        if (editor.pcMain->currentWidget() == editor.tsDirectories) {
          for (int sel = 0; sel < editor.pcSelection->count(); ++sel) {
            // A hidden tab is out of the user's reach. The names keep the real tab index, so their
            // numbers may have gaps.
            if (!editor.pcSelection->isTabVisible(sel)) continue;
            editor.pcSelection->setCurrentIndex(sel);
            // Each visible selection tab is combined with each tool tab: two selections and three
            // tools would give six looks, from editor_sel0_tool0 to editor_sel1_tool2.
            for (int tool = 0; tool < editor.pcTools->count(); ++tool) {
              editor.pcTools->setCurrentIndex(tool);
              walk.Look(&editor, QStringLiteral("editor_sel%1_tool%2").arg(sel).arg(tool));
            }
          }
        } else if (editor.pcMain->currentWidget() == editor.tsOptions) {
          for (int page = 0; page < editor.lbOptions->count(); ++page) {
            editor.lbOptions->setCurrentRow(page);
            // The page number is padded to two digits, so page 3 becomes editor_option03 and sorts
            // before editor_option10.
            walk.Look(&editor, QStringLiteral("editor_option%1").arg(page, 2, 10, QLatin1Char('0')));
          }
        } else {
          walk.Look(&editor, QStringLiteral("editor_page%1").arg(main));
        }
      }
      editor.hide();
    });
    // Compared outside the look's scope and with EXPECT, so a look with findings doesn't stop the
    // looks after it.
    EXPECT_EQ(walk.Findings(), QStringList()) << walk.Findings().join(u'\n').toStdString();
  }
}

TEST_F(WindowWalk, TheWizardsStepsFitAndSpeakTheLanguage) {
  for (const TLookCase& look : kWalkLooks) {
    SCOPED_TRACE(look.name);
    TWalk walk(look);
    InLook(look, [&] {
      TVkSettings prefs = FactorySettings();
      TAnsweringPrompter prompts;
      TWizardServices services;
      // The services hold plain pointers, so prefs and prompts are declared before the wizard and
      // outlive it.
      services.Prefs = &prefs;
      services.Prompts = &prompts;
      services.GetFreeAutoTask = [] { return 1; };
      TWizardTask input;
      input.TargetDir = home.file("dest");
      TWizardDialog wizard(services);
      wizard.Init(input);
      wizard.show();
      for (int step = 0; step < wizard.pcSteps->count(); ++step) {
        // Goes to each step by its index, without pressing the wizard's buttons.
        wizard.ShowStep(step);
        walk.Look(&wizard, QStringLiteral("wizard_step%1").arg(step));
      }
      wizard.hide();
    });
    EXPECT_EQ(walk.Findings(), QStringList()) << walk.Findings().join(u'\n').toStdString();
  }
}

TEST_F(WindowWalk, ThePreferencesPagesFitAndSpeakTheLanguage) {
  for (const TLookCase& look : kWalkLooks) {
    SCOPED_TRACE(look.name);
    TWalk walk(look);
    InLook(look, [&] {
      TVkSettings settings;
      InitDefaultSettings(settings, home.file("Tasks/"));
      TPrefsEnv env;
      env.IniDir = home.file("config/");
      env.DefTaskDir = home.file("Tasks/");
      env.FileExists = [](const QString& f) { return FileExists(f); };
      env.DirExists = [](const QString& d) { return DirectoryExists(d); };
      env.Printers = {"Office"};  // without printers the printer page asks first
      TPrefsDialog dialog(nullptr, env);
      // Has to be registered before Execute, which returns only once the dialog is closed; the
      // walk runs inside that call, while the captured locals are still alive.
      OnNextModal("PrefsDialog", [&](QWidget* shown) {
        auto* pages = shown->findChild<QListWidget*>("lbSettings");
        for (int page = 0; page < pages->count(); ++page) {
          pages->setCurrentRow(page);
          walk.Look(shown, QStringLiteral("prefs_page%1").arg(page));
        }
        // Closes the dialog, without which Execute would not return.
        shown->findChild<QAbstractButton*>("CancelBtn")->click();
      });
      dialog.Execute(0, settings);
    });
    EXPECT_EQ(walk.Findings(), QStringList()) << walk.Findings().join(u'\n').toStdString();
  }
}

TEST_F(WindowWalk, TheAutomaticBackupsAndSchedulerPagesFitAndSpeakTheLanguage) {
  for (const TLookCase& look : kWalkLooks) {
    SCOPED_TRACE(look.name);
    TWalk walk(look);
    InLook(look, [&] {
      // TaskFolder is a global that outlives the test, so it is put back at the end of the body.
      const QString savedTaskFolder = TaskFolder;
      TaskFolder = home.path() + "/tasks/";
      TVkSettings settings;
      TProgramIni ini{settings};
      TProgramIniStart start;
      start.DefTaskDir = TaskFolder;
      // Loaded before the slots are filled, so that loading cannot replace the values set below.
      ini.LoadFromIni(home.file("vaultkeep.ini"), start);
      // The slots with the most to show: a daily time with weekdays and an
      // alternating schedule of four lines, and a weekly slot.
      TAutoTask& daily = ini.AutoTasks[0];
      daily = TAutoTask(TaskFolder + "Documents.buj");
      daily.BuProcess = asDailyAt;
      daily.SchedProps = {1, 1000, 3, 1, 14, 0, smIncr};
      // A reference into the ini object, as with the daily slot: the form reaches these slots
      // through state.Ini.
      TAutoTask& weekly = ini.AutoTasks[1];
      weekly = TAutoTask(TaskFolder + "Photos.buj");
      weekly.BuProcess = asWeekly;
      TBackupForm buForm(settings);
      TToolTasks tools(buForm, home.file("vaultkeep.ini"));
      TAnsweringPrompter prompts;
      TMainState state;
      state.Ini = &ini;
      state.Prompts = &prompts;
      state.Tools = &tools;
      {
        TBuMainForm form(state);
        // The form needs the state to be built, so the state can learn of its window only
        // afterwards.
        state.Window = &form;
        form.show();
        form.TaskSchedulerAvailable = true;
        // Pairs a button's object name with the name of its picture: clicking sbAuto gives
        // main_auto_daily.
        for (const auto& [button, name] : {std::pair{"sbAuto", "auto_daily"}, std::pair{"AutoTaskBtn1", "auto_weekly"},
                                           std::pair{"sbScheduler", "scheduler"}}) {
          QTest::mouseClick(form.findChild<QToolButton*>(QLatin1String(button)), Qt::LeftButton);
          walk.Look(&form, QStringLiteral("main_%1").arg(QLatin1String(name)));
        }
        form.hide();
        // Cleared before the form is destroyed at the end of this block, so the state keeps no
        // dangling pointer.
        state.Window = nullptr;
      }
      TaskFolder = savedTaskFolder;
    });
    EXPECT_EQ(walk.Findings(), QStringList()) << walk.Findings().join(u'\n').toStdString();
  }
}

}  // namespace
