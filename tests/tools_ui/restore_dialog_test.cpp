/*
 * Operates the restore window through its widgets' object names and compares what it shows with
 * the task it edits. Window and test share one TRestoreTask, so a click can be checked in the
 * task's fields and a test can set the edit status itself. The fixture fills a temporary folder
 * and an ini file and loads the task from that, which is where the expected start values come
 * from. Pickers, questions and sub-dialogs are modal, so their answer has to be armed before the
 * click or close that opens them.
 */
#include "tools/ui/restore_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include "editor/ui/ftp_dialog.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/main_services.h"
#include "support/temp_dir.h"
#include "tools_ui/tool_window_test_support.h"
#include "widgets/widget_test_support.h"

namespace {

// Collects the log paths the window asks to show, so a test can compare them without a viewer
// opening.
struct TShownLogs : MainServices {
  void SetExitCode(int, int) override {}
  void ShowLog(const QString& logFile) override { logs << logFile; }
  QStringList logs;
};

class RestoreWindowBase : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    QDir().mkpath(tmp.file(QStringLiteral("backup/sub")));
    QDir().mkpath(tmp.file(QStringLiteral("zips")));
    QDir().mkpath(tmp.file(QStringLiteral("dest")));
    // Signature plus 18 zero bytes make the 22-byte end record, which on its own is a valid zip
    // archive without entries. The explicit length 4 keeps the bytes independent of string
    // termination.
    tmp.write(QStringLiteral("zips/VK-Zip.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    iniName = tmp.write(QStringLiteral("vaultkeep.ini"), QByteArray());
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, true);
    ini.WriteString(QStringLiteral("Restore"), QStringLiteral("Source"), tmp.file(QStringLiteral("backup")));
    ini.WriteString(QStringLiteral("Restore"), QStringLiteral("DestDir"), tmp.file(QStringLiteral("dest")));
    // The value 3 turns on both unpack options, gz and zip, which the tests later see as two
    // checked boxes.
    ini.WriteInteger(QStringLiteral("Restore"), QStringLiteral("UnCompress"), 3);
    ini.WriteInteger(QStringLiteral("Restore"), QStringLiteral("TimeCount"), 6);
    // The values must be on disk before Init, which gets only the file's name.
    ini.Save();
    task.Init(iniName);
  }

  TTempDir tmp;
  QString iniName;
  TVkSettings prefs = FactorySettings();
  // Built from prefs, so it has to stay declared after it: members are initialised in declaration
  // order.
  TRestoreTask task{prefs};
};

// Both names share one setup and merely group the tests into two suites, one for the window's
// controls and one for task handling.
class RestoreWindow : public RestoreWindowBase {};
class RestoreTaskFile : public RestoreWindowBase {};

}  // namespace

TEST_F(RestoreWindow, ThreeModesAndTheirPickers) {
  TRestoreDialog w(task);
  w.show();
  EXPECT_TRUE(Checked(&w, "rbSingle"));
  EXPECT_TRUE(Checked(&w, "rbLocal"));
  EXPECT_EQ(Child<QComboBox>(&w, "cbSource")->currentText(), tmp.file(QStringLiteral("backup")));
  EXPECT_TRUE(Checked(&w, "GzUnPackCB") && Checked(&w, "ZipUnpackCB"));
  EXPECT_TRUE(Shown(&w, "cbSync") && Shown(&w, "gbBakFiles") && Shown(&w, "rbtOrigin"));
  EXPECT_TRUE(Child<QWidget>(&w, "cbPerms")->isEnabled());  // the test folder's file system holds permissions
  EXPECT_FALSE(Child<QWidget>(&w, "cbSummary")->isEnabled());
  EXPECT_FALSE(Shown(&w, "btnSchedTask"));
  EXPECT_FALSE(Child<QWidget>(&w, "SaveBtn")->isEnabled());
  SaveScreenshot(&w, "restore_dialog_separated_files");

  // The folder picker in mode 0.
  const QString sub = tmp.file(QStringLiteral("backup/sub"));
  // Armed before the click, because the picker opens inside it and the click does not return until
  // the picker is answered.
  ChooseFolder(sub);
  Click(&w, "btSource");
  // Compares the beginning only, so anything appended to the chosen path does not fail the test.
  EXPECT_TRUE(task.Source.startsWith(sub)) << task.Source.toStdString();
  EXPECT_TRUE(task.SourceHistory.value(0).startsWith(sub));
  EXPECT_EQ(task.EditStatus(), esChanged);
  EXPECT_TRUE(Child<QWidget>(&w, "SaveBtn")->isEnabled());

  // Zip archives per folder: the source is no archive, so the chooser opens at once.
  const QString zip = tmp.file(QStringLiteral("zips/VK-Zip.zip"));
  ChooseFile("OpenZipDialog", zip);
  Click(&w, "rbFolderZip");
  EXPECT_EQ(task.RestoreMode, rmZipPerDir);
  EXPECT_EQ(task.Source, zip);
  EXPECT_TRUE(Checked(&w, "rbtSelect"));
  EXPECT_FALSE(task.Origin);
  EXPECT_FALSE(Shown(&w, "GzUnPackCB") || Shown(&w, "laUnpack") || Shown(&w, "cbSync") || Shown(&w, "gbBakFiles"));
  // Archive modes and FTP exclude each other: here the archive mode disables the FTP choice, and
  // the FTP test checks the opposite direction.
  EXPECT_FALSE(Child<QWidget>(&w, "rbFtp")->isEnabled());
  SaveScreenshot(&w, "restore_dialog_zip_per_directory");

  // One zip archive: the archive is kept, the destination choice hidden.
  Click(&w, "rbZip");
  EXPECT_EQ(task.RestoreMode, rmSingleZip);
  EXPECT_EQ(task.Source, zip);
  EXPECT_FALSE(Shown(&w, "rbtOrigin"));
  SaveScreenshot(&w, "restore_dialog_single_zip");

  // A cancelled archive chooser empties the source.
  OnNextModal(QStringLiteral("OpenZipDialog"), [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
  Click(&w, "btSource");
  EXPECT_TRUE(task.Source.isEmpty());
  // Fills the source again after the cancel, since the switch back to separated files needs an
  // archive name to cut off.
  ChooseFile("OpenZipDialog", zip);
  Click(&w, "btSource");
  EXPECT_EQ(task.Source, zip);

  // Back to separated files: the archive's name is cut off.
  Click(&w, "rbSingle");
  EXPECT_EQ(task.RestoreMode, rmFiles);
  // The path "zips/VK-Zip.zip" becomes its folder "zips", as this mode reads from a directory.
  EXPECT_EQ(task.Source, tmp.file(QStringLiteral("zips")));
  EXPECT_TRUE(Shown(&w, "cbSync"));

  // The destination picker.
  const QString dest = tmp.file(QStringLiteral("dest"));
  ChooseFolder(dest);
  Click(&w, "btDest");
  EXPECT_TRUE(task.Dest.startsWith(dest));
  EXPECT_TRUE(task.DestHistory.value(0).startsWith(dest));
  w.SetSchedulerAvailable(true);
  EXPECT_TRUE(Shown(&w, "btnSchedTask"));
  // Leaves no pending change behind when the window goes out of scope.
  task.SetEditStatus(esSaved);
}

TEST_F(RestoreWindow, FtpKindFallsBackToLocalWhenItsDialogIsCancelled) {
  TRestoreDialog w(task);
  w.show();
  // The FTP choice takes effect only if its dialog is accepted. Cancelling must undo the click
  // completely: radio buttons, task flag and source page all return to local.
  ClickInNextModal(QStringLiteral("FtpDialog"), QStringLiteral("CancelBtn"));
  Click(&w, "rbFtp");
  EXPECT_FALSE(task.UseFtp);
  EXPECT_TRUE(Checked(&w, "rbLocal"));
  EXPECT_FALSE(Checked(&w, "rbFtp"));
  EXPECT_FALSE(task.ResetArchiveBit);
  EXPECT_EQ(Child<QStackedWidget>(&w, "pcSource")->currentIndex(), 0);

  OnNextModal(QStringLiteral("FtpDialog"), [](QWidget* d) {
    d->findChild<QComboBox*>(QStringLiteral("cbServer"))->setEditText(QStringLiteral("ftp.example.org"));
    d->findChild<QComboBox*>(QStringLiteral("cbUsername"))->setEditText(QStringLiteral("backup"));
    d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  Click(&w, "rbFtp");
  EXPECT_TRUE(task.UseFtp);
  EXPECT_EQ(task.FtpPar.Host, QStringLiteral("ftp.example.org"));
  EXPECT_TRUE(Checked(&w, "rbFtp"));
  EXPECT_TRUE(task.ResetArchiveBit);  // an accepted FTP kind resets the archive bit
  EXPECT_TRUE(Checked(&w, "cbResArchive"));
  // Page 1 holds the FTP address, page 0 the local source box.
  EXPECT_EQ(Child<QStackedWidget>(&w, "pcSource")->currentIndex(), 1);
  EXPECT_TRUE(Child<QLineEdit>(&w, "edtFtp")->text().contains(QStringLiteral("ftp.example.org")));
  EXPECT_FALSE(Child<QWidget>(&w, "rbFolderZip")->isEnabled() || Child<QWidget>(&w, "rbZip")->isEnabled());
  EXPECT_FALSE(Shown(&w, "gbBakFiles") || Shown(&w, "cbSync"));
  EXPECT_EQ(Child<QWidget>(&w, "btSource")->toolTip(), QStringLiteral("Select backup directory on FTP server"));
  SaveScreenshot(&w, "restore_dialog_ftp");

  Click(&w, "rbLocal");
  EXPECT_FALSE(task.UseFtp);
  // Going back to local also withdraws the archive bit reset that accepting FTP had switched on.
  EXPECT_FALSE(task.ResetArchiveBit);
  EXPECT_TRUE(Shown(&w, "gbBakFiles"));
  task.SetEditStatus(esSaved);
}

TEST_F(RestoreWindow, LogButtonsAndTheSaveQuestion) {
  // Declared before the window, which keeps a pointer to it, so that it is destroyed after the
  // window.
  TShownLogs main;
  TRestoreDialog w(task);
  w.Main = &main;
  w.show();
  DefaultLogFile = tmp.file(QStringLiteral("Vaultkeep.log"));
  // The task has no log name of its own yet, so the default log is shown. The second click finds
  // the bare name "restore.log", which is passed on with a folder in front.
  Click(&w, "bbtShowLog");
  task.TaskLogName = QStringLiteral("restore.log");
  Click(&w, "bbtShowLog");
  // Stops the test here if a click was lost, because the next lines index into the list.
  ASSERT_EQ(main.logs.size(), 2);
  EXPECT_EQ(main.logs[0], DefaultLogFile);
  EXPECT_TRUE(main.logs[1].endsWith(QStringLiteral("/restore.log"))) << main.logs[1].toStdString();
  task.TaskLogName.clear();

  // A change, then closing: Cancel keeps the window, No closes an unsaved task.
  Click(&w, "cbEmptyDirs");
  EXPECT_EQ(task.EditStatus(), esChanged);
  // In this question btLeft means Yes, btCenter No and btClose Cancel. A task without a file is
  // asked about in general words, whereas a loaded one is named by its file.
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"), [](QWidget* d) {
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("stInfo"))->text(), QStringLiteral("Save restore task?"));
  });
  w.close();
  EXPECT_TRUE(w.isVisible());
  // Yes with a save dialog that is cancelled keeps the window too.
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btLeft"));
  // The two answers are armed in the order the windows appear: first the question, then the save
  // dialog it leads to. Cancelling the second one counts as not saved, so the close is refused and
  // the change stays pending.
  OnNextModal(QStringLiteral("SaveTaskDialog"), [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
  w.close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(task.EditStatus(), esChanged);
  // Yes and a file: saved, closed.
  const QString file = tmp.file(QStringLiteral("saved.rsj"));
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btLeft"));
  ChooseFile("SaveTaskDialog", file);
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(task.TaskFile, file);
  // Proves that the file was really written, beyond the name being stored in the task.
  EXPECT_TRUE(QFile::exists(file));
}

TEST_F(RestoreTaskFile, DriveIdentifierChangeDoesNotMarkTheTaskChanged) {
  TRestoreDialog w(task);
  w.show();
  EXPECT_EQ(task.EditStatus(), esNew);
  task.SetEditStatus(esSaved);
  Click(&w, "rbtOrigin");
  // Clicking the destination choice may alter the status, so it is set back to saved. What is
  // checked below then results from the drive identifier alone.
  task.SetEditStatus(esSaved);
  OnNextModal(QStringLiteral("InputTextDialog"), [](QWidget* d) {
    d->findChild<QComboBox*>(QStringLiteral("TextFeld"))->setEditText(QStringLiteral("Disk"));
    d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  Click(&w, "bbtDriveId");
  // The identifier is stored with a question mark added: "Disk" becomes "Disk?".
  EXPECT_EQ(task.DriveId, QStringLiteral("Disk?"));
  EXPECT_EQ(task.EditStatus(), esSaved);
  EXPECT_FALSE(Child<QWidget>(&w, "SaveBtn")->isEnabled());
  EXPECT_EQ(Child<QWidget>(&w, "bbtDriveId")->toolTip(), QStringLiteral("Drive identifier = Disk?"));
}

TEST_F(RestoreTaskFile, LoadedTaskThenClosingBringsBackTheWindowsSettingsForTheProgramIni) {
  // Its values differ from the fixture's ini on purpose, for example TimeCount 9 against 6 and
  // unpacking 0 against 3. A value left over from the loaded task would therefore show up after
  // closing.
  TRestoreTask other(prefs);
  other.Source = tmp.file(QStringLiteral("zips/VK-Zip.zip"));
  other.RestoreMode = rmSingleZip;
  other.Dest = tmp.file(QStringLiteral("task-dest"));
  other.SetUnCompress(0);
  other.TimeCount = 9;
  other.FixedPwd = QStringLiteral("pw");
  other.Permissions = true;
  const QString file = tmp.file(QStringLiteral("other.rsj"));
  ASSERT_TRUE(other.SaveTaskFile(file));

  TRestoreDialog w(task);
  w.show();
  ChooseFile("OpenTaskDialog", file);
  Click(&w, "LoadBtn");
  EXPECT_EQ(task.TaskFile, file);
  EXPECT_TRUE(Checked(&w, "rbZip"));
  EXPECT_EQ(Child<QComboBox>(&w, "cbSource")->currentText(), other.Source);
  EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("other"))) << w.windowTitle().toStdString();
  EXPECT_EQ(task.EditStatus(), esSaved);
  // A change that is not saved.
  Click(&w, "rbSingle");
  EXPECT_EQ(task.EditStatus(), esChanged);
  // Answers No, so the change is dropped and the window closes without writing the task file.
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btCenter"), [&file](QWidget* d) {
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("stInfo"))->text(),
              QStringLiteral("Save changed task to \"%1\"?").arg(file));
  });
  w.close();
  EXPECT_FALSE(w.isVisible());

  // Closing puts back the settings the window had before the load, in the task as well as in the
  // source box. The program's ini then receives those and not the loaded task's.
  EXPECT_EQ(task.Source, tmp.file(QStringLiteral("backup")));
  EXPECT_EQ(task.Dest, tmp.file(QStringLiteral("dest")));
  EXPECT_EQ(task.RestoreMode, rmFiles);
  EXPECT_EQ(task.TimeCount, 6);
  EXPECT_TRUE(task.GzUnpack && task.ZipUnpack);
  EXPECT_TRUE(task.FixedPwd.isEmpty());
  EXPECT_FALSE(task.Permissions);
  EXPECT_TRUE(task.TaskFile.isEmpty());
  EXPECT_EQ(Child<QComboBox>(&w, "cbSource")->currentText(), tmp.file(QStringLiteral("backup")));
  ASSERT_TRUE(task.SaveToIni());
  // Reads the file afresh from disk. The defaults, an empty string and -1, differ from the
  // expected values, so a key that was never written fails the check.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Restore"), QStringLiteral("Source"), QString()),
            tmp.file(QStringLiteral("backup")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Restore"), QStringLiteral("DestDir"), QString()),
            tmp.file(QStringLiteral("dest")));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Restore"), QStringLiteral("UnCompress"), -1), 3);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Restore"), QStringLiteral("TimeCount"), -1), 6);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Restore"), QStringLiteral("RestoreMode"), -1), 0);
}

TEST_F(RestoreWindow, AgeControlsSetTheModesAndShowTheirPages) {
  TRestoreDialog w(task);
  w.show();
  auto* pages = Child<QStackedWidget>(&w, "pcDate");
  auto* units = Child<QComboBox>(&w, "cbTimeUnits");
  EXPECT_TRUE(Checked(&w, "rbAll"));
  EXPECT_EQ(pages->currentIndex(), 0);
  // The mode number combines the direction with the unit. "Older" starts at 3 and becomes 7 with
  // months; "newer" starts at 4 and becomes 10 with years.
  Click(&w, "rbOlder");
  EXPECT_EQ(task.AgeMode, 3);
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsPeriod"));
  // Emits the signal a user's choice would send. That does not move the combo box's own index, so
  // the later check for index 3 shows that the window sets it.
  units->activated(2);  // months
  EXPECT_EQ(task.AgeMode, 7);
  Click(&w, "rbNewer");
  // Months had been chosen under "older", yet the new direction starts again from its base value.
  EXPECT_EQ(task.AgeMode, 4);
  units->activated(3);  // years
  EXPECT_EQ(task.AgeMode, 10);
  EXPECT_EQ(units->currentIndex(), 3);
  EXPECT_EQ(Child<QWidget>(&w, "reCount")->toolTip(), QStringLiteral("Enter number of years"));
  // Three buttons share the date page and differ only in the mode they set.
  const std::pair<const char*, int> dated[] = {{"rbSince", 2}, {"rbBefore", 1}, {"rbDate", 11}};
  for (const auto& [button, mode] : dated) {
    Click(&w, button);
    EXPECT_EQ(task.AgeMode, mode) << button;
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsDate")) << button;
  }
  Click(&w, "rbAll");
  EXPECT_EQ(task.AgeMode, 0);
  // Being back at mode 0, where the test began, does not clear the change mark: the status records
  // that something was touched and does not compare values.
  EXPECT_EQ(task.EditStatus(), esChanged);
  task.SetEditStatus(esSaved);
}

TEST_F(RestoreWindow, PasswordAccountAndMailButtons) {
  TRestoreDialog w(task);
  w.show();
  // Starts from saved, so the changed status below can only come from the password dialog.
  task.SetEditStatus(esSaved);
  OnNextModal(QStringLiteral("NewPwdDialog"), [](QWidget* d) {
    d->findChild<QLineEdit*>(QStringLiteral("edtPwd"))->setText(QStringLiteral("Fixed-Secret-42"));
    // The repetition has to match the first entry for OK to be accepted.
    d->findChild<QLineEdit*>(QStringLiteral("edtRepPwd"))->setText(QStringLiteral("Fixed-Secret-42"));
    d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  Click(&w, "bbPassword");
  EXPECT_EQ(task.FixedPwd, QStringLiteral("Fixed-Secret-42"));
  EXPECT_EQ(task.EditStatus(), esChanged);

  task.SetEditStatus(esSaved);
  // The hint must end with the task's source, which tells the user which location the account is
  // for.
  OnNextModal(QStringLiteral("AccountDialog"), [this](QWidget* d) {
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("laHint"))->text().endsWith(task.Source));
    d->findChild<QLineEdit*>(QStringLiteral("edUsername"))->setText(QStringLiteral("restorer"));
    d->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QStringLiteral("share-pw"));
    d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  // Triggers the menu entry directly, so no popup menu has to be opened.
  w.findChild<QAction*>(QStringLiteral("pmiUser"))->trigger();
  EXPECT_EQ(task.UserAccount, QStringLiteral("restorer"));
  EXPECT_EQ(task.UserPwd, QStringLiteral("share-pw"));
  EXPECT_EQ(task.EditStatus(), esChanged);

  // "Send mail" opens the mail settings; cancelling them unchecks it again.
  ClickInNextModal(QStringLiteral("MailDialog"), QStringLiteral("CancelBtn"));
  Click(&w, "cbMail");
  EXPECT_EQ(task.MailMode, mmNone);
  EXPECT_FALSE(Checked(&w, "cbMail"));
  task.SetEditStatus(esSaved);
}
