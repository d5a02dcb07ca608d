#pragma once
// Rules of the main subsystem's small dialogs that need no widgets: the date
// a relative date selection stands for, and where the immediate-start dialog
// opens beside the notification icon.
#include <QPoint>
#include <QRect>
#include <QSize>

#include "foundation/date_time.h"

// The date Count units before Now: Unit 1 days, 2 weeks, 3 months, 4 years
// (a month's day beyond the target month's end becomes its last day); Now for
// any other unit.
TDateTime RelativeDate(int unit, int count, TDateTime now);

// The immediate-start dialog of Size opens up and left of Pos by 20 pixels,
// but at least 10 pixels inside the left and top edges of WorkArea.
QPoint ImmediateStartPos(QPoint pos, QSize size, const QRect& workArea);
