// The clean-up window offscreen: the controls of each subject and location
// kind, the type editor behind "Only these", the free-space text, and the
// window's own settings coming back after a loaded task.
#include "tools/ui/cleanup_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include "editor/ui/ftp_dialog.h"
#include "foundation/comma_text.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "tools/cleanup_scan.h"
#include "tools_ui/tool_window_test_support.h"
#include "widgets/widget_test_support.h"

namespace {

QString Title(QWidget* w, const char* name) { return Child<QGroupBox>(w, name)->title(); }
// The layout follows changed captions at the next pass of the event loop.
void Shot(QWidget* w, const char* name) {
  QCoreApplication::processEvents();
  SaveScreenshot(w, QString::fromLatin1(name));
}
// Compares pages by object name, so the expectations hold even if the pages change their order in
// the stack.
QString Page(QWidget* w, const char* name) {
  return Child<QStackedWidget>(w, name)->currentWidget()->objectName();
}

class CleanupWindow : public ::testing::Test {
 protected:
  // Writes the window's own settings before any test runs. They reappear in the expectations: Mode
  // 3 as age mode 3 (months), Types 2 with "tmp" as ctExceptTypes, and the two History0 entries as
  // the folder and synchronisation boxes. EmptyDirs is stored as false while the tests expect
  // RetainEmptyDirs to be true and cbEmptyDirs to be ticked.
  void SetUp() override {
    EnsureWidgetApplication();
    QDir().mkpath(tmp.file(QStringLiteral("backup")));
    QDir().mkpath(tmp.file(QStringLiteral("source")));
    iniName = tmp.write(QStringLiteral("vaultkeep.ini"), QByteArray());
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, true);
    ini.WriteInteger(QStringLiteral("Cleanup"), QStringLiteral("Mode"), 3);
    ini.WriteInteger(QStringLiteral("Cleanup"), QStringLiteral("TimeCount"), 5);
    ini.WriteString(QStringLiteral("Cleanup"), QStringLiteral("TypeList"), QStringLiteral("tmp"));
    ini.WriteInteger(QStringLiteral("Cleanup"), QStringLiteral("Types"), 2);
    ini.WriteBool(QStringLiteral("Cleanup"), QStringLiteral("EmptyDirs"), false);
    ini.WriteString(QStringLiteral("CSource"), QStringLiteral("History0"), tmp.file(QStringLiteral("backup")));
    ini.WriteString(QStringLiteral("CSyncDir"), QStringLiteral("History0"), tmp.file(QStringLiteral("source")));
    ini.Save();
    // Init receives just the file name, so the values have to be on disk by now; Save() must come
    // first.
    task.Init(iniName);
  }

  TTempDir tmp;
  QString iniName;
  // Declared before task because members are built in declaration order and task is constructed
  // from prefs.
  TVkSettings prefs = FactorySettings();
  TCleanupTask task{prefs};
};

}  // namespace

// Walks one window through the subjects, age modes and synchronisation pages. The steps build on
// each other: a control keeps what an earlier click left there, so moving a block changes what the
// later ones start from. Most clicks are checked twice, in the task's field and in what the window
// shows.
TEST_F(CleanupWindow, EachSubjectShowsItsControls) {
  TCleanUpDialog w(task);
  w.show();
  // Filling the controls from the task must not count as an edit, or the window would open with
  // Save already enabled.
  EXPECT_EQ(task.EditStatus(), esSaved);
  EXPECT_FALSE(Child<QWidget>(&w, "SaveBtn")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(&w, "cbSource")->currentText(), tmp.file(QStringLiteral("backup")));
  EXPECT_TRUE(Checked(&w, "rbDir"));
  EXPECT_TRUE(Checked(&w, "rbFiles"));
  EXPECT_TRUE(Checked(&w, "rbOlder"));
  // The unit index is the age mode less one: mode 3 selects index 2.
  EXPECT_EQ(Child<QComboBox>(&w, "cbTimeUnits")->currentIndex(), 2);  // months
  EXPECT_TRUE(Checked(&w, "cbExcludeTypes"));
  EXPECT_EQ(Child<QLineEdit>(&w, "TypenEdit")->text(), QStringLiteral("tmp"));
  EXPECT_TRUE(Checked(&w, "cbEmptyDirs") && Checked(&w, "cbEmptyRoot"));
  EXPECT_FALSE(Child<QWidget>(&w, "cbEmptyRoot")->isEnabled());
  EXPECT_TRUE(Checked(&w, "rbNoSync"));
  EXPECT_EQ(Page(&w, "pcDest"), QStringLiteral("tsNoSync"));

  // Files: types, synchronisation page, security copies kept.
  EXPECT_TRUE(Shown(&w, "gbTypes") && Shown(&w, "pcOptions") && Shown(&w, "gbBakFiles") && Shown(&w, "cbEmptyDirs"));
  EXPECT_TRUE(Shown(&w, "RecycleCB") && Shown(&w, "cbDelVol") && Shown(&w, "gbTimeSlot"));
  EXPECT_EQ(Page(&w, "pcOptions"), QStringLiteral("tsSync"));
  EXPECT_EQ(Title(&w, "gbTimeSlot"), QStringLiteral("Age of files"));
  EXPECT_EQ(Title(&w, "gbFilter"), QStringLiteral("Filter for filenames"));
  EXPECT_EQ(Title(&w, "gbBakFiles"), QStringLiteral("Preserve security copies"));
  EXPECT_EQ(Child<QAbstractButton>(&w, "bbtStart")->text(), QStringLiteral("Show and delete\nselected files"));
  Shot(&w, "cleanup_dialog_files");

  // Root folders: only age and name.
  Click(&w, "rbDirs");
  EXPECT_EQ(task.Subject, csRootDirs);
  EXPECT_EQ(task.EditStatus(), esChanged);
  EXPECT_TRUE(Child<QWidget>(&w, "SaveBtn")->isEnabled());
  // EXPECT_FALSE over an "or" passes only when every one of these controls is hidden; an "and"
  // here would pass with just one of them gone.
  EXPECT_FALSE(Shown(&w, "gbTypes") || Shown(&w, "pcOptions") || Shown(&w, "gbBakFiles") || Shown(&w, "cbEmptyDirs"));
  EXPECT_TRUE(Shown(&w, "gbTimeSlot") && Shown(&w, "gbFilter"));
  EXPECT_EQ(Title(&w, "gbTimeSlot"), QStringLiteral("Age of root directories"));
  EXPECT_EQ(Title(&w, "gbFilter"), QStringLiteral("Filter for directories"));
  EXPECT_EQ(Child<QAbstractButton>(&w, "bbtStart")->text(), QStringLiteral("Show and delete\nselected directories"));
  Shot(&w, "cleanup_dialog_root_directories");

  // Security copies: their own page; by the dates in their names the age goes.
  Click(&w, "rbBakFiles");
  EXPECT_EQ(task.Subject, csSecCopies);
  EXPECT_TRUE(Shown(&w, "gbTypes") && Shown(&w, "gbBakFiles") && Shown(&w, "gbTimeSlot"));
  EXPECT_EQ(Page(&w, "pcOptions"), QStringLiteral("tsSecCopies"));
  EXPECT_EQ(Title(&w, "gbBakFiles"), QStringLiteral("Delete security copies"));
  EXPECT_TRUE(Checked(&w, "rbSecMonths"));
  EXPECT_EQ(Child<QSpinBox>(&w, "reSecCount")->value(), 6);
  // Going by the dates in the names replaces the age condition, so this one click also has to
  // reset AgeMode to 0 and hide its group. Otherwise a hidden age would still be set.
  Click(&w, "cxSecOptions");
  EXPECT_EQ(task.SecOptions, MakeSecOptions(6, suMonths, true));
  EXPECT_FALSE(Shown(&w, "gbTimeSlot"));
  EXPECT_EQ(task.AgeMode, 0);
  Click(&w, "rbSecYears");
  // The number is spelled out instead of built with MakeSecOptions, so a change to the packed
  // layout shows up here. 69638 + 4096 is 73734, which is 0x12006 in hex, with the count 6 in the
  // lowest digit.
  EXPECT_EQ(task.SecOptions, 69638 + 0x1000);  // 6 years, on
  Shot(&w, "cleanup_dialog_security_copies");
  // Unticking clears what SecOptionsSet reports and brings the age group back, which the age mode
  // clicks below need.
  Click(&w, "cxSecOptions");
  EXPECT_TRUE(Shown(&w, "gbTimeSlot"));
  EXPECT_FALSE(SecOptionsSet(task.SecOptions));

  // The age modes and their pages.
  Click(&w, "rbBefore");
  EXPECT_EQ(task.AgeMode, 5);
  EXPECT_EQ(Page(&w, "pcDate"), QStringLiteral("tsDate"));
  Click(&w, "rbSince");
  EXPECT_EQ(task.AgeMode, 6);
  // Returning from a date mode takes the mode from the unit box again: it still stands at index 2,
  // so the mode is 3 and not a default.
  Click(&w, "rbOlder");
  EXPECT_EQ(task.AgeMode, 3);  // the unit shown stays
  EXPECT_EQ(Page(&w, "pcDate"), QStringLiteral("tsPeriod"));
  // Emitting the signal directly runs the connected slots with 1 but does not move the box itself.
  // Mode 2 therefore comes from the signal's argument, 1 + 1.
  Child<QComboBox>(&w, "cbTimeUnits")->activated(1);
  EXPECT_EQ(task.AgeMode, 2);
  EXPECT_EQ(Child<QWidget>(&w, "reCount")->toolTip(), QStringLiteral("Enter number of weeks"));
  Click(&w, "rbAll");
  EXPECT_EQ(task.AgeMode, 0);
  EXPECT_EQ(Child<QStackedWidget>(&w, "pcDate")->currentIndex(), 0);

  // The synchronisation pages.
  Click(&w, "rbSyncSelect");
  EXPECT_EQ(task.SyncMode, sySelect);
  EXPECT_EQ(Page(&w, "pcDest"), QStringLiteral("tsSelection"));
  EXPECT_EQ(Child<QComboBox>(&w, "cbDest")->currentText(), tmp.file(QStringLiteral("source")));
  Click(&w, "rbSyncOrigin");
  EXPECT_EQ(Page(&w, "pcDest"), QStringLiteral("tsOrigin"));
  // The clicks left the task changed; marking it saved lets the window go with no edit pending.
  task.SetEditStatus(esSaved);
}

// Choosing FTP opens the server dialog at once. The test first cancels it, which must leave no
// trace, and then confirms it, and finally goes back to a local folder.
TEST_F(CleanupWindow, FtpFolderHidesWhatOnlyALocalFolderHas) {
  TCleanUpDialog w(task);
  w.show();
  // The handler has to be set up before the click: the dialog is modal, so Click does not return
  // until something has closed it.
  ClickInNextModal(QStringLiteral("FtpDialog"), QStringLiteral("CancelBtn"));
  Click(&w, "rbFtp");
  // After a cancel the radio button, the page and the task must agree on the local folder again,
  // and the task must not count as changed.
  EXPECT_FALSE(task.UseFtp);
  EXPECT_TRUE(Checked(&w, "rbDir"));
  EXPECT_EQ(Page(&w, "pcDir"), QStringLiteral("tsDir"));
  EXPECT_EQ(task.EditStatus(), esSaved);

  OnNextModal(QStringLiteral("FtpDialog"), [](QWidget* d) {
    d->findChild<QComboBox*>(QStringLiteral("cbServer"))->setEditText(QStringLiteral("ftp.example.org"));
    d->findChild<QComboBox*>(QStringLiteral("cbUsername"))->setEditText(QStringLiteral("backup"));
    d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  Click(&w, "rbFtp");
  EXPECT_TRUE(task.UseFtp);
  EXPECT_EQ(task.EditStatus(), esChanged);
  EXPECT_EQ(Page(&w, "pcDir"), QStringLiteral("tsFtp"));
  // Looks for the host alone; the exact wording of the address is checked in the next test.
  EXPECT_TRUE(Child<QLineEdit>(&w, "edtFtp")->text().contains(QStringLiteral("ftp.example.org")));
  EXPECT_EQ(Child<QWidget>(&w, "btSource")->toolTip(), QStringLiteral("Select FTP server directory to be cleaned up"));
  EXPECT_FALSE(Shown(&w, "RecycleCB") || Shown(&w, "cbDelVol") || Shown(&w, "edVolSize"));
  EXPECT_FALSE(Shown(&w, "gbBakFiles"));  // files on a server keep no security copies
  // With security copies as the subject the same group holds the deletion options, so it has to
  // appear for a server as well.
  Click(&w, "rbBakFiles");
  EXPECT_TRUE(Shown(&w, "gbBakFiles"));
  Shot(&w, "cleanup_dialog_ftp");
  Click(&w, "rbDir");
  EXPECT_FALSE(task.UseFtp);
  // The subject is still security copies here, so the group stays while the recycle bin option,
  // which belongs to a local folder, returns.
  EXPECT_TRUE(Shown(&w, "RecycleCB") && Shown(&w, "gbBakFiles"));
  task.SetEditStatus(esSaved);
}

// The server is set in the task before the window is built, so this covers the text made on
// opening, without the FTP dialog. No port or folder is given, yet the address shows port 21 and
// "/".
TEST_F(CleanupWindow, TheServersAddressSaysTheCaseOfTheNames) {
  task.UseFtp = true;
  task.FtpPar.Host = QStringLiteral("ftp.example.org");
  task.FtpPar.CaseMode = tcUpper;
  TCleanUpDialog w(task);
  w.show();
  EXPECT_EQ(Child<QLineEdit>(&w, "edtFtp")->text(), QStringLiteral("ftp://ftp.example.org:21/  (file names in UPPER CASE)"));
  task.SetEditStatus(esSaved);
}

// A mode that needs types cannot stand with an empty list, so choosing one opens the editor.
// Cancelling must fall back to all types; confirming must take over the list and keep the mode
// that was clicked.
TEST_F(CleanupWindow, OnlyTheseWithoutTypesAsksForThem) {
  task.Types.clear();
  task.TypesMode = ctAllTypes;
  TCleanUpDialog w(task);
  w.show();
  EXPECT_FALSE(Child<QWidget>(&w, "TypenEdit")->isEnabled());

  // Cancelled: back to all types.
  ClickInNextModal(QStringLiteral("SelectFromListDialog"), QStringLiteral("CancelBtn"), [](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Types to be deleted"));
  });
  Click(&w, "cbIncludeTypes");
  EXPECT_TRUE(Checked(&w, "rbAllTypes"));
  EXPECT_EQ(task.TypesMode, ctAllTypes);
  EXPECT_FALSE(Child<QWidget>(&w, "TypenEdit")->isEnabled());

  // Confirmed with the default list: the types are those never compressed.
  OnNextModal(QStringLiteral("SelectFromListDialog"), [](QWidget* d) {
    d->findChild<QAbstractButton*>(QStringLiteral("btnDefault"))->click();
    // A filled list is required before OK, so the comparison below cannot succeed with two empty
    // lists.
    EXPECT_GT(d->findChild<QListWidget*>(QStringLiteral("lbxStringList"))->count(), 0);
    d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  Click(&w, "cbExcludeTypes");
  EXPECT_EQ(task.TypesMode, ctExceptTypes);
  EXPECT_FALSE(task.Types.isEmpty());
  // Compared as lists, so a different way of writing the same entries as comma text does not
  // matter.
  EXPECT_EQ(CommaTextToList(task.Types), CommaTextToList(prefs.CopySettings.NoCompress));
  EXPECT_EQ(Child<QLineEdit>(&w, "TypenEdit")->text(), task.Types);
  EXPECT_TRUE(Child<QWidget>(&w, "TypenEdit")->isEnabled());
  EXPECT_EQ(task.EditStatus(), esChanged);

  // With types in the list no editor opens.
  Click(&w, "cbIncludeTypes");
  EXPECT_EQ(task.TypesMode, ctOnlyTypes);
  task.SetEditStatus(esSaved);
}

// Saves twice from the same window, first with a text that cannot be read as a size and then with
// a good one. The refused save must write nothing and leave the task changed, so that the user can
// correct the text and save again.
TEST_F(CleanupWindow, AFreeSpaceTextThatIsNoSizeIsNotSaved) {
  TCleanUpDialog w(task);
  w.show();
  auto* size = Child<QLineEdit>(&w, "edVolSize");
  EXPECT_EQ(size->text(), QStringLiteral("100 MiB"));
  Click(&w, "cbDelVol");
  size->clear();
  // Typed key by key, because QLineEdit emits textEdited for user input but not for setText().
  QTest::keyClicks(size, QStringLiteral("lots"));
  const QString file = tmp.file(QStringLiteral("space.cuj"));
  OnNextModal(QStringLiteral("SaveTaskDialog"), [file](QWidget* d) {
    static_cast<QFileDialog*>(d)->selectFile(file);
    static_cast<QDialog*>(d)->accept();
  });
  // The one click on Save leads to two dialogs, the file dialog and the message, so both handlers
  // must be waiting before it.
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [](QWidget* d) {
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("stInfo"))->text(), QStringLiteral("Invalid size value!"));
  });
  Click(&w, "SaveBtn");
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(task.EditStatus(), esChanged);

  size->clear();
  QTest::keyClicks(size, QStringLiteral("2 GB"));
  OnNextModal(QStringLiteral("SaveTaskDialog"), [file](QWidget* d) {
    static_cast<QFileDialog*>(d)->selectFile(file);
    static_cast<QDialog*>(d)->accept();
  });
  Click(&w, "SaveBtn");
  ASSERT_TRUE(QFile::exists(file));
  // GB counts in thousands, unlike the MiB of the text shown at first: 2 GB is stored as 2 * 1000
  // * 1000 * 1000 bytes.
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(file).ReadString(QStringLiteral("Cleanup"), QStringLiteral("SpaceSize"), {}),
            QStringLiteral("2000000000"));
  EXPECT_EQ(task.EditStatus(), esSaved);
}

// Loading a task overwrites the task object that also holds the window's own settings. Closing
// must put those back, or SaveToIni would store the loaded task's values as the window's.
TEST_F(CleanupWindow, ClosingAfterALoadedTaskPutsTheWindowsSettingsBack) {
  // The values set here differ from the window's own, so a field that is not put back shows up
  // below.
  TCleanupTask other(prefs);
  other.Source = tmp.file(QStringLiteral("other-backup"));
  other.Subject = csRootDirs;
  other.AgeMode = 1;
  other.TimeCount = 30;
  other.TypesMode = ctOnlyTypes;
  other.Types = QStringLiteral("log");
  other.SyncMode = sySelect;
  other.Dest = tmp.file(QStringLiteral("other-source"));
  other.RetainEmptyDirs = false;
  other.SecOptions = MakeSecOptions(2, suYears, false);
  const QString file = tmp.file(QStringLiteral("other.cuj"));
  ASSERT_TRUE(other.SaveTaskFile(file));

  TCleanUpDialog w(task);
  w.show();
  OnNextModal(QStringLiteral("OpenTaskDialog"), [file](QWidget* d) {
    static_cast<QFileDialog*>(d)->selectFile(file);
    static_cast<QDialog*>(d)->accept();
  });
  Click(&w, "LoadBtn");
  EXPECT_EQ(task.TaskFile, file);
  EXPECT_TRUE(Checked(&w, "rbDirs"));
  EXPECT_TRUE(Checked(&w, "rbSyncSelect"));
  EXPECT_EQ(Child<QComboBox>(&w, "cbSource")->currentText(), other.Source);
  EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("other"))) << w.windowTitle().toStdString();
  // Loading is not an edit. The close that follows has no dialog handler set up, so it must go
  // through without a question.
  EXPECT_EQ(task.EditStatus(), esSaved);
  w.close();
  EXPECT_FALSE(w.isVisible());

  EXPECT_EQ(task.Subject, csFiles);
  EXPECT_EQ(task.AgeMode, 3);
  EXPECT_EQ(task.TimeCount, 5);
  EXPECT_EQ(task.TypesMode, ctExceptTypes);
  EXPECT_EQ(task.Types, QStringLiteral("tmp"));
  EXPECT_EQ(task.SyncMode, syNone);
  EXPECT_TRUE(task.RetainEmptyDirs);
  EXPECT_EQ(task.SecOptions, kDefaultSecOptions);
  EXPECT_TRUE(task.TaskFile.isEmpty());
  EXPECT_FALSE(task.LoadedTask);
  // The window is closed but still exists, so its controls can be read; the box must show the
  // folder from the ini again, not the loaded task's.
  EXPECT_EQ(Child<QComboBox>(&w, "cbDest")->currentText(), tmp.file(QStringLiteral("source")));
  ASSERT_TRUE(task.SaveToIni());
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  // SetUp wrote no Subject, and the fallback -1 makes a missing key fail, so this value must come
  // from SaveToIni.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Cleanup"), QStringLiteral("Subject"), -1), csFiles);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Cleanup"), QStringLiteral("Mode"), -1), 3);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Cleanup"), QStringLiteral("TimeCount"), -1), 5);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Cleanup"), QStringLiteral("TypeList"), QString()), QStringLiteral("tmp"));
  // The loaded task's folder joined the history, as a folder shown does.
  EXPECT_EQ(ini.ReadString(QStringLiteral("CSource"), QStringLiteral("History1"), QString()),
            tmp.file(QStringLiteral("backup")));
}

// The folder box takes the editor's destination menu: a copy marks the task changed.
TEST_F(CleanupWindow, FolderBoxHasTheDestinationMenu) {
  TCleanUpDialog w(task);
  w.show();
  auto* box = Child<QComboBox>(&w, "cbSource");
  auto* menu = box->findChild<QMenu*>("pmComboBox");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(task.EditStatus(), esSaved);
  // Copy needs selected text, so the whole path is selected before the menu opens.
  box->lineEdit()->selectAll();
  // popup() emits aboutToShow and returns at once, where exec() would wait for a choice. The
  // entry's state is read after the menu has been opened.
  menu->popup(QPoint(0, 0));
  menu->hide();
  QAction* copy = menu->findChild<QAction*>("pmiCopy");
  ASSERT_TRUE(copy->isEnabled());
  copy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), tmp.file(QStringLiteral("backup")));
  EXPECT_EQ(task.EditStatus(), esChanged);
}
