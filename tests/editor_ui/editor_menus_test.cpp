// The editor's menus, driven offscreen: every item of the navigation menu
// shows its pages, focuses its control and presses its button or runs its
// command; the main menu's scheduler commands follow the scheduler; the
// task and destination menus; screenshots of the open menus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>
#include <map>
#include <memory>

#include "editor_ui/editor_window_parts.h"
#include "foundation/unicode_ini_file.h"
#include "widgets/history_combo.h"
#include "support/answering_prompter.h"
#include "task/extension_list.h"

namespace {

// Fixture with a shown editor that holds one source folder. The dialogs that menu commands would
// open are replaced by functions that note their call in calls and answer as if cancelled, so a
// command can be checked without a window waiting for input.
class EditorMenus : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    task.Prompts = &prompter;
    // Has to precede AddSourceDir below, so that the temp folder is accepted without a look at
    // drives or labels.
    TakeSourceDirsAsGiven();
    QDir().mkpath(tmp.file("src/sub"));
    // Focus and visibility checks need a shown window: a control in a hidden one is never visible.
    editor.show();
    QApplication::setActiveWindow(&editor);
    // Gives the source pages an entry to work on; the test for a files-only entry changes the
    // first one in the list.
    ASSERT_GE(editor.AddSourceDir(tmp.file("src"), false), 0);
    dialogs.ChooseFolderWith = [this](const QString& title, const QString&) {
      calls << "ChooseFolder: " + title;
      return QString();
    };
    dialogs.ChooseTimePlaceholderWith = [this](QPoint) {
      calls << "ChooseTimePlaceholder";
      return QString();
    };
    dialogs.EditNameFilterWith = [this](QPoint, TTextFilter&) {
      calls << "EditNameFilter";
      return false;
    };
    dialogs.EditFtpWith = [this](TFtpParams&) {
      calls << "EditFtp";
      return false;
    };
  }
  // Searches submenus too, since findChild looks through all descendants. Returns null for an
  // unknown name.
  QAction* Action(QMenu* menu, const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); }
  QWidget* Part(const QString& name) { return editor.findChild<QWidget*>(name); }

  TAnsweringPrompter prompter;
  // Calls of the replaced dialogs in order; the navigation test clears it before each item.
  QStringList calls;
};

// What one navigation item must do: the pages shown (-1: not looked at), the
// focused control and the button pressed or command run.
struct THelperCase {
  const char* item;
  int main, selection, tools;
  const char* focus;   // object name; nullptr: not looked at
  // Two more values are in use: "changed" expects the task's edit status to become esChanged, and
  // an empty text checks pages and focus only. Several buttons are separated by commas, and each
  // must be pressed exactly once. The names are object names of buttons in the editor.
  const char* effect;  // "button:NAME" pressed, "call:TEXT" of a replaced command, "option:N", "disabled"
};

// The rows run in this order on one and the same editor, so what an item sets stays in force for
// the rows after it. A new item whose control depends on such a setting has to stand before the
// row that changes it.
const THelperCase kHelperCases[] = {
    {"hmSelectLocal", -1, -1, -1, nullptr, "button:rbWin"},
    {"hmDestDir", 0, -1, -1, nullptr, "call:ChooseFolder: Select destination directory"},
    {"hmEditDest", -1, -1, -1, "BuZiel", "button:rbWin"},
    {"hmAccount", -1, -1, -1, nullptr, "button:btnAccount"},
    {"hmVolume", -1, -1, -1, nullptr, "changed"},
    {"hmPlaceholder", -1, -1, -1, "BuZiel", "call:ChooseTimePlaceholder"},
    {"hmSelectFtp", -1, -1, -1, nullptr, "call:EditFtp"},
    {"hmFtpConnection", -1, -1, -1, nullptr, "disabled"},
    {"hmAddDir", 0, 0, 0, "DirTreeView", "button:btFolder"},
    {"hmAddFiles", 0, 0, 0, "DirTreeView", "button:btAddFile"},
    {"hmSourceList", 0, 0, 0, "SelectedDirBox", ""},
    {"hmRemoveDir", 0, 0, 0, "DirTreeView", "button:RemBtn"},
    {"hmSubDirs", 0, 0, 0, "DirTreeView", ""},
    {"hmAllExcept", 0, 0, 0, "DirTreeView", "button:rbExcludeDirs"},
    {"hmTaggedOnly", 0, 0, 0, "DirTreeView", "button:rbIncludeDirs"},
    {"hmEditDirFilter", 0, 0, 0, "DirTreeView", "button:EditDirFilterBtn"},
    {"hmApplyDirFilter", 0, 0, 0, "DirTreeView", "button:ApplyDirFilterBtn"},
    {"hmRemDirFilter", 0, 0, 0, "DirTreeView", "button:RemDirFilterBtn"},
    {"hmSubDirsUpdate", 0, 0, 0, "DirTreeView", "button:btnUpdate"},
    {"hmFiles", 0, 1, 0, "FilterBtn", ""},
    {"hmNameFilter", 0, 1, 0, "FilterBtn", "call:EditNameFilter"},
    {"hmTimeSlot", 0, 1, 0, "cbTimeSlot", ""},
    {"hmFilesUpdate", 0, 1, 0, "FilterBtn", "button:btnFilesUpdate"},
    {"hmTypes", 0, 2, 1, "lvInclude", ""},
    {"hmExtFilter", 0, 2, 1, "lvInclude", "button:ExtFilterBtn"},
    {"hmAllIn", 0, 2, 1, "lvInclude", "button:AlleAnBtn"},
    {"hmSomeIn", 0, 2, 1, "lvInclude", "button:AnBtn"},
    {"hmAllOut", 0, 2, 1, "lvInclude", "button:AlleAusBtn"},
    {"hmTypesUpdate", 0, 2, 1, "lvInclude", "button:btnTypesUpdate"},
    {"hmPresets", 0, 2, 1, "FilterListe", ""},
    {"hmPresetNew", 0, 2, 1, "FilterListe", "button:NeuFilterBtn"},
    {"hmPresetUpdate", 0, 2, 1, "FilterListe", "button:UpdateFilterBtn"},
    {"hmPresetApply", 0, 2, 1, "FilterListe", "button:UseFilterBtn"},
    {"hmPresetRemove", 0, 2, 1, "FilterListe", "button:DelFilterBtn"},
    {"hmPresetLoad", 0, 2, 1, "FilterListe", "button:LoadFilterBtn"},
    {"hmPresetSave", 0, 2, 1, "FilterListe", "button:SaveFilterBtn"},
    {"hmSettings", 1, -1, -1, "gbMethod", ""},
    // Before the zip layouts, which leave no backup mode to choose.
    {"hmBuMode", 1, -1, -1, "BuModeCB", ""},
    {"hmProcess", 1, -1, -1, "gbProcess", ""},
    {"hmOther", 1, -1, -1, "gbOther", ""},
    {"hmDrives", 1, -1, -1, nullptr, "button:rbSingle,rbDrives"},
    {"hmOrigin", 1, -1, -1, nullptr, "button:rbSingle,rbOrigin"},
    {"hmRoot", 1, -1, -1, nullptr, "button:rbSingle,rbRoot"},
    {"hmOneDir", 1, -1, -1, nullptr, "button:rbSingle,rbOneDir"},
    {"hmOneZip", 1, -1, -1, nullptr, "button:rbZip,rbOneZip"},
    {"hmZipRoot", 1, -1, -1, nullptr, "button:rbZip,rbZipRoot"},
    {"hmZipDir", 1, -1, -1, nullptr, "button:rbZip,rbZipDir"},
    {"hmZipOrg", 1, -1, -1, nullptr, "button:rbZip,rbZipOrg"},
    {"hmZipName", -1, -1, -1, nullptr, "disabled"},
    {"hmSync", 2, -1, -1, "gbSync", ""},
    {"hmSecure", 2, -1, -1, "gbSecure", ""},
    {"hmMail", 2, -1, -1, "gbMail", ""},
    {"hmPrograms", 2, -1, -1, "gbPrograms", ""},
    {"hmOpt0", 2, -1, -1, nullptr, "option:0"},
    {"hmOpt1", 2, -1, -1, nullptr, "option:1"},
    {"hmOpt2", 2, -1, -1, nullptr, "option:2"},
    {"hmOpt3", 2, -1, -1, nullptr, "option:3"},
    {"hmOpt4", 2, -1, -1, nullptr, "option:4"},
    {"hmOpt5", 2, -1, -1, nullptr, "option:5"},
    {"hmOpt6", 2, -1, -1, nullptr, "option:6"},
    {"hmOpt7", 2, -1, -1, nullptr, "option:7"},
    {"hmOpt8", 2, -1, -1, nullptr, "option:8"},
    {"hmOpt9", 2, -1, -1, nullptr, "option:9"},
    {"hmOpt10", 2, -1, -1, nullptr, "option:10"},
    {"hmOpt11", 2, -1, -1, nullptr, "option:11"},
    {"hmOpt12", 2, -1, -1, nullptr, "option:12"},
    {"hmOpt13", 2, -1, -1, nullptr, "option:13"},
    {"hmOpt14", 2, -1, -1, nullptr, "option:14"},
};

TEST_F(EditorMenus, EveryNavigationItemShowsItsPagesFocusAndCommand) {
  // The table covers the whole menu.
  QStringList items, covered;
  // Only names starting with "hm" count, which leaves out other actions found below the menu.
  for (QAction* a : editor.pmHelper->findChildren<QAction*>())
    if (a->objectName().startsWith("hm")) items << a->objectName();
  for (const THelperCase& c : kHelperCases) covered << c.item;
  // Table and menu may differ in order, so both are sorted. Duplicates stay in, so a row entered
  // twice fails just like a missing one.
  items.sort();
  covered.sort();
  EXPECT_EQ(items, covered);

  // The pressed buttons only count their presses here: their own commands open windows.
  std::map<QString, std::unique_ptr<QSignalSpy>> presses;
  for (QAbstractButton* b : editor.findChildren<QAbstractButton*>()) {
    // Cuts all connections of a named push button, and has to happen before the spy is attached,
    // or the spy would be cut off as well. Radio buttons keep theirs, so they still switch the
    // editor's state.
    if (!b->objectName().isEmpty() && qobject_cast<QPushButton*>(b)) QObject::disconnect(b, nullptr, nullptr, nullptr);
    // The map is keyed by object name, so buttons without a name share one entry and only the last
    // of them is watched.
    presses[b->objectName()] = std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked);
  }
  for (const THelperCase& c : kHelperCases) {
    SCOPED_TRACE(c.item);
    // Other pages and another focus first.
    editor.pcMain->setCurrentIndex(c.main == 0 ? 2 : 0);
    // Each start page differs from the expected one, so a page that is right afterwards was really
    // switched to. For hmTypes, which expects 0, 2 and 1, the pages start at 2, 1 and 0.
    editor.pcSelection->setCurrentIndex(c.selection == 1 ? 0 : 1);
    editor.pcTools->setCurrentIndex(c.tools == 0 ? 1 : 0);
    // Moves the focus away from the control that the previous row left focused, as neighbouring
    // rows often expect the same one.
    editor.StartBtn->setFocus();
    calls.clear();
    // Set directly on the task, so that a "changed" row can tell whether the item itself marked
    // the task as changed.
    task.EditStatus = esSaved;
    for (auto& [name, spy] : presses) spy->clear();
    // A click on a disabled button emits nothing, and the state of the editor may have disabled
    // any of these. It is repeated for each row because an earlier item can change that state
    // again.
    for (const char* name : {"btFolder", "btAddFile", "RemBtn", "btnUpdate", "btnFilesUpdate", "btnTypesUpdate",
                             "EditDirFilterBtn", "ApplyDirFilterBtn", "RemDirFilterBtn", "ExtFilterBtn", "AlleAnBtn",
                             "AnBtn", "AlleAusBtn", "NeuFilterBtn", "UpdateFilterBtn", "UseFilterBtn", "DelFilterBtn",
                             "LoadFilterBtn", "SaveFilterBtn", "btnAccount"})
      Part(name)->setEnabled(true);

    QAction* action = Action(editor.pmHelper, c.item);
    ASSERT_NE(action, nullptr);
    const QString effect = QString::fromLatin1(c.effect);
    // A disabled item is not triggered and has no pages or focus to check, so the row ends here.
    if (effect == "disabled") {
      EXPECT_FALSE(action->isEnabled());
      continue;
    }
    // Triggering a disabled action does nothing, so without this check the row would fail later
    // with a less clear message.
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    if (c.main >= 0) {
      EXPECT_EQ(editor.pcMain->currentIndex(), c.main);
    }
    if (c.selection >= 0) {
      EXPECT_EQ(editor.pcSelection->currentIndex(), c.selection);
    }
    if (c.tools >= 0) {
      EXPECT_EQ(editor.pcTools->currentIndex(), c.tools);
    }
    if (c.focus) {
      QWidget* expected = Part(c.focus);
      QWidget* focused = editor.focusWidget();
      ASSERT_NE(expected, nullptr);
      // Checked before the focus itself, so that a hidden or disabled control is reported as such
      // and not as a wrong focus.
      ASSERT_TRUE(expected->isVisible() && expected->isEnabled()) << "cannot take the focus";
      // Group boxes such as gbMethod pass the focus to a control inside them, so a focused
      // descendant counts as well.
      EXPECT_TRUE(focused && (focused == expected || expected->isAncestorOf(focused)))
          << "focus on " << (focused ? focused->objectName().toStdString() : "nothing");
    }
    if (effect.startsWith("button:")) {
      // Skips the seven characters of "button:". For hmZipDir this leaves rbZip and rbZipDir, the
      // kind of method and the layout within it.
      for (const QString& name : effect.mid(7).split(',')) {
        EXPECT_EQ(presses[name]->count(), 1) << name.toStdString();
      }
      // No other watched button may have been pressed. Rows with another kind of effect do not
      // check this.
      for (auto& [name, spy] : presses) {
        if (!effect.mid(7).split(',').contains(name)) {
          EXPECT_EQ(spy->count(), 0) << name.toStdString() << " pressed too";
        }
      }
    } else if (effect.startsWith("call:")) {
      // Compares the whole list, so the command must have run exactly once and no other replaced
      // dialog may have opened.
      EXPECT_EQ(calls, QStringList{effect.mid(5)});
    } else if (effect.startsWith("option:")) {
      // The row in the option list and the page beside it must agree, as either could move without
      // the other.
      EXPECT_EQ(editor.lbOptions->currentRow(), effect.mid(7).toInt());
      EXPECT_EQ(editor.pcOptions->currentIndex(), effect.mid(7).toInt());
    } else if (effect == "changed") {
      EXPECT_EQ(task.EditStatus, esChanged);
    }
  }
  // The method items leave both buttons of their layout checked.
  Action(editor.pmHelper, "hmZipDir")->trigger();
  // Both are looked at together after the loop, since the rows above count presses and not the
  // checked state.
  EXPECT_TRUE(editor.rbZip->isChecked());
  EXPECT_TRUE(editor.rbZipDir->isChecked());
}

TEST_F(EditorMenus, TypesItemsStopOnTheMainPageForAFilesOnlyEntry) {
  task.SourceList.front()->SubDirMode = sdmFiles;
  // The mode was changed behind the editor's back, so the controls have to be refreshed from the
  // entry before the item is tried.
  editor.ShowCurrentEntry();
  editor.pcMain->setCurrentIndex(2);
  // For an ordinary entry hmTypes goes on to page 2, as the table above expects. Here the
  // selection has to stay on page 1 while the main page still changes from 2 to 0.
  editor.pcSelection->setCurrentIndex(1);
  Action(editor.pmHelper, "hmTypes")->trigger();
  EXPECT_EQ(editor.pcMain->currentIndex(), 0);
  EXPECT_EQ(editor.pcSelection->currentIndex(), 1);
}

TEST_F(EditorMenus, DestinationItemsFollowTheDestinationKind) {
  auto shown = [this] {
    // popup() emits aboutToShow and returns at once, unlike exec(), so the items are read as the
    // user would see them in the open menu.
    editor.pmHelper->popup(editor.mapToGlobal(QPoint(0, 0)));
    QStringList visible;
    for (const char* name : {"hmDestDir", "hmEditDest", "hmAccount", "hmVolume", "hmPlaceholder", "hmFtpConnection"})
      if (Action(editor.pmHelper, name)->isVisible()) visible << name;
    editor.pmHelper->hide();
    return visible;
  };
  // The extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ(shown(), (QStringList{"hmDestDir", "hmEditDest", "hmAccount", "hmVolume", "hmPlaceholder"}));
  editor.rbFtp->setChecked(true);
  EXPECT_EQ(shown(), QStringList{"hmFtpConnection"});
}

TEST_F(EditorMenus, SchedulerCommandsOnlyWhileTheSchedulerIsAvailable) {
  editor.Program = program.Parts();
  task.ActTaskName = tmp.file("t.buj");
  // Setting Available tells the editor nothing, so the test asks for the update itself, here and
  // after the change below.
  editor.UpdateSchedulerItems();
  EXPECT_FALSE(editor.itmScheduledTasks->isEnabled());
  EXPECT_FALSE(editor.sbScheduler->isEnabled());
  // Triggered in spite of the missing scheduler: no request may reach the program.
  editor.itmAddSched->trigger();
  editor.itmEditSched->trigger();
  EXPECT_TRUE(program.Asked.isEmpty());

  program.Available = true;
  editor.UpdateSchedulerItems();
  EXPECT_TRUE(editor.itmScheduledTasks->isEnabled());
  EXPECT_TRUE(editor.sbScheduler->isEnabled());
  // A saved task is scheduled without a question, so the requests below come straight through.
  editor.SetEditStatus(esSaved);
  editor.itmAddSched->trigger();
  // The button makes the same request as the menu's add command, hence "new" twice in the expected
  // list.
  editor.sbScheduler->click();
  editor.itmEditSched->trigger();
  EXPECT_EQ(program.Asked,
            (QStringList{"new " + task.ActTaskName, "new " + task.ActTaskName, "edit " + task.ActTaskName}));
  editor.Program = {};
}

// "Task Scheduler" schedules only a saved task file: changes are saved (or
// dropped) through the editor's question first, and a cancelled question or a
// task never saved schedules nothing.
TEST_F(EditorMenus, OnlyASavedTaskFileIsScheduledAndChangesAreSavedFirst) {
  editor.Program = program.Parts();
  program.Available = true;
  editor.UpdateSchedulerItems();
  task.ActTaskName = tmp.file("t.buj");
  // The question names the file without its folder, although ActTaskName holds the full path.
  const QString question = "Save changed task to \"t.buj\"?";
  struct TCase {
    const char* name;
    TEditStatus status;  // esChanged: a new destination typed
    TModalResult answer;
    bool asked, scheduled;
    const char* savedDest;  // the destination in the file afterwards; nullptr: no file
  };
  // The rows build on one another through the task file. The cancelled row types d0 and writes
  // nothing; the next types d1 and saves it, which creates the file; the dropped row types d2, so
  // the file still holds d1, and it does so in the last row too.
  const TCase cases[] = {
      {"new", esNew, mrYes, false, false, nullptr},
      {"changed, cancelled", esChanged, mrCancel, true, false, nullptr},
      {"changed, saved", esChanged, mrYes, true, true, "d1"},
      {"changed, dropped", esChanged, mrNo, true, true, "d1"},
      {"saved", esSaved, mrCancel, false, true, "d1"},
  };
  // Counts the changed rows only, so d1 is the destination typed in the second of them.
  int typed = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.status == esChanged) {
      const QString dest = tmp.file(QStringLiteral("d%1").arg(typed++));
      QDir().mkpath(dest);
      // A new text each time, because setting the same text again would not count as a change.
      editor.BuZiel->setEditText(dest);
      ASSERT_EQ(task.EditStatus, esChanged);
    } else {
      editor.SetEditStatus(c.status);
    }
    // Set even where no question is expected: should the "saved" row ask after all, the cancel
    // would keep the task from being scheduled and the row would fail.
    prompter.yesNoCancel = c.answer;
    prompter.asked.clear();
    program.Asked.clear();
    editor.sbScheduler->click();
    // Looks for this one question only; other prompts in the list do not matter here.
    EXPECT_EQ(prompter.asked.contains(question), c.asked);
    EXPECT_EQ(program.Asked, c.scheduled ? QStringList{"new " + task.ActTaskName} : QStringList());
    if (c.savedDest) {
      // Reads the destination back from the file itself, which shows what was saved and not what
      // the editor currently holds.
      EXPECT_EQ(TUnicodeIniFile::CreateForRead(task.ActTaskName).ReadString("Global", "Destination", ""),
                tmp.file(c.savedDest));
    } else {
      // Holds for the first two rows only because they run before the row that creates the file.
      EXPECT_FALSE(QFileInfo::exists(task.ActTaskName));
    }
  }
  editor.Program = {};
}

TEST_F(EditorMenus, MainTaskAndDestinationMenusHoldTheirItems) {
  struct TMenuCase {
    QMenu* menu;
    QStringList texts;  // the visible items in order, submenus by their titles
  };
  // Looks at one level of a menu: a submenu appears as the text of its own entry, and its items
  // are checked in a row of their own.
  auto texts = [](QMenu* menu) {
    QStringList list;
    for (QAction* a : menu->actions())
      if (a->isVisible() && !a->isSeparator()) list << a->text();
    return list;
  };
  const TMenuCase cases[] = {
      {editor.pmMain, {"Backup task", "Actions", "Help"}},
      {editor.pmMain->findChild<QMenu*>("itmBackupTask"),
       {"New ...", "New for Thunderbird ...", "Open ...", "Open from task directory ...", "Save", "Save as ...",
        "Reset count ...", "Import ...", "Export ...", "Recently-opened tasks"}},
      {editor.pmMain->findChild<QMenu*>("itmActions"),
       {"Start backup", "Add directory to task ...", "Verify backup ...", "Scheduled tasks", "Create Desktop shortcut",
        "Logs",
        "Set default window size", "Update view"}},
      {editor.pmMain->findChild<QMenu*>("itmLogs"), {"Current log", "Show other ..."}},
      {editor.pmMain->findChild<QMenu*>("itmCurrentLog"), {"Show ...", "Delete ..."}},
      {editor.pmMain->findChild<QMenu*>("itmHelp"), {"Data backups", "Overview", "License", "Version", "Homepage"}},
      {editor.pmTask,
       {"Save task", "Save task as ...", "Start backup", "Create Desktop shortcut ...",
        "Show all files to be backed up ...", "Log settings",
        "Task description", "Cancel"}},
      {editor.pmDest,
       {"Connect to network resource using different credentials", "Select backup destination directory",
        "Use volume label instead of mount folder", "Insert placeholder", "Cancel"}},
  };
  for (const TMenuCase& c : cases) {
    // findChild gives null for a name that does not exist, so this stops the test before the menu
    // is used.
    ASSERT_NE(c.menu, nullptr);
    EXPECT_EQ(texts(c.menu), c.texts) << c.menu->objectName().toStdString();
  }
  // "Log settings" and "Task description" open their option pages.
  Action(editor.pmTask, "pmiLogfile")->trigger();
  EXPECT_EQ(editor.pcMain->currentWidget(), editor.tsOptions);
  EXPECT_EQ(editor.lbOptions->currentRow(), 3);
  // The option list stands on row 3 from the item before, so row 0 shows a real move.
  Action(editor.pmTask, "pmiTaskDesc")->trigger();
  EXPECT_EQ(editor.lbOptions->currentRow(), 0);
  // "Open from task directory ..." starts in the task folder, "Open ..." beside the task.
  QStringList starts;
  // This and the dialog functions below hold references to local lists, so they may be called only
  // while this test body runs. The empty answer cancels the dialog, and no task is opened.
  dialogs.ChooseOpenFileWith = [&](const QString&, const QString& start) {
    starts << start;
    return QString();
  };
  // TaskFolder is a global. No fatal check stands between here and the line that restores it, so
  // the old value comes back even when an expectation fails.
  const QString savedFolder = TaskFolder;
  TaskFolder = tmp.file("tasks/");
  // The folder has to exist, since a start folder that is missing gives way to the task folder and
  // both items would then look alike.
  QDir().mkpath(tmp.file("elsewhere"));
  task.ActTaskName = tmp.file("elsewhere/t.buj");
  // With the task marked as saved there are no changes to ask about before the open dialog
  // appears.
  editor.SetEditStatus(esSaved);
  Action(editor.pmMain, "itmOpenDefault")->trigger();
  Action(editor.pmMain, "itmOpenTask")->trigger();
  TaskFolder = savedFolder;
  EXPECT_EQ(starts, (QStringList{tmp.file("tasks/"), tmp.file("elsewhere/")}));
  // "for several tasks ..." asks for the tasks of the shortcut.
  QStringList chooses;
  dialogs.ChooseShortcutTasksWith = [&](const QString& title, const QString&) {
    chooses << title;
    return QStringList();
  };
  Action(editor.pmMain, "itmSeveralTasks")->trigger();
  EXPECT_EQ(chooses, QStringList{"Select one or more backup tasks for desktop shortcut"});
  // "Version" and the info button show the main window's version information.
  editor.Program = program.Parts();
  Action(editor.pmMain, "itmInfo")->trigger();
  editor.bbtInfo->click();
  EXPECT_EQ(program.Asked, QStringList({"version", "version"}));
  QStringList urls;
  // Records the address in place of opening a browser.
  dialogs.OpenUrlWith = [&](const QString& url) { urls << url; };
  Action(editor.pmMain, "itmHomepage")->trigger();
  // Stops here when nothing was recorded, as front() needs an element.
  ASSERT_EQ(urls.size(), 1);
  EXPECT_TRUE(urls.front().startsWith("https://"));
}

TEST_F(EditorMenus, ScreenshotsOfTheOpenMenus) {
  program.Available = true;
  editor.Program = program.Parts();
  struct TShot {
    QMenu* menu;
    const char* name;
  };
  QMenu* actions = editor.pmMain->findChild<QMenu*>("itmActions");
  // Taken by position: the destination submenu has to remain the first entry of the navigation
  // menu.
  QMenu* dest = editor.pmHelper->actions().front()->menu();
  const TShot shots[] = {{editor.pmMain, "editor_menu_main"},   {actions, "editor_menu_actions"},
                         {editor.pmTask, "editor_menu_task"},   {editor.pmDest, "editor_menu_dest"},
                         {editor.pmHelper, "editor_menu_helper"}, {dest, "editor_menu_helper_destination"}};
  for (const TShot& s : shots) {
    ASSERT_NE(s.menu, nullptr);
    // popup() does not wait for a choice, so the open menu can be captured and then hidden by the
    // test.
    s.menu->popup(editor.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(s.menu->isVisible()) << s.name;
    const QString path = SaveScreenshot(s.menu, s.name);
    // Checks only that a file with content was written; the picture itself is not compared. A
    // missing file has size 0 and fails too.
    EXPECT_TRUE(QFileInfo(path).size() > 0) << s.name;
    s.menu->hide();
  }
}

}  // namespace
