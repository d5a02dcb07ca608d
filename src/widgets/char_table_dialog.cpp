/*
 * Lets the user pick a character code from 0 to 255, either in a 16 x 16 grid or by typing its
 * hexadecimal value. SelectChar() builds the dialog, places it, sets the grid's font and runs it.
 * Typed text goes through CharTableCodeOf() and ValueChanged() to the grid's current cell, which
 * alone holds the choice: CurrentCode() reads it back once the dialog has closed with mrOk.
 */
#include "widgets/char_table_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/number_format.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"

namespace {
// Cells of 20 design pixels, widened to what the headings' text needs.
constexpr int kCellSize = 24;

// Two upper-case hexadecimal digits, padded with a zero: 10 gives "0A".
QString HexHeading(int digit) { return QStringLiteral("%1").arg(digit, 2, 16, QLatin1Char('0')).toUpper(); }

// Control characters have no glyph: their cells stay empty.
QString CellText(int code) {
  const QChar ch(code);
  return ch.isPrint() ? QString(ch) : QString();
}
}  // namespace

// Blank text is turned away before the conversion, and -1 stands for both unreadable text and a
// number off the table: "41" gives 65, "100" (256) gives -1.
int CharTableCodeOf(const QString& hexText) {
  int64_t v = 0;
  if (hexText.trimmed().isEmpty() || !TryHexStrToInt64(hexText, v)) return -1;
  return v >= 0 && v <= 255 ? int(v) : -1;
}

TCharTableDialog::TCharTableDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("CharTableDialog"));
  setWindowTitle(DN_("Character table"));
  auto* layout = new QVBoxLayout(this);
  CharGrid = new QTableWidget(16, 16, this);
  CharGrid->setObjectName(QStringLiteral("CharGrid"));
  CharGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  CharGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CharGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CharGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QStringList headings;
  for (int i = 0; i < 16; ++i) headings << HexHeading(i);
  CharGrid->setHorizontalHeaderLabels(headings);
  CharGrid->setVerticalHeaderLabels(headings);
  for (QHeaderView* h : {CharGrid->horizontalHeader(), CharGrid->verticalHeader()}) {
    // The user cannot drag fixed sections, so the grid size computed below stays right.
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setDefaultSectionSize(kCellSize);
    h->setMinimumSectionSize(kCellSize);
  }
  CharGrid->verticalHeader()->setFixedWidth(kCellSize + 6);
  CharGrid->horizontalHeader()->setFixedHeight(kCellSize);
  // Each cell gets an item, even when its text is empty, because SetGridFontName() uses item()
  // without a null test.
  for (int code = 0; code < 256; ++code) {
    auto* item = new QTableWidgetItem(CellText(code));
    item->setTextAlignment(Qt::AlignCenter);
    CharGrid->setItem(CharTableRow(code), CharTableColumn(code), item);
  }
  for (int i = 0; i < 16; ++i) {
    CharGrid->setColumnWidth(i, kCellSize);
    CharGrid->setRowHeight(i, kCellSize);
  }
  // With the scroll bars off, the grid must show all cells at once: 30 + 16 * 24 = 414 pixels
  // across and 24 + 16 * 24 = 408 down, plus the frame on both sides.
  CharGrid->setFixedSize(CharGrid->verticalHeader()->width() + CharGrid->horizontalHeader()->length() +
                             2 * CharGrid->frameWidth(),
                         CharGrid->horizontalHeader()->height() + CharGrid->verticalHeader()->length() +
                             2 * CharGrid->frameWidth());
  CharGrid->setCurrentCell(0, 0);
  layout->addWidget(CharGrid);
  connect(CharGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { done(mrOk); });

  auto* bottom = new QHBoxLayout;
  auto* form = new QFormLayout;
  leValue = new QLineEdit(this);
  leValue->setObjectName(QStringLiteral("leValue"));
  leValue->setMaximumWidth(60);
  form->addRow(DN_("Hex value:"), leValue);
  connect(leValue, &QLineEdit::textChanged, this, &TCharTableDialog::ValueChanged);
  bottom->addLayout(form);
  bottom->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("Select"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  bottom->addWidget(ok);
  bottom->addWidget(AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  DefFontName = font().family();
  GridFontName = DefFontName;
  // Comes last: only buttons registered by AddButton() before this call get their glyphs.
  FinishCreate();
}

void TCharTableDialog::SetGridFontName(const QString& fontName) {
  GridFontName = fontName.isEmpty() ? DefFontName : fontName;
  QFont f(GridFontName);
  f.setPointSize(8);
  for (int code = 0; code < 256; ++code) CharGrid->item(CharTableRow(code), CharTableColumn(code))->setFont(f);
}

// The inverse of CharTableRow() and CharTableColumn(): row 4, column 1 gives 65. Without a current
// cell (-1) the code is 0.
int TCharTableDialog::CurrentCode() const {
  const int row = CharGrid->currentRow(), column = CharGrid->currentColumn();
  return row < 0 || column < 0 ? 0 : row * 16 + column;
}

// Runs at each change of the text, so typing "41" first selects code 4 (row 0, column 4), then 65
// (row 4, column 1). Text that names no code leaves the current cell alone.
void TCharTableDialog::ValueChanged(const QString& text) {
  const int code = CharTableCodeOf(text);
  if (code >= 0) CharGrid->setCurrentCell(CharTableRow(code), CharTableColumn(code));
}

int SelectChar(QPoint aPos, const QString& fontName) {
  TCharTableDialog dialog(QApplication::activeWindow());
  // Sized before it is placed, so that the position is worked out for the final size; the later
  // font change cannot alter it, as the grid's size is fixed.
  dialog.adjustSize();
  PlaceForm(&dialog, aPos, false);
  KeepFormOnScreen(&dialog);
  dialog.SetGridFontName(fontName);
  return dialog.RunModal() == mrOk ? dialog.CurrentCode() : 0;
}
