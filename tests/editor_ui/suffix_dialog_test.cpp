/*
 * Drives the two modal dialogs that set where backup and sync copies are kept and how they are
 * named. A test fills a TSecSettings record, registers a callback for the next modal window and
 * only then opens the dialog, because that call blocks until the window is closed. The callback
 * works and checks the widgets; the record is checked after the call has returned. Default
 * prefixes and suffixes come from the global VkSettings, which the fixture replaces for each test
 * and puts back afterwards.
 */
#include "editor/ui/suffix_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "editor/ui/sync_suffix_dialog.h"
#include "program/vk_settings.h"
#include "widgets/number_edit.h"
#include "widgets/widget_test_support.h"

namespace {

class SuffixDialog : public ::testing::Test {
 protected:
  // The old settings are saved before the first one is overwritten. The backup and sync values
  // differ, so a result such as "bak" or "sync" shows which preference was used.
  void SetUp() override {
    EnsureWidgetApplication();
    saved_ = VkSettings.SecCopySettings;
    VkSettings.SecCopySettings.BakPrefix = QStringLiteral("~");
    VkSettings.SecCopySettings.BakSuffix = QStringLiteral("bak");
    VkSettings.SecCopySettings.SyncPrefix = QStringLiteral("_");
    VkSettings.SecCopySettings.SyncSuffix = QStringLiteral("sync");
  }
  // Runs after a failed test too, so the changed preferences do not reach other tests in the same
  // process.
  void TearDown() override { VkSettings.SecCopySettings = saved_; }

  // A record that matches the backup preferences. The location, the counters and the age keep the
  // defaults of TSecSettings.
  static TSecSettings Plain() {
    TSecSettings s;
    s.DirPrefix = QStringLiteral("~");
    s.DirSuffix = QStringLiteral("bak");
    s.FileSuffix = QStringLiteral("bak");
    return s;
  }

  TVkSecCopySettings saved_;
};

// findChild gives null if either the object name or the type does not match, and the tests use the
// result unchecked, so the names must be exactly those of the dialog.
QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }
QLineEdit* Edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
// Sets both the text and the value, so that the field shows and holds the same number.
void SetNumber(QWidget* w, const char* name, int value) {
  auto* edit = w->findChild<TRangeEdit*>(name);
  edit->setText(QString::number(value));
  edit->SetValue(value);
}

// The counter is a "#" at the end of the stored suffix: "old" with a maximum of 3 is stored as
// "old-#", and the dialog shows "old" again when it is reopened.
TEST_F(SuffixDialog, NumberedCopiesStoreTheirCounterAndOpenWithoutIt) {
  TSecSettings s = Plain();
  ClickInNextModal("SuffixDialog", "OKBtn", [](QWidget* w) {
    Edit(w, "edtSuffix")->setText("old");
    SetNumber(w, "edMaxCounter", 3);
    // Dated names cannot be numbered: the buttons for them go off.
    EXPECT_FALSE(Button(w, "btnBuDate")->isEnabled());
  });
  ASSERT_TRUE(ShowSuffixDialog(boDefault, true, s));
  EXPECT_EQ(s.FileSuffix, "old-#");
  EXPECT_EQ(s.MaxHist, 3);
  EXPECT_EQ(s.DirMode, sdNone);

  ClickInNextModal("SuffixDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(Edit(w, "edtSuffix")->text(), "old");
    // The location is chosen before the suffix is cleared. Choosing it with an empty suffix would
    // fill in "bak" again, as the next test shows.
    Button(w, "rbDir")->click();
    Edit(w, "edtSuffix")->clear();
  });
  ASSERT_TRUE(ShowSuffixDialog(boDefault, true, s));
  // Without a text before the counter the dash is left out as well.
  EXPECT_EQ(s.FileSuffix, "#");
  EXPECT_EQ(s.DirMode, sdSubDir);
}

TEST_F(SuffixDialog, AnEmptySuffixInTheOriginalFolderIsRefused) {
  TSecSettings s = Plain();
  QString message;
  OnNextModal("SuffixDialog", [&message](QWidget* w) {
    Edit(w, "edtSuffix")->clear();
    // The message is modal itself, so its callback has to be registered before the click on OK
    // that opens it.
    OnNextModal("ShowMsgDialog", [&message](QWidget* msg) {
      message = msg->findChild<QLabel*>("stInfo")->text();
      msg->close();
    });
    Button(w, "OKBtn")->click();
    // After the refusal the dialog stays open, with the focus in the field to be corrected.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->focusWidget(), Edit(w, "edtSuffix"));
    // Moved elsewhere the copies need no suffix.
    Button(w, "rbDir")->click();
    EXPECT_EQ(Edit(w, "edtSuffix")->text(), "bak");  // the location fills in the preference
    Edit(w, "edtSuffix")->clear();
    Button(w, "OKBtn")->click();
  });
  ASSERT_TRUE(ShowSuffixDialog(boDefault, true, s));
  EXPECT_EQ(message, "Invalid suffix for backup copies!");
  EXPECT_EQ(s.DirMode, sdSubDir);
  EXPECT_EQ(s.FileSuffix, "");

  // A slash would make the suffix a folder.
  s = Plain();
  OnNextModal("SuffixDialog", [&message](QWidget* w) {
    Edit(w, "edtSuffix")->setText("a/b");
    OnNextModal("ShowMsgDialog", [&message](QWidget* msg) {
      message = msg->findChild<QLabel*>("stInfo")->text();
      msg->close();
    });
    // Cleared so that the text left from the first refusal cannot satisfy the check below.
    message.clear();
    Button(w, "OKBtn")->click();
    EXPECT_EQ(message, "Invalid suffix for backup copies!");
    // The refused dialog is still open, and ShowSuffixDialog returns only once it is closed.
    Button(w, "CancelBtn")->click();
  });
  EXPECT_FALSE(ShowSuffixDialog(boDefault, true, s));
  EXPECT_EQ(s.FileSuffix, "bak");
}

// Copies with a date or time in their name are not numbered, so the maximum is enabled only while
// the suffix contains no such code.
TEST_F(SuffixDialog, DateCodesTurnTheMaximumOff) {
  TSecSettings s = Plain();
  ClickInNextModal("SuffixDialog", "OKBtn", [](QWidget* w) {
    EXPECT_TRUE(w->findChild<QWidget*>("edMaxCounter")->isEnabled());
    Edit(w, "edtSuffix")->clear();
    Button(w, "btnBuDate")->click();
    EXPECT_EQ(Edit(w, "edtSuffix")->text(), "%bdate%");
    for (const char* name : {"laMaxCounter", "edMaxCounter", "udMaxCounter"})
      EXPECT_FALSE(w->findChild<QWidget*>(name)->isEnabled()) << name;
    // The code is found within other text and in capitals too.
    Edit(w, "edtSuffix")->setText("v%BTIME%");
    EXPECT_FALSE(w->findChild<QWidget*>("edMaxCounter")->isEnabled());
    Edit(w, "edtSuffix")->setText("v");
    EXPECT_TRUE(w->findChild<QWidget*>("edMaxCounter")->isEnabled());
    // The minimum counts only where an age prunes.
    EXPECT_FALSE(w->findChild<QWidget*>("edMinCounter")->isEnabled());
    SetNumber(w, "edAge", 4);
    EXPECT_TRUE(w->findChild<QWidget*>("edMinCounter")->isEnabled());
  });
  ASSERT_TRUE(ShowSuffixDialog(boDefault, true, s));
  // No maximum was entered, so the suffix is stored without "-#".
  EXPECT_EQ(s.FileSuffix, "v");
  EXPECT_EQ(s.AgeInWeeks, 4);
}

TEST_F(SuffixDialog, SeparatedByBackupDateStoresTheDatedRootFolder) {
  TSecSettings s = Plain();
  ClickInNextModal("SuffixDialog", "OKBtn", [](QWidget* w) {
    // The choice by date belongs to the root folder and appears only once that location is
    // selected.
    EXPECT_FALSE(w->findChild<QCheckBox*>("cbUseBuDate")->isVisible());
    Button(w, "rbRoot")->click();
    auto* byDate = w->findChild<QCheckBox*>("cbUseBuDate");
    auto* byDrive = w->findChild<QCheckBox*>("cbSepDrives");
    ASSERT_TRUE(byDate->isVisible());
    EXPECT_TRUE(byDrive->isVisible());
    byDate->click();
    EXPECT_FALSE(w->findChild<QGroupBox*>("gbFiles")->isVisible());
    EXPECT_FALSE(w->findChild<QGroupBox*>("gbHistory")->isVisible());
    // Separation by date includes separation by drive, so the box is checked and locked.
    EXPECT_TRUE(byDrive->isChecked());
    EXPECT_FALSE(byDrive->isEnabled());
    EXPECT_EQ(w->findChild<QGroupBox*>("gbAge")->title(), "Maximum age of backup");
    SaveScreenshot(w, "suffix_dialog_by_date");
  });
  ASSERT_TRUE(ShowSuffixDialog(boDefault, true, s));
  EXPECT_EQ(s.DirMode, sdRootDate);
  // The date is in the folder name, so the "bak" the record came with is dropped.
  EXPECT_EQ(s.FileSuffix, "");

  // It opens as it was left.
  ClickInNextModal("SuffixDialog", "OKBtn", [](QWidget* w) {
    // The single mode sdRootDate has to set two controls again, the location and the check box.
    EXPECT_TRUE(Button(w, "rbRoot")->isChecked());
    EXPECT_TRUE(w->findChild<QCheckBox*>("cbUseBuDate")->isChecked());
    EXPECT_FALSE(w->findChild<QGroupBox*>("gbFiles")->isVisible());
  });
  ASSERT_TRUE(ShowSuffixDialog(boDefault, true, s));
  EXPECT_EQ(s.DirMode, sdRootDate);
}

// Opens the dialog with a stored location that the destination may not offer and checks which one
// OK stores instead. An FTP destination turns sdSepDir into sdSubDir, and without drive folders
// sdRootDrive becomes sdRootDir.
TEST_F(SuffixDialog, TheDestinationLimitsTheLocations) {
  struct {
    const char* name;
    TBakOptions options;
    bool sepDrives;
    TSecDirMode stored;
    TSecDirMode want;
    // Expected visibility: sepDir stands for both the separate folder and the root folder button,
    // placeholders for the button that inserts the time.
    bool age, sepDir, placeholders;
  } cases[] = {
      {"ftp keeps copies in a subdirectory", boFTP, true, sdSepDir, sdSubDir, false, false, true},
      {"zip has no placeholders", boZip, true, sdSubDir, sdSubDir, true, false, false},
      {"no drive folders: one root folder", boDefault, false, sdRootDrive, sdRootDir, true, true, true},
      {"drive folders kept", boDefault, true, sdRootDrive, sdRootDrive, true, true, true},
  };
  for (const auto& c : cases) {
    TSecSettings s = Plain();
    s.DirMode = c.stored;
    // Capturing the row by reference is fine, since the callback runs inside the ShowSuffixDialog
    // call of the same pass.
    ClickInNextModal("SuffixDialog", "OKBtn", [&c](QWidget* w) {
      EXPECT_EQ(w->findChild<QGroupBox*>("gbAge")->isVisible(), c.age) << c.name;
      EXPECT_EQ(Button(w, "rbSepDir")->isVisible(), c.sepDir) << c.name;
      EXPECT_EQ(Button(w, "rbRoot")->isVisible(), c.sepDir) << c.name;
      EXPECT_EQ(Button(w, "btnBuTime")->isVisible(), c.placeholders) << c.name;
      if (c.want == sdRootDrive) {
        auto* byDrive = w->findChild<QCheckBox*>("cbSepDrives");
        EXPECT_TRUE(byDrive->isVisible() && byDrive->isEnabled() && byDrive->isChecked()) << c.name;
      }
    });
    ASSERT_TRUE(ShowSuffixDialog(c.options, c.sepDrives, s)) << c.name;
    EXPECT_EQ(s.DirMode, c.want) << c.name;
  }
}

TEST_F(SuffixDialog, OnlyOkChangesTheRecord) {
  TSecSettings s = Plain();
  s.DirMode = sdSubDir;
  // Differs from the preference "~", so a prefix filled in by the dialog would be noticed.
  s.DirPrefix = QStringLiteral("keep");
  ClickInNextModal("SuffixDialog", "CancelBtn", [](QWidget* w) {
    Button(w, "rbOrg")->click();
    Edit(w, "edtSuffix")->setText("x");
    SaveScreenshot(w, "suffix_dialog");
  });
  EXPECT_FALSE(ShowSuffixDialog(boDefault, true, s));
  EXPECT_EQ(s.DirMode, sdSubDir);
  EXPECT_EQ(s.FileSuffix, "bak");
  // Back in the original folder an empty prefix takes the preference.
  s.DirPrefix.clear();
  // The record is still at sdSubDir, where the prefix field is shown; the original folder hides
  // it, so the user could not fill in the empty prefix.
  ClickInNextModal("SuffixDialog", "OKBtn", [](QWidget* w) {
    EXPECT_TRUE(Edit(w, "edPrefix")->isVisible());
    Button(w, "rbOrg")->click();
    EXPECT_FALSE(Edit(w, "edPrefix")->isVisible());
  });
  ASSERT_TRUE(ShowSuffixDialog(boDefault, true, s));
  EXPECT_EQ(s.DirMode, sdNone);
  EXPECT_EQ(s.DirPrefix, "~");
}

// The three passes share one record, so each dialog opens with what the one before it stored.
TEST_F(SuffixDialog, SyncCopiesKeepTheirDriveFoldersAndPrefix) {
  TSecSettings s;
  s.DirMode = sdRootDrive;
  s.DirPrefix = QStringLiteral("del_");
  s.DirSuffix = QStringLiteral("%bdate%");
  s.FileSuffix = QStringLiteral(".gone");
  ClickInNextModal("SyncSuffixDialog", "OKBtn", [](QWidget* w) {
    EXPECT_TRUE(Button(w, "rbRoot")->isChecked());
    EXPECT_TRUE(w->findChild<QCheckBox*>("cbSepDrives")->isChecked());
    // The field shows the preference although the record holds "%bdate%", and OK leaves the
    // record's own value in place, as checked below.
    EXPECT_EQ(Edit(w, "edtDir")->text(), "sync");
    EXPECT_FALSE(Edit(w, "edPrefix1")->isVisible());
    SaveScreenshot(w, "sync_suffix_dialog");
  });
  ASSERT_TRUE(ShowSyncSuffixDialog(false, true, s));
  EXPECT_EQ(s.DirMode, sdRootDrive);
  // The leading dot of ".gone" is removed.
  EXPECT_EQ(s.FileSuffix, "gone");
  EXPECT_EQ(s.DirPrefix, "del_");
  EXPECT_EQ(s.DirSuffix, "%bdate%");

  ClickInNextModal("SyncSuffixDialog", "OKBtn", [](QWidget* w) {
    Button(w, "rbOrg")->click();
    EXPECT_TRUE(Edit(w, "edPrefix1")->isVisible());
    Edit(w, "edPrefix1")->clear();  // mirrored into the other prefix field
    EXPECT_EQ(Edit(w, "edPrefix")->text(), "");
    Edit(w, "edtSuffix")->clear();
    // Adds the time code to the "%bdate%" already there, which gives "%bdate%%btime%".
    Button(w, "btnBuDirTime")->click();
  });
  ASSERT_TRUE(ShowSyncSuffixDialog(false, true, s));
  EXPECT_EQ(s.DirMode, sdNone);
  // Unlike the backup dialog, this one does not refuse an empty suffix in the original folder but
  // stores the preference; the empty prefix likewise becomes "_".
  EXPECT_EQ(s.FileSuffix, "sync");
  EXPECT_EQ(s.DirPrefix, "_");
  EXPECT_EQ(s.DirSuffix, "%bdate%%btime%");

  // The last pass is the only one with true as first argument. The separate folder is not offered
  // then, so the stored sdSepDir opens as the subdirectory and is saved as sdSubDir.
  s.DirMode = sdSepDir;
  ClickInNextModal("SyncSuffixDialog", "OKBtn", [](QWidget* w) {
    EXPECT_FALSE(Button(w, "rbSepDir")->isVisible());
    EXPECT_FALSE(Button(w, "btnFileDate")->isEnabled());
    EXPECT_TRUE(Button(w, "rbDir")->isChecked());
  });
  ASSERT_TRUE(ShowSyncSuffixDialog(true, true, s));
  EXPECT_EQ(s.DirMode, sdSubDir);
}

}  // namespace
