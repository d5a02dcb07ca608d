// The page "Data backups": opening several task files, "Remove all" only with
// its box checked, "New" or "Open" for an empty list, the pane of a damaged
// and a missing task file, and the page in the light and the dark look.
#include "app/ui/backup_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "app/main_state.h"
#include "app/ui/main_form.h"
#include "engine/core/prompter.h"
#include "program/program_values.h"
#include "support/temp_dir.h"
#include "widgets/style_utils.h"
#include "widgets/widget_test_support.h"

namespace {

// Keeps the error texts in the order they come instead of showing them, so a test can compare
// them, and answers Confirm with yes so that no question stops a click.
class TErrorRecorder : public THeadlessPrompter {
 public:
  void ShowError(const QString& text, int) override { errors << text; }
  bool Confirm(const QString&, const QString&, bool) override { return true; }
  QStringList errors;
};

// Builds a TBuMainForm over its own TMainState and works the form's backup page through the object
// names of its widgets. findChild returns null for a name that is gone, so renaming a widget makes
// these tests crash instead of failing an expectation.
class BackupPage : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // TaskFolder is shared by the whole process. The old value is kept for TearDown, otherwise
    // later tests would go on using this test's temporary folder.
    savedTaskFolder_ = TaskFolder;
    TaskFolder = tmp_.path() + "/tasks/";
    state.Prompts = &prompts;
    form = std::make_unique<TBuMainForm>(state);
    page = form->BackupPage;
    // Stands in for the file dialog: it counts the calls and returns the chosen list, which is
    // empty until a test fills it.
    page->ChooseFiles = [this](const QString&) {
      ++dialogs;
      return chosen;
    };
    form->show();
  }
  void TearDown() override {
    // The form goes first, while the state, the prompter and the TaskFolder it worked with are
    // still in place. The page pointer must not be used after this.
    form.reset();
    TaskFolder = savedTaskFolder_;
  }
  QString Task(const QString& name, const QByteArray& text = "[Global]\nDestination=/nowhere/at/all\n") {
    return tmp_.write("tasks/" + name + ".buj", text);
  }
  QStringList Shown() {
    QStringList out;
    auto* list = page->findChild<QListWidget*>("lbMyBackups");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  QString Name() { return page->findChild<QLabel*>("laBackupName")->text(); }
  void Click(const char* button) { page->findChild<QPushButton*>(button)->click(); }

  TTempDir tmp_;
  QString savedTaskFolder_;
  TErrorRecorder prompts;
  TMainState state;
  std::unique_ptr<TBuMainForm> form;
  TBackupPage* page = nullptr;
  QStringList chosen;
  int dialogs = 0;
};

// An empty list with no task file in the task folder runs "New", with one "Open".
TEST_F(BackupPage, AnEmptyListRunsNewOrOpen) {
  form->sbBackupClick();
  EXPECT_EQ(prompts.errors, QStringList{"The task editor is not available yet."});
  EXPECT_EQ(dialogs, 0);
  Task("one");
  form->sbBackupClick();
  EXPECT_EQ(dialogs, 1);
  // Still only the error of the first click: with one.buj in the folder, the second click asked
  // for files and did not run "New" as well.
  EXPECT_EQ(prompts.errors.size(), 1);
}

TEST_F(BackupPage, OpeningSeveralFilesAndRemovingAll) {
  chosen = {Task("first"), Task("second"), Task("third")};
  Click("bbBuOpen");
  EXPECT_EQ(Shown(), (QStringList{"first.buj", "second.buj", "third.buj"}));
  EXPECT_EQ(state.CurrentTask, chosen.first());
  EXPECT_EQ(Name(), "first");

  // "Yes" without the box keeps the list; with it the list is emptied.
  for (const bool check : {false, true}) {
    // The handler is set before the click that brings up the box. The unchecked round has to come
    // first, because the checked one empties the list: three rows stay, then none.
    OnNextModal("RemoveAllBox", [check](QWidget* w) {
      auto* box = static_cast<QMessageBox*>(w);
      box->findChild<QCheckBox*>("cbConfirm")->setChecked(check);
      box->button(QMessageBox::Yes)->click();
    });
    Click("bbBuRemAll");
    EXPECT_EQ(Shown().size(), check ? 0 : 3);
  }
  EXPECT_EQ(state.CurrentTask, "");
  EXPECT_EQ(Name(), "");
}

// A damaged file shows the error with "Edit" disabled; a missing one clears the pane.
TEST_F(BackupPage, DamagedAndMissingTaskFiles) {
  Task("good", "[Global]\nDestination=/d\nDestMode=5\nLogFile=1\n");
  Task("damaged", "no task at all");
  chosen = {tmp_.file("tasks/good.buj")};
  Click("bbBuOpen");
  // With DestMode=5 and no ZipName, the folder /d is shown together with an archive name whose
  // %date% is left unexpanded.
  EXPECT_EQ(page->findChild<QLineEdit*>("edBuDest")->text(), "/d/VK-Zip-%date%.zip");
  EXPECT_TRUE(page->findChild<QPushButton*>("bbBuStart")->isEnabled());
  // ShowTaskInfo takes the bare name and returns false for a damaged and a missing file alike, so
  // the pane has to tell them apart. Asking for the missing one second also shows that "Edit" does
  // not stay disabled.
  EXPECT_FALSE(page->ShowTaskInfo("damaged"));
  EXPECT_EQ(Name(), "Error reading backup task!");
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuEdit")->isEnabled());
  EXPECT_FALSE(page->findChild<QPushButton*>("bbBuStart")->isEnabled());
  EXPECT_FALSE(page->ShowTaskInfo("gone"));
  EXPECT_EQ(Name(), "");
  EXPECT_EQ(state.CurrentTask, "");
  EXPECT_EQ(page->findChild<QLineEdit*>("edBuDest")->text(), "");
  EXPECT_TRUE(page->findChild<QPushButton*>("bbBuEdit")->isEnabled());
}

TEST_F(BackupPage, ScreenshotsInTheLightAndTheDarkLook) {
  SetDarkStyleName(QString::fromLatin1(kDarkStyleName));
  chosen = {Task("Documents", "[Global]\nDestination=" + tmp_.path().toUtf8() +
                                  "\nDestMode=4\nZipName=docs\nCompress=1\nEncrypt=1\nLogFile=198\n"
                                  "Note=Daily copy of the documents,second line\nLastBackup=12.12.2026 18:00\n"),
            Task("Photos"), Task("Music")};
  Click("bbBuOpen");
  // Row 1, Photos, becomes the only selected row, and the comment added below lands in front of
  // it, between Documents and Photos.
  page->findChild<QListWidget*>("lbMyBackups")->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
  struct : THeadlessPrompter {
    bool InputText(const QString&, const QString&, QString& value) override {
      value = "==> weekly";
      return true;
    }
  } input;
  // This prompter types the comment text for one click. It is a local of the test while the form
  // lives until TearDown, so the recorder is put back right after.
  state.Prompts = &input;
  Click("bbComment");
  state.Prompts = &prompts;
  EXPECT_EQ(Shown(), (QStringList{"Documents.buj", "==> weekly", "Photos.buj", "Music.buj"}));
  // Back to Documents, the task with the most settings, so that both pictures show a filled pane.
  state.CurrentTask = chosen.first();
  page->SelectCurrentTask();
  EXPECT_EQ(Name(), "Documents");
  int lightness[2] = {};
  for (const bool dark : {false, true}) {
    ApplyDarkMode(dark);
    // Lets events queued by the change of look be handled before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image(SaveScreenshot(form.get(), dark ? "main_backup_page_dark" : "main_backup_page_light"));
    ASSERT_FALSE(image.isNull());
    // The flag is the index, 0 for light and 1 for dark. The sample is one pixel, 20 from the
    // right edge at half height; lightness runs from 0 to 255, and the limits 160 and 100 leave a
    // gap between the looks.
    lightness[dark] = image.pixelColor(image.width() - 20, image.height() / 2).lightness();
  }
  ApplyDarkMode(false);
  EXPECT_GT(lightness[0], 160);
  EXPECT_LT(lightness[1], 100);
}

}  // namespace
