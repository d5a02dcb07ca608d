// The task editor window offscreen: its layout on a loaded task, its shows,
// the status-window pair, closing, its keys and the destination combo's menu.
#include "editor/ui/backup_editor.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QSplitter>
#include <QTabWidget>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "foundation/history_list.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "task/status_view.h"
#include "widgets/history_combo.h"
#include "widgets/widget_test_support.h"
#include "support/answering_prompter.h"
#include "editor_ui/editor_window_parts.h"

namespace {

// A task file as the INI class writes it (UTF-16 LE, CR LF).
QByteArray TaskFile(const QString& text) {
  QString crlf = text;
  crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  QByteArray out("\xFF\xFE", 2);
  out.append(reinterpret_cast<const char*>(crlf.utf16()), crlf.size() * 2);
  return out;
}

class TRecordingStatus : public StatusView {
 public:
  void ShowStatus(const QString& title, const QString& status, bool, int) override {
    shown = true;
    text = title + "|" + status;
  }
  void SetStatus(const QString&) override {}
  void SetInfo(const QString&) override {}
  bool Stopped() const override { return false; }
  void Close() override { shown = false; }
  bool shown = false;
  QString text;
};

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    QDir().mkpath(tmp.file("a"));
    QDir().mkpath(tmp.file("b"));
    // Sources outside the temporary folder are not available.
    task.CheckSourceDir = [this](const QString& dir, const QString&, bool, QString& fullDir) {
      fullDir = dir;
      return dir.startsWith(tmp.path()) ? 0 : kSourceNotAvailable;
    };
    taskName = tmp.write("golden.buj", TaskFile("[Global]\nDirCount=3\nDestination=" + tmp.file("dest") +
                                                "\n[Dir000]\nSource=" + tmp.file("a") +
                                                "\nEnabled=1\nFileCount=3\nByteCountH=0\nByteCountL=3000\n"
                                                "[Dir001]\nSource=" + tmp.file("b") +
                                                "\nEnabled=0\nFileMode=1\n"
                                                "[Dir002]\nSource=/nowhere/vk-missing\n"));
  }
  QWidget* Part(const char* name) { return editor.findChild<QWidget*>(name); }

  bool app_ = (EnsureWidgetApplication(), true);  // before the window
  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  TBackupTask task{prefs};
  THistoryList recent;
  TTestProgram program;  // outlives the editor
  TScriptedEditorDialogs dialogs;
  TBackupEditor editor{task, recent, nullptr, &dialogs};
  bool bound_ = (dialogs.Bind(editor), true);
  QString taskName;
};

TEST_F(EditorWindow, OpensOnAGoldenTaskWithEveryPartOfTheLayout) {
  prefs.StartSettings.ScanOnStart = false;  // the counts stored in the task are shown
  task.ActTaskName = taskName;
  editor.show();
  for (const char* name :
       {"NewTaskBtn", "sbSaveTask", "LoadTaskBtn", "LoadListBtn", "sbSaveTaskAs", "bbShortcut", "ProtBtn",
        "sbScheduler", "sbAuto", "laTaskName", "sbMenu", "DestPanel", "laDest", "rbWin", "rbFtp", "pcDest", "tsWin",
        "BuZiel", "btnDestTools", "tsFtp", "edtFtp", "btnDestDir", "paTaskLog", "lblLastSave", "LastBuTime", "lblSum",
        "StartBtn", "pcMain", "tsDirectories", "tsSettings", "tsOptions", "pcSelection", "tsSubDir", "tsFiles",
        "tsTypes", "pnSelections", "paRight", "pcTools", "tsDirs", "edFolder", "tsFTypes", "spMain", "spDirectories",
        "paClose", "bbBack", "bbtInfo", "SelectedDirBox", "cbTimeSlot", "BuModeCB", "cbSync", "FilterListe",
        "paDriveId", "rbDrives", "rbZipDir", "PhPathBtn", "AddBtn", "btFolder", "IncludeRB", "rbExcludeDirs"})
    EXPECT_NE(Part(name), nullptr) << name;
  EXPECT_EQ(editor.findChild<QSplitter*>("spMain")->widget(1), Part("paRight"));
  EXPECT_EQ(editor.findChild<QSplitter*>("spDirectories")->widget(1), Part("pnSelections"));

  EXPECT_EQ(editor.Session().CaptType, ctBuTask);
  EXPECT_EQ(editor.laTaskName->text(), "Backup task: golden");
  EXPECT_TRUE(editor.windowTitle().endsWith("Configure backup task [golden.buj]")) << editor.windowTitle().toStdString();
  ASSERT_EQ(editor.SelectedDirBox->count(), 3);
  EXPECT_EQ(editor.SelectedDirBox->item(1)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(editor.SelectedDirBox->item(2)->flags() & Qt::ItemIsEnabled);  // not available
  EXPECT_EQ(editor.SelectedDirBox->currentRow(), 0);
  EXPECT_EQ(editor.lblSum->text(), "3 files totaling 2.93 KiB");
  editor.SelectedDirBox->setCurrentRow(1);  // chosen files have no types
  EXPECT_FALSE(editor.pcSelection->isTabVisible(2));

  // A window of each main page for review.
  const char* pages[] = {"editor_directories", "editor_settings", "editor_options"};
  for (int i = 0; i < 3; ++i) {
    editor.pcMain->setCurrentIndex(i);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString shot = SaveScreenshot(&editor, pages[i]);
    QFile::remove("/work/notes/shots-87/" + QFileInfo(shot).fileName());
    QFile::copy(shot, "/work/notes/shots-87/" + QFileInfo(shot).fileName());
  }
}

TEST_F(EditorWindow, FirstShowAndLaterShows) {
  task.ActTaskName = taskName;
  editor.ShowPageIndex = 2;
  editor.show();
  EXPECT_FALSE(editor.FirstInit);
  EXPECT_EQ(editor.pcMain->currentIndex(), 2);
  EXPECT_EQ(editor.ShowPageIndex, 0);
  EXPECT_EQ(editor.pcSelection->currentIndex(), 0);
  EXPECT_EQ(editor.pcTools->currentIndex(), 0);
  EXPECT_FALSE(editor.lblLastSave->isVisibleTo(&editor));
  EXPECT_EQ(editor.lbOptions->currentRow(), 3);
  EXPECT_EQ(editor.AddBtn->text(), "Add directories\nto task");
  EXPECT_FALSE(editor.Settings.UForm.UseDefault);
  editor.hide();

  // A later show loads the task again: a missing file gives a new task of that name.
  editor.lblLastSave->show();
  task.ActTaskName = tmp.file("other.buj");
  editor.show();
  EXPECT_TRUE(editor.lblLastSave->isVisibleTo(&editor));  // first-show work is not done again
  EXPECT_EQ(editor.Session().CaptType, ctNewTask);
  EXPECT_EQ(editor.laTaskName->text(), "New task: other");
  EXPECT_EQ(editor.SelectedDirBox->count(), 0);
  EXPECT_TRUE(task.SourceList.empty());
  EXPECT_EQ(editor.pcMain->currentIndex(), 0);
  editor.hide();

  task.ActTaskName.clear();
  editor.show();
  EXPECT_EQ(editor.Session().CaptType, ctNew);
  EXPECT_EQ(editor.laTaskName->text(), "New backup task");
}

TEST_F(EditorWindow, StatusWindowDisablesTheEditorUntilHidden) {
  TRecordingStatus status;
  task.StatusWindow = &status;
  task.ActTaskName = taskName;
  editor.show();
  editor.ShowStatusWindow("Scan", "/a", true, 100);
  EXPECT_TRUE(status.shown);
  EXPECT_EQ(status.text, "Scan|/a");
  EXPECT_FALSE(editor.isEnabled());
  editor.HideStatusWindow();
  EXPECT_FALSE(status.shown);
  EXPECT_TRUE(editor.isEnabled());
  EXPECT_EQ(editor.focusWidget(), editor.SelectedDirBox);

  // Not while the main window is minimised.
  program.Minimized = true;
  editor.Program = program.Parts();
  editor.ShowStatusWindow("Scan", "/a", true, 100);
  EXPECT_FALSE(status.shown);
  EXPECT_TRUE(editor.isEnabled());
}

TEST_F(EditorWindow, CloseAsksWhetherToSave) {
  TAnsweringPrompter prompts;
  task.Prompts = &prompts;
  task.ActTaskName = taskName;
  struct Case {
    TModalResult answer;
    bool closes;
    TEditStatus after;
  };
  for (const Case c : {Case{mrCancel, false, esChanged}, Case{mrNo, true, esSaved}, Case{mrYes, true, esSaved}}) {
    SCOPED_TRACE(c.answer);
    prompts.yesNoCancel = c.answer;
    editor.show();
    editor.BuZiel->setEditText(tmp.file("dest2"));  // a change
    ASSERT_EQ(task.EditStatus, esChanged);
    prompts.asked.clear();
    editor.bbBack->click();
    EXPECT_EQ(editor.isVisible(), !c.closes);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(editor.isVisible(), !c.closes);
    // Asked once by "Close" and, while the window stays, once more by Escape.
    EXPECT_EQ(prompts.asked.count("Save changed task to \"golden.buj\"?"), c.closes ? 1 : 2);
    EXPECT_EQ(task.EditStatus, c.after);
    editor.hide();
  }
  // Saved on "Yes".
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(taskName).ReadString("Global", "Destination", ""), tmp.file("dest2"));
}

TEST_F(EditorWindow, StoredProportionsPlaceThePanels) {
  TTempDir dir;
  const QString ini = dir.write("vk.ini", QString::fromUtf8("[MainWindow]\nWidth=1200\nHeight=800\n"
                                                           "AutoWidth=350‰\nSelectionsHeight=600‰\n"
                                                           "[RecentBuTasks]\nHistory0=a.buj\nHistory1=A.buj\n"
                                                           "[BDestination]\nHistory0=/mnt/x\nHistory1=/mnt/y\n"
                                                           "[Backup]\nLastDest=/mnt/y\n")
                                              .toUtf8());
  recent.SetCaseSensitive(true);
  editor.LoadFromIni(ini);
  EXPECT_EQ(recent.Strings(), QStringList({"a.buj", "A.buj"}));
  EXPECT_EQ(editor.BuZiel->currentText(), "/mnt/y");
  EXPECT_EQ(editor.BuZiel->count(), 2);
  editor.show();
  EXPECT_NEAR(editor.paRight->width() * 1000 / editor.width(), 350, 15);  // 35 % of the client width
  EXPECT_NEAR(editor.pnSelections->height() * 1000 / editor.tsDirectories->height(), 600, 30);

  // Written back: the proportions as the window has them, the lists as read.
  editor.SaveToIni(ini);
  TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_NEAR(back.ReadString("MainWindow", "AutoWidth", "").chopped(1).toInt(), 350, 10);
  EXPECT_EQ(back.ReadString("RecentBuTasks", "History1", ""), "A.buj");
  EXPECT_EQ(back.ReadString("BDestination", "History1", ""), "/mnt/y");
}

// A program INI the editor cannot read leaves its defaults: the program
// reports that INI, and its start goes on.
TEST_F(EditorWindow, AnUnreadableProgramIniLeavesTheDefaults) {
  TTempDir dir;
  QDir().mkpath(dir.file("vk.ini"));
  EXPECT_NO_THROW(editor.LoadFromIni(dir.file("vk.ini")));
  EXPECT_EQ(editor.BuZiel->count(), 0);
}

TEST_F(EditorWindow, DestinationMenuEditsThroughTheClipboard) {
  editor.show();
  THistoryCombo* combo = editor.BuZiel;
  combo->AssignList({"/mnt/a", "/mnt/b"});
  auto* menu = combo->findChild<QMenu*>("pmComboBox");
  ASSERT_NE(menu, nullptr);
  auto item = [menu](const char* name) { return menu->findChild<QAction*>(name); };
  auto open = [menu] {
    menu->popup(QPoint(0, 0));
    menu->hide();
  };
  struct Case {
    const char* item;
    QString clipboardBefore;
    int selFrom, selLen;
    QString text, clipboard;
  };
  const Case cases[] = {
      {"pmiCut", "x", 4, 2, "/mnt", "/a"},
      {"pmiCopy", "x", 0, 4, "/mnt/a", "/mnt"},
      {"pmiPaste", "/srv", 0, 4, "/srv/a", "/srv"},
      {"pmiDelete", "x", 0, 5, "a", "x"},
  };
  for (const Case& c : cases) {
    combo->setEditText("/mnt/a");
    combo->lineEdit()->setSelection(c.selFrom, c.selLen);
    QApplication::clipboard()->setText(c.clipboardBefore);
    task.EditStatus = esSaved;
    open();
    EXPECT_TRUE(item(c.item)->isEnabled()) << c.item;
    item(c.item)->trigger();
    EXPECT_EQ(combo->currentText(), c.text) << c.item;
    EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard) << c.item;
    EXPECT_EQ(task.EditStatus, esChanged) << c.item;
  }
  // Without a selection or clipboard text the edits are offered disabled.
  combo->lineEdit()->deselect();
  QApplication::clipboard()->clear();
  open();
  for (const char* name : {"pmiCut", "pmiCopy", "pmiDelete", "pmiPaste"}) EXPECT_FALSE(item(name)->isEnabled()) << name;
  EXPECT_TRUE(item("pmiClearList")->isEnabled());

  // "Clear whole list" keeps the current text.
  combo->setEditText("/mnt/new");
  OnNextModal("ShowMsgDialog", [](QWidget* d) {
    for (auto* b : d->findChildren<QAbstractButton*>())
      if (b->isVisible() && b->text().remove('&') == "Yes") b->click();
  });
  item("pmiClearList")->trigger();
  EXPECT_EQ(combo->HistoryList().Strings(), QStringList{"/mnt/new"});
  EXPECT_EQ(combo->currentText(), "/mnt/new");
  open();
  EXPECT_FALSE(item("pmiClearList")->isEnabled());

  // "Edit list ..." opens the history editor on the list.
  QStringList shown;
  ClickInNextModal("EditHistListDialog", "CancelBtn", [&shown](QWidget* d) {
    auto* list = d->findChild<QListWidget*>("lbxStringList");
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  });
  item("pmiEditList")->trigger();
  EXPECT_EQ(shown, QStringList{"/mnt/new"});
}

// Each key, pressed while the destination's edit has the focus, shows its pages.
class EditorKeys : public EditorWindow {};

TEST_F(EditorKeys, EachKeyShowsItsPages) {
  task.ActTaskName = taskName;
  editor.show();
  QApplication::setActiveWindow(&editor);
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    int row;  // the current source entry
    int main, selection, tools;
    const char* focus;  // the control that has the focus after it; nullptr: the edit keeps it
  };
  const Qt::KeyboardModifiers cs = Qt::ControlModifier | Qt::ShiftModifier;
  const Case cases[] = {
      {"Ctrl+Shift+A", Qt::Key_A, cs, 0, 0, 0, 1, nullptr},
      {"Ctrl+Shift+B", Qt::Key_B, cs, 0, 0, 0, 1, nullptr},
      {"Ctrl+Shift+D", Qt::Key_D, cs, 0, 0, 0, 1, nullptr},
      {"Ctrl+Shift+F", Qt::Key_F, cs, 0, 0, 1, 1, nullptr},
      {"Ctrl+Shift+Y", Qt::Key_Y, cs, 0, 0, 2, 1, "IncludeRB"},
      {"Ctrl+Shift+Y without types", Qt::Key_Y, cs, 1, 0, 1, 1, nullptr},
      {"Ctrl+B", Qt::Key_B, Qt::ControlModifier, 0, 0, 0, 1, "SelectedDirBox"},
      {"Ctrl+D", Qt::Key_D, Qt::ControlModifier, 0, 0, 0, 0, nullptr},
      {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, 0, 0, 1, 1, nullptr},
      {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, 0, 2, 1, 1, "gbSync"},
      {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, 0, 1, 1, 1, "gbMethod"},
      {"Ctrl+T", Qt::Key_T, Qt::ControlModifier, 0, 0, 1, 0, nullptr},
      {"Ctrl+U", Qt::Key_U, Qt::ControlModifier, 0, 0, 0, 1, "rbExcludeDirs"},
      {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, 0, 0, 2, 1, nullptr},
      {"Ctrl+Y without types", Qt::Key_Y, Qt::ControlModifier, 1, 0, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    editor.SelectedDirBox->setCurrentRow(c.row);
    editor.pcMain->setCurrentIndex(1);
    editor.pcSelection->setCurrentIndex(1);
    editor.pcTools->setCurrentIndex(1);
    editor.BuZiel->lineEdit()->setFocus();
    QTest::keyClick(editor.BuZiel->lineEdit(), Qt::Key(c.key), c.mods);
    EXPECT_EQ(editor.pcMain->currentIndex(), c.main) << c.name;
    EXPECT_EQ(editor.pcSelection->currentIndex(), c.selection) << c.name;
    EXPECT_EQ(editor.pcTools->currentIndex(), c.tools) << c.name;
    QWidget* focus = editor.focusWidget();
    if (c.focus)
      EXPECT_EQ(focus ? focus->objectName() : QString(), c.focus) << c.name;
    else
      EXPECT_TRUE(focus == editor.BuZiel || focus == editor.BuZiel->lineEdit()) << c.name;
  }
  // A key the editor does not own reaches the edit.
  editor.BuZiel->setEditText(QString());
  QTest::keyClick(editor.BuZiel->lineEdit(), Qt::Key_U);
  EXPECT_EQ(editor.BuZiel->currentText(), "u");
}

TEST_F(EditorKeys, MenuKeysAndHints) {
  task.ActTaskName = taskName;
  editor.show();
  QApplication::setActiveWindow(&editor);
  QStringList hints;
  dialogs.ShowHintWith = [&hints](QPoint, const QString& hint, bool) { hints << hint; };
  struct Case {
    const char* name;
    QWidget* focus;
    int row;
    QString hint;  // empty: none shown
  };
  const Case cases[] = {
      {"source list, no current entry", editor.SelectedDirBox, -1, ""},
      {"source list, enabled entry", editor.SelectedDirBox, 0, "Backup of directory enabled"},
      {"source list, disabled entry", editor.SelectedDirBox, 1, "Backup of directory disabled"},
      {"button with a hint", editor.LoadListBtn, 0, "Recently-opened tasks"},
      {"edit without a hint", editor.edFolder, 0, ""},
  };
  for (const Case& c : cases) {
    hints.clear();
    c.focus->setFocus();
    editor.SelectedDirBox->setCurrentRow(c.row);
    QTest::keyClick(c.focus, Qt::Key_F11);
    EXPECT_EQ(hints, c.hint.isEmpty() ? QStringList() : QStringList{c.hint}) << c.name;
  }
  QTest::keyClick(editor.BuZiel->lineEdit(), Qt::Key_F10);
  EXPECT_TRUE(editor.pmMain->isVisible());
  editor.pmMain->hide();
  QTest::keyClick(editor.BuZiel->lineEdit(), Qt::Key_F12);
  EXPECT_TRUE(editor.pmHelper->isVisible());
  editor.pmHelper->hide();
}

}  // namespace

namespace {

// The folder edit's placeholder button puts the chosen placeholder in place
// of the edit's selection; Cancel changes nothing.
TEST_F(EditorWindow, PlaceholderButtonReplacesTheFolderSelection) {
  editor.show();
  editor.edFolder->setText("/home/x");
  editor.edFolder->setSelection(6, 1);
  ClickInNextModal("PlaceHolderDialog", "CancelBtn");
  editor.PhPathBtn->click();
  EXPECT_EQ(editor.edFolder->text(), "/home/x");
  editor.edFolder->setSelection(6, 1);
  ClickInNextModal("PlaceHolderDialog", "OKBtn");
  editor.PhPathBtn->click();
  const QString text = editor.edFolder->text();
  EXPECT_TRUE(text.startsWith("/home/%") && text.endsWith("%") && text.size() > 8) << text.toStdString();
}

}  // namespace

namespace {

// Both recent-task menus mirror the list as it is when they open; a click
// opens that task, and an entry whose file is gone is reported and dropped.
TEST_F(EditorWindow, RecentTaskMenusMirrorTheListAndOpenTheTask) {
  TAnsweringPrompter prompts;
  task.Prompts = &prompts;
  const QString other = tmp.write("other.buj", TaskFile("[Global]\nDestination=" + tmp.file("dest") + "\n"));
  recent.AssignList({other, taskName, tmp.file("gone.buj"), "R&D.buj"});
  editor.show();
  auto texts = [](QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << a->text();
    return out;
  };
  for (QMenu* menu : {editor.itmTasks, editor.pmFiles}) {
    emit menu->aboutToShow();
    EXPECT_EQ(texts(menu), QStringList({other, taskName, tmp.file("gone.buj"), "R&&D.buj"})) << menu->objectName().toStdString();
  }
  EXPECT_EQ(editor.itmTasks->menuAction()->text(), "Recently-opened tasks");

  // The entry with Text in Menu, as it is when opened.
  auto click = [](QMenu* menu, const QString& text) {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
      if (a->text() == text) return a->trigger();
    ADD_FAILURE() << text.toStdString();
  };
  editor.pcTools->setCurrentIndex(1);
  click(editor.pmFiles, taskName);
  EXPECT_EQ(editor.laTaskName->text(), "Backup task: golden");
  EXPECT_EQ(editor.SelectedDirBox->count(), 3);
  EXPECT_EQ(editor.pcTools->currentIndex(), 0);
  // The opened task goes to the top of the list.
  EXPECT_EQ(recent.Strings().front(), taskName);

  // Kept changes stop it.
  editor.SetEditStatus(esChanged);
  prompts.yesNoCancel = mrCancel;
  click(editor.itmTasks, other);
  EXPECT_EQ(editor.laTaskName->text(), "Backup task: golden");
  prompts.yesNoCancel = mrNo;
  click(editor.itmTasks, other);
  EXPECT_EQ(editor.laTaskName->text(), "Backup task: other");

  click(editor.itmTasks, tmp.file("gone.buj"));
  EXPECT_EQ(prompts.errors, QStringList("File\n\"" + tmp.file("gone.buj") + "\"\nnot found!"));
  EXPECT_EQ(recent.IndexOf(tmp.file("gone.buj")), -1);
  EXPECT_EQ(editor.laTaskName->text(), "Backup task: other");
}

// An opened task shows its current entry whole: its subfolder tree and its
// totals, both when the window shows and when "Open" loads another task,
// also for a task whose counts were never stored.
TEST_F(EditorWindow, AnOpenedTaskShowsTheCurrentEntrysTreeAndTotals) {
  for (const char* sub : {"tree/one", "tree/two", "other/three"}) QDir().mkpath(tmp.file(sub));
  tmp.write("tree/one/f.txt", "12345");
  tmp.write("tree/top.txt", "123");
  tmp.write("tree/two/g.txt", "1");
  tmp.write("other/h.txt", "1");
  // Tasks as the editor saves them, without their counts.
  editor.show();
  auto taskOn = [this](const char* name, const char* source) {
    editor.ClearTask();
    editor.AddSourceDir(tmp.file(source), false);
    task.Task.Dest.Destination = tmp.file("dest");
    for (auto& entry : task.SourceList) entry->ICount = entry->IBytes = 0;
    EXPECT_TRUE(task.SaveTaskFile(tmp.file(name)));
    return tmp.file(name);
  };
  const QString tree = taskOn("tree.buj", "tree"), other = taskOn("other.buj", "other");
  editor.hide();
  auto children = [this] {
    QStringList names;
    QTreeWidgetItem* top = editor.DirTreeView->topLevelItem(0);
    for (int i = 0; top && i < top->childCount(); ++i) names << top->child(i)->text(0);
    names.sort();
    return names;
  };
  task.ActTaskName = tree;
  editor.show();
  EXPECT_EQ(editor.SelectedDirBox->currentRow(), 0);
  EXPECT_EQ(children(), QStringList({"one", "two"}));
  EXPECT_TRUE(editor.IncludeSumme->text().startsWith("3 files")) << editor.IncludeSumme->text().toStdString();
  EXPECT_EQ(editor.lblDirTotal->text(), editor.IncludeSumme->text());
  EXPECT_FALSE(editor.sbSaveTask->isEnabled());  // showing it changed nothing

  EXPECT_TRUE(editor.OpenTask(other, false));
  EXPECT_EQ(children(), QStringList({"three"}));
  EXPECT_TRUE(editor.IncludeSumme->text().startsWith("1 file")) << editor.IncludeSumme->text().toStdString();
  EXPECT_FALSE(editor.sbSaveTask->isEnabled());
}

// Return in a field confirms the field and nothing more: no default button
// starts "New" (whose question and wizard could drop the edit); a focused
// button still takes it.
TEST_F(EditorWindow, ReturnInAFieldKeepsTheEdit) {
  task.ActTaskName = taskName;
  editor.show();
  TAnsweringPrompter prompts;  // keeps every change
  task.Prompts = &prompts;
  auto asked = [&prompts] { return prompts.asked.count("Save changed task to \"golden.buj\"?"); };
  for (QPushButton* b : editor.findChildren<QPushButton*>()) {
    if (b->window() == &editor) {
      EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
    }
  }
  struct Case {
    const char* name;
    QLineEdit* field;
    const char* typed;
  };
  editor.pcMain->setCurrentWidget(editor.tsSettings);
  editor.rbZip->click();
  for (const Case& c : {Case{"destination", editor.BuZiel->lineEdit(), "/elsewhere"},
                        Case{"size", editor.cbZipSize->lineEdit(), "1234"},
                        Case{"zip name", editor.ZipNameEdit, "named"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.field->isVisible());
    c.field->setFocus();
    c.field->selectAll();
    QTest::keyClicks(c.field, c.typed);
    QTest::keyClick(c.field, Qt::Key_Return);
    QTest::keyClick(c.field, Qt::Key_Enter);
    EXPECT_EQ(asked(), 0);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.sbSaveTask->isEnabled());  // still changed, still there
    EXPECT_EQ(editor.laTaskName->text(), "Backup task: golden");
  }
  EXPECT_EQ(task.Task.Dest.Destination, "/elsewhere");
  editor.NewTaskBtn->setFocus();
  QTest::keyClick(editor.NewTaskBtn, Qt::Key_Return);
  EXPECT_EQ(asked(), 1);
}

// The log line of the destination panel opens the log settings page.
TEST_F(EditorWindow, TheLogLineOpensTheLogSettings) {
  task.ActTaskName = taskName;
  editor.show();
  editor.pcMain->setCurrentIndex(0);
  editor.lbOptions->setCurrentRow(0);
  QTest::mouseClick(editor.paTaskLog, Qt::LeftButton);
  EXPECT_EQ(editor.pcMain->currentWidget(), editor.tsOptions);
  EXPECT_EQ(editor.lbOptions->currentRow(), 3);
}

// In German every text of the editor that the catalogue translates is German:
// the option pages' list, the type lists' column titles, and the boxes made
// after the window was translated.
TEST(EditorInGerman, NoTextStaysEnglish) {
  TLookScope german(TLook::German);
  TEditorWindowParts parts;
  parts.editor.show();
  EXPECT_EQ(UntranslatedTexts(&parts.editor), QStringList());
  EXPECT_EQ(parts.editor.lbOptions->item(0)->text(), "Auftragsbeschreibung");
  // Before any source entry is shown, too.
  EXPECT_EQ(parts.editor.FilterBtn->text(), "Einstellungen");
}

// A new pixel density of the window's screen rescales the window once; the
// same density again changes nothing.
TEST_F(EditorWindow, ADensityChangeOfTheScreenRescalesOnce) {
  editor.show();
  QScreen* screen = editor.windowHandle()->screen();
  const int dpi = qRound(screen->logicalDotsPerInch());
  const QSize before = editor.size();
  emit screen->logicalDotsPerInchChanged(dpi);
  EXPECT_EQ(editor.size(), before);
  emit screen->logicalDotsPerInchChanged(dpi * 3 / 2);
  const QSize scaled(before.width() * 3 / 2, before.height() * 3 / 2);
  EXPECT_EQ(editor.size(), scaled);
  emit screen->logicalDotsPerInchChanged(dpi * 3 / 2);
  EXPECT_EQ(editor.size(), scaled);
  emit screen->logicalDotsPerInchChanged(dpi);
  EXPECT_EQ(editor.size(), before);
}

}  // namespace
