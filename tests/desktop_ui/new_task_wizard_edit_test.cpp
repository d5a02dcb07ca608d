// "vaultkeep -edit" on a new configuration: the new-task wizard comes first,
// its task is saved and bound to an automatic slot, and the editor opens on it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>

#include "desktop_ui/program_fixture.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/wizard_dialog.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "program/program_values.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"
#include "task/backup_task.h"
#include "task/task_test_files.h"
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
      ChooseInNextFileDialog(file);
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

// The first task of a new configuration is saved where the save window
// opens: the default task folder "Vaultkeep" below the documents folder
// (made by the start as a folder of the user's), not the documents folder
// itself, whose backup the wizard offers; the task is listed from there.
TEST_F(NewTaskWizardEdit, TheFirstTaskIsSavedInTheTaskFolderBelowTheDocuments) {
  QDir().mkpath(home.file("Documents/Letters"));
  const QString folder = home.file("Documents/Vaultkeep");
  QString opened, saved;
  bool finished = false;
  const int code = RunWithScript({"-edit"}, [&](int64_t) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    if (auto* wizard = dynamic_cast<TWizardDialog*>(modal); wizard && !finished) {
      wizard->edTargetDir->setText(home.file("dest"));
      wizard->btnWizardClick();
      wizard->btnNext2Click();
      wizard->AddDirs({home.file("Documents")});
      wizard->btnNext3Click();
      wizard->btnNext4Click();
      finished = true;
      // Clicked once this step has returned: Finish opens the save window in
      // a loop of its own, in which the next steps must run.
      QTimer::singleShot(0, wizard->btnFinish, &QAbstractButton::click);
      return false;
    }
    // The save window: the name typed, then Save.
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      opened = files->directory().absolutePath();
      files->selectFile(QStringLiteral("First"));
      static_cast<QDialog*>(files)->accept();  // as the Save button does
      return false;
    }
    if (auto* editor = dynamic_cast<TBackupEditor*>(modal)) {
      saved = editor->laTaskName->text();
      editor->close();
      return true;
    }
    modal->close();  // the first start's question: the default preferences
    return false;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(opened, folder);
  EXPECT_EQ(saved, "Backup task: First");
  EXPECT_TRUE(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(folder + "/First.buj"));
  EXPECT_FALSE(QFileInfo::exists(home.file("Documents/First.buj")));
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(home.file("cfg/vaultkeep/" + ProgramName + ".ini"));
  EXPECT_EQ(ini.ReadString("MyBackup", "Task0", QString()), "First.buj");
  EXPECT_EQ(ini.ReadString("Config", "JobDir", QString()), QString());
}

// Settings from before the task folder below the documents folder keep
// their tasks where they are: the list's names relative to the documents
// folder still find them, the task folder stays the documents folder and is
// written down, and no folder is made below it.
TEST_F(NewTaskWizardEdit, EarlierSettingsKeepTheirTasksInTheDocumentsFolder) {
  const QString task = WriteTaskText(home, "Documents/Old.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  home.write("cfg/vaultkeep/" + ProgramName + ".ini",
             Utf16LeFile("[Config]\nJobDir=\n[MyBackup]\nCount=1\nTask0=Old.buj\nLastFile=Old.buj\n"));
  QString current;
  const int code = RunWithScript({}, [&](int64_t) {
    if (CloseModal()) return false;
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == u"BuMainForm" && w->isVisible()) main = w;
    if (!main) return false;
    current = TaskFolder;
    main->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(current, home.file("Documents/"));
  EXPECT_FALSE(QFileInfo::exists(home.file("Documents/Vaultkeep")));
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(home.file("cfg/vaultkeep/" + ProgramName + ".ini"));
  EXPECT_EQ(ini.ReadString("MyBackup", "Task0", QString()), "Old.buj");
  EXPECT_EQ(AddTrailingDelimiter(ini.ReadString("Config", "JobDir", QString())), home.file("Documents/"));
  EXPECT_TRUE(QFileInfo::exists(task));
}

}  // namespace
