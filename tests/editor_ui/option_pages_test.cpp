// The editor's processing controls, passwords, synchronisation against source
// deletion and the fifteen option pages, driven through the window offscreen;
// every option set in the window survives a save, a reopen and a second save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <deque>
#include <vector>

#include "editor/ui/crypt_pwd_dialog.h"
#include "editor_ui/editor_window_parts.h"
#include "foundation/stream.h"
#include "foundation/unicode_ini_file.h"
#include "support/answering_prompter.h"
#include "task/time_period.h"
#include "widgets/widget_test_support.h"
#include "widgets/window_prompter.h"

namespace {

// Answers confirmations and password questions from queues, and keeps what
// it was asked.
class TScriptPrompter : public TAnsweringPrompter {
 public:
  // A scripted answer is used up per question. Once the queue is empty the base class answers, so
  // a test has to queue only the answers that matter to it, in the order the window will ask.
  bool Confirm(const QString& t, const QString& text, bool d) override {
    if (confirms.empty()) return TAnsweringPrompter::Confirm(t, text, d);
    asked << text;
    const bool a = confirms.front();
    confirms.pop_front();
    return a;
  }
  // An empty queue and a null string both play a cancel and leave pwd as it was. An empty but
  // non-null string would instead count as a password that was entered.
  bool InputPassword(const QString& title, const QString& prompt, QString& pwd) override {
    asked << title + ": " + prompt;
    if (passwords.empty()) return false;
    const QString a = passwords.front();
    passwords.pop_front();
    if (a.isNull()) return false;  // cancelled
    pwd = a;
    return true;
  }
  // The minimum length is recorded but not enforced, so a queued password is handed on whatever
  // its length. A null entry cancels, as in InputPassword.
  bool InputNewPassword(const QString& title, const QString&, int minLen, QString& pwd) override {
    asked << title + QStringLiteral(" (new, %1)").arg(minLen);
    if (fresh.empty()) return false;
    pwd = fresh.front();
    fresh.pop_front();
    return !pwd.isNull();
  }
  // Tests assign a whole queue at a time, which also throws away answers that an earlier step left
  // unused.
  std::deque<bool> confirms;
  std::deque<QString> passwords, fresh;
};

// One new task with a single source and a local destination, shown in a real window and marked as
// saved, so the first change a control makes is visible as esChanged. The four aliases below share
// this fixture and only give the tests separate suite names. Tests click the controls and then
// read task.Task, the model behind them.
class OptionPagesUi : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    prefs.OtherSettings.MinPwdLength = 8;
    task.Prompts = &prompts;
    TakeSourceDirsAsGiven();
    editor.show();  // a new task
    QDir().mkpath(tmp.file("src"));
    QDir().mkpath(tmp.file("dest"));
    auto entry = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
    entry->SPath = entry->VPath = tmp.file("src") + "/";
    // Not zero, so that SyncControls can see when enabling synchronisation resets the count and
    // when a declined warning leaves it alone.
    entry->SyncCount = 7;
    // The filter as the task reader leaves it, so that a reopened task saves the same.
    entry->FFilter->SetFilter(entry->FFilter->GetMatchAll());
    // The list takes over the entry, and the local pointer is null afterwards.
    task.SourceList.push_back(std::move(entry));
    task.Task.Dest.Destination = tmp.file("dest");
    // The task was filled in directly, without the controls, so each part of the window has to be
    // told to show it. The edit status is set last, so that whatever these calls do to it does not
    // reach the tests.
    editor.ShowCurrentEntry();
    editor.ShowDestination();
    editor.ShowProcessing();
    editor.SetEditStatus(esSaved);
  }
  void Page(QWidget* page) {
    editor.pcMain->setCurrentWidget(page);
    // Layouts are recalculated through posted events. Delivering them here gives the widgets their
    // final geometry and visibility without running the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  // A name that finds no widget is reported together with that name, and null is returned.
  template <class T>
  T* Child(const char* name) {
    T* w = editor.findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  // The temporary string behind qPrintable lives until the end of the full expression, long enough
  // for the lookup.
  QRadioButton* ModeButton(int i) { return Child<QRadioButton>(qPrintable(QStringLiteral("rbMode%1").arg(i))); }

  TScriptPrompter prompts;
};

using TaskPasswords = OptionPagesUi;
using SyncControls = OptionPagesUi;
using ProcessingControls = OptionPagesUi;
using OptionPages = OptionPagesUi;

// Follows one fixed password through its whole life: set, changed, removed, set again and dropped
// together with the encryption. Each refusal is tested before the matching success, so a state
// wrongly changed by the refusal would show in the next step.
TEST_F(TaskPasswords, FixedPasswordIsSetChangedAndRemovedOnlyWithTheCurrentOne) {
  Page(editor.tsSettings);
  // A reference into the live task, so every check below sees the current state without fetching
  // it again.
  TTaskProcessing& p = task.Task.Processing;
  EXPECT_FALSE(editor.cbFixPwd->isEnabled());
  editor.cbEncrypt->click();
  ASSERT_TRUE(p.Encrypt);
  EXPECT_TRUE(editor.cbFixPwd->isEnabled());
  EXPECT_FALSE(editor.btnCryptPassword->isEnabled());

  // Ticked: a new password; a cancel unticks the box.
  editor.cbFixPwd->click();
  // No new password is queued yet, which the prompter answers as a cancel.
  EXPECT_FALSE(editor.cbFixPwd->isChecked());
  EXPECT_TRUE(prompts.asked.contains("File encryption (new, 8)"));
  prompts.fresh = {"first-secret"};
  editor.cbFixPwd->click();
  EXPECT_TRUE(p.FixPwd && editor.cbFixPwd->isChecked() && editor.btnCryptPassword->isEnabled());
  EXPECT_EQ(p.CryptPwd, "first-secret");
  EXPECT_EQ(task.EditStatus, esChanged);

  // Changing it: a wrong current password is refused.
  prompts.passwords = {"wrong"};
  // Queued but not to be reached: the current password is checked before a new one is asked for,
  // and CryptPwd keeps its value.
  prompts.fresh = {"never-used"};
  editor.btnCryptPassword->click();
  EXPECT_EQ(prompts.errors, QStringList({"The entered password is invalid!"}));
  EXPECT_EQ(p.CryptPwd, "first-secret");
  prompts.passwords = {"first-secret"};
  prompts.fresh = {"second-secret"};
  editor.btnCryptPassword->click();
  EXPECT_EQ(p.CryptPwd, "second-secret");
  EXPECT_TRUE(prompts.asked.contains("Use fixed password: Do you really want to change the password?\n"
                                     "Type the current password to confirm the change!"));

  // Removing it: wrong or cancelled keeps it and the box.
  prompts.errors.clear();
  // "first-secret" was replaced a few lines up and is wrong by now; the null string after it plays
  // a cancel. Two clicks use them up, and only the wrong password leaves an error.
  prompts.passwords = {"first-secret", QString()};
  editor.cbFixPwd->click();
  editor.cbFixPwd->click();
  EXPECT_EQ(prompts.errors, QStringList({"The entered password is invalid!"}));
  EXPECT_TRUE(editor.cbFixPwd->isChecked() && p.FixPwd);
  EXPECT_EQ(p.CryptPwd, "second-secret");
  prompts.passwords = {"second-secret"};
  editor.cbFixPwd->click();
  EXPECT_FALSE(p.FixPwd || editor.cbFixPwd->isChecked() || editor.btnCryptPassword->isEnabled());
  EXPECT_TRUE(p.CryptPwd.isEmpty());

  // Unticking encryption with a fixed password asks first; "No" keeps both.
  prompts.fresh = {"third-secret"};
  editor.cbFixPwd->click();
  // The first click on the encryption box meets the No, the second the Yes.
  prompts.confirms = {false, true};
  editor.cbEncrypt->click();
  EXPECT_TRUE(p.Encrypt && editor.cbEncrypt->isChecked());
  EXPECT_EQ(p.CryptPwd, "third-secret");
  editor.cbEncrypt->click();
  // Switching encryption off takes the fixed password with it, so no password is left behind in a
  // task that does not encrypt.
  EXPECT_FALSE(p.Encrypt || p.FixPwd);
  EXPECT_TRUE(p.CryptPwd.isEmpty());
  EXPECT_EQ(prompts.asked.count("Do you really want to disable the encryption?"), 2);
  EXPECT_FALSE(editor.cbFixPwd->isEnabled());
}

TEST_F(TaskPasswords, TaskPasswordNeedsTheSameTwiceAndTheCurrentOne) {
  Page(editor.tsOptions);
  editor.ShowOptionPage(opSecurity);
  // A click on a disabled button does nothing, so the button is enabled by hand and every call
  // really reaches the page's check.
  auto apply = [this](const QString& pwd, const QString& confirm) {
    editor.edTaskPwd->setText(pwd);
    editor.edConfPwd->setText(confirm);
    editor.btnApply->setEnabled(true);
    editor.btnApply->click();
  };
  apply("alpha", "beta");
  EXPECT_EQ(prompts.errors, QStringList({"Passwords do not match!"}));
  // A refused change stays pending: the button remains enabled and the task unchanged. After a
  // successful one it is disabled.
  EXPECT_TRUE(editor.btnApply->isEnabled());
  EXPECT_TRUE(task.Task.Info.TaskPwd.isEmpty());
  // The password queue is empty and would answer any question with a cancel, so success here shows
  // that a first password needs no current one.
  apply("alpha", "alpha");
  EXPECT_EQ(task.Task.Info.TaskPwd, "alpha");
  EXPECT_FALSE(editor.btnApply->isEnabled());

  prompts.errors.clear();
  prompts.passwords = {"wrong"};
  apply("gamma", "gamma");
  EXPECT_EQ(prompts.errors, QStringList({"Unauthorized attempt to change the password!"}));
  EXPECT_TRUE(editor.btnApply->isEnabled());
  EXPECT_EQ(task.Task.Info.TaskPwd, "alpha");
  EXPECT_TRUE(prompts.asked.contains(
      "Password protection of task file: Type the current password to confirm the change!"));
  prompts.passwords = {"alpha"};
  // Two empty fields remove the protection. That counts as a change too, so the current password
  // has to be given.
  apply("", "");
  EXPECT_TRUE(task.Task.Info.TaskPwd.isEmpty());
}

// In automatic mode the length of the password decides: 15 characters give mode 1, 16 give mode 3.
// The two fixed buttons ignore the length, so 40 characters stay at 1 and the five of "short"
// still give 3.
TEST_F(TaskPasswords, KeyModeFollowsTheKeyLengthButtons) {
  Page(editor.tsSettings);
  editor.cbEncrypt->click();
  editor.rbEncAuto->click();
  EXPECT_EQ(editor.GetKeyMode(QString(15, 'p')), 1);
  EXPECT_EQ(editor.GetKeyMode(QString(16, 'p')), 3);
  editor.rbEnc128->click();
  EXPECT_EQ(editor.GetKeyMode(QString(40, 'p')), 1);
  editor.rbEnc256->click();
  EXPECT_EQ(editor.GetKeyMode("short"), 3);
  EXPECT_EQ(task.Task.Processing.KeyMode, ek256);
}

TEST_F(TaskPasswords, TheWindowPrompterAsksNewPasswordsInTheEncryptionWindow) {
  TWindowPrompter::SetNewPasswordWindow(InputNewCryptPassword);
  QString seen;
  // Set up before the question, since InputNewPassword returns only when its window has closed.
  // The callback fills both fields before OK is pressed; the password has 11 characters, above the
  // minimum of 8, and some outside ASCII.
  ClickInNextModal("CryptPwdDialog", "OKBtn", [&seen](QWidget* w) {
    seen = w->windowTitle();
    w->findChild<QLineEdit*>("edPwd")->setText("päss-wört-1");
    w->findChild<QLineEdit*>("edRepPwd")->setText("päss-wört-1");
  });
  TWindowPrompter windows;
  QString pwd;
  EXPECT_TRUE(windows.InputNewPassword("File encryption", "Task \"daily\"", 8, pwd));
  // The window function is static and would stay in force for later tests in the same process.
  TWindowPrompter::SetNewPasswordWindow({});
  EXPECT_EQ(seen, "File encryption");
  EXPECT_EQ(pwd, "päss-wört-1");
}

// Source deletion and synchronisation exclude each other, and whichever is switched on second has
// to ask. The test goes through both directions, with refusals and consents, and carries the state
// of one part into the next.
TEST_F(SyncControls, SourceDeletionAndSynchronisationAskInBothDirections) {
  Page(editor.tsSettings);
  TTaskSettings& t = task.Task;
  // Written straight to the task; UpdateTaskControls then brings the window into line with it.
  t.Sync.SyncMode = syAll;
  editor.UpdateTaskControls();

  // Source deletion while synchronising: the dialog, then the conflict; "No" keeps synchronisation.
  prompts.confirms = {false};
  ClickInNextModal("ConfirmDeleteDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>("laText")->text(), "Files will be deleted at source after backup!");
    w->findChild<QCheckBox*>("cbDeleteDirs")->setChecked(true);
  });
  editor.cbSourceDelete->click();
  EXPECT_FALSE(t.Processing.DeleteSource || editor.cbSourceDelete->isChecked());
  // The sub-folder box was ticked and the dialog confirmed, yet No to the conflict question
  // discards that choice along with the deletion.
  EXPECT_EQ(t.Processing.DelSourceDelDir, 0);
  EXPECT_EQ(t.Sync.SyncMode, syAll);
  EXPECT_EQ(prompts.asked.last(), "Deleting of files at source and synchronization are incompatible!\n"
                                  "Synchronization will be disabled by the program - continue?");
  // "No" in the dialog asks nothing more.
  ClickInNextModal("ConfirmDeleteDialog", "CancelBtn");
  editor.cbSourceDelete->click();
  EXPECT_FALSE(editor.cbSourceDelete->isChecked());
  // "Yes" twice: deletion on, files verified, synchronisation off.
  prompts.confirms = {true};
  ClickInNextModal("ConfirmDeleteDialog", "OKBtn", [](QWidget* w) {
    w->findChild<QCheckBox*>("cbDelRootDir")->setChecked(true);
  });
  editor.cbSourceDelete->click();
  EXPECT_TRUE(t.Processing.DeleteSource && t.Processing.Verify && editor.cbVerify->isChecked());
  // Ticking the root directory box gives 2 here, against 0 with no directory deletion.
  EXPECT_EQ(t.Processing.DelSourceDelDir, 2);
  EXPECT_EQ(t.Sync.SyncMode, syOff);
  EXPECT_EQ(editor.cbSync->currentIndex(), 0);

  // Synchronisation chosen while deleting: the conflict, then the warning on this page.
  Page(editor.tsOptions);
  // The list of questions is never cleared in this test, so its present length is the index of the
  // first question still to come.
  const int before = int(prompts.asked.size());
  // Yes to the conflict, then No to the warning about synchronisation itself.
  prompts.confirms = {true, false};
  editor.cbSync->setCurrentIndex(1);
  // Setting the index in code does not emit activated, which Qt reserves for a choice by the user,
  // so the signal is sent by hand.
  emit editor.cbSync->activated(1);
  ASSERT_EQ(int(prompts.asked.size()), before + 2);
  EXPECT_EQ(prompts.asked[before], "Deleting of files at source and synchronization are incompatible!\n"
                                   "Deleting of files at source will be disabled by the program - continue?");
  EXPECT_TRUE(prompts.asked[before + 1].startsWith("Enabling synchronization will delete files"));
  EXPECT_TRUE(prompts.asked[before + 1].endsWith("=> Enable synchronization?"));
  // The Yes to the conflict has taken effect although the warning after it was declined: both
  // functions are off now.
  EXPECT_FALSE(t.Processing.DeleteSource);
  EXPECT_EQ(t.Sync.SyncMode, syOff);  // the warning was declined
  EXPECT_EQ(editor.cbSync->currentIndex(), 0);
  EXPECT_EQ(task.SourceList.front()->SyncCount, 7u);
  // A single answer is enough, because source deletion is already off and only the warning is left
  // to ask.
  prompts.confirms = {true};
  editor.cbSync->setCurrentIndex(2);
  emit editor.cbSync->activated(2);
  EXPECT_EQ(t.Sync.SyncMode, syRetainOther);
  EXPECT_EQ(task.SourceList.front()->SyncCount, 0u);
  EXPECT_TRUE(editor.rbSyncBefore->isEnabled());
  EXPECT_TRUE(editor.laTaskName->text().endsWith(" (S)")) << editor.laTaskName->text().toStdString();
  // Deletion declined against running synchronisation returns the box to "Off".
  t.Sync.SyncMode = syOff;
  // Set directly in the task to build the conflict again, this time with a No to its first
  // question.
  t.Processing.DeleteSource = true;
  editor.UpdateTaskControls();
  prompts.confirms = {false};
  editor.cbSync->setCurrentIndex(1);
  emit editor.cbSync->activated(1);
  EXPECT_TRUE(t.Processing.DeleteSource);
  EXPECT_EQ(t.Sync.SyncMode, syOff);
  EXPECT_EQ(editor.cbSync->currentIndex(), 0);
}

TEST_F(ProcessingControls, CompressionEncryptionAndTheirCouplingsInTheWindow) {
  Page(editor.tsSettings);
  TTaskSettings& t = task.Task;
  // Starts from compression switched off whatever the preferences say, so that the click below
  // switches it on.
  t.Processing.Compress = false;
  editor.ShowProcessing();
  editor.cbCompress->click();
  // One click sets both flags; ZipCompress can then be taken back on its own without ending the
  // compression.
  EXPECT_TRUE(t.Processing.Compress && t.Processing.ZipCompress);
  EXPECT_TRUE(editor.cbZipCompress->isVisible() && editor.cbZipCompress->isChecked());
  EXPECT_TRUE(editor.TypBtn->isVisible() && editor.NoCompList->isVisible());
  editor.cbZipCompress->click();
  EXPECT_FALSE(t.Processing.ZipCompress);
  EXPECT_TRUE(t.Processing.Compress);

  // The types not compressed: an empty list is stored as "#".
  dialogs.EditNoCompTypesWith = [](QStringList& types) {
    types.clear();
    return true;
  };
  editor.TypBtn->click();
  EXPECT_TRUE(t.Processing.AktNoComp.isEmpty());
  EXPECT_TRUE(editor.NoCompList->text().isEmpty());
  const QString file = tmp.file("types.buj");
  ASSERT_TRUE(editor.Session().SaveNew(file));
  // ReadString would return its default "" for a missing key, so "#" shows that the emptied list
  // was really written.
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(file).ReadString("Global", "NoCompTypes", ""), "#");

  // An FTP task turning encryption on cannot compare sizes any more.
  t.Dest.BuFtp = true;
  t.Dest.FtpPar.Host = "127.0.0.1";
  t.Dest.FtpPar.Username = "vk";
  t.Scanning.CompareMode = 2;
  editor.ShowDestination();
  editor.cbEncrypt->click();
  // The mode was 2 before the click. Encrypted files no longer have the size of their source, so
  // comparing by size has to go.
  EXPECT_EQ(t.Scanning.CompareMode, 0);
  EXPECT_TRUE(editor.pnZipEnc->isVisible());
  editor.cbEncrypt->click();

  // A zip layout with encryption: "Compress files" forced on and disabled.
  t.Dest.BuFtp = false;
  // Off again, so that the check below can only pass if the zip layout with encryption switches it
  // on.
  t.Processing.Compress = false;
  editor.ShowDestination();
  editor.rbZip->click();
  editor.cbEncrypt->click();
  EXPECT_TRUE(t.Processing.Compress && editor.cbCompress->isChecked());
  EXPECT_FALSE(editor.cbCompress->isEnabled());
  EXPECT_FALSE(editor.cbZipCompress->isVisible());
  EXPECT_TRUE(editor.cbEncNames->isEnabled());
}

TEST_F(ProcessingControls, ACancelledMailDialogKeepsTheEarlierChange) {
  Page(editor.tsOptions);
  int opened = 0;
  bool ok = false;
  // The mode is already mmAlways when the dialog opens. The caller has set it before asking and
  // must take it back on a cancel.
  dialogs.EditMailWith = [&](TMailData& data, TMailMode& mode) {
    ++opened;
    EXPECT_EQ(mode, mmAlways);
    if (ok) data.SMTP = "smtp.example.org";
    return ok;
  };
  // Both starting states matter: a cancel must not mark a saved task as changed, nor pass off a
  // changed one as saved.
  for (const TEditStatus before : {esSaved, esChanged}) {
    editor.SetEditStatus(before);
    editor.cbMail->click();
    EXPECT_FALSE(editor.cbMail->isChecked());
    EXPECT_EQ(task.Task.Report.MailMode, mmNone);
    EXPECT_EQ(task.EditStatus, before);
  }
  ok = true;
  editor.cbMail->click();
  EXPECT_TRUE(editor.cbMail->isChecked());
  EXPECT_EQ(task.Task.Report.MailMode, mmAlways);
  EXPECT_EQ(task.Task.Report.MailData.SMTP, "smtp.example.org");
  EXPECT_EQ(task.EditStatus, esChanged);
  editor.cbMail->click();
  EXPECT_EQ(task.Task.Report.MailMode, mmNone);
  // Two cancelled openings and one accepted. Unticking the box clears the mode without opening the
  // dialog.
  EXPECT_EQ(opened, 3);
}

TEST_F(OptionPages, ApplyChangesThroughTheWindow) {
  Page(editor.tsOptions);
  TTaskSettings& t = task.Task;
  // Unlike the helper in the password test, this one expects the button to be enabled already, so
  // each call also shows that the page noticed the edit.
  auto apply = [this] {
    EXPECT_TRUE(editor.btnApply->isEnabled());
    editor.btnApply->click();
  };
  // "Log file" with 0x100, then "Log settings": Short with warnings is 5,
  // printing adds 0x40 and 0x100 survives.
  editor.ShowOptionPage(opLogFile);
  EXPECT_FALSE(editor.btnApply->isEnabled());
  editor.btLogReset->click();
  EXPECT_EQ(editor.edLogname->text(), "%taskname%.log");
  editor.cbDelLog->click();
  apply();
  EXPECT_EQ(t.Log.TaskLogName, "%taskname%.log");
  EXPECT_TRUE(t.Log.TaskProtMode & 0x100);
  editor.ShowOptionPage(opLogSettings);
  ModeButton(1)->click();
  EXPECT_EQ(editor.cbWarning->text(), "Show warnings and detailed error messages");
  EXPECT_FALSE(editor.cbErrSummary->isVisible());
  editor.cbWarning->click();
  apply();
  // 0x105 is 0x100 from the log file page, 4 for the warnings and 1 for the mode. The settings
  // page has to change its own bits only; writing the mode as a whole would lose 0x100.
  EXPECT_EQ(t.Log.TaskProtMode, 0x105);
  editor.cbPrint->click();
  apply();
  EXPECT_EQ(t.Log.TaskProtMode, 0x145);
  EXPECT_EQ(task.EditStatus, esChanged);
  ModeButton(3)->click();
  EXPECT_FALSE(editor.cbWarning->isVisible());
  EXPECT_TRUE(editor.cbErrSummary->isVisible());
  ModeButton(2)->click();
  EXPECT_EQ(editor.cbWarning->text(), "Show skipped files in log");
  editor.bbLogReset->click();
  // The two lowest bits of the preference select one of the buttons rbMode0 to rbMode3.
  EXPECT_EQ(ModeButton(prefs.LogSettings.LogMode & 3)->isChecked(), true);

  // "Status display": the error list sets the summary bit and ShowErrors.
  editor.ShowOptionPage(opDisplay);
  editor.cbErrorList->click();
  apply();
  EXPECT_TRUE(t.Log.ShowErrors);
  EXPECT_TRUE(t.Log.TaskProtMode & 0x80);

  // "Copy settings": KiB on the page, bytes in the task, the maximum of the kind.
  editor.ShowOptionPage(opBuffer);
  EXPECT_EQ(editor.reBuffer->maximum(), 524288);
  EXPECT_EQ(editor.laBuffer->text(), "Size of the copy buffer:");
  editor.reBuffer->setValue(2048);
  editor.cbUseCache->click();
  apply();
  // 2048 KiB on the page become 2097152 bytes in the task.
  EXPECT_EQ(t.Transfer.TaskBufferSize, 2048 * 1024);
  EXPECT_TRUE(t.Scanning.NoWriteCache);

  // "Copy time out": the count only with a time-out.
  editor.ShowOptionPage(opTimeout);
  editor.reTimeout->setValue(0);
  EXPECT_FALSE(editor.reTimeoutMax->isEnabled());
  editor.reTimeout->setValue(30);
  EXPECT_TRUE(editor.reTimeoutMax->isEnabled());
  editor.reTimeoutMax->setValue(4);
  apply();
  EXPECT_EQ(t.Transfer.CopyTimeout, 30);
  EXPECT_EQ(t.Transfer.TimeOutMax, 4);

  // "Copy priority": "High" is above normal.
  editor.ShowOptionPage(opPriority);
  Child<QRadioButton>("rbPriority3")->click();
  apply();
  // The button's number and the stored value differ: rbPriority3 stores 4.
  EXPECT_EQ(t.Transfer.TaskPriority, 4);

  // "Task description" as comma text.
  editor.ShowOptionPage(opDescription);
  editor.meDesc->setPlainText("Weekly \"documents\"\nsecond line");
  apply();
  // Each line becomes one item. The first holds quotes, which are doubled inside the quoted item;
  // the second is quoted for its space, and a comma takes the place of the line break.
  EXPECT_EQ(t.Info.TaskNote, "\"Weekly \"\"documents\"\"\",\"second line\"");

  // "Replace with" and no character: refused, the earlier one kept.
  editor.ShowOptionPage(opFilenames);
  editor.rbRepl->click();
  EXPECT_TRUE(editor.edReplChar->isEnabled());
  editor.edReplChar->clear();
  apply();
  EXPECT_EQ(prompts.errors.last(), "Enter the character that replaces illegal characters!");
  // The mode is not taken over without its character: the refused apply leaves mode and character
  // both as they were, and 126 is the code of '~'.
  EXPECT_EQ(t.Scanning.ReplMode, cpNot);
  EXPECT_EQ(t.Scanning.ReplChar, 126);
  editor.edReplChar->setText("_");
  apply();
  EXPECT_EQ(t.Scanning.ReplMode, cpSimple);
  EXPECT_EQ(t.Scanning.ReplChar, int('_'));
}

// Every option set through the window.
void SetEveryOption(TBackupEditor& e, TScriptedEditorDialogs& dialogs, TScriptPrompter& prompts) {
  // Enabled by hand so that no page is skipped through a disabled button. A page that refuses its
  // input would leave an entry in prompts.errors, which the caller checks.
  auto apply = [&e] {
    e.btnApply->setEnabled(true);
    e.btnApply->click();
  };
  e.pcMain->setCurrentWidget(e.tsSettings);
  if (e.cbCompress->isChecked()) e.cbCompress->click();  // the preferences' default
  e.cbCompress->click();
  dialogs.EditNoCompTypesWith = [](QStringList& types) {
    types = {"zip", "", "7z"};
    return true;
  };
  e.TypBtn->click();
  // Encryption comes first, because the box for a fixed password is disabled without it. The new
  // password has to be queued before that box is clicked.
  e.cbEncrypt->click();
  e.rbEnc256->click();
  prompts.fresh = {"fixed-secret-1"};
  e.cbFixPwd->click();
  e.cbVerify->click();
  e.cbDelDir->click();
  e.pcMain->setCurrentWidget(e.tsOptions);
  // One Yes for the synchronisation warning; deletion at source is not switched on here, so the
  // conflict question does not arise.
  prompts.confirms = {true};
  e.cbSync->setCurrentIndex(3);
  emit e.cbSync->activated(3);
  e.rbSyncBefore->click();
  dialogs.EditMailWith = [](TMailData& data, TMailMode& mode) {
    data.SMTP = "smtp.example.org";
    data.Recipients = "ops@example.org";
    mode = mmError;
    return true;
  };
  e.cbMail->click();
  dialogs.EditProgramsWith = [](TExternalProg& pre, TExternalProg&, int&) {
    pre.Command = "/usr/local/bin/mount-backup --quiet";
    // Adds one bit and keeps the others the program entry already has.
    pre.Wait |= 0x2000;
    return true;
  };
  QApplication::setActiveWindow(&e);
  e.ExtBtn->click();
  e.ShowOptionPage(opDescription);
  e.meDesc->setPlainText("Nightly \"home\" backup\nkeeps 3 copies");
  apply();
  e.ShowOptionPage(opSecurity);
  e.edTaskPwd->setText("task-pass");
  e.edConfPwd->setText("task-pass");
  apply();
  e.ShowOptionPage(opLogFile);
  e.rbTaskLog->click();
  e.edLogname->setText("nightly");
  e.cbDelLog->click();
  apply();
  e.ShowOptionPage(opLogSettings);
  e.findChild<QRadioButton*>("rbMode2")->click();
  e.cbWarning->click();
  e.cbErrSummary->click();
  apply();
  e.ShowOptionPage(opFilenames);
  e.rbChgLower->click();
  e.rbRepl->click();
  e.edReplChar->setText("_");
  apply();
  e.ShowOptionPage(opJunctions);
  e.cbIgnoreJunctions->click();
  e.cbJunctions->click();
  e.cbFollowJunction->click();
  apply();
  e.ShowOptionPage(opBuffer);
  e.reBuffer->setValue(4096);
  e.cbUseCache->click();
  e.cbNoAttributes->click();
  apply();
  e.ShowOptionPage(opTimeout);
  // The time-out precedes the count, whose field is enabled only while the time-out is not zero.
  e.reTimeout->setValue(120);
  e.reTimeoutMax->setValue(9);
  apply();
  e.ShowOptionPage(opPriority);
  e.findChild<QRadioButton*>("rbPriority1")->click();
  e.cbReduceLoad->click();
  apply();
  e.ShowOptionPage(opSpeed);
  e.reSpeed->setValue(2500);
  apply();
  // These pages have one box each to set. The change is applied before the next page is opened.
  for (const auto& [page, box] : {std::pair{opTimestamp, e.cbTimestamp}, std::pair{opSkipDirs, e.cbSkipDir},
                                  std::pair{opScanDirs, e.cbScanDirs}, std::pair{opMedia, e.cbNoVolume}}) {
    e.ShowOptionPage(page);
    box->click();
    apply();
  }
  e.ShowOptionPage(opDisplay);
  e.cbNoDisplay->click();
  e.cbErrorList->click();
  apply();
}

// The task file's text with the scrambled passwords, which differ at each save, masked.
QString Unscrambled(const QString& file) {
  // The file is UTF-16 with a two-byte mark in front. Both bytes are skipped and the rest is
  // counted in units of two: 202 bytes give 100 units.
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(ReadWholeFile(file).constData() + 2),
                                    (ReadWholeFile(file).size() - 2) / 2);
  // The pattern needs at least one character after the equals sign, so an empty password stays
  // visible as empty. It stops before the line end, which keeps line breaks in the comparison.
  static const QRegularExpression scrambled(QStringLiteral("^(TaskPwd|Password)=[^\\r\\n]+"),
                                            QRegularExpression::MultilineOption);
  return text.replace(scrambled, QStringLiteral("\\1=<scrambled>"));
}

TEST_F(OptionPages, EveryOptionSurvivesSaveReopenAndSave) {
  SetEveryOption(editor, dialogs, prompts);
  ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
  const QString file = tmp.file("options.buj");
  ASSERT_TRUE(editor.Session().SaveNew(file));

  // The values of the golden file, key by key.
  const TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(file);
  // The golden file: the section [Global] without the paths and the scrambled passwords.
  QStringList lines = QString::fromUtf8(ReadWholeFile(VK_SOURCE_DIR "/tests/data/option_pages/options_golden.ini"))
                          .split('\n', Qt::SkipEmptyParts);
  // An ASSERT, since takeFirst below needs at least one line.
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.takeFirst(), "[Global]");
  // A golden file cut short would let the loop pass with few or no keys compared.
  ASSERT_GT(lines.size(), 40);
  for (const QString& line : lines) {
    // Split at the first equals sign only, so a value may contain further ones.
    const qsizetype eq = line.indexOf('=');
    // The default "<missing>" keeps an absent key apart from one saved with an empty value.
    EXPECT_EQ(saved.ReadString("Global", line.left(eq), "<missing>"), line.mid(eq + 1)) << line.toStdString();
  }
  EXPECT_FALSE(saved.ReadString("Global", "Password", "").isEmpty());  // scrambled, not plain
  EXPECT_NE(saved.ReadString("Global", "Password", ""), "fixed-secret-1");

  // Reopened and saved again: the same bytes but for the passwords, scrambled
  // anew, which read back the same.
  const QString first = Unscrambled(file);
  // Shows that the mask matched; otherwise the comparison after the second save would trip over
  // passwords scrambled anew.
  ASSERT_TRUE(first.contains("\r\nPassword=<scrambled>\r\n"));
  ASSERT_TRUE(editor.OpenTask(file, false));
  EXPECT_EQ(task.Task.Processing.CryptPwd, "fixed-secret-1");
  EXPECT_EQ(task.Task.Info.TaskPwd, "task-pass");
  prompts.passwords = {"task-pass"};  // the task password guards the overwrite
  ASSERT_TRUE(editor.SaveTask());
  EXPECT_EQ(Unscrambled(file), first);
  // The text comparison masks the passwords, so only reading the second file back shows that they
  // survived as well.
  ASSERT_TRUE(editor.OpenTask(file, false));
  EXPECT_EQ(task.Task.Processing.CryptPwd, "fixed-secret-1");
  EXPECT_EQ(task.Task.Info.TaskPwd, "task-pass");
}

// In German at the window's first size every option page fits beside the
// list without sideways scrolling and without widening the pages, its
// buttons whole, whichever page was shown before it (walked forward, then
// back).
TEST_F(OptionPages, EveryPageFitsInGermanWhicheverWasShownBefore) {
  TLookScope german(TLook::German);
  // A second window on the same task, built while the German look is in force; the fixture's own
  // editor was created before it.
  TBackupEditor de{task, recent, nullptr, &dialogs};
  de.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&de));
  de.pcMain->setCurrentWidget(de.tsOptions);
  de.ShowOptionPage(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Measured with page 0 shown and its layout settled. Every later page is held to this width, so
  // a page that widened the stack would be named by the trace.
  const int width = de.pcOptions->minimumSizeHint().width();
  std::vector<int> order;
  for (int i = 0; i < opPageCount; ++i) order.push_back(i);
  // Forward, then back: 0 to 14 and 14 to 0 for the fifteen pages. Each page but the one at the
  // turn is thus reached from both of its neighbours.
  for (int i = opPageCount - 1; i >= 0; --i) order.push_back(i);
  for (int i : order) {
    SCOPED_TRACE(i);
    de.ShowOptionPage(i);
    // Layout requests are delivered first, then the remaining events, so that the measurements
    // below see the page as it finally stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_EQ(SidewaysScrolledPages(&de), QStringList());
    // No page needs more room than the window gave the first one.
    EXPECT_EQ(de.pcOptions->minimumSizeHint().width(), width);
    for (const char* name : {"btnAccount", "btnApply"}) {
      auto* button = de.findChild<QWidget*>(QLatin1String(name));
      // A button hidden on the current page has no visible region and would fail the comparison,
      // so only those shown are checked. For these, a region smaller than the rectangle means that
      // some part is cut off.
      if (button->isVisible()) {
        EXPECT_EQ(button->visibleRegion(), QRegion(button->rect())) << name;
      }
    }
  }
  de.ShowOptionPage(opBuffer);
  SaveScreenshot(&de, QStringLiteral("editor_option_buffer_de"));
}

TEST_F(OptionPages, ScreenshotsOfTheSettingsPagesAndEachOptionPage) {
  editor.resize(1200, 800);
  task.Task.Processing.Encrypt = true;
  task.Task.Processing.Compress = true;
  editor.ShowProcessing();
  Page(editor.tsSettings);
  EXPECT_FALSE(SaveScreenshot(&editor, "editor_option_settings").isEmpty());
  Page(editor.tsOptions);
  EXPECT_FALSE(SaveScreenshot(&editor, "editor_option_options").isEmpty());
  // Indexed by page number, so the order must follow the pages, and a new page needs its name here
  // before the loop reaches it.
  const char* names[] = {"description", "security", "logfile", "log",       "filenames",
                         "junctions",   "buffer",   "timeout", "priority",  "speed",
                         "timestamp",   "skip",     "scan",    "display",   "media"};
  for (int i = 0; i < opPageCount; ++i) {
    editor.ShowOptionPage(i);
    // The stack of pages and the list beside it must move together when a page is shown from code.
    EXPECT_EQ(editor.pcOptions->currentIndex(), i);
    EXPECT_EQ(editor.lbOptions->currentRow(), i);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_FALSE(SaveScreenshot(editor.tsOptions, QStringLiteral("editor_option_%1").arg(names[i])).isEmpty());
  }
}

}  // namespace
