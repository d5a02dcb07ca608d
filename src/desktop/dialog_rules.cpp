/*
 * Computes the dates and the window position for the small dialogs from the values passed in,
 * without reading the clock or the screen.
 */
#include "desktop/dialog_rules.h"

#include <algorithm>

namespace {
constexpr int kImmOffset = 20;
constexpr int kImmMargin = 10;

TDateTime MonthsBefore(TDateTime now, int months) {
  int year, month, day;
  DecodeDate(now, year, month, day);
  // Counts months from year 0 so that a year change needs no special case: March 2024 less 5 is
  // 24290 - 5 = 24285, which gives year 2023 and month 10.
  int index = year * 12 + (month - 1) - months;
  year = index / 12;
  month = index % 12 + 1;
  if (year < 1) return EncodeDate(1, 1, 1) + (now - int64_t(now));
  day = std::min(day, DaysInMonth(year, month));
  return EncodeDate(year, month, day) + (now - int64_t(now));
}
}  // namespace

TDateTime RelativeDate(int unit, int count, TDateTime now) {
  switch (unit) {
    case 1: return now - count;
    case 2: return now - 7.0 * count;
    case 3: return MonthsBefore(now, count);
    case 4: return MonthsBefore(now, 12 * count);
    default: return now;
  }
}

QPoint ImmediateStartPos(QPoint pos, QSize size, const QRect& workArea) {
  return {std::max(pos.x() - size.width() - kImmOffset, workArea.left() + kImmMargin),
          std::max(pos.y() - size.height() - kImmOffset, workArea.top() + kImmMargin)};
}
