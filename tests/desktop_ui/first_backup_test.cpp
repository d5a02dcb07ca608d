// The first backup of a new user from a plain start, made as the user makes
// it: mouse clicks and keys on the program's own windows (the first-start
// question, the wizard with its folder choosers, the save window, the
// editor), each counted, until the backup has run; and the first restore
// from it through the main window's tools page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "desktop/ui/main_form.h"
#include "desktop_ui/program_fixture.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/wizard_dialog.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

// A loaded machine with sanitizers is slow; nothing waits this long when it works.
constexpr int64_t kDeadlineMs = 180000;

class FirstBackup : public TProgramFixture {
 protected:
  // One user action, done once the current step has returned: a click may
  // open a window with a loop of its own, in which the next steps run.
  void Act(const QString& what, std::function<void()> action) {
    actions_ << what;
    QTimer::singleShot(0, qApp, std::move(action));
  }
  // A radio button takes clicks on its mark and text only: it is clicked on its mark.
  void Click(const QString& what, QWidget* widget) {
    const QPoint at = qobject_cast<QRadioButton*>(widget) ? QPoint(8, widget->height() / 2) : widget->rect().center();
    Act(what, [widget, at] { QTest::mouseClick(widget, Qt::LeftButton, {}, at); });
  }
  // A typed field: a click into it, its text selected and the text typed.
  void Type(const QString& what, QLineEdit* field, const QString& text) {
    Act(what, [field, text] {
      QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field, text);
    });
  }
  void Key(const QString& what, QWidget* widget, Qt::Key key) {
    Act(what, [widget, key] { QTest::keyClick(widget, key); });
  }
  // The first-start question answered with its defaults; false while it is not open.
  bool AnswerFirstStart(QWidget* modal) {
    if (!modal || modal->objectName() != u"SelectDialog") return false;
    for (auto* b : modal->findChildren<QPushButton*>())
      if (b->text().remove('&') == u"Default") Click("first-start question: Default", b);
    return true;
  }
  // The save window: the task's name typed, then Return; false while it is not open.
  bool SaveTaskAs(QWidget* modal, const QString& task) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    if (!files) return false;
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    Type("save window: the name typed", name, task);
    Key("save window: Return", name, Qt::Key_Return);
    return true;
  }
  // A step that never came: the open window closes, or every window when
  // none is modal, through the event loop, since a window may ask first in
  // a loop of its own; a question is answered "No". A window still closing
  // is left alone; one that stays open is closed again.
  void CloseAll() {
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || (modal && w != modal) || closing_.contains(w)) continue;
      closing_ << w;
      if (auto* form = dynamic_cast<TBuMainForm*>(w)) form->SetKeepRunning(false);
      QAbstractButton* no = nullptr;
      for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove('&') == u"No") no = b;
      QTimer::singleShot(0, w, [this, w, no] {
        no ? no->click() : void(w->close());
        closing_.removeAll(w);
      });
    }
  }

  QStringList actions_;
  QList<QPointer<QWidget>> closing_;
};

// The progress window on its final page, or nullptr.
QWidget* FinishedProgress() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == u"ZeigFortschritt" && w->isVisible()) {
      auto* button = w->findChild<QPushButton*>("Button");
      if (button && button->text().remove('&').startsWith(u"Done")) return w;
    }
  return nullptr;
}

// Own folder, a destination, daily: the first-start question's defaults,
// the wizard's defaults but for the destination, the folder and the
// schedule, the save window's name, the editor's "Start backup".
TEST_F(FirstBackup, APlainStartLeadsToTheFirstDailyBackupInFewerThanNineteenActions) {
  home.write("Own/letter.txt", "dear");
  home.write("Own/notes/list.txt", "milk");
  QDir().mkpath(home.file("dest"));
  QDir().mkpath(home.file("Documents"));
  const QString own = home.file("Own"), dest = home.file("dest");
  const QString task = home.file("Documents/Vaultkeep/Mine.buj");
  enum { kAsk, kWizard, kDestChooser, kDestNext, kFolder, kFolderChooser, kFolderNext, kMethod, kSchedule, kDone,
         kSaveName, kStart, kRunning, kEnd } step = kAsk;
  QString action;
  int doneSeen = 0;
  const int code = RunWithScript({}, [&](int64_t ms) {
    QWidget* modal = QApplication::activeModalWidget();
    if (ms > kDeadlineMs) {  // the checks below fail
      CloseAll();
      return false;
    }
    auto* wizard = dynamic_cast<TWizardDialog*>(modal);
    auto* files = qobject_cast<QFileDialog*>(modal);
    auto page = [&](QWidget* TWizardDialog::*p) { return wizard && wizard->pcSteps->currentWidget() == wizard->*p; };
    switch (step) {
      case kAsk:
        if (!AnswerFirstStart(modal)) return false;
        step = kWizard;
        return false;
      case kWizard:
        if (!page(&TWizardDialog::tsStep1)) return false;
        Click("wizard: Start wizard", wizard->btnWizard);
        step = kDestChooser;
        return false;
      case kDestChooser: {  // opens by itself on an empty destination
        if (!modal || modal->objectName() != u"ShellDirDialog") return false;
        auto* dir = modal->findChild<QComboBox*>("cbxSelectedDir");
        Type("destination chooser: the folder typed", dir->lineEdit(), dest);
        Click("destination chooser: OK", modal->findChild<QPushButton*>("btbOK"));
        step = kDestNext;
        return false;
      }
      case kDestNext:
        if (!page(&TWizardDialog::tsStep2) || wizard->edTargetDir->text() != dest) return false;
        Click("wizard: Next", wizard->btnNext2);
        step = kFolder;
        return false;
      case kFolder:
        if (!page(&TWizardDialog::tsStep3)) return false;
        Click("wizard: Add directory", wizard->btFolder);
        step = kFolderChooser;
        return false;
      case kFolderChooser: {
        if (!files) return false;
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        Type("folder chooser: the folder typed", name, own);
        Key("folder chooser: Return", name, Qt::Key_Return);
        step = kFolderNext;
        return false;
      }
      case kFolderNext:
        if (!page(&TWizardDialog::tsStep3) || wizard->lbDirectories->count() != 1) return false;
        Click("wizard: Next", wizard->btnNext3);
        step = kMethod;
        return false;
      case kMethod:
        if (!page(&TWizardDialog::tsStep4)) return false;
        Click("wizard: Next", wizard->btnNext4);
        step = kSchedule;
        return false;
      case kSchedule:
        if (!page(&TWizardDialog::tsStep5)) return false;
        Click("wizard: Using following time schedule", wizard->rbSched);
        step = kDone;
        return false;
      case kDone:
        if (!page(&TWizardDialog::tsStep5) || !wizard->rbSched->isChecked()) return false;
        SaveScreenshot(wizard, "first_backup_schedule");
        Click("wizard: Done", wizard->btnFinish);
        step = kSaveName;
        return false;
      case kSaveName:
        if (!SaveTaskAs(modal, "Mine")) return false;
        step = kStart;
        return false;
      case kStart: {
        auto* editor = dynamic_cast<TBackupEditor*>(modal);
        if (!editor) return false;
        SaveScreenshot(editor, "first_backup_editor");
        Click("editor: Start backup", editor->StartBtn);
        step = kRunning;
        return false;
      }
      case kRunning: {
        QWidget* progress = FinishedProgress();
        if (!progress) return false;
        action = progress->findChild<QLabel*>("ActionLabel")->text();
        SaveScreenshot(progress, "first_backup_done");
        // Not counted: the backup has run. The windows close.
        progress->findChild<QPushButton*>("Button")->click();
        step = kEnd;
        return false;
      }
      case kEnd:
        if (auto* editor = dynamic_cast<TBackupEditor*>(modal)) {
          editor->close();
          return false;
        }
        if (modal || ++doneSeen < 10) return false;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* form = dynamic_cast<TBuMainForm*>(w); form && form->isVisible()) {
            form->SetKeepRunning(false);  // with a slot the program would stay in the background
            form->close();
            return true;
          }
        return false;
    }
    return false;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, kEnd);
  EXPECT_EQ(action, "Backup completed");
  // The backup holds the folder's files, in the folder of the source's drive.
  QStringList backed;
  for (const char* file : {"letter.txt", "notes/list.txt"})
    if (QFileInfo::exists(dest + "/DrvR" + own + '/' + file + ".zip")) backed << file;
  EXPECT_EQ(backed, (QStringList{"letter.txt", "notes/list.txt"}));
  // The daily slot: at the chosen time on every day, run when missed.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(home.file("cfg/vaultkeep/" + ProgramName + ".ini"));
  EXPECT_EQ(ini.ReadString("AutoTask0", "Name", QString()), task);
  EXPECT_EQ(ini.ReadInteger("AutoTask0", "Mode", 0), 3);
  EXPECT_EQ(ini.ReadInteger("AutoTask0", "WeekDay", 0), 0x200 + 0x100 + 0x7f);
  EXPECT_LT(actions_.size(), 19) << actions_.join('\n').toStdString();
  std::printf("%lld actions:\n%s\n", static_cast<long long>(actions_.size()), actions_.join('\n').toUtf8().constData());
}

// A newcomer keeps the zip name the wizard offers, whose date placeholder
// names each run's archive, backs up, and restores one file from a new
// restore task made from the backup task: the restore finds the archive the
// backup wrote, the chosen file comes back as it was and no other does.
TEST_F(FirstBackup, TheOfferedZipNameLeadsTheFirstRestoreOfOneFileToTheArchive) {
  QByteArray letter;
  for (int i = 0; i < 70000; ++i) letter.append(char((i * 7919) >> 3));
  home.write("Own/letter.bin", letter);
  home.write("Own/notes/list.txt", "milk");
  QDir().mkpath(home.file("dest"));
  QDir().mkpath(home.file("Documents"));
  const QString own = home.file("Own"), dest = home.file("dest"), back = home.file("back");
  QString offered, restoreSource, backupAction, restoreAction, question;
  QStringList messages;
  QPointer<QWidget> lastMessage;
  enum { kAsk, kWizard, kDest, kFolder, kMethod, kZip, kDone, kSaveName, kStart, kBackedUp, kEditorClosed, kNew,
         kRestoreWindow, kConfirm, kPick, kPicked, kRestored, kClose, kNoSave, kQuit, kEnd } step = kAsk;
  const int code = RunWithScript({}, [&](int64_t ms) {
    QWidget* modal = QApplication::activeModalWidget();
    if (ms > kDeadlineMs) {  // the checks below fail
      CloseAll();
      return false;
    }
    auto* wizard = dynamic_cast<TWizardDialog*>(modal);
    auto page = [&](QWidget* TWizardDialog::*p) { return wizard && wizard->pcSteps->currentWidget() == wizard->*p; };
    auto isModal = [modal](const char16_t* name) { return modal && modal->objectName() == name; };
    TBuMainForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = dynamic_cast<TBuMainForm*>(w); f && f->isVisible()) form = f;
    if (isModal(u"ShowMsgDialog") && step != kNoSave && modal != lastMessage) {
      // A message the path does not bring, such as a restore that finds no
      // archive: kept for the checks below, and the restore window closes.
      lastMessage = modal;
      messages << modal->findChild<QLabel*>("stInfo")->text();
      Act("message: closed", [m = QPointer<QWidget>(modal)] {
        if (m) m->close();
      });
      if (step > kRestoreWindow && step < kClose) step = kClose;
      return false;
    }
    switch (step) {
      case kAsk:
        if (!AnswerFirstStart(modal)) return false;
        step = kWizard;
        return false;
      case kWizard:
        if (!page(&TWizardDialog::tsStep1)) return false;
        // Typed before the step shows, whose empty field would open the folder chooser.
        wizard->edTargetDir->setText(dest);
        Click("wizard: Start wizard", wizard->btnWizard);
        step = kDest;
        return false;
      case kDest:
        if (!page(&TWizardDialog::tsStep2)) return false;
        Click("wizard: Next", wizard->btnNext2);
        step = kFolder;
        return false;
      case kFolder:
        if (!page(&TWizardDialog::tsStep3)) return false;
        Act("wizard: the folder added", [wizard, own] { wizard->AddDirs({own}); });
        Click("wizard: Next", wizard->btnNext3);
        step = kMethod;
        return false;
      case kMethod:
        if (!page(&TWizardDialog::tsStep4)) return false;
        Click("wizard: Into zip archive(s)", wizard->rbZipFiles);
        step = kZip;
        return false;
      case kZip:
        if (!page(&TWizardDialog::tsStep4) || wizard->pcMethod->currentWidget() != wizard->tsZip) return false;
        // The offered name and method stay as they are.
        offered = wizard->rbZip->isChecked() ? wizard->edZipName->text() : QString();
        Click("wizard: Next", wizard->btnNext4);
        step = kDone;
        return false;
      case kDone:
        if (!page(&TWizardDialog::tsStep5)) return false;
        Click("wizard: Done", wizard->btnFinish);
        step = kSaveName;
        return false;
      case kSaveName:
        if (!SaveTaskAs(modal, "Mine")) return false;
        step = kStart;
        return false;
      case kStart: {
        auto* editor = dynamic_cast<TBackupEditor*>(modal);
        if (!editor) return false;
        Click("editor: Start backup", editor->StartBtn);
        step = kBackedUp;
        return false;
      }
      case kBackedUp: {
        QWidget* progress = FinishedProgress();
        if (!progress) return false;
        backupAction = progress->findChild<QLabel*>("ActionLabel")->text();
        Click("progress: Done", progress->findChild<QPushButton*>("Button"));
        step = kEditorClosed;
        return false;
      }
      case kEditorClosed:
        if (FinishedProgress()) return false;
        if (auto* editor = dynamic_cast<TBackupEditor*>(modal)) {
          Act("editor: closed", [editor] { editor->close(); });
          step = kNew;
        }
        return false;
      case kNew:
        if (modal || !form) return false;
        Act("main window: Tools", [form] { form->ShowToolsPage(tkRestore); });
        Click("tools page: Restore, New", form->findChild<QAbstractButton*>("bbRestNew"));
        step = kRestoreWindow;
        return false;
      case kRestoreWindow: {
        if (!isModal(u"RestoreDialog")) return false;
        restoreSource = modal->findChild<QComboBox*>("cbSource")->currentText();
        auto* to = modal->findChild<QComboBox*>("cbDest");
        Type("restore window: the destination typed", to->lineEdit(), back);
        Click("restore window: Start", modal->findChild<QAbstractButton*>("bbtStart"));
        step = kConfirm;
        return false;
      }
      case kConfirm:
        // Nothing selected, then the file looked up by its name.
        if (!isModal(u"ConfirmFiles")) return false;
        Click("file list: Select none", modal->findChild<QAbstractButton*>("btSelNone"));
        Type("file list: the name typed", modal->findChild<QLineEdit*>("edSearch"), "letter.bin");
        Key("file list: Return", modal->findChild<QLineEdit*>("edSearch"), Qt::Key_Return);
        step = kPick;
        return false;
      case kPick: {
        if (!isModal(u"ConfirmFiles") || !modal->findChild<QLabel*>("lbCount")->text().isEmpty()) return false;
        auto* view = modal->findChild<QTreeView*>("lvFiles");
        const QModelIndex found = view->currentIndex();
        if (!found.isValid() || found.siblingAtColumn(0).data().toString() != u"letter.bin") return false;
        const QPoint at = view->visualRect(found.siblingAtColumn(0)).center();
        Act("file list: the file clicked", [view, at] { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at); });
        step = kPicked;
        return false;
      }
      case kPicked:
        if (!isModal(u"ConfirmFiles") || modal->findChild<QLabel*>("lbCount")->text() != u"1 file selected")
          return false;
        Click("file list: Yes", modal->findChild<QAbstractButton*>("YesBtn"));
        step = kRestored;
        return false;
      case kRestored: {
        QWidget* progress = FinishedProgress();
        if (!progress) return false;
        restoreAction = progress->findChild<QLabel*>("ActionLabel")->text();
        SaveScreenshot(progress, "first_restore_done");
        Click("progress: Done", progress->findChild<QPushButton*>("Button"));
        step = kClose;
        return false;
      }
      case kClose:
        if (!isModal(u"RestoreDialog") || FinishedProgress()) return false;
        Click("restore window: Close", modal->findChild<QAbstractButton*>("bbtBack"));
        step = kNoSave;
        return false;
      case kNoSave:
        // The question whether to save the new restore task.
        if (!isModal(u"ShowMsgDialog")) return false;
        question = modal->findChild<QLabel*>("stInfo")->text();
        Click("question: No", modal->findChild<QAbstractButton*>("btCenter"));
        step = kQuit;
        return false;
      case kQuit:
        if (modal || !form) return false;
        form->SetKeepRunning(false);
        Act("main window: closed", [form] { form->close(); });
        step = kEnd;
        return true;
      case kEnd:
        return true;
    }
    return false;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, kEnd) << actions_.join('\n').toStdString();
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(offered, "VK-Zip-%date%");
  EXPECT_EQ(backupAction, "Backup completed");
  // The archive of the run's date, which the new restore task names.
  const QStringList archives = QDir(dest).entryList({"VK-Zip-*.zip"}, QDir::Files);
  ASSERT_EQ(archives.size(), 1);
  EXPECT_EQ(restoreSource, dest + '/' + archives.first());
  EXPECT_EQ(restoreAction, "Restore finished");
  EXPECT_EQ(question, "Save restore task?");
  // A single archive holds the paths below the drive's root.
  const QByteArray restored = ReadWholeFile(back + own + "/letter.bin");
  EXPECT_TRUE(restored == letter) << restored.size() << " bytes restored of " << letter.size();
  EXPECT_FALSE(QFileInfo::exists(back + own + "/notes")) << "only the chosen file comes back";
}

}  // namespace
