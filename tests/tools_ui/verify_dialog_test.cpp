// The verify window: its modes, location kinds, age controls and pickers,
// the Start button with the window's progress, and its entry points.
#include "tools/ui/verify_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <memory>
#include <optional>

#include "editor/ui/ftp_dialog.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/main_services.h"
#include "run/run_context.h"
#include "support/temp_dir.h"
#include "tools/ui/confirm_files_dialog.h"
#include "tools/ui/tool_windows.h"
#include "tools_ui/tool_window_test_support.h"
#include "widgets/progress_window.h"
#include "widgets/widget_test_support.h"

namespace {

QString Text(QWidget* w, const char* name) { return Child<QLabel>(w, name)->text(); }

// Expects the next message window to say Message, and closes it.
void ExpectMessage(const QString& message, QStringList* seen = nullptr) {
  // Must be called before the action that opens the message, because that action then blocks in
  // the modal window until this handler closes it. The handler keeps a copy of the message but
  // only a pointer to seen, so that list has to outlive the window.
  OnNextModal(QStringLiteral("ShowMsgDialog"), [message, seen](QWidget* d) {
    const QString text = d->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
    EXPECT_EQ(text, message);
    if (seen) *seen << text;
    d->close();
  });
}

// Stands in for the main program and only records what it is asked to do, in order, so that a test
// can check the reported exit code or that no after-run action was requested.
struct TMainRecord : MainServices {
  void SetExitCode(int code, int) override { exitCodes << code; }
  void ShowLog(const QString& logFile) override { logs << logFile; }
  void PerformAction(TBuResult result) override { actions << result; }
  QList<int> exitCodes;
  QStringList logs;
  QList<TBuResult> actions;
};

// Prepares a temporary folder with small backup and reference trees, a program INI and a task
// loaded from it. The members' order matters: prefs is declared before task because task is
// constructed from it, and tmp comes first, so its folder is the last to go.
class VerifyWindowBase : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // The window's label quotes the first entry as the directory prefix and the third as the file
    // suffix: "~bak" and "-b" in ThreeModesAndTheirPickers.
    prefs.SecCopySettings = {QStringLiteral("~bak"), QStringLiteral("~sync"), QStringLiteral("-b"),
                             QStringLiteral("-s")};
    for (const char* dir : {"backup/sub", "zips/a", "ref", "data"}) QDir().mkpath(tmp.file(QString::fromLatin1(dir)));
    // The smallest complete zip archive: a 4-byte signature and 18 zero bytes form the 22-byte end
    // record of an archive without entries. The explicit length 4 belongs to the signature alone.
    tmp.write(QStringLiteral("zips/VK-Zip.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    iniName = tmp.write(QStringLiteral("vaultkeep.ini"), QByteArray());
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, true);
    ini.WriteString(QStringLiteral("Verify"), QStringLiteral("Source"), tmp.file(QStringLiteral("backup")));
    ini.WriteString(QStringLiteral("Verify"), QStringLiteral("DestDir"), tmp.file(QStringLiteral("ref")));
    // The last test relies on this 6: a task file with 9 is opened and closed, and the 6 must be
    // back afterwards.
    ini.WriteInteger(QStringLiteral("Verify"), QStringLiteral("TimeCount"), 6);
    // As an age mode, 5 would mean "older than" in weeks. It is written here so that the tests can
    // see the window start with rbAll all the same.
    ini.WriteInteger(QStringLiteral("Verify"), QStringLiteral("Mode"), 5);
    ini.Save();
    // Init reads the file by its name, so it has to follow ini.Save().
    task.Init(iniName);
  }

  TTempDir tmp;
  QString iniName;
  TVkSettings prefs = FactorySettings();
  TVerifyTask task{prefs};
};

class VerifyWindow : public VerifyWindowBase {};

}  // namespace

// One window is taken through separated files, zip per folder, single zip and back. Each step
// starts from the location the step before left in the task, so the blocks can't be reordered on
// their own.
TEST_F(VerifyWindow, ThreeModesAndTheirPickers) {
  TVerifyDialog w(task);
  w.show();
  EXPECT_TRUE(Checked(&w, "rbSingle") && Checked(&w, "rbLocal") && Checked(&w, "rbtOrigin"));
  EXPECT_TRUE(Checked(&w, "rbAll"));  // the program INI's age mode is not read back
  EXPECT_EQ(Child<QComboBox>(&w, "cbSource")->currentText(), tmp.file(QStringLiteral("backup")));
  EXPECT_TRUE(Shown(&w, "UnpackCB") && Checked(&w, "UnpackCB") && Shown(&w, "cbDecrypt"));
  EXPECT_TRUE(Shown(&w, "gbSecCopies") && Shown(&w, "rbtOrigin"));
  EXPECT_EQ(Text(&w, "laBakText"), QStringLiteral("Directories with prefix \"~bak\"\nFiles with suffix \"-b\""));
  EXPECT_FALSE(Shown(&w, "btnSchedTask"));
  // Loading from the INI does not count as a change, so there is nothing to save until the first
  // folder is chosen below.
  EXPECT_FALSE(Child<QWidget>(&w, "SaveBtn")->isEnabled());
  SaveScreenshot(&w, "verify_dialog_separated_files");

  const QString sub = tmp.file(QStringLiteral("backup/sub"));
  // The answer is set up before the click, since the click does not return until the chooser it
  // opens has been closed.
  ChooseFolder(sub);
  Click(&w, "btSource");
  EXPECT_TRUE(task.Source.startsWith(sub)) << task.Source.toStdString();
  // A chosen location goes to the front of the history. value(0) gives an empty string for an
  // empty history, so the check fails instead of stopping the program.
  EXPECT_TRUE(task.SourceHistory.value(0).startsWith(sub));
  EXPECT_EQ(task.EditStatus(), esChanged);
  EXPECT_TRUE(Child<QWidget>(&w, "SaveBtn")->isEnabled());

  // Zip archives per folder on a folder: first the backup's root folder,
  // then the archive in it.
  const QString zips = tmp.file(QStringLiteral("zips"));
  const QString zip = tmp.file(QStringLiteral("zips/VK-Zip.zip"));
  // One click opens both choosers, one after the other, so both answers must be waiting before it.
  ChooseFolder(zips);
  ChooseFile("OpenZipDialog", zip);
  Click(&w, "rbFolderZip");
  EXPECT_EQ(task.VerifyMode, vmZipPerDir);
  EXPECT_EQ(task.Source, zip);
  EXPECT_TRUE(task.ZipBase.startsWith(zips)) << task.ZipBase.toStdString();
  // The INI's task started on rbtOrigin. Entering this mode moves the reference to a selected
  // folder, but the origin can still be chosen, unlike in the single zip mode further down.
  EXPECT_TRUE(Checked(&w, "rbtSelect"));
  EXPECT_FALSE(task.Origin);
  EXPECT_TRUE(Shown(&w, "rbtOrigin"));
  EXPECT_FALSE(Shown(&w, "UnpackCB") || Shown(&w, "cbDecrypt") || Shown(&w, "gbSecCopies"));
  // FTP and the two zip modes exclude each other: here the mode disables rbFtp, and in the FTP
  // test the location kind disables both zip buttons.
  EXPECT_FALSE(Child<QWidget>(&w, "rbFtp")->isEnabled());
  SaveScreenshot(&w, "verify_dialog_zip_per_directory");

  // One zip archive: the archive is kept and the reference must be selected.
  Click(&w, "rbZip");
  EXPECT_EQ(task.VerifyMode, vmSingleZip);
  EXPECT_EQ(task.Source, zip);
  EXPECT_FALSE(Shown(&w, "rbtOrigin"));
  EXPECT_EQ(Child<QStackedWidget>(&w, "pcDest")->currentWidget()->objectName(), QStringLiteral("tsSelection"));
  SaveScreenshot(&w, "verify_dialog_single_zip");

  // A cancelled archive chooser empties the location.
  OnNextModal(QStringLiteral("OpenZipDialog"), [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
  Click(&w, "btSource");
  EXPECT_TRUE(task.Source.isEmpty());
  EXPECT_TRUE(Child<QComboBox>(&w, "cbSource")->currentText().isEmpty());
  // Puts the archive back after the cancelled chooser, so that the return to separated files has a
  // file name to cut off.
  ChooseFile("OpenZipDialog", zip);
  Click(&w, "btSource");
  EXPECT_EQ(task.Source, zip);

  // Back to separated files: the archive's name is cut off.
  Click(&w, "rbSingle");
  EXPECT_EQ(task.VerifyMode, vmFiles);
  // cleanPath drops a trailing separator, so the folder matches with or without one.
  EXPECT_EQ(QDir::cleanPath(task.Source), zips);
  EXPECT_TRUE(Shown(&w, "UnpackCB") && Shown(&w, "gbSecCopies"));
  EXPECT_TRUE(Child<QWidget>(&w, "rbFtp")->isEnabled());

  // The reference picker.
  const QString ref = tmp.file(QStringLiteral("data"));
  Click(&w, "rbtSelect");
  ChooseFolder(ref);
  Click(&w, "btDest");
  EXPECT_TRUE(task.Dest.startsWith(ref));
  EXPECT_TRUE(task.DestHistory.value(0).startsWith(ref));
  // Click toggles. UnpackCB was checked at the start, so one click clears UnCompress, while the
  // click on cbDecrypt sets the negatively named NoDecrypt.
  Click(&w, "UnpackCB");
  EXPECT_FALSE(task.UnCompress);
  Click(&w, "cbDecrypt");
  EXPECT_TRUE(task.NoDecrypt);
  // A changed task is one the window would offer to save, so the status is reset before the window
  // goes away.
  task.SetEditStatus(esSaved);
}

// Choosing rbFtp opens the server dialog at once, and the choice holds only if that dialog is
// confirmed. Page 0 of pcSource belongs to local folders and page 1 to the server.
TEST_F(VerifyWindow, FtpKindFallsBackToLocalWhenItsDialogIsCancelled) {
  TVerifyDialog w(task);
  w.show();
  ClickInNextModal(QStringLiteral("FtpDialog"), QStringLiteral("CancelBtn"));
  Click(&w, "rbFtp");
  EXPECT_FALSE(task.UseFtp);
  EXPECT_TRUE(Checked(&w, "rbLocal"));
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
  EXPECT_EQ(Child<QStackedWidget>(&w, "pcSource")->currentIndex(), 1);
  EXPECT_TRUE(Child<QLineEdit>(&w, "edtFtp")->text().contains(QStringLiteral("ftp.example.org")));
  EXPECT_FALSE(Child<QWidget>(&w, "rbFolderZip")->isEnabled() || Child<QWidget>(&w, "rbZip")->isEnabled());
  // FTP hides the second copies but keeps unpacking, whereas the zip-per-folder mode hides both.
  EXPECT_FALSE(Shown(&w, "gbSecCopies"));
  EXPECT_TRUE(Shown(&w, "UnpackCB"));
  EXPECT_EQ(Child<QWidget>(&w, "btSource")->toolTip(), QStringLiteral("Select backup directory on FTP server"));
  SaveScreenshot(&w, "verify_dialog_ftp");

  // The way back to a local folder opens no dialog, so no answer is prepared for it.
  Click(&w, "rbLocal");
  EXPECT_FALSE(task.UseFtp);
  EXPECT_TRUE(Shown(&w, "gbSecCopies"));
  EXPECT_TRUE(Child<QWidget>(&w, "rbZip")->isEnabled());
  task.SetEditStatus(esSaved);
}

// The names of a backup on a server may be in a changed case: the window
// shows which, beside the server's address.
TEST_F(VerifyWindow, TheServersAddressSaysTheCaseOfTheNames) {
  const struct {
    TTextChange mode;
    const char* shown;
  } rows[] = {{tcNone, ""}, {tcLower, "  (file names in lower case)"}, {tcUpper, "  (file names in UPPER CASE)"}};
  for (const auto& r : rows) {
    // The task is filled before the window is made, and each row gets a new window, so the text
    // under test comes from the task and not from a dialog.
    task.UseFtp = true;
    task.FtpPar.Host = QStringLiteral("ftp.example.org");
    task.FtpPar.CaseMode = r.mode;
    TVerifyDialog w(task);
    w.show();
    EXPECT_EQ(Child<QLineEdit>(&w, "edtFtp")->text(), QStringLiteral("ftp://ftp.example.org:21/") + r.shown);
  }
  task.SetEditStatus(esSaved);
}

// For periods the mode grows by 2 with each unit, from 3 for older and 4 for newer: older with
// unit 1 gives 3 + 2 = 5, newer with unit 2 gives 4 + 4 = 8. The three modes with a date have
// fixed numbers.
TEST_F(VerifyWindow, AgeControlsSetTheModesAndShowTheirPages) {
  TVerifyDialog w(task);
  w.show();
  auto* pages = Child<QStackedWidget>(&w, "pcDate");
  auto* units = Child<QComboBox>(&w, "cbTimeUnits");
  EXPECT_EQ(pages->currentIndex(), 0);
  Click(&w, "rbOlder");
  EXPECT_EQ(task.AgeMode, 3);
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsPeriod"));
  // Emits the combo box's signal directly, as if the user had picked the entry. The signal alone
  // does not move the current entry.
  units->activated(1);  // weeks
  EXPECT_EQ(task.AgeMode, 5);
  Click(&w, "rbNewer");
  // The weeks signalled before do not carry over to this click, which would otherwise give 6.
  EXPECT_EQ(task.AgeMode, 4);
  units->activated(2);  // months
  EXPECT_EQ(task.AgeMode, 8);
  EXPECT_EQ(Child<QWidget>(&w, "reCount")->toolTip(), QStringLiteral("Enter number of months"));
  // A spin box signals only real changes, and 14 differs from the INI's 6.
  Child<QSpinBox>(&w, "reCount")->setValue(14);
  EXPECT_EQ(task.TimeCount, 14);
  SaveScreenshot(&w, "verify_dialog_age_newer");
  const std::pair<const char*, int> dated[] = {{"rbSince", 2}, {"rbBefore", 1}, {"rbDate", 11}};
  for (const auto& [button, mode] : dated) {
    Click(&w, button);
    EXPECT_EQ(task.AgeMode, mode) << button;
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsDate")) << button;
  }
  Child<QDateEdit>(&w, "dpDate")->setDate(QDate(2025, 3, 4));
  EXPECT_EQ(task.Date, EncodeDate(2025, 3, 4));
  Click(&w, "rbAll");
  EXPECT_EQ(task.AgeMode, 0);
  EXPECT_EQ(pages->currentIndex(), 0);
  // Returning to the age the window started with does not undo the changed status.
  EXPECT_EQ(task.EditStatus(), esChanged);
  task.SetEditStatus(esSaved);
}

namespace {

// A run context with the window's progress, whose final page does not wait.
class VerifyWindowStart : public VerifyWindowBase {
 protected:
  void SetUp() override {
    // Comes first because it creates the application object, without which no widget may be
    // constructed. For the same reason progress is a pointer filled here and not a plain member,
    // which would be built before SetUp.
    VerifyWindowBase::SetUp();
    progress = std::make_unique<TZeigFortschritt>(prefs);
    progress->EndWaits();
    // The context gets plain pointers and owns neither object. Both are declared before form, so
    // they outlive it.
    form.ProgressWindow = progress.get();
    form.Main = &main;
    // This is a global name, so it is pointed into the temporary folder before each test. A fresh
    // folder also means that an existing log proves a run took place.
    DefaultLogFile = tmp.file(QStringLiteral("Vaultkeep.log"));
    for (const char* dir : {"ref/docs", "backup/docs"}) QDir().mkpath(tmp.file(QString::fromLatin1(dir)));
    // Both trees get the same three files with equal contents, so a comparison succeeds until a
    // test alters one of them.
    for (const char* name : {"docs/a.txt", "docs/b.txt", "c.txt"}) {
      tmp.write(QStringLiteral("ref/") + QString::fromLatin1(name), QByteArray("content of ") + name);
      tmp.write(QStringLiteral("backup/") + QString::fromLatin1(name), QByteArray("content of ") + name);
    }
  }
  std::unique_ptr<TZeigFortschritt> progress;
  TMainRecord main;
  TRunContext form{prefs};
};

}  // namespace

TEST_F(VerifyWindowStart, EmptyLocationOrReferenceRunsNothing) {
  TVerifyDialog w(task);
  w.Context = &form;
  w.show();
  Child<QComboBox>(&w, "cbSource")->setEditText(QString());
  // Set after the edit, so that the esChanged checked below can only come from StartClick.
  task.SetEditStatus(esNew);
  ExpectMessage(QStringLiteral("Please specify the directory to be verified!"));
  // An empty location is answered with a message and still returns brOK. A reference folder that
  // does not exist returns brError in the next test.
  EXPECT_EQ(w.StartClick(), brOK);
  // A started new task is worth saving.
  EXPECT_EQ(task.EditStatus(), esChanged);

  Child<QComboBox>(&w, "cbSource")->setEditText(tmp.file(QStringLiteral("backup")));
  // Without this choice the reference would be the origin, and the empty cbDest would not matter.
  Click(&w, "rbtSelect");
  Child<QComboBox>(&w, "cbDest")->setEditText(QString());
  ExpectMessage(QStringLiteral("Please specify the directory used for verification!"));
  Click(&w, "bbtStart");
  EXPECT_FALSE(QFile::exists(DefaultLogFile));
  EXPECT_TRUE(main.actions.isEmpty());
  task.SetEditStatus(esSaved);
}

TEST_F(VerifyWindowStart, RunsTheComparisonWithTheWindowsProgress) {
  TVerifyDialog w(task);
  w.Context = &form;
  w.show();
  Click(&w, "rbtSelect");
  Child<QComboBox>(&w, "cbDest")->setEditText(tmp.file(QStringLiteral("ref")));
  task.ProtMode = 2;
  EXPECT_EQ(w.StartClick(), brOK);
  EXPECT_EQ(main.exitCodes.value(main.exitCodes.size() - 1), 0);
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(DefaultLogFile)).contains(QStringLiteral("Status: OK")));

  // One changed byte: the run ends with errors, the log names the file.
  tmp.write(QStringLiteral("backup/docs/b.txt"), QByteArray("content of docs/b.tx!"));
  // The altered text ends in "b.tx!" instead of "b.txt" and is just as long, so the file's size
  // cannot reveal the difference.
  w.StartClick();
  EXPECT_EQ(main.exitCodes.value(main.exitCodes.size() - 1), 4);
  SaveScreenshot(progress.get(), "verify_dialog_start_final_page");
  const QString log = QString::fromUtf8(ReadWholeFile(DefaultLogFile));
  EXPECT_TRUE(log.contains(QStringLiteral("b.txt"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("error during verification"))) << log.toStdString();

  // A reference folder that is gone: a message, and the run does not begin.
  const QString gone = tmp.file(QStringLiteral("gone"));
  Child<QComboBox>(&w, "cbDest")->setEditText(gone);
  ExpectMessage(QStringLiteral("Could not find directory: \"%1\"").arg(gone));
  EXPECT_EQ(w.StartClick(), brError);
  task.SetEditStatus(esSaved);
}

TEST_F(VerifyWindowStart, UnreachableFtpServerShowsTheErrorAndNoAfterAction) {
  TVerifyDialog w(task);
  w.Context = &form;
  task.UseFtp = true;
  task.FtpPar.Host = QStringLiteral("127.0.0.1");
  task.FtpPar.Port = 1;  // nothing listens there
  task.FtpPar.Username = QStringLiteral("nobody");
  task.FtpPar.Password = "pw";
  task.FtpPar.ConnAttempts = 1;
  w.show();
  QStringList seen;
  OnNextModal(QStringLiteral("ShowMsgDialog"), [&seen](QWidget* d) {
    seen << d->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
    d->close();
  });
  // A failed connection also returns brOK; the failure shows only in the message. The check on
  // main.actions below makes sure no after-run action follows it.
  EXPECT_EQ(w.StartClick(), brOK);
  // Asserted, not just expected, because the next check reads seen[0].
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].startsWith(QStringLiteral("Connection to FTP server failed: ftp://127.0.0.1:1/")))
      << seen[0].toStdString();
  EXPECT_TRUE(main.actions.isEmpty());
  task.SetEditStatus(esSaved);
}

TEST_F(VerifyWindowStart, EntryPointsOpenTheWindowOnNewTasksAndTaskFiles) {
  // A new task of a layout-6 backup: zip archives per folder, compared with the source directory.
  const QString zip = tmp.file(QStringLiteral("zips/a/VK-Zip.zip"));
  tmp.write(QStringLiteral("zips/a/VK-Zip.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
  OnNextModal(QStringLiteral("VerifyDialog"), [this, zip](QWidget* d) {
    EXPECT_TRUE(Checked(d, "rbFolderZip") && Checked(d, "rbtOrigin"));
    EXPECT_EQ(Child<QComboBox>(d, "cbSource")->currentText(), zip);
    EXPECT_EQ(Child<QWidget>(d, "bbtDriveId")->toolTip(), QStringLiteral("Drive identifier = Disk?"));
    SaveScreenshot(d, "verify_dialog_new_layout6");
    d->close();  // no change: not offered for saving
  });
  TConfirmFiles confirm;
  // Held in an optional so that the test can end the holder itself, while the temporary folder
  // still exists, and look at the INI afterwards.
  std::optional<TToolWindows> windows(std::in_place, confirm);
  EXPECT_EQ(windows->Verify(form, iniName)
                .VerifyDir(tmp.file(QStringLiteral("t.buj")), zip, tmp.file(QStringLiteral("zips")), QString(),
                           QStringLiteral("Disk"), 6, true),
            QString());

  // A new task from a backup task of one zip archive: the archive, compared
  // with the root of the source's drive; nothing changed, nothing to save.
  const QString buTask = tmp.file(QStringLiteral("zip.buj"));
  {
    TUnicodeIniFile bu = TUnicodeIniFile::CreateForWrite(buTask, true);
    // The window has to build the archive's path from these keys: the destination "zips" and the
    // name "VK-Zip" give "zips/VK-Zip.zip". DestMode 4 leads to the single zip mode.
    bu.WriteString(QStringLiteral("Global"), QStringLiteral("Destination"), tmp.file(QStringLiteral("zips")));
    bu.WriteInteger(QStringLiteral("Global"), QStringLiteral("DestMode"), 4);
    bu.WriteString(QStringLiteral("Global"), QStringLiteral("ZipName"), QStringLiteral("VK-Zip"));
    bu.WriteString(QStringLiteral("Dir000"), QStringLiteral("Source"), tmp.file(QStringLiteral("data")));
    bu.Save();
  }
  OnNextModal(QStringLiteral("VerifyDialog"), [this](QWidget* d) {
    EXPECT_TRUE(Checked(d, "rbZip"));
    EXPECT_EQ(Child<QComboBox>(d, "cbSource")->currentText(), tmp.file(QStringLiteral("zips/VK-Zip.zip")));
    EXPECT_EQ(Child<QComboBox>(d, "cbDest")->currentText(), QStringLiteral("/"));
    SaveScreenshot(d, "verify_dialog_new_layout4");
    d->close();
  });
  EXPECT_EQ(windows->Window(tkVerify, form, iniName).NewTask(buTask), QString());

  // A task file: shown as stored; closing puts the window's own settings back.
  TVerifyTask stored(prefs);
  // Reference, count and password all differ from what the window holds at this point, so any
  // value left behind after closing would be noticed.
  stored.Source = tmp.file(QStringLiteral("zips/VK-Zip.zip"));
  stored.Dest = tmp.file(QStringLiteral("data"));
  stored.TimeCount = 9;
  stored.FixedPwd = QStringLiteral("pw");
  stored.SetVerifyMode(vmSingleZip);
  const QString file = tmp.file(QStringLiteral("stored.vfj"));
  ASSERT_TRUE(stored.SaveTaskFile(file));
  OnNextModal(QStringLiteral("VerifyDialog"), [file](QWidget* d) {
    EXPECT_TRUE(Checked(d, "rbZip"));
    EXPECT_TRUE(d->windowTitle().contains(QStringLiteral("stored"))) << d->windowTitle().toStdString();
    SaveScreenshot(d, "verify_dialog_task_file");
    d->close();
  });
  EXPECT_EQ(windows->Window(tkVerify, form, iniName).EditTask(file), file);
  // Refers to the task inside the holder, so it must not be used after windows.reset().
  TVerifyTask& kept = windows->Verify(form, iniName).Task();
  EXPECT_EQ(kept.Source, tmp.file(QStringLiteral("zips/VK-Zip.zip")));  // the new task's, from before loading
  EXPECT_EQ(kept.VerifyMode, vmSingleZip);
  EXPECT_EQ(kept.TimeCount, 6);
  EXPECT_TRUE(kept.FixedPwd.isEmpty());
  EXPECT_TRUE(kept.TaskFile.isEmpty());

  // The settings go into the program INI once, at the program's end.
  windows->SaveSettings();
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  // The default of -1 makes a missing key fail the check.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Verify"), QStringLiteral("TimeCount"), -1), 6);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Verify"), QStringLiteral("VerifyMode"), -1), vmSingleZip);
  tmp.write(QStringLiteral("vaultkeep.ini"), QByteArray());
  // The INI was emptied just before, so a second write by the holder's destructor would leave text
  // in it.
  windows.reset();
  EXPECT_TRUE(ReadWholeFile(iniName).isEmpty());
}
