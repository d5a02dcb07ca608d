#include "foundation/button_layout.h"

TButtonPlacement LayoutButton(const QRect& client, QPoint offset, QSize glyphSize, QSize textSize,
                              TButtonLayout layout, int margin, int spacing, bool rightToLeft) {
  if (rightToLeft) {
    if (layout == blGlyphLeft)
      layout = blGlyphRight;
    else if (layout == blGlyphRight)
      layout = blGlyphLeft;
  }
  const QSize clientSize = client.size();
  QPoint glyph, text;
  const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  // Integer division truncates toward zero, as the layout rules ask.
  if (horizontal) {
    glyph.setY((clientSize.height() - glyphSize.height() + 1) / 2);
    text.setY((clientSize.height() - textSize.height() + 1) / 2);
  } else {
    glyph.setX((clientSize.width() - glyphSize.width() + 1) / 2);
    text.setX((clientSize.width() - textSize.width() + 1) / 2);
  }
  if (textSize.width() == 0 || glyphSize.width() == 0) spacing = 0;
  const int clientAxis = horizontal ? clientSize.width() : clientSize.height();
  const int glyphAxis = horizontal ? glyphSize.width() : glyphSize.height();
  const int textAxis = horizontal ? textSize.width() : textSize.height();
  if (margin == -1) {
    if (spacing < 0) {
      margin = (clientAxis - (glyphAxis + textAxis)) / 3;
      spacing = margin;
    } else {
      margin = (clientAxis - (glyphAxis + spacing + textAxis) + 1) / 2;
    }
  } else if (spacing < 0) {
    spacing = (clientAxis - (margin + glyphAxis) - textAxis) / 2;
  }
  switch (layout) {
    case blGlyphLeft:
      glyph.setX(margin);
      text.setX(glyph.x() + glyphSize.width() + spacing);
      break;
    case blGlyphRight:
      glyph.setX(clientSize.width() - margin - glyphSize.width());
      text.setX(glyph.x() - spacing - textSize.width());
      break;
    case blGlyphTop:
      glyph.setY(margin);
      text.setY(glyph.y() + glyphSize.height() + spacing);
      break;
    case blGlyphBottom:
      glyph.setY(clientSize.height() - margin - glyphSize.height());
      text.setY(glyph.y() - spacing - textSize.height());
      break;
  }
  const QPoint shift = client.topLeft() + offset;
  return {glyph + shift, QRect(text + shift, textSize)};
}
