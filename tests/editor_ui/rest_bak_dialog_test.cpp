/*
 * Drives the dialog that asks which backup and sync names to take into account, and checks what OK
 * and Cancel leave in the two records passed to it. Each test sets up a handler for the next modal
 * window and then calls ShowRestBakDialog, which runs the handler while the dialog is open. The
 * import test goes one level deeper: its handler sets up a second one for the file window before
 * it clicks the import button. The program-wide name settings are fixed for each test and put back
 * afterwards.
 */
#include "editor/ui/rest_bak_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "foundation/mem_ini_file.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// VkSettings is shared by the whole process, so the settings are saved before the test changes
// them and restored in TearDown. Without that, later tests would run with these names.
class RestBakDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    saved_ = VkSettings.SecCopySettings;
    VkSettings.SecCopySettings.BakPrefix = QStringLiteral("~");
    VkSettings.SecCopySettings.BakSuffix = QStringLiteral("bak");
    VkSettings.SecCopySettings.SyncPrefix = QStringLiteral("_");
    VkSettings.SecCopySettings.SyncSuffix = QStringLiteral("sync");
  }
  void TearDown() override { VkSettings.SecCopySettings = saved_; }

  // Writes a small task file whose backup suffix varies by case. It has no SyncPrefix, so an
  // import has to cope with a missing name.
  QString Task(const char* name, const char* bakSuffix) {
    const QString path = tmp.file(QString::fromUtf8(name));
    TMemIniFile ini(path);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("BakPrefix"), QStringLiteral("old-"));
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("BakSuffix"), QString::fromUtf8(bakSuffix));
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("SyncSuffix"), QStringLiteral("del"));
    // The values are collected in memory until this call writes them out, so it must come before
    // the dialog reads the file.
    ini.UpdateFile();
    return path;
  }

  TTempDir tmp;
  TVkSecCopySettings saved_;
};

QLineEdit* Edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
// The two buttons have the same names in each group, so the group has to be found first. A search
// from the dialog could return a button of another group.
QAbstractButton* Choice(QWidget* w, const char* group, bool include) {
  return w->findChild<QGroupBox*>(group)->findChild<QAbstractButton*>(include ? "rbInclude" : "rbIgnore");
}

// Picks File in the import window that the import button opens.
void ImportFrom(QWidget* w, const QString& file) {
  // Set up before the click, since the file window is modal and the click does not return until it
  // has closed.
  OnNextModal("ImportTaskDialog", [file](QWidget* chooser) {
    auto* files = static_cast<QFileDialog*>(chooser);
    EXPECT_EQ(files->defaultSuffix(), "buj");
    files->selectFile(file);
    // QFileDialog makes accept protected, while QDialog has it public. The call through the base
    // is virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(files)->accept();  // the dialog takes the selected file as typed
  });
  w->findChild<QAbstractButton*>("btnImport")->click();
}

// The backup record starts with files only; including folders and ignoring files turns ssFiles
// into ssDirs. The sync record gets ssFiles from a single click.
TEST_F(RestBakDialog, StoresTheKindsToIncludeAndTheirNames) {
  TSecSettings bak, sync;
  bak.DirPrefix = QStringLiteral("~bak");
  bak.FileSuffix = QStringLiteral("bak");
  bak.Selection = ssFiles;
  sync.DirPrefix = QStringLiteral("_sync");
  sync.FileSuffix = QStringLiteral("sync");
  ClickInNextModal("RestBakDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Take into account");
    EXPECT_EQ(w->findChild<QLabel*>("laHint")->text(),
              "Specify the same settings used for the backup to be restored.");
    EXPECT_TRUE(Choice(w, "rgBakFile", true)->isChecked());
    EXPECT_TRUE(Choice(w, "rgBakDir", false)->isChecked());
    Choice(w, "rgBakDir", true)->click();
    Choice(w, "rgBakFile", false)->click();
    Choice(w, "rgSyncFile", true)->click();
    Edit(w, "edtBakSuffix")->setText("v");
    w->findChild<QAbstractButton*>("btnBuHist")->click();
    // The history button adds to the suffix already typed: "v" becomes "v-#".
    EXPECT_EQ(Edit(w, "edtBakSuffix")->text(), "v-#");
    SaveScreenshot(w, "rest_bak_dialog");
  });
  ASSERT_TRUE(ShowRestBakDialog(tkRestore, "Take into account", bak, sync, QString()));
  EXPECT_EQ(bak.Selection, ssDirs);
  EXPECT_EQ(sync.Selection, ssFiles);
  EXPECT_EQ(bak.FileSuffix, "v-#");
  EXPECT_EQ(bak.DirPrefix, "~bak");

  ClickInNextModal("RestBakDialog", "CancelBtn", [](QWidget* w) { Choice(w, "rgSyncDir", true)->click(); });
  EXPECT_FALSE(ShowRestBakDialog(tkCleanup, "x", bak, sync, QString()));
  // Cancel loses the click on the sync folders, so the selection is still the one stored by the
  // first call.
  EXPECT_EQ(sync.Selection, ssFiles);
}

// The choice groups are hidden for a verify task, and OK must then hand back the selection it was
// given instead of clearing it.
TEST_F(RestBakDialog, VerifyShowsOnlyTheNames) {
  TSecSettings bak, sync;
  bak.Selection = ssDirs | ssFiles;
  ClickInNextModal("RestBakDialog", "OKBtn", [](QWidget* w) {
    for (const char* group : {"rgBakDir", "rgBakFile", "rgSyncDir", "rgSyncFile"})
      EXPECT_FALSE(w->findChild<QGroupBox*>(group)->isVisible()) << group;
    EXPECT_TRUE(Edit(w, "edtSyncPrefix")->isVisible());
    EXPECT_EQ(w->findChild<QLabel*>("laHint")->text(),
              "Specify the same settings used for the backup to be verified.");
    SaveScreenshot(w, "rest_bak_dialog_verify");
  });
  ASSERT_TRUE(ShowRestBakDialog(tkVerify, "Verify", bak, sync, QString()));
  EXPECT_EQ(bak.Selection, ssDirs | ssFiles);
}

TEST_F(RestBakDialog, ImportsTheNamesOfABackupTask) {
  // Only the name part of a stored suffix reaches the field: "x/y" gives "x" and "v#3/4/2" gives
  // "v#", while "-#" has nothing to cut and stays whole.
  struct {
    const char* file;
    const char* stored;
    const char* want;
  } cases[] = {{"history.buj", "-#", "-#"}, {"aged.buj", "x/y", "x"}, {"counted.buj", "v#3/4/2", "v#"}};
  for (const auto& c : cases) {
    const QString task = Task(c.file, c.stored);
    TSecSettings bak, sync;
    bak.Selection = ssFiles;
    // Holding c by reference is fine because the dialog opens and closes within this round of the
    // loop.
    ClickInNextModal("RestBakDialog", "OKBtn", [this, task, &c](QWidget* w) {
      ImportFrom(w, task);
      EXPECT_EQ(Edit(w, "edtBakSuffix")->text(), c.want) << c.file;
      // The "old-" of the task file stands before "bak". The sync prefix is not in the file, and
      // the expected "_sync" begins with the "_" set in SetUp.
      EXPECT_EQ(Edit(w, "edtBakPrefix")->text(), "old-bak");
      EXPECT_EQ(Edit(w, "edtSyncPrefix")->text(), "_sync");
      EXPECT_EQ(Edit(w, "edtSyncSuffix")->text(), "del");
      EXPECT_TRUE(Choice(w, "rgBakFile", true)->isChecked());  // the import leaves the choices
    });
    ASSERT_TRUE(ShowRestBakDialog(tkRestore, "Restore", bak, sync, task));
    EXPECT_EQ(bak.FileSuffix, c.want) << c.file;
    EXPECT_EQ(bak.Selection, ssFiles);
  }
}

}  // namespace
