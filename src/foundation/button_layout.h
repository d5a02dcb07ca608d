#pragma once
// Where a button's glyph and caption go: the glyph beside, above or below the
// caption, the group centred (Margin -1) or at Margin from the glyph's edge,
// Spacing pixels between them (-1 with Margin -1: the free space split in
// three; -1 with a margin: the caption centred in the rest).
#include <QPoint>
#include <QRect>
#include <QSize>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

struct TButtonPlacement {
  QPoint Glyph;  // top-left corner of the glyph
  QRect Text;    // the caption's rectangle, TextSize large
};

// Client: the button's content rectangle; Offset: the pressed shift added to
// both. GlyphSize (0, 0) when there is no image list; TextSize (0, 0) for an
// empty caption. RightToLeft swaps left and right.
TButtonPlacement LayoutButton(const QRect& client, QPoint offset, QSize glyphSize, QSize textSize,
                              TButtonLayout layout, int margin, int spacing, bool rightToLeft);
