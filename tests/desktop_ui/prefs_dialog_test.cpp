// The preferences dialog offscreen: its list opens the pages, Cancel keeps
// the record, OK takes what the controls show, and the context-menu box
// writes and removes the folder menu.
#include "desktop/ui/prefs_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

#include "desktop/folder_menu.h"
#include "desktop/ui/main_form.h"
#include "desktop_ui/program_fixture.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "widgets/widget_test_support.h"

namespace {

// A miss is recorded under the control's name without stopping the test, and the null pointer is
// returned as it is. The search goes through all levels below the widget, so controls on pages not
// in front are found too.
template <typename T>
T* Child(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Keeps the record and the environment the dialog is run with. Both live as long as the test, so a
// second Run starts from what the first one left in settings_.
class PrefsDialog : public TProgramFixture {
 protected:
  void SetUp() override {
    TProgramFixture::SetUp();
    // The base fixture moves HOME and the config, state and runtime folders but not the data
    // folders. The folder menu's scripts are looked for under this one, so a test's menu stays in
    // its temporary folder.
    env_.set("XDG_DATA_HOME", dir_.file("data").toUtf8());
    env_.set("XDG_DATA_DIRS", dir_.file("system").toUtf8());
    InitDefaultSettings(settings_, dir_.file("Tasks/"));
    // With all three on, the folder rows start on the chosen folder rather than the default, which
    // the test of the folder rows builds on.
    settings_.Directories.UseTaskDir = settings_.Directories.UseLogDir = settings_.Directories.UseTempDir = true;
    settings_.OtherSettings.DefaultTask = dir_.write("Tasks/daily.buj", "[Global]\n");
    penv_.Printers = {"Office", "Lab"};
    penv_.IniDir = dir_.file("config/");
    penv_.DefTaskDir = dir_.file("Tasks/");
    penv_.FileExists = [](const QString& f) { return FileExists(f); };
    penv_.DirExists = [](const QString& d) { return DirectoryExists(d); };
    // A value taken once, not a callback, and taken after the data folders were redirected. A test
    // that writes the menu must set it again before its next Run.
    penv_.FolderMenuExists = FolderMenuExists();
    // True removes the menu and false writes it, for a program path inside the temporary folder.
    penv_.SetFolderContextMenu = [this](bool remove) { SetFolderContextMenu(remove, dir_.file("bin/vaultkeep")); };
  }

  // Runs the dialog on Page; Answer works on the open dialog and closes it.
  bool Run(int page, const std::function<void(QWidget*)>& answer) {
    // The answer is registered before Execute, which returns only once the dialog is closed. An
    // answer that leaves it open would hold the test there.
    TPrefsDialog dialog(nullptr, penv_);
    OnNextModal("PrefsDialog", answer);
    return dialog.Execute(page, settings_);
  }

  TTempDir dir_;
  TEnvGuard env_;
  TVkSettings settings_;
  TPrefsEnv penv_;
};

TEST_F(PrefsDialog, EachListItemOpensItsPage) {
  EXPECT_FALSE(Run(ppView, [](QWidget* w) {
    auto* list = Child<QListWidget>(w, "lbSettings");
    auto* stack = Child<QStackedWidget>(w, "pcSettings");
    EXPECT_EQ(stack->currentIndex(), 0);
    // One index serves the list row, the stack page and this array, so the names stand in page
    // order and there must be kPrefsPageCount of them.
    const char* pages[] = {"tsView", "tsStart", "tsShutdown", "tsCopy", "tsSecCopies",
                           "tsLog", "tsPrinter", "tsFolders", "tsOther"};
    for (int i = 0; i < kPrefsPageCount; ++i) {
      list->setCurrentRow(i);
      EXPECT_EQ(stack->currentWidget()->objectName(), pages[i]);
      EXPECT_EQ(Child<QLabel>(w, "lbTitle")->text(), list->item(i)->text());
      SaveScreenshot(w, QStringLiteral("prefs_%1").arg(i));
    }
    EXPECT_EQ(Child<QListWidget>(w, "lvFileTypes")->count(), 36);
    Child<QAbstractButton>(w, "CancelBtn")->click();
  }));
}

TEST_F(PrefsDialog, WithoutPrintersThePrinterPageStaysClosed) {
  penv_.Printers.clear();
  bool told = false;
  EXPECT_FALSE(Run(ppLog, [&told](QWidget* w) {
    // Registered before the row changes, because the message opens during that change and has to
    // be answered by then.
    ClickInNextModal("ShowMsgDialog", "btClose", [&told](QWidget* msg) {
      told = Child<QLabel>(msg, "stInfo")->text().contains("No printers available on this system!");
    });
    Child<QListWidget>(w, "lbSettings")->setCurrentRow(ppPrinter);
    // Both halves must go back: the stack still shows the log page, and the list's selection has
    // returned from the printer row to match it.
    EXPECT_EQ(Child<QStackedWidget>(w, "pcSettings")->currentIndex(), int(ppLog));
    EXPECT_EQ(Child<QListWidget>(w, "lbSettings")->currentRow(), int(ppLog));
    Child<QAbstractButton>(w, "CancelBtn")->click();
  }));
  // The check inside the handler counts only if the message opened; told stays false when it never
  // did.
  EXPECT_TRUE(told);
}

TEST_F(PrefsDialog, CancelKeepsTheRecordButTheRecomputedContextMenu) {
  settings_.OtherSettings.ContextMenu = true;  // but there is no menu file
  TVkSettings expected = settings_;
  // The one difference allowed after Cancel: the record is corrected to what is on disk, where no
  // menu exists.
  expected.OtherSettings.ContextMenu = false;
  EXPECT_FALSE(Run(ppOther, [](QWidget* w) {
    Child<QLineEdit>(w, "edBakPrefix")->setText("");
    Child<QCheckBox>(w, "cbShowTips")->click();
    Child<QCheckBox>(w, "cbContextMenu")->click();
    Child<QAbstractButton>(w, "CancelBtn")->click();
  }));
  EXPECT_EQ(settings_, expected);
  EXPECT_FALSE(FolderMenuExists());
}

TEST_F(PrefsDialog, OkTakesTheControlsAndTheContextMenuBoxWritesTheMenu) {
  EXPECT_TRUE(Run(ppOther, [](QWidget* w) {
    Child<QLineEdit>(w, "edBakPrefix")->setText("");
    Child<QLineEdit>(w, "edDriveId")->setText("Disk");
    Child<QCheckBox>(w, "cbShowTips")->click();
    Child<QCheckBox>(w, "cbContextMenu")->click();
    Child<QAbstractButton>(w, "OKBtn")->click();
  }));
  // Not every text is stored as typed: the emptied prefix becomes "~", and below "Disk" is stored
  // as "Disk?".
  EXPECT_EQ(settings_.SecCopySettings.BakPrefix, "~");
  EXPECT_EQ(settings_.OtherSettings.DefDriveId, "Disk?");
  EXPECT_EQ(settings_.ViewSettings.WindowActions, waToolTips);
  EXPECT_TRUE(settings_.OtherSettings.ContextMenu);
  // Fatal, since the validation that follows needs the file.
  ASSERT_TRUE(FolderMenuExists());
  QByteArray out;
  // The tool's complaints go to the same output as its result, so a failure prints the reason.
  EXPECT_EQ(RunShell("desktop-file-validate '" + FolderMenuFile() + "' 2>&1", &out), 0) << out.constData();
  EXPECT_EQ(QDir(dir_.file("data/nautilus/scripts")).entryList(QDir::Files).size(), 1);

  // Takes in the menu just written. Without this the box would open unchecked, and the click below
  // would tick it instead of clearing it.
  penv_.FolderMenuExists = FolderMenuExists();
  EXPECT_TRUE(Run(ppOther, [](QWidget* w) {
    auto* box = Child<QCheckBox>(w, "cbContextMenu");
    EXPECT_TRUE(box->isChecked());
    box->click();
    Child<QAbstractButton>(w, "OKBtn")->click();
  }));
  EXPECT_FALSE(settings_.OtherSettings.ContextMenu);
  EXPECT_FALSE(FolderMenuExists());
  EXPECT_TRUE(QDir(dir_.file("data/nautilus/scripts")).entryList(QDir::Files).isEmpty());
}

TEST_F(PrefsDialog, LogLevelAndFolderRowsFollowTheirHandlers) {
  EXPECT_TRUE(Run(ppLog, [this](QWidget* w) {
    auto* mode = Child<QComboBox>(w, "cbLogMode");
    auto* print = Child<QCheckBox>(w, "cbPrint");
    EXPECT_EQ(mode->currentIndex(), 1);
    EXPECT_TRUE(Child<QCheckBox>(w, "cbWarning")->isVisibleTo(w));
    mode->setCurrentIndex(0);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to run the handler.
    emit mode->activated(0);
    EXPECT_FALSE(print->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(w, "cbWarning")->isVisibleTo(w));
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    EXPECT_TRUE(print->isEnabled());
    print->setChecked(true);
    // The task folder row: back to the default, then to the remembered folder.
    auto* edit = Child<QLineEdit>(w, "edTaskDir");
    EXPECT_EQ(edit->text(), dir_.file("Tasks/"));
    Child<QAbstractButton>(w, "rbDefaultTask")->click();
    EXPECT_TRUE(edit->isReadOnly());
    Child<QAbstractButton>(w, "rbSelectedTask")->click();
    EXPECT_FALSE(edit->isReadOnly());
    edit->setText(dir_.path());
    Child<QAbstractButton>(w, "OKBtn")->click();
  }));
  // Looks at bit 0x40 and the two lowest bits only: with the box ticked and mode 1 they give 0x41.
  // A value of 0x45 would pass as well, since 0x45 & 0x43 is 0x41.
  EXPECT_EQ(settings_.LogSettings.LogMode & 0x43, 0x41);
  EXPECT_EQ(settings_.Directories.TaskDir, dir_.path());
}

TEST_F(PrefsDialog, GermanLeavesNoTextInEnglish) {
  // Must stand before the dialog, so that it is built with the German texts.
  TLookScope german(TLook::German);
  TPrefsDialog dialog(nullptr, penv_);
  EXPECT_EQ(UntranslatedTexts(&dialog), QStringList());
}

// Printers without a default one and none chosen: the window, once shown,
// opens the preferences on the printer page with the first printer, which OK
// stores. With a default printer that one is taken and nothing opens.
TEST_F(PrefsDialog, TheShownWindowAsksForAPrinterWhenNoneIsChosen) {
  // A listed task keeps the plain start from running "New", whose message would wait over the
  // window.
  const QString task = WriteTaskText(home, "listed.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  const QString ini = home.write("cfg/vaultkeep/" + ProgramName + ".ini",
                                 Utf16LeFile("[Config]\n[MyBackup]\nCount=1\nTask0=" + task + "\n"));
  // The order matters: the second case stores "Office" in the settings file both runs share, and
  // the first needs a start with no printer chosen.
  const struct {
    const char* defaultPrinter;
    int page;  // -1: the dialog does not open
    const char* status;
  } cases[] = {{"Lab", -1, "Printer: Lab"}, {"", ppPrinter, "Printer: Office"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaultPrinter);
    printers = [&c] { return TPrinterList{{"Office", "Lab"}, QString::fromLatin1(c.defaultPrinter)}; };
    int page = -1;
    QString offered, status;
    const int code = RunWithScript({}, [&](int64_t) {
      // A modal window is dealt with before the main window is looked at, so the status is read
      // after OK has been taken. Modal windows other than the preferences are just closed.
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal->objectName() == u"PrefsDialog") {
          page = modal->findChild<QStackedWidget*>("pcSettings")->currentIndex();
          offered = modal->findChild<QComboBox*>("cbPrinter")->currentText();
          modal->findChild<QAbstractButton*>("OKBtn")->click();
        } else {
          modal->close();
        }
        return false;
      }
      QWidget* w = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (dynamic_cast<TBuMainForm*>(top) && top->isVisible()) w = top;
      if (!w) return false;
      status = w->findChild<QLabel*>("StatusPanel2")->text();
      w->close();
      return true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(page, c.page);
    if (c.page >= 0) {
      EXPECT_EQ(offered, "Office");
    }
    EXPECT_EQ(status, c.status);
  }
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(ini).ReadString("Printer", "Printer", ""), "Office");
}

}  // namespace
