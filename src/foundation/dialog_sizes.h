#pragma once
// Size rules of the small common windows, as pure functions of measured text
// widths, so that they hold whatever the fonts. Design pixels; no state.
#include <QSize>

// The popup list: the wished Width when the widest entry (plus 11) fits into
// it, else the widest entry + 22; 17 pixels an entry + 6, or Height when it is
// given (not 0) and smaller than the entries.
inline constexpr int kPopupItemHeight = 17;
QSize PopupListClientSize(int widestText, int wishedWidth, int itemCount, int height);

// One-line inputs: the designed width, or the text's width + Pad (20 design
// pixels scaled to the monitor) when that is wider.
int OneLineInputWidth(int designedWidth, int textWidth, int pad);

// The memo of a comma list or free text: unchanged when 110 % of the widest
// line fits, else that width limited to half the work area.
int MemoClientWidth(int clientWidth, int widestLine, int workAreaWidth);
