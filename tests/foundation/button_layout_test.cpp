#include "foundation/button_layout.h"

#include <gtest/gtest.h>

namespace {

struct TLayoutCase {
  const char* name;
  QSize client;
  QSize glyph;
  QSize text;
  TButtonLayout layout;
  int margin;
  int spacing;
  bool rightToLeft;
  QPoint glyphAt;
  QPoint textAt;
};

TEST(ButtonLayout, PlacesGlyphAndCaption) {
  const TLayoutCase cases[] = {
      // 75 - (16 + 4 + 40) = 15 free: margin (15 + 1) / 2 = 8.
      {"centred_group_left", {75, 25}, {16, 16}, {40, 13}, blGlyphLeft, -1, 4, false, {8, 5}, {28, 6}},
      {"right_to_left_swaps", {75, 25}, {16, 16}, {40, 13}, blGlyphLeft, -1, 4, true, {51, 5}, {7, 6}},
      {"glyph_right", {75, 25}, {16, 16}, {40, 13}, blGlyphRight, -1, 4, false, {51, 5}, {7, 6}},
      // Free 75 - 56 = 19 split in three: margin = spacing = 6.
      {"free_space_in_thirds", {75, 25}, {16, 16}, {40, 13}, blGlyphLeft, -1, -1, false, {6, 5}, {28, 6}},
      // Fixed margin 2, spacing -1: the caption centred in 75 - 18 - 40 = 17 -> 8.
      {"caption_centred_after_glyph", {75, 25}, {16, 16}, {40, 13}, blGlyphLeft, 2, -1, false, {2, 5}, {26, 6}},
      {"no_caption_centres_glyph", {75, 25}, {16, 16}, {0, 0}, blGlyphLeft, -1, 4, false, {30, 5}, {46, 13}},
      {"no_glyph_centres_caption", {75, 25}, {0, 0}, {40, 13}, blGlyphLeft, -1, 4, false, {18, 13}, {18, 6}},
      // Top: 36 - (24 + 4 + 13) = -5 -> margin (-5 + 1) / 2 = -2.
      {"glyph_top", {87, 36}, {24, 24}, {40, 13}, blGlyphTop, -1, 4, false, {32, -2}, {24, 26}},
      {"top_ignores_right_to_left", {87, 36}, {24, 24}, {40, 13}, blGlyphTop, -1, 4, true, {32, -2}, {24, 26}},
      {"glyph_bottom", {87, 60}, {24, 24}, {40, 13}, blGlyphBottom, 5, 4, false, {32, 31}, {24, 14}},
  };
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TButtonPlacement p =
        LayoutButton(QRect(QPoint(0, 0), c.client), {}, c.glyph, c.text, c.layout, c.margin, c.spacing, c.rightToLeft);
    EXPECT_EQ(p.Glyph, c.glyphAt);
    EXPECT_EQ(p.Text.topLeft(), c.textAt);
    EXPECT_EQ(p.Text.size(), c.text);
  }
}

TEST(ButtonLayout, ClientOriginAndPressedOffsetMoveBoth) {
  const TButtonPlacement p =
      LayoutButton(QRect(3, 4, 75, 25), QPoint(1, 1), {16, 16}, {40, 13}, blGlyphLeft, -1, 4, false);
  EXPECT_EQ(p.Glyph, QPoint(8 + 4, 5 + 5));
  EXPECT_EQ(p.Text, QRect(28 + 4, 6 + 5, 40, 13));
}

}  // namespace
