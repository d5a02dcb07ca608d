#pragma once
// Where the live error list opens: 5 pixels in from a corner of the work area
// of its monitor, or in the centre of the screen. Plain data; any thread.
#include <QPoint>
#include <QRect>
#include <QSize>

enum TStatusListPos { spCenter, spTopLeft, spTopRight, spBottomLeft, spBottomRight };

inline constexpr int kStatusListMargin = 5;

// The top-left corner of a window of Size (its frame included) at Pos.
QPoint StatusListTopLeft(TStatusListPos pos, const QRect& workArea, const QRect& screen, QSize size);
