/*
 * Opens the name filter dialog through EditTextFilter and answers it the way a user would. Edit
 * blocks until the window closes, so each test first arms ClickInNextModal with a callback and a
 * closing button: the callback works on the open window, then the button ends it. Checks inside
 * the callback look at the widgets, those after Edit at the filter passed in and at the INI file.
 * A second window opened from the dialog has to be armed inside the callback, before the click
 * that opens it.
 */
#include "editor/ui/filter_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>

#include "foundation/history_list.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "widgets/show_hints.h"
#include "widgets/widget_test_support.h"

namespace {

// GoogleTest builds a new fixture for each test, so each gets its own directory and INI file, and
// a history saved by one test cannot fill the combo box of another.
class FilterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    ini_ = dir_.file(QStringLiteral("vaultkeep.ini"));
  }

  // Returns true when the dialog was closed with OK. The first text becomes the window title and
  // the second the caption of the group box; the two flags are passed through for the tests that
  // need a reduced dialog.
  bool Edit(TTextFilter& filter, bool showRegular = true, bool showListBtn = true) {
    return EditTextFilter(QStringLiteral("Name filter"), QStringLiteral("Files to back up"), showRegular,
                          showListBtn, filter, ini_);
  }

  TTempDir dir_;
  QString ini_;
};

// Finds the widget by its object name and yields null if there is none, so a renamed widget makes
// the tests crash here and not fail neatly.
QComboBox* Combo(QWidget* w) { return w->findChild<QComboBox*>("cbFilter"); }
QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }

TEST_F(FilterDialog, TheMatchAllTextFollowsRegularExpressions) {
  TTextFilter filter(true, true);
  filter.SetFilter(QStringLiteral("*"));
  filter.SetMode(fmInclude);
  ClickInNextModal("FilterDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Name filter");
    EXPECT_EQ(w->findChild<QGroupBox*>("gbFilter")->title(), "Files to back up");
    EXPECT_TRUE(Button(w, "IncMaskBtn")->isChecked());
    EXPECT_EQ(Combo(w)->currentText(), "*.*");  // a file filter's "*"
    SaveScreenshot(w, "filter_dialog");
    Button(w, "RegExpCB")->click();
    EXPECT_EQ(Combo(w)->currentText(), ".");
    EXPECT_FALSE(Button(w, "btnEditMask")->isEnabled());
    EXPECT_FALSE(w->findChild<QGroupBox*>("rgEval")->isVisible());
    Button(w, "RegExpCB")->click();
    // Switching back gives the plain "*", not the "*.*" the dialog opened with.
    EXPECT_EQ(Combo(w)->currentText(), "*");
    EXPECT_TRUE(w->findChild<QGroupBox*>("rgEval")->isVisible());
    // The third click leaves regular expressions on when OK follows, which is why the filter ends
    // up with ".".
    Button(w, "RegExpCB")->click();
  });
  EXPECT_TRUE(Edit(filter));
  EXPECT_TRUE(filter.GetRegular());
  EXPECT_EQ(filter.GetFilter(), ".");
  EXPECT_EQ(filter.GetMode(), fmInclude);
}

TEST_F(FilterDialog, TheListEditorWithAndJoinsWithAPlus) {
  TTextFilter filter(true, true);
  filter.SetFilter(QStringLiteral("*.tmp"));
  filter.SetMode(fmExclude);
  ClickInNextModal("FilterDialog", "OKBtn", [](QWidget* w) {
    Button(w, "rbEvalAnd")->click();
    // A leading plus marks the "and" rule. It stands once before the whole text, not before each
    // mask.
    EXPECT_EQ(Combo(w)->currentText(), "+*.tmp");
    // Armed before btnEditMask is clicked, because that click does not return until the list
    // window is closed.
    ClickInNextModal("SelectFromListDialog", "OKBtn", [](QWidget* list) {
      EXPECT_EQ(list->windowTitle(), "Filter expressions:");
      EXPECT_EQ(list->findChild<QLabel*>("lbDesc")->text(), "Name filter:");
      auto* items = list->findChild<QListWidget*>("lbxStringList");
      EXPECT_EQ(items->count(), 1);
      // The list shows the bare mask; the plus is taken off here and put back when the lines are
      // joined with bars, giving "+a|b".
      EXPECT_EQ(items->item(0)->text(), "*.tmp");
      SaveScreenshot(list, "filter_list_editor");
      items->clear();
      items->addItems({"a", "b"});
    });
    Button(w, "btnEditMask")->click();
    EXPECT_EQ(Combo(w)->currentText(), "+a|b");
  });
  EXPECT_TRUE(Edit(filter));
  EXPECT_EQ(filter.GetFilter(), "+a.*|b.*");  // a file filter completes masks
  EXPECT_EQ(filter.GetMode(), fmExclude);
}

TEST_F(FilterDialog, AnInvalidExpressionKeepsTheDialogOpen) {
  TTextFilter filter(true, true);
  filter.SetFilter(QStringLiteral("*.doc"));
  filter.SetMode(fmInclude);
  QString message;
  bool stayedOpen = false;
  ClickInNextModal("FilterDialog", "CancelBtn", [&](QWidget* w) {
    Button(w, "RegExpCB")->click();
    Combo(w)->setEditText(QStringLiteral("a(["));
    // The refusal opens a message box inside the click on OKBtn. Without this handler nobody would
    // close it and the click would never return.
    OnNextModal("ShowMsgDialog", [&message](QWidget* error) {
      message = error->findChild<QLabel*>("stInfo")->text();
      error->findChild<QAbstractButton*>("btClose")->click();
    });
    Button(w, "OKBtn")->click();
    // Read before the armed CancelBtn is clicked, so it tells whether OK itself closed the window.
    stayedOpen = w->isVisible();
  });
  EXPECT_FALSE(Edit(filter));
  EXPECT_TRUE(stayedOpen);
  // The message also quotes some syntax as help; two samples stand for the rest.
  EXPECT_TRUE(message.contains(QStringLiteral("\\D"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("A+[bc]."))) << message.toStdString();
  // Cancel after the refusal: the filter is as it was.
  EXPECT_EQ(filter.GetFilter(), "*.doc");
  EXPECT_FALSE(filter.GetRegular());
  EXPECT_EQ(filter.GetMode(), fmInclude);
}

TEST_F(FilterDialog, AllStoresOffWithoutCheckingTheText) {
  TTextFilter filter(true, true);
  filter.SetFilter(QStringLiteral("*.doc"));
  filter.SetMode(fmInclude);
  ClickInNextModal("FilterDialog", "OKBtn", [](QWidget* w) {
    // A broken mask, typed to show that choosing NoMaskBtn drops it without complaint.
    Combo(w)->setEditText(QStringLiteral("[ab"));
    Button(w, "NoMaskBtn")->click();
    EXPECT_FALSE(Combo(w)->isEnabled());
    EXPECT_FALSE(Button(w, "RegExpCB")->isEnabled());
    EXPECT_EQ(Combo(w)->currentText(), "*");
  });
  EXPECT_TRUE(Edit(filter));
  EXPECT_EQ(filter.GetMode(), fmOff);
  // Only the mode is stored: neither the typed "[ab" nor the "*" on display replaces the old text.
  EXPECT_EQ(filter.GetFilter(), "*.doc");
}

TEST_F(FilterDialog, TheHistoryKeepsFifteenEntriesInTheCallersSection) {
  QStringList old;
  for (int i = 0; i < 20; ++i) old << QStringLiteral("*.x%1").arg(i);
  // Saved with a limit of 20, so the file really holds more than the 15 entries the dialog keeps.
  SaveHistoryToFile(ini_, QStringLiteral("FileFilter"), QStringLiteral("History"), true, old, 20);
  TTextFilter filter(true, true);
  filter.SetFilter(QStringLiteral("*.pdf"));
  filter.SetMode(fmInclude);
  ClickInNextModal("FilterDialog", "OKBtn", [](QWidget* w) {
    // The current filter comes first, followed by *.x0 to *.x13; the older six are cut off.
    EXPECT_EQ(Combo(w)->count(), 15);
    EXPECT_EQ(Combo(w)->itemText(0), "*.pdf");
    Combo(w)->setEditText(QStringLiteral("*.odt|*.ods"));
  });
  EXPECT_TRUE(Edit(filter, false, false));
  QStringList saved;
  // The limit of 50 lies well above 15, so a size of 15 must come from what the dialog saved and
  // not from this read.
  LoadHistoryFromFile(ini_, QStringLiteral("FileFilter"), QStringLiteral("History"), saved, 50);
  ASSERT_EQ(saved.size(), 15);
  EXPECT_EQ(saved[0], "*.odt|*.ods");
  EXPECT_EQ(saved[1], "*.pdf");
  EXPECT_EQ(saved[2], "*.x0");
  EXPECT_EQ(filter.GetFilter(), "*.odt|*.ods");
}

TEST_F(FilterDialog, HintsFollowThePreferenceWhenShown) {
  const bool saved = VkSettings.ViewSettings.ShowToolTips;
  TTextFilter filter(true, true);
  for (bool show : {false, true}) {
    VkSettings.ViewSettings.ShowToolTips = show;
    // Each result starts as the opposite of what is expected, so the checks also fail if the
    // callback never runs.
    bool comboShows = !show, dialogShows = !show;
    bool popped = !show;
    ClickInNextModal("FilterDialog", "CancelBtn", [&](QWidget* w) {
      comboShows = ShowsHints(Combo(w));
      dialogShows = ShowsHints(w);
      QWidget* edit = w->findChild<QWidget*>("RegExpCB");
      edit->setToolTip(QStringLiteral("A hint"));
      // Sends the event that a resting mouse would cause, since there is no real pointer here. The
      // hint text is set by the test, so the result does not depend on the dialog's own hints.
      QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(edit, &help);
      popped = QToolTip::isVisible();
      // Hidden again, or a hint from this window could still be visible when the next one is
      // checked.
      QToolTip::hideText();
    });
    EXPECT_FALSE(Edit(filter));
    EXPECT_EQ(comboShows, show);
    EXPECT_EQ(dialogShows, show);
    EXPECT_EQ(popped, show);
  }
  // VkSettings is shared by the whole program. The EXPECT checks do not leave the test, so this
  // line is reached even after a failure.
  VkSettings.ViewSettings.ShowToolTips = saved;
}

}  // namespace
