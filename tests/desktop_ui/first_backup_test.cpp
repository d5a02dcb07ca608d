// The first backup of a new user from a plain start, made as the user makes
// it: mouse clicks and keys on the program's own windows (the first-start
// question, the wizard with its folder choosers, the save window, the
// editor), each counted, until the backup has run.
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
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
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

  QStringList actions_;
};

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
    if (ms > kDeadlineMs) {  // a step that never came: the windows close, the checks below fail
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w == modal || !modal)) w->close();
      return false;
    }
    auto* wizard = dynamic_cast<TWizardDialog*>(modal);
    auto* files = qobject_cast<QFileDialog*>(modal);
    auto page = [&](QWidget* TWizardDialog::*p) { return wizard && wizard->pcSteps->currentWidget() == wizard->*p; };
    switch (step) {
      case kAsk:
        if (!modal || modal->objectName() != u"SelectDialog") return false;
        for (auto* b : modal->findChildren<QPushButton*>())
          if (b->text().remove('&') == u"Default") Click("first-start question: Default", b);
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
      case kSaveName: {
        if (!files) return false;
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        Type("save window: the name typed", name, "Mine");
        Key("save window: Return", name, Qt::Key_Return);
        step = kStart;
        return false;
      }
      case kStart: {
        auto* editor = dynamic_cast<TBackupEditor*>(modal);
        if (!editor) return false;
        SaveScreenshot(editor, "first_backup_editor");
        Click("editor: Start backup", editor->StartBtn);
        step = kRunning;
        return false;
      }
      case kRunning: {
        QWidget* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == u"ZeigFortschritt" && w->isVisible()) progress = w;
        auto* button = progress ? progress->findChild<QPushButton*>("Button") : nullptr;
        if (!button || !button->text().remove('&').startsWith(u"Done")) return false;
        action = progress->findChild<QLabel*>("ActionLabel")->text();
        SaveScreenshot(progress, "first_backup_done");
        // Not counted: the backup has run. The windows close.
        button->click();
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

}  // namespace
