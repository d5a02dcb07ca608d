// "vaultkeep -edit" on a new configuration: the new-task wizard comes first,
// its task is saved and bound to an automatic slot, and the editor opens on it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QRadioButton>

#include "desktop_ui/program_fixture.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/wizard_dialog.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"
#include "task/backup_task.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"

namespace {

class NewTaskWizardEdit : public TProgramFixture {};

TEST_F(NewTaskWizardEdit, TheWizardRunsFirstAndTheEditorOpensOnItsTask) {
  QDir().mkpath(home.file("src/Data"));
  QDir().mkpath(home.file("src/Work"));
  const QString file = home.file("wizard.buj");
  enum { kWizard, kEditor, kDone } step = kWizard;
  QStringList messages;
  QString shown;
  const int code = RunWithScript({"-edit"}, [&](int64_t) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    if (modal->objectName() == u"SelectDialog") {  // the first start's question: default preferences
      modal->close();
      return false;
    }
    if (step == kWizard) {
      auto* wizard = dynamic_cast<TWizardDialog*>(modal);
      if (!wizard) {
        messages << (modal->findChild<QLabel*>("stInfo") ? modal->findChild<QLabel*>("stInfo")->text() : modal->objectName());
        modal->close();
        return false;
      }
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = dynamic_cast<TBackupEditor*>(w))
          editor->ChooseSaveFile = [file](const QString&, const QString&) { return file; };
      wizard->edTargetDir->setText(home.file("dest"));
      wizard->btnWizardClick();
      wizard->btnNext2Click();
      wizard->AddDirs({home.file("src/Data"), home.file("src/Work")});
      wizard->btnNext3Click();
      wizard->rbOrigin->setChecked(true);
      wizard->cbVerify->setChecked(true);
      wizard->btnNext4Click();
      wizard->rbSched->click();
      step = kEditor;
      wizard->btnFinish->click();
      return false;
    }
    auto* editor = dynamic_cast<TBackupEditor*>(modal);
    if (!editor) {
      messages << (modal->findChild<QLabel*>("stInfo") ? modal->findChild<QLabel*>("stInfo")->text() : modal->objectName());
      modal->close();
      return false;
    }
    shown = editor->laTaskName->text() + " | " + editor->BuZiel->currentText();
    SaveScreenshot(editor, "new_task_wizard_editor");
    editor->close();
    step = kDone;
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  EXPECT_EQ(shown, "Backup task: wizard | " + home.file("dest"));
  TVkSettings prefs = FactorySettings();
  TBackupTask back(prefs);
  ASSERT_TRUE(back.LoadTaskFile(file, true, iaNone));
  EXPECT_EQ(back.Task.Dest.Destination, home.file("dest"));
  EXPECT_EQ(back.Task.Dest.DestMode, 1);
  EXPECT_TRUE(back.Task.Processing.Verify);
  QStringList sources;
  for (const auto& entry : back.SourceList) sources << entry->VPath;
  EXPECT_EQ(sources, (QStringList{home.file("src/Data"), home.file("src/Work")}));
  // The first automatic slot runs the new task daily.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(home.file("cfg/vaultkeep/" + ProgramName + ".ini"));
  EXPECT_EQ(ini.ReadString("AutoTask0", "Name", QString()), file);
}

}  // namespace
