#include "foundation/dialog_sizes.h"

#include <algorithm>

#include "foundation/window_placement.h"

QSize PopupListClientSize(int widestText, int wishedWidth, int itemCount, int height) {
  const int width = widestText + 11 < wishedWidth ? wishedWidth : widestText + 22;
  const int rows = kPopupItemHeight * std::max(itemCount, 0);
  return {width, height != 0 && height < rows ? height : rows + 6};
}

int OneLineInputWidth(int designedWidth, int textWidth, int pad) { return std::max(designedWidth, textWidth + pad); }

int MemoClientWidth(int clientWidth, int widestLine, int workAreaWidth) {
  const int wished = MulDiv(widestLine, 110, 100);
  if (clientWidth >= wished) return clientWidth;
  return std::min(wished, workAreaWidth / 2);
}
