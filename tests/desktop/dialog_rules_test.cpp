// The small dialogs' rules without widgets: relative dates and the place of
// the immediate-start dialog.
#include "desktop/dialog_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(SmallDialogs, RelativeDatesCountBackFromNow) {
  const TDateTime now = EncodeDateTime(2024, 8, 31, 15, 30, 0, 0);
  const TDateTime time = EncodeTime(15, 30, 0, 0);
  const struct {
    int unit, count;
    TDateTime date;
  } cases[] = {
      {1, 3, EncodeDate(2024, 8, 28)},  {2, 2, EncodeDate(2024, 8, 17)},
      {3, 6, EncodeDate(2024, 2, 29)},  // the 31st of a shorter month: its last day
      {3, 1, EncodeDate(2024, 7, 31)},  {3, 18, EncodeDate(2023, 2, 28)},
      {4, 1, EncodeDate(2023, 8, 31)},  {0, 5, EncodeDate(2024, 8, 31)},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RelativeDate(c.unit, c.count, now), c.date + time) << c.unit << " " << c.count;
}

TEST(SmallDialogs, TheImmediateStartDialogKeepsInsideTheWorkArea) {
  const QRect work(0, 30, 1280, 994);
  const QSize size(300, 120);
  const struct {
    QPoint pos, expected;
  } cases[] = {
      {QPoint(1200, 1000), QPoint(880, 860)},  // up and left of the mouse
      {QPoint(5, 40), QPoint(10, 40)},         // near the top-left corner: 10 pixels in
      {QPoint(400, 100), QPoint(80, 40)},
  };
  for (const auto& c : cases) EXPECT_EQ(ImmediateStartPos(c.pos, size, work), c.expected) << c.pos.x() << "," << c.pos.y();
}

}  // namespace
