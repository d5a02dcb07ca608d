/*
 * Keeps the viewer's printer settings in one section of a settings file and breaks long lines for
 * printing. Loading and saving must agree on the key names, and the defaults stand in the loading
 * code. Both also set the shared ViewerIniName. The two functions for printing keep no state and
 * work from their arguments alone.
 */
#include "program/printer_settings.h"

#include <cmath>

#include "foundation/unicode_ini_file.h"

QString ViewerIniName;

void LoadPrinterSettings(const QString& iniName, const QString& section, TPrinterSettings& prtSettings) {
  // Set before the early return, so an empty name also replaces the one remembered earlier.
  ViewerIniName = iniName;
  if (iniName.isEmpty() || section.isEmpty()) return;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  prtSettings.PrtName = ini.ReadString(section, "Printer", QString());
  prtSettings.Margins.Top = ini.ReadInteger(section, "TopMargin", 150);
  prtSettings.Margins.Bottom = ini.ReadInteger(section, "BottomMargin", 150);
  prtSettings.Margins.Left = ini.ReadInteger(section, "LeftMargin", 200);
  prtSettings.Margins.Right = ini.ReadInteger(section, "RightMargin", 100);
  prtSettings.FontName = ini.ReadString(section, "FontName", QStringLiteral("Courier New"));
  prtSettings.FontSize = ini.ReadInteger(section, "FontSize", 10);
  // Bits that stand for none of the four styles are dropped; an orientation other than 1 counts as
  // portrait.
  prtSettings.FontStyle = ini.ReadInteger(section, "FontStyle", 0) & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
  prtSettings.Orientation = ini.ReadInteger(section, "Orientation", 0) == 1 ? poLandscape : poPortrait;
}

void SavePrinterSettings(const QString& iniName, const QString& section, const TPrinterSettings& prtSettings) {
  ViewerIniName = iniName;
  if (iniName.isEmpty() || section.isEmpty()) return;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  ini.WriteString(section, "Printer", prtSettings.PrtName);
  ini.WriteInteger(section, "TopMargin", prtSettings.Margins.Top);
  ini.WriteInteger(section, "BottomMargin", prtSettings.Margins.Bottom);
  ini.WriteInteger(section, "LeftMargin", prtSettings.Margins.Left);
  ini.WriteInteger(section, "RightMargin", prtSettings.Margins.Right);
  ini.WriteString(section, "FontName", prtSettings.FontName);
  ini.WriteInteger(section, "FontSize", prtSettings.FontSize);
  ini.WriteInteger(section, "FontStyle", prtSettings.FontStyle);
  ini.WriteInteger(section, "Orientation", prtSettings.Orientation == poLandscape ? 1 : 0);
  ini.Save();
}

// For example, 10 points give 35.3 and so 35.
int PrintLineHeight(int fontSize) { return int(std::nearbyint(fontSize * 3.53)); }

// Apart from the "* " prefixes, the pieces joined together give Line again. With a width of one
// per character and TextWidth 6, "abcdefghij" becomes "abcde", "* fgh" and "* ij".
QStringList WrapPrintLine(const QString& line, int textWidth, const std::function<int(const QString&)>& width) {
  QStringList pieces;
  QString s = line;
  QString prefix;
  // A row must be narrower than TextWidth; one of exactly that width is broken too. The prefix
  // counts as part of the row.
  while (!s.isEmpty() && width(prefix + s) >= textWidth) {
    QString piece;
    while (true) {
      qsizetype h = -1;
      for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == ' ' || c == '\\' || c == '}') {
          h = i;
          break;
        }
      }
      if (h < 0) break;
      const QString chunk = s.left(h + 1);
      // The chunk stays in s and is tried again on the next row.
      if (width(prefix + piece + chunk) >= textWidth) break;
      piece += chunk;
      s.remove(0, h + 1);
    }
    // Not even the first chunk fits, or no break character is left. The loop takes one character
    // before it measures, so s shrinks on each pass and the outer loop ends even when TextWidth is
    // smaller than a single character.
    if (piece.isEmpty()) {
      do {
        piece += s.at(0);
        s.remove(0, 1);
      } while (!s.isEmpty() && width(prefix + piece + s.at(0)) < textWidth);
    }
    pieces << prefix + piece;
    prefix = QStringLiteral("* ");
  }
  // An empty line still takes up one row. When the loop has used up s, no row with a bare prefix
  // is added.
  if (!s.isEmpty() || pieces.isEmpty()) pieces << prefix + s;
  return pieces;
}
