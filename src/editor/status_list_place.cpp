/*
 * Places corner windows against the work area and the centred one against the whole screen.
 */
#include "editor/status_list_place.h"

QPoint StatusListTopLeft(TStatusListPos pos, const QRect& workArea, const QRect& screen, QSize size) {
  const int left = workArea.left() + kStatusListMargin;
  const int top = workArea.top() + kStatusListMargin;
  // Left plus width is used because QRect::right() is one pixel less. A work area from 0 with
  // width 1920 and a window of 300 give 1615.
  const int right = workArea.left() + workArea.width() - size.width() - kStatusListMargin;
  const int bottom = workArea.top() + workArea.height() - size.height() - kStatusListMargin;
  switch (pos) {
    case spTopLeft: return {left, top};
    case spTopRight: return {right, top};
    case spBottomLeft: return {left, bottom};
    case spBottomRight: return {right, bottom};
    case spCenter: break;
  }
  return {screen.left() + (screen.width() - size.width()) / 2, screen.top() + (screen.height() - size.height()) / 2};
}
