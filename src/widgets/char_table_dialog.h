#pragma once
// The character table: the 256 characters U+0000 to U+00FF of a font in a
// 16 x 16 grid with hexadecimal headings; the user picks one. Controls:
// "CharGrid", "leValue", "OKBtn" ("Select"), "CancelBtn".
// Interface thread only.
#include <QPoint>
#include <QString>

#include "widgets/common_dialog.h"

class QLineEdit;
class QTableWidget;

// Row and column (0-based, headings not counted) of a character code 0..255.
inline int CharTableRow(int code) { return code / 16; }
inline int CharTableColumn(int code) { return code % 16; }
// The code a "Hex value:" text names: 0..255, or -1 when it is no hexadecimal
// number of the table (values beyond FF and negative ones are passed over).
int CharTableCodeOf(const QString& hexText);

class TCharTableDialog : public TCommonDialog {
 public:
  explicit TCharTableDialog(QWidget* parent = nullptr);
  // The grid's characters in this font (headings keep the dialog's font).
  void SetGridFontName(const QString& fontName);
  // The code of the current cell.
  int CurrentCode() const;

 private:
  void ValueChanged(const QString& text);

  QTableWidget* CharGrid;
  QLineEdit* leValue;
  QString DefFontName;
  QString GridFontName;
};

// The code of the chosen character, 0 on Cancel.
int SelectChar(QPoint aPos, const QString& fontName);
