#include "widgets/text_view.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScrollBar>
#include <QtTest/QTest>
#include <memory>

#include "widget_test_support.h"

namespace {

class TextView : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    view_ = std::make_unique<TTextView>();
    QFont font(QStringLiteral("monospace"), 10);
    font.setStyleHint(QFont::TypeWriter);
    view_->setFont(font);
    view_->resize(400, 300);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    view_->setFocus();
  }
  // The point in the viewport at the left part of the character at Column
  // of Row (rows counted from the first one in sight).
  QPoint At(int row, int column) const {
    const QFontMetrics metrics(view_->font());
    return {3 + column * metrics.horizontalAdvance(QLatin1Char('0')) + 1,
            row * metrics.lineSpacing() + metrics.lineSpacing() / 2};
  }
  qsizetype CaretRow() const { return view_->Lines().RowOf(view_->Position()); }

  std::unique_ptr<TTextView> view_;
};

TEST_F(TextView, MouseAndKeysMoveTheCaretAndSelect) {
  QString text;
  for (int i = 0; i < 100; ++i) text += QStringLiteral("row %1 alpha beta\r\n").arg(i, 2, 10, QLatin1Char('0'));
  view_->SetText(text);
  int changes = 0;
  view_->OnSelectionChanged = [&changes] { ++changes; };

  QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, At(3, 4));
  EXPECT_EQ(view_->Position(), view_->Lines().RowStart(3) + 4);
  EXPECT_FALSE(view_->HasSelection());
  EXPECT_GT(changes, 0);

  QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(view_.get(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(view_->SelectedText(), "03 alpha beta\nrow 04 alpha beta");
  QTest::keyClick(view_.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "03 alpha beta\nrow 04 alpha beta");

  // Up and down keep the column across a shorter row.
  view_->SetText("a long first row\nab\nanother long row");
  view_->SetCaret(10);
  QTest::keyClick(view_.get(), Qt::Key_Down);
  EXPECT_EQ(view_->Position(), view_->Lines().RowEnd(1));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  EXPECT_EQ(view_->Position(), view_->Lines().RowStart(2) + 10);

  QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, At(0, 4));
  EXPECT_EQ(view_->SelectedText(), "long");
  QTest::keyClick(view_.get(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(view_->Position(), 7);  // the start of the next word
  QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view_->SelectedText(), view_->Lines().Text());
}

TEST_F(TextView, ScrollsOnlyAsFarAsNeeded) {
  QString text;
  for (int i = 0; i < 1000; ++i) text += QStringLiteral("line %1\n").arg(i);
  view_->SetText(text);
  const int page = view_->PageRows();
  ASSERT_GT(page, 3);
  EXPECT_EQ(view_->verticalScrollBar()->maximum(), 1001 - page);

  view_->EnsureVisible(view_->Lines().RowStart(500));
  EXPECT_EQ(view_->FirstVisibleRow(), 500 - page + 1);  // the row comes in at the bottom
  view_->EnsureVisible(view_->Lines().RowStart(470));
  EXPECT_EQ(view_->FirstVisibleRow(), 470);  // and at the top from below
  view_->EnsureVisible(view_->Lines().RowStart(470 + page - 1));
  EXPECT_EQ(view_->FirstVisibleRow(), 470);  // a row in sight does not scroll

  view_->SetCaret(view_->Lines().RowStart(472));
  QTest::keyClick(view_.get(), Qt::Key_PageDown);
  EXPECT_EQ(CaretRow(), 472 + page);
  EXPECT_EQ(view_->FirstVisibleRow(), 470 + page);
  QTest::keyClick(view_.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view_->Position(), view_->Lines().Size());
  EXPECT_EQ(view_->FirstVisibleRow(), 1001 - page);
  QCoreApplication::processEvents();  // the scroll area shows its bars from a queued call
  EXPECT_TRUE(view_->verticalScrollBar()->isVisible());
  SaveScreenshot(view_.get(), "text_view_end");
}

TEST_F(TextView, HugeRowShowsThePartInSight) {
  // One row of 2 million characters: only the part in sight is laid out.
  QString row;
  for (int i = 0; i < 200000; ++i) row += QStringLiteral("%1|").arg(i % 100000000, 9, 10, QLatin1Char('0'));
  // A second long row ends before the part in sight: nothing of it is drawn.
  view_->SetText("before\n" + row + "\n" + row.left(3000) + "\nafter");
  const qsizetype target = view_->Lines().RowStart(1) + 1500000;
  view_->SetCaret(target);
  view_->EnsureVisible(target);
  EXPECT_GT(view_->horizontalScrollBar()->value(), 0);
  // A click at the left edge of the view lands a little before the target.
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, At(1, 0));
  const qsizetype clicked = view_->Position();
  EXPECT_LE(clicked, target);
  EXPECT_GT(clicked, target - 100);
  SaveScreenshot(view_.get(), "text_view_huge_row");

  view_->SetSelection(view_->Lines().RowStart(1), view_->Lines().RowEnd(1));
  view_->RemoveSelection();
  EXPECT_EQ(view_->Lines().Text(), "before\n\n" + row.left(3000) + "\nafter");
  EXPECT_EQ(view_->Position(), 7);
}

}  // namespace
