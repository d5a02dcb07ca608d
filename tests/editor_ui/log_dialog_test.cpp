/*
 * Checks the dialog for a log's level, options and file name, opened by EditLogSettings or,
 * without the file part, by EditLogMode. Both take the mode as a bit mask and write it back on OK,
 * so the tests compare the mask and name before and after. The dialog reads the global VkSettings,
 * which the fixture saves, points at a fixed log folder and puts back after each test.
 */
#include "editor/ui/log_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "program/vk_settings.h"
#include "widgets/widget_test_support.h"

namespace {

class LogDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // The whole settings object is kept, so a test may also change LogSettings without passing it
    // on to the next test.
    saved_ = VkSettings;
    VkSettings.Directories.LogDir = QStringLiteral("/srv/vk-logs/");
    VkSettings.Directories.UseLogDir = true;
  }
  void TearDown() override { VkSettings = saved_; }

  static QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }
  static QCheckBox* Box(QWidget* w, const char* name) { return w->findChild<QCheckBox*>(name); }
  static QLineEdit* Name(QWidget* w) { return w->findChild<QLineEdit*>("edLogName"); }
  static QString Folder(QWidget* w) { return w->findChild<QLabel*>("laDir")->text(); }

  TVkSettings saved_;
};

TEST_F(LogDialog, ShortWithDetailsHidesTheSummaryAndDropsItOnOk) {
  // 0x85 is short (0x01) with details (0x04) and summary (0x80). The short level has no summary
  // box, so OK clears 0x80 and leaves 0x05.
  int mode = 0x85;
  QString name;
  ClickInNextModal("LogDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Settings for Backup log");
    EXPECT_TRUE(Button(w, "rbShort")->isChecked());
    EXPECT_TRUE(Box(w, "cbDetails")->isVisible());
    EXPECT_TRUE(Box(w, "cbDetails")->isChecked());
    EXPECT_EQ(Box(w, "cbDetails")->text(), "Show warnings and detailed error messages");
    EXPECT_FALSE(Box(w, "cbSummary")->isVisible());
    EXPECT_TRUE(Button(w, "rbDefaultLog")->isChecked());
    EXPECT_FALSE(Name(w)->isEnabled());
    EXPECT_FALSE(Box(w, "cbDelete")->isEnabled());
    EXPECT_EQ(Folder(w), "/srv/vk-logs/");
    SaveScreenshot(w, "log_dialog");
  });
  EXPECT_TRUE(EditLogSettings(QPoint(20, 20), lkBackup, mode, name));
  EXPECT_EQ(mode, 0x05);
  EXPECT_EQ(name, "");
}

TEST_F(LogDialog, ChangingTheLevelUnticksBothBoxes) {
  // 0x86 is long (0x02) with details and summary. Changing the level clears both boxes; after the
  // return to long only the summary is ticked again, which gives 0x02 + 0x80 = 0x82.
  int mode = 0x86;
  QString name;
  ClickInNextModal("LogDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(Box(w, "cbDetails")->text(), "Show skipped files in log");
    EXPECT_TRUE(Box(w, "cbSummary")->isChecked());
    Button(w, "rbVerbose")->click();
    EXPECT_FALSE(Box(w, "cbDetails")->isVisible());
    EXPECT_TRUE(Box(w, "cbSummary")->isVisible());
    EXPECT_FALSE(Box(w, "cbSummary")->isChecked());
    Button(w, "rbOff")->click();
    EXPECT_FALSE(w->findChild<QWidget*>("gbOptions")->isVisible());
    Button(w, "rbLong")->click();
    Box(w, "cbSummary")->click();
  });
  EXPECT_TRUE(EditLogSettings(QPoint(20, 20), lkBackup, mode, name));
  EXPECT_EQ(mode, 0x82);
}

TEST_F(LogDialog, ARestoreTaskLogProposesItsPrefixedNameAndGetsItsExtension) {
  int mode = 0x101;
  QString name;
  ClickInNextModal("LogDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Settings for Restore log");
    Button(w, "rbTaskLog")->click();
    EXPECT_EQ(Name(w)->text(), "R-%taskname%.log");
    EXPECT_TRUE(Name(w)->isEnabled());
    EXPECT_TRUE(Box(w, "cbDelete")->isEnabled());
    // The path lies below the log folder, so that part is cut off and the missing extension added:
    // /srv/vk-logs/restores/nightly is stored as restores/nightly.log.
    Name(w)->setText("/srv/vk-logs/restores/nightly");
    Box(w, "cbDelete")->setChecked(true);
  });
  EXPECT_TRUE(EditLogSettings(QPoint(20, 20), lkRestore, mode, name));
  EXPECT_EQ(name, "restores/nightly.log");
  // 0x100 stands for the delete box: the short level 0x01 plus the ticked box gives 0x101.
  EXPECT_EQ(mode, 0x101);
}

TEST_F(LogDialog, ANameInTheDestinationShowsNoFolder) {
  int mode = 0x102;
  QString name = QStringLiteral("%dest%/backup.log");
  ClickInNextModal("LogDialog", "CancelBtn", [](QWidget* w) {
    EXPECT_TRUE(Button(w, "rbTaskLog")->isChecked());
    EXPECT_EQ(Name(w)->text(), "%dest%/backup.log");
    EXPECT_TRUE(Box(w, "cbDelete")->isChecked());
    EXPECT_EQ(Folder(w), "");
    // The folder label follows the text as it is edited: a plain name belongs to the log folder,
    // one starting with %dest% does not.
    Name(w)->setText("backup.log");
    EXPECT_EQ(Folder(w), "/srv/vk-logs/");
    // The default log drops the name and the delete box.
    Button(w, "rbDefaultLog")->click();
    EXPECT_EQ(Name(w)->text(), "");
    EXPECT_FALSE(Box(w, "cbDelete")->isChecked());
  });
  // Cancel leaves mode and name as they were, although the default log had emptied both controls.
  EXPECT_FALSE(EditLogSettings(QPoint(20, 20), lkBackup, mode, name));
  EXPECT_EQ(mode, 0x102);
  EXPECT_EQ(name, "%dest%/backup.log");
}

TEST_F(LogDialog, TheTaskNameButtonAndTheGlobalPreferences) {
  VkSettings.LogSettings.LogMode = 0x2C6;  // long, details, print, summary, new tasks named after the task
  int mode = 0x01;
  QString name;
  ClickInNextModal("LogDialog", "OKBtn", [](QWidget* w) {
    Button(w, "btnTaskName")->click();
    EXPECT_TRUE(Button(w, "rbTaskLog")->isChecked());
    // The proposed name carries a prefix for the kind of log, C- for clean-up here and R- for
    // restore above. The name taken from the global preferences further down has none.
    EXPECT_EQ(Name(w)->text(), "C-%taskname%.log");
    Button(w, "btnGlobal")->click();
    EXPECT_TRUE(Button(w, "rbLong")->isChecked());
    EXPECT_FALSE(Box(w, "cbDetails")->isVisible());  // clean-up logs have none
    EXPECT_TRUE(Box(w, "cbPrint")->isChecked());
    EXPECT_EQ(Name(w)->text(), "%taskname%.log");
  });
  EXPECT_TRUE(EditLogSettings(QPoint(20, 20), lkCleanup, mode, name));
  // Of the global 0x2C6 the long level (0x02), print (0x40) and summary (0x80) arrive, together
  // 0xC2. Details (0x04) is dropped because this kind of log has no such box, and 0x200 shows up
  // in the name instead of the mode.
  EXPECT_EQ(mode, 0xC2);
  EXPECT_EQ(name, "%taskname%.log");
}

TEST_F(LogDialog, EditLogModeShowsNoLogFile) {
  int mode = 0x482;
  int heightWithFile = 0;
  // The first run just measures the dialog with its file group. It must finish before the second
  // callback is made, which captures the height by value.
  ClickInNextModal("LogDialog", "CancelBtn", [&heightWithFile](QWidget* w) { heightWithFile = w->height(); });
  QString name = QStringLiteral("kept.log");
  EXPECT_FALSE(EditLogSettings(QPoint(20, 20), lkVerify, mode, name));
  ClickInNextModal("LogDialog", "OKBtn", [heightWithFile](QWidget* w) {
    EXPECT_FALSE(w->findChild<QWidget*>("gbLogFile")->isVisible());
    EXPECT_LT(w->height(), heightWithFile);
  });
  EXPECT_TRUE(EditLogMode(QPoint(20, 20), lkVerify, mode));
  // 0x482 went in and 0x82 comes back: long and summary stay, 0x400 is not kept.
  EXPECT_EQ(mode, 0x82);
  EXPECT_EQ(name, "kept.log");
}

}  // namespace
