// The new-task wizard's window: its steps with scripted choices, the checks
// that keep a step, the schedule controls, the end with the save dialog, and
// screenshots of every step.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>

#include "editor/ui/wizard_dialog.h"
#include "editor_ui/editor_window_parts.h"
#include "program/slot_services.h"
#include "foundation/comma_text.h"
#include "platform/name_codec.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "task/task_settings.h"
#include "widgets/kt_buttons.h"
#include "widgets/check_boxes.h"
#include "widgets/widget_test_support.h"

namespace {

// Exercises the new-task wizard at two levels. The first fixture opens a real TWizardDialog over
// services whose answers come from fixture fields: a test sets a field, runs a button's handler,
// then reads Step(), the widgets and the questions and errors the prompter kept. The second
// fixture puts a scripted callback in the wizard's place and checks what the editor makes of the
// TWizardTask it hands back: the saved file, the bound slot and the edit status. In both, an
// answer has to be set before the call that consumes it.
class TWizardPrompter : public TAnsweringPrompter {
 public:
  // The minimum length goes into the record, so a test can check that the preference arrived: with
  // MinPwdLength 6 the entry reads "File encryption 6". An empty newPassword plays a cancelled
  // question.
  bool InputNewPassword(const QString& title, const QString&, int minLen, QString& password) override {
    asked << title + " " + QString::number(minLen);
    password = newPassword;
    return !newPassword.isEmpty();
  }
  QString newPassword;
};

// The service lambdas capture this and read the fields when they are called, not when they are
// bound. A test can therefore change chosenDirs_, freeSlot_ or ftpOk_ between two clicks on the
// same open wizard.
class NewTaskWizardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    home_ = tmp_.path() + "/home";
    env_.set("HOME", EncodeFileName(home_));
    // A value set outside the test would move the configuration folder away from home/.config,
    // which DirectoryStep expects to find in its list.
    env_.unset("XDG_CONFIG_HOME");
    // Music and Videos are absent, and DirectoryStep relies on it: their boxes must come
    // unchecked, and Music ticked by hand must give an error. The two folders named Data supply
    // the name clash for the method step.
    for (const char* dir : {"home/Documents", "home/.config", "home/Pictures", "home/Downloads", "src/Data",
                            "src/other/Data", "src/Work"})
      QDir().mkpath(tmp_.file(QString::fromLatin1(dir)));
    prefs_.OtherSettings.MinPwdLength = 6;
    services_.Prefs = &prefs_;
    services_.Prompts = &prompts_;
    // A result of -1 means that no slot is free; ScheduleStep switches to it to reach the refusal.
    services_.GetFreeAutoTask = [this] { return freeSlot_; };
    // An empty saveName_ stands for a cancelled save dialog. The counter shows that the dialog was
    // asked for at all, which the wizard's step alone would not tell.
    services_.SelectSaveName = [this](QString& name) {
      ++saveAsked_;
      name = saveName_;
      return !saveName_.isEmpty();
    };
    // The parameters are copied before the cancel is decided, so ftpSeen_ shows what the wizard
    // proposed even when the dialog is declined.
    services_.EditFtp = [this](TFtpParams& par) {
      ftpSeen_ = par;
      if (!ftpOk_) return false;
      par.Host = QStringLiteral("ftp.example");
      par.Username = QStringLiteral("u");
      return true;
    };
    services_.ChooseFolder = [this](const QString&, const QString&) { return chosenDest_; };
    // The start folder is kept because the wizard changes it from call to call, and DirectoryStep
    // checks both values.
    services_.ChooseFolders = [this](const QString&, const QString& start) {
      foldersStart_ = start;
      return chosenDirs_;
    };
    services_.ChoosePlaceholder = [](QPoint) { return QStringLiteral("%date%"); };
  }
  // A wizard on the defaults of the editor's destination, shown.
  std::unique_ptr<TWizardDialog> Wizard(const QString& targetDir = QString()) {
    // An empty targetDir leaves the wizard without a destination, so its first button opens the
    // folder chooser; any other value lets step 1 pass straight to step 2.
    auto w = std::make_unique<TWizardDialog>(services_);
    input_.TargetDir = targetDir;
    w->Init(input_);
    w->show();
    return w;
  }
  QString Src(const char* rel) const { return tmp_.path() + "/src/" + rel; }

  TTempDir tmp_;
  TEnvGuard env_;
  QString home_;
  TVkSettings prefs_ = FactorySettings();
  TWizardPrompter prompts_;
  // Declared after prefs_ and prompts_, whose addresses it holds, and so destroyed before them.
  TWizardServices services_;
  TWizardTask input_;
  int freeSlot_ = 2;
  QString saveName_;
  int saveAsked_ = 0;
  bool ftpOk_ = true;
  TFtpParams ftpSeen_;
  QString chosenDest_;
  QStringList chosenDirs_;
  QString foldersStart_;
};

// One wizard runs through all the cases, and the prompter's lists keep growing. The counts and
// whole-list comparisons below therefore also show that no earlier case asked or reported anything
// extra.
TEST_F(NewTaskWizardWindow, DestinationStep) {
  auto w = Wizard();
  EXPECT_EQ(w->Step(), 1);
  EXPECT_FALSE(w->laProg->text().isEmpty());
  // An empty destination opens the chooser at once; the root gets "Backup".
  chosenDest_ = QStringLiteral("/");
  w->btnWizardClick();
  EXPECT_EQ(w->Step(), 2);
  EXPECT_EQ(w->edTargetDir->text(), "/Backup");
  // A root typed in is asked about; No stays.
  w->edTargetDir->setText(QStringLiteral("/"));
  prompts_.answer = false;
  w->btnNext2Click();
  EXPECT_EQ(w->Step(), 2);
  // An ASSERT, because the next line indexes the list and would read past its end if no question
  // had been asked.
  ASSERT_EQ(prompts_.asked.size(), 1);
  EXPECT_TRUE(prompts_.asked[0].startsWith("Root folder selected as backup destination!"));
  w->edTargetDir->clear();
  w->btnNext2Click();
  EXPECT_EQ(prompts_.errors, QStringList{"Please select a destination directory for your backup!"});
  EXPECT_EQ(w->Step(), 2);
  // A placeholder at the caret's start goes to the end.
  w->edTargetDir->setText(tmp_.path() + "/b/");
  // Inserted at the caret, the placeholder would stand in front of the path; the expected text has
  // it behind "/b/".
  w->edTargetDir->setCursorPosition(0);
  w->btnTargetPhClick();
  EXPECT_EQ(w->edTargetDir->text(), tmp_.path() + "/b/%date%");
  // The scripted answer is still No, so reaching step 3 also shows that an ordinary path raises no
  // question that would hold the step.
  w->btnNext2Click();
  EXPECT_EQ(w->Step(), 3);
}

// Return in a step's fields goes on as the step's forward button does: the
// destination typed in, then the folders' step.
TEST_F(NewTaskWizardWindow, ReturnGoesOnFromTheDestinationStep) {
  auto w = Wizard(tmp_.path() + "/b");
  w->btnWizardClick();
  ASSERT_EQ(w->Step(), 2);
  // A widget receives the keyboard focus only while its window is the active one.
  w->activateWindow();
  for (QWidget* field : {static_cast<QWidget*>(w->edTargetDir), static_cast<QWidget*>(w->rbWindows)}) {
    // The Return of the previous round has moved the wizard to step 3, so each field starts again
    // from step 2.
    w->ShowStep(2);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(w->Step(), 3) << field->objectName().toStdString();
  }
  // Enter on the keypad too; a step with nothing to go on with stays.
  w->ShowStep(2);
  w->edTargetDir->setFocus();
  QTest::keyClick(w->edTargetDir, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(w->Step(), 3);
  w->ShowStep(2);
  w->edTargetDir->clear();
  QTest::keyClick(w->edTargetDir, Qt::Key_Return);
  EXPECT_EQ(w->Step(), 2);
  // Staying on step 2 could also mean that the key was ignored; the error shows that the forward
  // button's check really ran.
  EXPECT_EQ(prompts_.errors, QStringList{"Please select a destination directory for your backup!"});
  SaveScreenshot(w.get(), "wizard_destination_return");
}

TEST_F(NewTaskWizardWindow, FtpDestinationStartsInBackupAndACancelReturnsToTheLocalPage) {
  auto w = Wizard(QStringLiteral("/srv/b"));
  w->btnWizardClick();
  // A cancelled FTP dialog has to undo the whole click: the radio button, the page shown and the
  // label all return to the local destination.
  ftpOk_ = false;
  w->rbFtp->click();
  EXPECT_EQ(ftpSeen_.Directory, "Backup");
  EXPECT_TRUE(w->rbWindows->isChecked());
  EXPECT_EQ(w->pcDest->currentWidget(), w->tsDir);
  EXPECT_TRUE(w->laDir->isVisibleTo(w.get()));
  EXPECT_FALSE(w->laFtp->isVisibleTo(w.get()));
  ftpOk_ = true;
  w->rbFtp->click();
  EXPECT_TRUE(w->rbFtp->isChecked());
  EXPECT_EQ(w->pcDest->currentWidget(), w->tsFtp);
  EXPECT_TRUE(w->edFtp->text().contains("ftp.example")) << w->edFtp->text().toStdString();
  w->btnNext2Click();
  EXPECT_EQ(w->Step(), 3);
  // The FTP destination overlaps no local folder.
  chosenDirs_ = {Src("Data")};
  w->btFolderClick();
  w->btnNext3Click();
  EXPECT_EQ(w->Step(), 4);
}

// The destination lies inside src/Data, which is chosen as a source further down. That overlap
// stays in place until the entry is removed near the end.
TEST_F(NewTaskWizardWindow, DirectoryStep) {
  auto w = Wizard(Src("Data/Backup"));
  w->ShowStep(3);
  w->btnNext3Click();
  EXPECT_EQ(prompts_.errors.takeFirst(), "You must select at least one directory for backup!");
  // The folder dialog starts in the documents; the first folder chosen is the next start.
  chosenDirs_ = {Src("Data"), Src("Work"), Src("Data")};
  w->btFolderClick();
  EXPECT_EQ(foldersStart_, home_ + "/Documents");
  chosenDirs_ = {Src("Work")};
  w->btFolderClick();
  EXPECT_EQ(foldersStart_, Src("Data"));
  // Two rounds offered Data, Work, Data and then Work again; two entries remain, so a folder
  // already listed is not added twice, within one choice or across two.
  EXPECT_EQ(w->lbDirectories->count(), 2);
  // User folders come checked only where they are: not Music and Videos here.
  EXPECT_FALSE(w->cbFolders[7]->isVisibleTo(w.get()));  // no counterpart of the Saved Games
  EXPECT_TRUE(w->cbFolders[6]->isVisibleTo(w.get()));
  QStringList checked;
  for (QCheckBox* box : w->cbFolders)
    if (box->isChecked()) checked << box->text();
  EXPECT_EQ(checked, (QStringList{"Documents", "Application Data", "Pictures"}));
  w->btMyFilesClick();
  EXPECT_TRUE(prompts_.errors.isEmpty()) << prompts_.errors.join('|').toStdString();
  QStringList listed;
  for (int i = 0; i < w->lbDirectories->count(); ++i) listed << w->lbDirectories->item(i)->text();
  // The user folders are appended behind the folders already listed, in the order of their boxes.
  // "Application Data" stands for home/.config here.
  EXPECT_EQ(listed, (QStringList{Src("Data"), Src("Work"), home_ + "/Documents", home_ + "/.config", home_ + "/Pictures"}));
  // One the user checks that is not there is said, once.
  for (QCheckBox* box : w->cbFolders) box->setChecked(box == w->cbFolders[2]);
  w->btMyFilesClick();
  EXPECT_EQ(prompts_.errors, QStringList{"Directory for \"Music\" not found!"});
  prompts_.errors.clear();
  // The destination inside a source is refused.
  w->btnNext3Click();
  EXPECT_EQ(prompts_.errors.takeFirst(), "Overlapping of source and destination directories is not allowed!");
  EXPECT_EQ(w->Step(), 3);
  // Removing asks first.
  w->lbDirectories->item(0)->setSelected(true);
  prompts_.answer = false;
  w->btRemoveClick();
  EXPECT_EQ(w->lbDirectories->count(), 5);
  prompts_.answer = true;
  // The selection has survived the declined question. Entry 0 is src/Data, the folder around the
  // destination, so removing it also ends the overlap and step 3 can be left.
  w->btRemoveClick();
  EXPECT_EQ(w->lbDirectories->count(), 4);
  w->btnNext3Click();
  EXPECT_EQ(w->Step(), 4);
  EXPECT_TRUE(prompts_.errors.isEmpty());
}

TEST_F(NewTaskWizardWindow, MethodStepSwitchesToThePerDriveLayoutAndAsksThePassword) {
  auto w = Wizard(tmp_.path() + "/dest");
  // Both folders end in the name Data. Leaving step 4 with "Separated by root directory" then
  // fails, and the wizard ticks the per-drive layout itself instead of only reporting the error.
  chosenDirs_ = {Src("Data"), Src("other/Data")};
  w->btFolderClick();
  w->ShowStep(4);
  w->rbRoot->setChecked(true);
  w->btnNext4Click();
  EXPECT_EQ(w->Step(), 4);
  ASSERT_EQ(prompts_.errors.size(), 1);
  EXPECT_TRUE(prompts_.errors[0].startsWith("The selected method \"Separated by root directory\" requires"));
  EXPECT_TRUE(w->rbDrives->isChecked());
  // Zip archives per root folder need no name; the others do.
  w->rbZipFiles->click();
  w->rbZipRoot->setChecked(true);
  EXPECT_EQ(w->edZipName->text(), "<root directory>");
  EXPECT_FALSE(w->edZipName->isEnabled());
  // Leaving the per-root variant replaces the fixed "<root directory>" text with a usable default
  // name, so the name has to be cleared by hand to reach the error for a missing one.
  w->rbZip->setChecked(true);
  EXPECT_EQ(w->edZipName->text(), "VK-Zip-%date%");
  w->edZipName->clear();
  prompts_.errors.clear();
  w->btnNext4Click();
  EXPECT_EQ(prompts_.errors, QStringList{"No name specified for zip archive!"});
  w->edZipName->setText(QStringLiteral("Files"));
  w->cbEncrypt->setChecked(true);
  prompts_.newPassword = QStringLiteral("secret!");
  w->btnNext4Click();
  EXPECT_EQ(w->Step(), 5);
  EXPECT_TRUE(prompts_.asked.contains("File encryption 6"));
  TWizardTask task;
  // Store reads the choices out of the dialog while it is still open. Options must equal boEncrypt
  // exactly, so no other option bit may have been set on the way.
  w->Store(task);
  EXPECT_EQ(task.TargetMode, dmOneZip);
  EXPECT_EQ(task.ZipName, "Files");
  EXPECT_EQ(task.EncPwd, "secret!");
  EXPECT_EQ(task.Options, boEncrypt);
}

TEST_F(NewTaskWizardWindow, ScheduleStep) {
  auto w = Wizard();
  w->ShowStep(5);
  EXPECT_FALSE(w->gbAutoStart->isEnabled());
  EXPECT_EQ(w->cbAutoStart->currentIndex(), asNone);
  // The 17th automatic backup cannot be had.
  freeSlot_ = -1;
  w->rbSched->click();
  // With no slot free the click is taken back: the button for no schedule is checked again and
  // AtNr stays -1.
  EXPECT_EQ(prompts_.errors, QStringList{"The maximum number of 16 backup schedules is exceeded!"});
  EXPECT_TRUE(w->rbNot->isChecked());
  EXPECT_EQ(w->Rules.AtNr, -1);
  freeSlot_ = 2;
  w->rbSched->click();
  EXPECT_TRUE(w->gbAutoStart->isEnabled());
  EXPECT_EQ(w->Rules.AtNr, 2);
  EXPECT_EQ(w->cbAutoStart->currentIndex(), asDailyAt);
  EXPECT_TRUE(w->dtpAutoTime->isVisibleTo(w.get()));
  // 127 is 1+2+4+8+16+32+64, all seven weekday bits set.
  EXPECT_EQ(w->ccWeekdays->Selected(), 127u);
  EXPECT_TRUE(w->cbRunIfMissed->isChecked());
  // Called directly with a mode, this changes the controls as a choice in the list would. Log-off
  // keeps a time but reads it as the earliest start, and hides the weekdays.
  w->UpdateAutoStart(asLogoff);
  EXPECT_EQ(w->dtpAutoTime->time(), QTime(8, 0));
  EXPECT_EQ(w->laAutoTime->text(), "Start backup not before");
  EXPECT_FALSE(w->ccWeekdays->isVisibleTo(w.get()));
  w->UpdateAutoStart(asByRequest);
  EXPECT_FALSE(w->dtpAutoTime->isVisibleTo(w.get()));
  EXPECT_TRUE(w->ccWeekdays->isVisibleTo(w.get()));
  EXPECT_EQ(w->ccWeekdays->Selected(), 127u);
  EXPECT_FALSE(w->cbRunIfMissed->isVisibleTo(w.get()));
  TWizardTask task;
  w->Store(task);
  EXPECT_EQ(task.AutoNr, 2);
  EXPECT_EQ(task.AutoMode, asByRequest);
  // The box for missed runs was ticked for the daily start but is hidden for a start by request,
  // and the stored task does not ask to resume.
  EXPECT_FALSE(task.Resume);
  w->rbNot->click();
  // The same task is stored into again, so the slot number 2 and the mode from before have to be
  // overwritten, not merely left unset.
  w->Store(task);
  EXPECT_EQ(task.AutoNr, -1);
  EXPECT_EQ(task.AutoMode, asNone);
}

// "Done" asks for the file; a cancelled save dialog keeps step 5.
TEST_F(NewTaskWizardWindow, DoneWithACancelledSaveStaysOnStepFive) {
  auto w = Wizard(tmp_.path() + "/dest");
  chosenDirs_ = {Src("Data")};
  w->btFolderClick();
  w->ShowStep(5);
  // saveName_ is still empty, so this first click meets a cancelled save dialog.
  w->btnFinish->click();
  EXPECT_EQ(saveAsked_, 1);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Step(), 5);
  saveName_ = tmp_.path() + "/new.buj";
  w->btnFinish->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->result(), mrYes);
  TWizardTask task;
  // The dialog is closed but still owned by the test, so its choices can be read afterwards. The
  // method step was never visited, which makes dmDriveFolders the default layout.
  w->Store(task);
  EXPECT_EQ(task.NewTaskName, saveName_);
  EXPECT_EQ(task.TargetDir, tmp_.path() + "/dest");
  EXPECT_EQ(CommaTextToList(task.DirList), QStringList{Src("Data")});
  EXPECT_EQ(task.TargetMode, dmDriveFolders);
}

// Each button answers when clicked, and when focused with Return or Enter.
TEST_F(NewTaskWizardWindow, ExecuteAnswersConfigureAndCancel) {
  struct Case {
    const char* button;
    TModalResult result;
    Qt::Key key;  // Key_unknown: clicked
  };
  for (const Case c : {Case{"btnNew", mrNo, Qt::Key_unknown}, Case{"btnCancel1", mrCancel, Qt::Key_unknown},
                       Case{"btnNew", mrNo, Qt::Key_Return}, Case{"btnCancel1", mrCancel, Qt::Key_Enter}}) {
    SCOPED_TRACE(c.key);
    TWizardTask task;
    task.TargetDir = QStringLiteral("/srv/b");
    // A name left over from an earlier run must not survive a wizard that ends without "Done";
    // otherwise the caller could take it for a file to save.
    task.NewTaskName = QStringLiteral("stale");
    if (c.key == Qt::Key_unknown) {
      ClickInNextModal("WizardDialog", c.button);
    } else {
      // The handler is set up before RunBackupWizard, because that call returns only once the
      // dialog has closed.
      OnNextModal(QStringLiteral("WizardDialog"), [c](QWidget* w) {
        auto* button = w->findChild<QWidget*>(QLatin1String(c.button));
        button->setFocus();
        EXPECT_EQ(w->focusWidget(), button);
        QTest::keyClick(w->focusWidget(), c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Without this the modal call would wait for ever on a key that had no effect; mrAbort
        // matches none of the expected results, so the comparison below fails instead.
        if (w->isVisible()) static_cast<QDialog*>(w)->done(mrAbort);  // the key did nothing
      });
    }
    EXPECT_EQ(RunBackupWizard(task, services_), c.result) << c.button;
    EXPECT_EQ(task.TargetDir, "/srv/b");
    EXPECT_TRUE(task.NewTaskName.isEmpty());
    EXPECT_TRUE(task.DirList.isEmpty());
  }
}

TEST_F(NewTaskWizardWindow, Screenshots) {
  for (TLook look : kLooks) {
    TLookScope scope(look);
    freeSlot_ = 0;
    auto w = Wizard(tmp_.path() + "/dest");
    chosenDirs_ = {Src("Data"), Src("Work")};
    // Folders, user folders and a schedule are filled in first, so the pictures show the steps
    // with content.
    w->btFolderClick();
    w->btMyFilesClick();
    w->rbSched->click();
    for (int step = 1; step <= 5; ++step) {
      w->ShowStep(step);
      const QString shot = SaveScreenshot(w.get(), QStringLiteral("new_task_wizard_step%1_%2").arg(step).arg(scope.Name()));
      EXPECT_FALSE(shot.isEmpty());
      if (look == TLook::German) {
        EXPECT_EQ(UntranslatedTexts(w.get()), QStringList()) << step;
      }
    }
  }
}

}  // namespace

namespace {

// The slots the editor binds, recorded.
class TSlotRecorder : public TSlotServices {
 public:
  // The same number as AutoNr in Described(), as if the wizard had taken the slot it was offered.
  int GetFreeAutoTask() override { return 5; }
  void SetAutoTask(const TNewTaskSlot& slot) override { bound.push_back(slot); }
  std::vector<TNewTaskSlot> bound;
};

class NewTaskWizardEditor : public ::testing::Test, public TEditorWindowParts {
 protected:
  void SetUp() override {
    task.Prompts = &prompts;
    program.Slots = &slotRec;
    editor.Program = program.Parts();
    dialogs.EditFtpWith = [](TFtpParams&) { return false; };
    // The comma in "a,b" makes the list's quoting matter: unquoted, this one folder would read
    // back as two.
    for (const char* dir : {"src/a,b", "src/Work"}) QDir().mkpath(tmp.file(QString::fromLatin1(dir)));
    // The two sizes differ, so the buffer stored in a saved task shows whether the local or the
    // FTP preference was used.
    prefs.CopySettings.BufferSize = 65536;
    prefs.CopySettings.FTPBufferSize = 4096;
  }
  // A finished wizard that describes Wizard.
  void Finish(const TWizardTask& wizard) {
    // The described task is captured by value, as callers pass temporaries. What the editor handed
    // in is recorded before it is overwritten.
    dialogs.RunWizardWith = [this, wizard](TWizardTask& buTa, const TWizardServices& services) {
      seenInput = buTa;
      seenSlot = services.GetFreeAutoTask();
      buTa = wizard;
      return mrYes;
    };
  }
  TWizardTask Described() const {
    TWizardTask w;
    w.NewTaskName = tmp.file("new.buj");
    w.TargetDir = tmp.file("dest");
    w.DirList = ListToCommaText({tmp.file("src/a,b"), tmp.file("src/Work")});
    w.TargetMode = dmFullPath;
    w.Options = boGzComp | boVerify | boEncrypt;
    w.EncPwd = QStringLiteral("secret!");
    w.AutoNr = 5;
    w.AutoMode = asDailyAt;
    w.AutoTime = 0.75;
    // 0x1F sets the five lowest day bits of seven, a partial choice that cannot be mistaken for
    // the all-days value 127.
    w.AutoDays = 0x1F;
    w.Resume = true;
    return w;
  }
  TAnsweringPrompter prompts;
  TSlotRecorder slotRec;
  TWizardTask seenInput;
  // Neither a slot number nor the -1 for "none free", so it stays recognisable if the wizard was
  // never run.
  int seenSlot = -2;
};

// The task the wizard describes is saved, loads back with its choices and takes its slot.
TEST_F(NewTaskWizardEditor, TheWizardsTaskIsSavedAndBound) {
  Finish(Described());
  TFtpParams ftp;
  ftp.Host = QStringLiteral("proposed");
  EXPECT_EQ(editor.NewTask(tmp.file("proposed"), false, ftp), mrYes);
  EXPECT_EQ(seenInput.TargetDir, tmp.file("proposed"));
  EXPECT_EQ(seenInput.FtpSettings.Host, "proposed");
  EXPECT_EQ(seenSlot, 5);
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
  EXPECT_EQ(task.ActTaskName, tmp.file("new.buj"));
  EXPECT_EQ(task.EditStatus, esNew);
  ASSERT_EQ(slotRec.bound.size(), 1u);
  EXPECT_EQ(slotRec.bound[0].AutoNr, 5);
  EXPECT_EQ(slotRec.bound[0].NewTaskName, tmp.file("new.buj"));
  EXPECT_EQ(slotRec.bound[0].AutoMode, asDailyAt);
  EXPECT_DOUBLE_EQ(slotRec.bound[0].AutoTime, 0.75);
  EXPECT_EQ(slotRec.bound[0].AutoDays, 0x1F);
  EXPECT_TRUE(slotRec.bound[0].Resume);

  // A second task object reads the file, so the checks below see what was written and not what the
  // editor still holds in memory.
  TBackupTask back(prefs);
  ASSERT_TRUE(back.LoadTaskFile(tmp.file("new.buj"), true, iaNone));
  const TTaskSettings& t = back.Task;
  EXPECT_FALSE(t.Dest.BuFtp);
  EXPECT_EQ(t.Dest.Destination, tmp.file("dest"));
  EXPECT_EQ(t.Dest.DestMode, dmFullPath);
  EXPECT_TRUE(t.Processing.Compress);
  EXPECT_FALSE(t.Processing.ZipCompress);
  EXPECT_TRUE(t.Processing.Verify);
  EXPECT_TRUE(t.Processing.Encrypt);
  // An encryption password given in the wizard ends up as the task's fixed password.
  EXPECT_TRUE(t.Processing.FixPwd);
  EXPECT_EQ(t.Processing.CryptPwd, "secret!");
  EXPECT_EQ(t.Transfer.TaskBufferSize, 65536);
  QStringList sources;
  for (const auto& entry : back.SourceList) sources << entry->VPath;
  EXPECT_EQ(sources, (QStringList{tmp.file("src/a,b"), tmp.file("src/Work")}));
}

TEST_F(NewTaskWizardEditor, AnFtpDestinationTakesTheFtpBuffer) {
  TWizardTask w = Described();
  w.FtpTarget = true;
  w.FtpSettings.Host = QStringLiteral("ftp.example");
  w.FtpSettings.Username = QStringLiteral("u");
  w.FtpSettings.Directory = QStringLiteral("Backup");
  // No schedule was chosen, so nothing may be bound even though the save succeeds.
  w.AutoNr = -1;
  Finish(w);
  EXPECT_EQ(editor.NewTask(QString(), false, TFtpParams()), mrYes);
  EXPECT_TRUE(slotRec.bound.empty());
  TBackupTask back(prefs);
  ASSERT_TRUE(back.LoadTaskFile(tmp.file("new.buj"), true, iaNone));
  EXPECT_TRUE(back.Task.Dest.BuFtp);
  EXPECT_EQ(back.Task.Dest.FtpPar.Host, "ftp.example");
  EXPECT_EQ(back.Task.Dest.FtpPar.Directory, "Backup");
  EXPECT_EQ(back.Task.Transfer.TaskBufferSize, 4096);
}

// A task that cannot be written binds no slot and stays open as changed.
TEST_F(NewTaskWizardEditor, AFailedSaveBindsNoSlot) {
  TWizardTask w = Described();
  w.NewTaskName = tmp.file("missing/folder/new.buj");
  Finish(w);
  // Root writes anywhere: a file stands where the folder would be.
  tmp.write("missing", "not a folder");
  // The result is still mrYes: it reports how the wizard ended, not whether the file was written.
  // The error list and the edit status carry the failure.
  EXPECT_EQ(editor.NewTask(QString(), false, TFtpParams()), mrYes);
  EXPECT_FALSE(prompts.errors.isEmpty());
  EXPECT_TRUE(slotRec.bound.empty());
  EXPECT_EQ(task.EditStatus, esChanged);
}

TEST_F(NewTaskWizardEditor, ConfigureCancelAndNoWizard) {
  // "Configure task": an empty task; a cancel: nothing changes.
  dialogs.RunWizardWith = [](TWizardTask&, const TWizardServices&) { return mrNo; };
  // A marker that differs from the default layout: "Configure" must reset it to dmDriveFolders,
  // while the cancel further down must leave it alone.
  task.Task.Dest.DestMode = dmOneFolder;
  EXPECT_EQ(editor.NewTask(QString(), false, TFtpParams()), mrNo);
  EXPECT_EQ(task.Task.Dest.DestMode, dmDriveFolders);
  task.Task.Dest.DestMode = dmOneFolder;
  dialogs.RunWizardWith = [](TWizardTask&, const TWizardServices&) { return mrCancel; };
  EXPECT_EQ(editor.NewTask(QString(), false, TFtpParams()), mrCancel);
  EXPECT_EQ(task.Task.Dest.DestMode, dmOneFolder);
  // A cancelled wizard shows no editor.
  EXPECT_TRUE(editor.NewBackupTask(QString(), false, TFtpParams()).isEmpty());
  EXPECT_FALSE(editor.isVisible());
  // Without the wizard preference the wizard is not asked.
  prefs.OtherSettings.UseWizard = false;
  bool asked = false;
  dialogs.RunWizardWith = [&asked](TWizardTask&, const TWizardServices&) {
    asked = true;
    return mrYes;
  };
  // The scripted wizard would answer mrYes, so mrNo can only come from the path that skips it.
  EXPECT_EQ(editor.NewTask(QString(), false, TFtpParams()), mrNo);
  EXPECT_FALSE(asked);
}

}  // namespace
