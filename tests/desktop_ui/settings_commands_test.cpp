// The main menu's export as the user goes through it: the question, the
// folder chooser and, for an archive already there, Yes or No.
#include "desktop/ui/settings_commands.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include "desktop_ui/program_fixture.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "desktop/test_start.h"
#include "support/answering_prompter.h"
#include "widgets/widget_test_support.h"

namespace {

// Keeps the texts the command would show, so that the closing message can be compared word for
// word. Errors are gathered separately, in the errors list it inherits.
class TTextPrompter : public TAnsweringPrompter {
 public:
  void ShowText(const QString&, const QString& text, int) override { texts << text; }
  QStringList texts;
};

// A home of its own (program_fixture.h).
class ExportImport : public TProgramFixture {};

TEST_F(ExportImport, AnArchiveThatIsThereIsReplacedOnlyAfterYes) {
  const TTempDir& dir = home;
  // TaskFolder outlives this test, so its value is put back in the last line. The checks in
  // between are EXPECT ones, which go on after a failure and let that line run.
  const QString savedFolder = TaskFolder;
  for (const char* name : {"a.buj", "b.rsj"}) dir.write(QStringLiteral("tasks/") + name, name);
  // These bytes are no zip archive, so unzip can list entries later only if the file was really
  // replaced.
  const QByteArray old = "an older archive";
  const QString zip = dir.write("stick/VkSave.zip", old);
  dir.write("cfg/vaultkeep/vaultkeep.ini", "[Config]\n");

  TMainState state;
  TTestStart startParts{state};
  TProgramIni ini(VkSettings);
  ini.LoadFromIni(dir.file("cfg/vaultkeep/vaultkeep.ini"), state.IniStart);
  startParts.ini = &ini;
  TaskFolder = dir.file("tasks/");
  TTextPrompter prompts;
  startParts.prompts = &prompts;
  // Continue, the folder of the archive, then the answer to "replace?".
  auto exportAnswering = [&](const char* replaceButton) {
    QString question;
    // The handlers are set before the command runs, because ExportSettingsCommand returns only
    // once its dialogs are closed. The answer to the replace question is armed inside the folder
    // handler, before Return accepts the folder.
    ClickInNextModal("SelectDialog", "Button0");
    OnNextModal("ShellDirDialog", [&](QWidget* w) {
      QLineEdit* edit = w->findChild<QComboBox*>("cbxSelectedDir")->lineEdit();
      // Typed keys are added to what the field already holds, so it is emptied first.
      edit->clear();
      QTest::keyClicks(edit, dir.file("stick"));
      ClickInNextModal("ShowMsgDialog", replaceButton,
                       [&](QWidget* msg) { question = msg->findChild<QLabel*>("stInfo")->text(); });
      QTest::keyClick(w, Qt::Key_Return);
    });
    ExportSettingsCommand(state, nullptr);
    return question;
  };

  // An unasked question would leave the returned string empty and fail here.
  EXPECT_EQ(exportAnswering("btClose"), QString("Archive \"%1\" already exists.\nDo you want to replace it?").arg(zip));
  EXPECT_EQ(ReadWholeFile(zip), old);
  EXPECT_TRUE(prompts.texts.isEmpty());

  EXPECT_FALSE(exportAnswering("btCenter").isEmpty());
  QByteArray list;
  EXPECT_EQ(RunShell("unzip -Z1 '" + zip + "'", &list), 0);
  EXPECT_EQ(list, "vaultkeep.ini\nTasks/a.buj\nTasks/b.rsj\n");
  EXPECT_EQ(prompts.texts, QStringList{QString("2 tasks successfully exported to \"%1\"").arg(zip)});
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(';').toStdString();
  // The folder was typed without a slash at its end but is remembered with one.
  EXPECT_EQ(ini.LastExpDir, dir.file("stick/"));
  TaskFolder = savedFolder;
}

}  // namespace
