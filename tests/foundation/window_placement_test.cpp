#include "foundation/window_placement.h"

#include <gtest/gtest.h>

namespace {

// Two monitors side by side; the first has a panel of 40 pixels at the bottom.
const TScreenInfo kScreens = {
    {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96},
    {QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994), 144},
};

TEST(WindowPlacement, FitIntoWorkAreaTable) {
  struct {
    const char* name;
    int x, y, w, h;
    int ex, ey;
  } cases[] = {
      {"inside_stays", 100, 100, 400, 300, 100, 100},
      {"touching_edges_stays", 1520, 740, 400, 300, 1520, 740},
      {"past_right", 1700, 100, 400, 300, 1920 - 400 - 20, 100},
      {"past_bottom_panel", 100, 900, 400, 300, 100, 1040 - 300 - 30},
      {"left_of_screen", -300, 100, 400, 300, 20, 100},
      {"above_screen", 100, -50, 400, 300, 100, 20},
      {"wider_than_work_area", 10, 10, 2500, 300, 20, 10},
      {"taller_than_work_area", 10, 10, 400, 1500, 10, 20},
      // 144 pixels per inch: margins 30 and 45
      {"second_monitor_right", 3000, 100, 400, 300, 1920 + 1280 - 400 - 30, 100},
      {"second_monitor_bottom", 2000, 900, 400, 300, 2000, 30 + 994 - 300 - 45},
      {"second_monitor_top_panel", 2000, 10, 400, 300, 2000, 30 + 30},
      {"far_away_goes_to_nearest", 5000, 5000, 400, 300, 3200 - 400 - 30, 1024 - 300 - 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int x = c.x, y = c.y;
    FitIntoWorkArea(kScreens, x, y, c.w, c.h);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
  }
  int x = 5, y = 5;
  FitIntoWorkArea({}, x, y, 10, 10);  // no screen: unchanged
  EXPECT_EQ(QPoint(x, y), QPoint(5, 5));
}

TEST(WindowPlacement, PlaceFormPositions) {
  QRect g(300, 200, 400, 300);
  EXPECT_EQ(PlaceFormRect(kScreens, g, ScreenCenterPos, true), TFormPlacement::ScreenCenter);
  EXPECT_EQ(PlaceFormRect(kScreens, g, MainFormCenterPos, false), TFormPlacement::MainFormCenter);
  EXPECT_EQ(g.topLeft(), QPoint(300, 200));
  EXPECT_EQ(PlaceFormRect(kScreens, g, QPoint(-5, 40), false), TFormPlacement::Position);
  EXPECT_EQ(g.topLeft(), QPoint(300, 40));
  g = QRect(0, 0, 400, 300);
  PlaceFormRect(kScreens, g, QPoint(100, 500), true);  // bottom-left at (100, 500)
  EXPECT_EQ(g.topLeft(), QPoint(100, 200));
  PlaceFormRect(kScreens, g, QPoint(100, 150), true);  // would start above the screen
  EXPECT_EQ(g.topLeft(), QPoint(100, 20));
  PlaceFormRect(kScreens, g, QPoint(1800, 900), false);
  EXPECT_EQ(g.topLeft(), QPoint(1920 - 400 - 20, 1040 - 300 - 30));
  EXPECT_EQ(g.size(), QSize(400, 300));
}

TEST(WindowPlacement, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(20, 144, 96), 30);
  EXPECT_EQ(MulDiv(30, 144, 96), 45);
  EXPECT_EQ(MulDiv(1, 3, 2), 2);
  EXPECT_EQ(MulDiv(-1, 3, 2), -2);
  EXPECT_EQ(MulDiv(5, 1, 0), -1);
  EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
}

// One pixel per character, so widths are lengths.
int Chars(const QString& s) { return int(s.size()); }

TEST(WindowPlacement, TextMeasuresAndFitting) {
  EXPECT_EQ(LineCount(""), 1);
  EXPECT_EQ(LineCount("a\r\n"), 2);
  EXPECT_EQ(LineCount("a\nb"), 1);
  EXPECT_EQ(MaxLineWidth("abc\r\nd", Chars), 3);
  EXPECT_EQ(MaxLineWidth("a\r\nlonger", Chars), 6);
  EXPECT_EQ(MaxLineWidth("", Chars), 0);
  EXPECT_EQ(MaxLineWidth("ab\r\n", Chars), 2);

  EXPECT_EQ(FitTextWidth("abc", Chars, 0), QStringLiteral("abc"));
  EXPECT_EQ(FitTextWidth("abcdef", Chars, 5), QStringLiteral("abc..."));
  EXPECT_EQ(FitTextWidth("abcdef", Chars, 6), QStringLiteral("abc..."));  // even though the text fits
  EXPECT_EQ(FitTextWidth("abcdefghij", Chars, 10), QStringLiteral("abcdefghij"));
  EXPECT_EQ(FitTextWidth("abcdefghij", Chars, 8), QStringLiteral("abcde..."));
  EXPECT_EQ(FitTextWidth("abcdefghij", Chars, 7), QStringLiteral("abcd..."));
}

TEST(WindowPlacement, MinimizeNameDropsLeadingFolders) {
  struct {
    const char* path;
    int width;
    const char* shown;
  } cases[] = {
      {"/home/u/docs/report.txt", 30, "/home/u/docs/report.txt"},
      {"/home/u/docs/report.txt", 22, "/.../u/docs/report.txt"},
      {"/home/u/docs/report.txt", 20, "/.../docs/report.txt"},
      {"/home/u/docs/report.txt", 15, "/.../report.txt"},
      {"/home/u/docs/report.txt", 14, ".../report.txt"},
      {"/home/u/docs/report.txt", 10, "report.txt"},
      {"/home/u/docs/report.txt", 3, "report.txt"},  // the name stays whole
      {"a/b/c/name", 8, ".../name"},
      {"Backup task: no folders", 5, "Backup task: no folders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(MinimizeName(QString::fromUtf8(c.path), Chars, c.width), QString::fromUtf8(c.shown));
  }
}

TEST(WindowPlacement, ElideFolderMiddleKeepsTheName) {
  struct {
    const char* path;
    int width;
    const char* shown;
  } cases[] = {
      {"/home/u/docs/big.bin", 20, "/home/u/docs/big.bin"},
      {"/home/u/docs/big.bin", 19, "/home...ocs/big.bin"},  // an odd count: one more of the head
      {"/home/u/docs/big.bin", 18, "/hom...ocs/big.bin"},
      {"/home/u/docs/big.bin", 11, "/...big.bin"},
      {"/home/u/docs/big.bin", 10, "...big.bin"},
      {"/home/u/docs/big.bin", 6, "...bin"},  // too narrow for the name: its end
      {"/home/u/docs/big.bin", 2, "..."},
      {"no folders here", 10, "...rs here"},
      {"/a.bin", 5, "...in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(ElideFolderMiddle(QString::fromUtf8(c.path), Chars, c.width), QString::fromUtf8(c.shown));
  }
}

TEST(WindowPlacement, FilterIndexOfExt) {
  const QString filter = "Text files|*.txt|Zip archives|*.zip";
  EXPECT_EQ(FilterIndexOfExt(filter, ".zip"), 2);
  EXPECT_EQ(FilterIndexOfExt(filter, ".doc"), 2);
  EXPECT_EQ(FilterIndexOfExt(filter, ".TXT"), 1);
  EXPECT_EQ(FilterIndexOfExt("", ".txt"), 1);
  EXPECT_EQ(FilterIndexOfExt("All|*.*|Odd", ".x"), 2);
}

TEST(WindowPlacement, ColorDistance) {
  EXPECT_EQ(ColorDistance(0x000000, 0xFFFFFF), 255);
  EXPECT_EQ(ColorDistance(0x000000, 0x808080), 128);
  EXPECT_EQ(ColorDistance(0x123456, 0x123456), 0);
  EXPECT_EQ(ColorDistance(0x000000, 0xFF00000F), 255);  // RGB against a system colour
  EXPECT_EQ(ColorDistance(0xFF000000, 0xFF0000FF), ColorDistance(0x000000, 0x0000FF));
  EXPECT_EQ(ColorDistance(0x000000, 0x0000FF), 147);
}

}  // namespace
