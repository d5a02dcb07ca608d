/*
 * Checks one list window in its two uses: a live list that stays open without blocking while lines
 * are added, and a modal list that shows a given set of lines until it is closed. The live use
 * follows a fixed order: open with a corner and titles, add lines, close. Closing hides the
 * window, and the next opening uses it again with an empty list. Before the first opening there is
 * no window, and adding or closing has no effect.
 */
#include "editor/ui/string_list_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

#include "widgets/widget_test_support.h"

namespace {

class StringListDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }

  // Finds the list by its object name, so it serves the live and the modal use alike; the name
  // must exist in w, as the result is used unchecked.
  static QStringList Items(QWidget* w) {
    QStringList items;
    auto* list = w->findChild<QListWidget*>("lbList");
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
};

// Each test runs in a process of its own, so the window does not exist yet.
TEST_F(StringListDialog, AddingAndClosingDoNothingBeforeTheWindowExists) {
  ASSERT_EQ(StringListWindow(), nullptr);
  AddStringListItem(QStringLiteral("(1) lost"));
  CloseStringListWindow();
  EXPECT_EQ(StringListWindow(), nullptr);
  // Goes through all top-level windows, because a null pointer alone would not rule out a window
  // that was created and then forgotten.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "ShowStringListDialog");
}

TEST_F(StringListDialog, TheLiveListSitsFivePixelsInFromTheCornerItOpensAt) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  // Each corner checks just the two edges it touches, since the distances to the other two depend
  // on the size of the window.
  struct {
    TStatusListPos pos;
    int left, top, right, bottom;  // distances from the work area's edges; -1: not checked
  } cases[] = {
      {spTopLeft, 5, 5, -1, -1},
      {spTopRight, -1, 5, 5, -1},
      {spBottomLeft, 5, -1, -1, 5},
      {spBottomRight, -1, -1, 5, 5},
  };
  for (const auto& c : cases) {
    OpenStringListWindow(c.pos, QStringLiteral("Backup task: daily"), QStringLiteral("Summary of errors:"));
    TShowStringListDialog* w = StringListWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    const QRect frame = w->frameGeometry();
    if (c.left >= 0) { EXPECT_EQ(frame.left() - work.left(), c.left) << c.pos; }
    if (c.top >= 0) { EXPECT_EQ(frame.top() - work.top(), c.top) << c.pos; }
    // The edges are computed as start plus size because QRect::right() and bottom() lie one pixel
    // short of that. A gap of 5 would otherwise depend on how the two ends are rounded.
    if (c.right >= 0) { EXPECT_EQ(work.left() + work.width() - (frame.left() + frame.width()), c.right) << c.pos; }
    if (c.bottom >= 0) { EXPECT_EQ(work.top() + work.height() - (frame.top() + frame.height()), c.bottom) << c.pos; }
    CloseStringListWindow();
    // w can still be used after closing, as the window is hidden and not deleted.
    EXPECT_FALSE(w->isVisible());
  }
}

TEST_F(StringListDialog, TheLiveListCollectsLinesWithoutItsBottomPanel) {
  OpenStringListWindow(spBottomRight, QStringLiteral("Backup task: daily"), QStringLiteral("Summary of errors:"));
  AddStringListItem(QStringLiteral("(1) Copy error: /data/a.bin"));
  AddStringListItem(QStringLiteral("(2) Copy error: /data/b.bin"));
  TShowStringListDialog* w = StringListWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Backup task: daily");
  EXPECT_EQ(w->findChild<QLabel*>("laDesc")->text(), "Summary of errors:");
  // While the list is live, the user gets neither the bottom panel nor a close button in the title
  // bar; the program closes it.
  EXPECT_FALSE(w->findChild<QWidget*>("paBottom")->isVisible());
  EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(Items(w), QStringList({"(1) Copy error: /data/a.bin", "(2) Copy error: /data/b.bin"}));
  SaveScreenshot(w, "string_list_live");
  // A second run starts with an empty list.
  CloseStringListWindow();
  OpenStringListWindow(spTopRight, QStringLiteral("Backup task: other"), QStringLiteral("Summary of errors:"));
  // The pointer from the first run is used on purpose: the second opening must have emptied that
  // very window.
  EXPECT_TRUE(Items(w).isEmpty());
  CloseStringListWindow();
}

TEST_F(StringListDialog, TheModalListShowsACopyWithItsStatusAndCloseButton) {
  QStringList shown;
  // The checks run while the list is open, and then CloseBtn is clicked, which ends the modal call
  // below. The items are copied out here to be compared after it.
  ClickInNextModal("ShowStringListDialog", "CloseBtn", [&shown](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Files");
    EXPECT_EQ(w->findChild<QLabel*>("laStatus")->text(), "2 files");
    EXPECT_TRUE(w->findChild<QWidget*>("CloseBtn")->isVisible());
    shown = Items(w);
    SaveScreenshot(w, "string_list_modal");
  });
  // A carriage return inside a line must neither split it nor be dropped: two strings go in and
  // two items come out.
  ShowStringListModal(QPoint(10, 10), "Files", "Skipped:", {"a.txt", "line\rbreak.txt"}, "2 files");
  EXPECT_EQ(shown, QStringList({"a.txt", "line\rbreak.txt"}));
  EXPECT_FALSE(StringListWindow()->isVisible());
}

}  // namespace
