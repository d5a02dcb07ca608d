/*
 * Checks the printer settings and the layout of printed text. The settings go through defaults, an
 * INI section and back. Line height and wrapping are plain calculations, with the text width
 * supplied by a function, so no printer is needed.
 */
#include "program/printer_settings.h"

#include <gtest/gtest.h>

#include "foundation/unicode_ini_file.h"
#include "support/temp_dir.h"

namespace {

TEST(PrinterSettings, DefaultsLoadSaveAndOrientation) {
  TTempDir dir;
  const QString ini = dir.file("Vaultkeep.ini");
  TPrinterSettings s;
  s.Feed = 7;
  s.FontSize = 30;
  // Resets font and margins but leaves Feed alone, which is why both Feed and FontSize were
  // changed first.
  InitPrinterSettings(s);
  EXPECT_EQ(s.Feed, 7);
  EXPECT_EQ(s.FontSize, 10);
  EXPECT_EQ(s.FontName, "Courier New");
  EXPECT_EQ(s.Margins.Left, 200);
  EXPECT_EQ(s.Margins.Top, 150);
  EXPECT_EQ(s.Margins.Right, 100);
  EXPECT_EQ(s.Margins.Bottom, 150);

  TPrinterSettings loaded;
  loaded.FontSize = 99;
  LoadPrinterSettings(ini, "Printer", loaded);  // a missing file gives the defaults
  EXPECT_EQ(loaded.FontSize, 10);
  // Loading also remembers the INI path in a global; the empty path at the end of the test clears
  // it.
  EXPECT_EQ(ViewerIniName, ini);

  s.PrtName = "Office";
  s.Margins = {11, 22, 33, 44};
  s.FontName = "Mono";
  s.FontSize = 12;
  s.FontStyle = fsBold | fsStrikeOut;
  s.Orientation = poLandscape;
  SavePrinterSettings(ini, "Printer", s);
  LoadPrinterSettings(ini, "Printer", loaded);
  EXPECT_EQ(loaded.PrtName, "Office");
  EXPECT_EQ(loaded.Margins.Left, 11);
  EXPECT_EQ(loaded.Margins.Top, 22);
  EXPECT_EQ(loaded.Margins.Right, 33);
  EXPECT_EQ(loaded.Margins.Bottom, 44);
  EXPECT_EQ(loaded.FontName, "Mono");
  EXPECT_EQ(loaded.FontSize, 12);
  EXPECT_EQ(loaded.FontStyle, fsBold | fsStrikeOut);
  EXPECT_EQ(loaded.Orientation, poLandscape);
  // The style flags are stored as one number; the two set here make 9.
  EXPECT_EQ(ReadIniInteger(ini, "Printer", "FontStyle", -1), 9);

  // 2 is no known orientation, so loading falls back to portrait.
  WriteIniInteger(ini, "Printer", "Orientation", 2);
  LoadPrinterSettings(ini, "Printer", loaded);
  EXPECT_EQ(loaded.Orientation, poPortrait);

  LoadPrinterSettings(QString(), "Printer", loaded);
  EXPECT_TRUE(ViewerIniName.isEmpty());
}

// Halves go to the even neighbour: 176.5 down to 176, 529.5 up to 530. Rounding halves up would
// give 177 for the first.
TEST(PrinterSettings, LineHeightRoundsHalvesToEven) {
  EXPECT_EQ(PrintLineHeight(10), 35);  // 35.3
  EXPECT_EQ(PrintLineHeight(50), 176);  // 176.5
  EXPECT_EQ(PrintLineHeight(150), 530);  // 529.5
}

// A piece must stay below the width, so nine characters fit and ten do not. The break comes after
// a blank, a backslash or a closing brace, which stays with its piece. The "* " of a continuation
// counts too, so a long word is cut after nine characters and then after seven.
TEST(PrinterSettings, WrapsAtBlanksPathsBracesAndCharacters) {
  // One unit per character; the text width is 10.
  auto width = [](const QString& s) { return int(s.size()); };
  struct Case {
    const char* name;
    QString line;
    QStringList pieces;
  } cases[] = {
      {"fits", "short lin", {"short lin"}},
      {"exactly-the-width", "short line", {"short ", "* line"}},
      {"sentence", "alpha beta gamma", {"alpha ", "* beta ", "* gamma"}},
      {"path", "/a\\bcd\\efgh\\ij", {"/a\\bcd\\", "* efgh\\ij"}},
      {"brace", "{abc}{def}x", {"{abc}", "* {def}x"}},
      {"long-word", "abcdefghijklmnopqrstu", {"abcdefghi", "* jklmnop", "* qrstu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapPrintLine(c.line, 10, width), c.pieces);
  }
}

}  // namespace
