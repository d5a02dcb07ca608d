/*
 * Shows a combo box whose list items are ticked one by one, and a group box that reports the
 * user's clicks on its check box. The model's items hold the whole state: the check mark, the long
 * name as text and the full "long|short" value under Qt::UserRole. Changes to items or texts end
 * in Changed(), which only marks the summary as stale; CalcText() rebuilds the joined names, the
 * tool tip and the count when painting or CheckedCount() next asks for them. Clicks and the space
 * key reach the items through eventFilter(), not through the combo box's own selection.
 */
#include "widgets/check_boxes.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

#include "widgets/style_utils.h"

namespace {

// Without a bar both names are the whole text. With several bars the long name ends at the first
// one and the short name keeps the rest: "a|b|c" gives "a" and "b|c".
QString LongName(const QString& item) { return item.section(u'|', 0, 0); }

QString ShortName(const QString& item) {
  const qsizetype bar = item.indexOf(u'|');
  return bar < 0 ? item : item.mid(bar + 1);
}

}  // namespace

TCheckComboBox::TCheckComboBox(QWidget* parent) : QComboBox(parent) {
  // The methods below cast model() to QStandardItemModel without a check, so the box must keep a
  // model of this type.
  setModel(new QStandardItemModel(this));
  setMaxVisibleItems(8);
  // Installed after view() has created the list with its own filters. Qt calls the filter
  // installed last first, so eventFilter() can swallow an event before the list closes on it.
  view()->viewport()->installEventFilter(this);
  view()->installEventFilter(this);
  FColorNotFocus = palette().color(QPalette::ToolTipBase);  // the info background
}

void TCheckComboBox::SetColorFocus(const QColor& color) {
  FColorFocus = color;
  update();
}

void TCheckComboBox::SetColorNotFocus(const QColor& color) {
  FColorNotFocus = color;
  update();
}

QColor TCheckComboBox::FieldColor() const {
  if (IsStyled()) return StyleSystemColor(hasFocus() ? QPalette::Highlight : QPalette::Base);
  return hasFocus() ? FColorFocus : FColorNotFocus;
}

int TCheckComboBox::AddChecked(const QString& value, bool checked) {
  auto* item = new QStandardItem(LongName(value));
  item->setData(value, Qt::UserRole);
  // The items are not selectable; their check marks are switched by SetChecked() from
  // eventFilter().
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  static_cast<QStandardItemModel*>(model())->appendRow(item);
  Changed();
  return count() - 1;
}

// Raises OnCheckClick for calls from code as well as for the user's clicks. CheckAll(),
// SetSelected() and SetSelectedIndexes() change the marks without raising it.
void TCheckComboBox::SetChecked(int nIndex, bool checked) {
  if (nIndex < 0 || nIndex >= count()) return;
  static_cast<QStandardItemModel*>(model())->item(nIndex)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  Changed();
  if (OnCheckClick) OnCheckClick(this);
}

bool TCheckComboBox::IsChecked(int nIndex) const {
  return nIndex >= 0 && nIndex < count() &&
         static_cast<QStandardItemModel*>(model())->item(nIndex)->checkState() == Qt::Checked;
}

void TCheckComboBox::CheckAll(bool checked) {
  for (int i = 0; i < count(); ++i)
    static_cast<QStandardItemModel*>(model())->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  Changed();
}

// An index outside the items gives an empty string, since itemData() then returns an invalid
// variant.
QString TCheckComboBox::GetLongString(int aIndex) const { return LongName(itemData(aIndex, Qt::UserRole).toString()); }

QString TCheckComboBox::ItemValue(int index) const { return itemData(index, Qt::UserRole).toString(); }

void TCheckComboBox::SetItemValue(int index, const QString& value) {
  if (index < 0 || index >= count()) return;
  QStandardItem* item = static_cast<QStandardItemModel*>(model())->item(index);
  item->setText(LongName(value));
  item->setData(value, Qt::UserRole);
  Changed();
}

// Brings the count up to date first, which may tick the default item.
int TCheckComboBox::CheckedCount() {
  CalcText();
  return FCheckedCount;
}

unsigned TCheckComboBox::Selected() {
  unsigned bits = 0;
  // Stops at 32 items because shifting a 32-bit value by 32 or more is undefined. Items 0 and 3
  // ticked give 1 + 8 = 9.
  for (int i = 0; i < std::min(count(), 32); ++i)
    if (IsChecked(i)) bits |= 1u << i;
  Changed();
  return bits;
}

void TCheckComboBox::SetSelected(unsigned bits) {
  for (int i = 0; i < std::min(count(), 32); ++i)
    static_cast<QStandardItemModel*>(model())->item(i)->setCheckState(bits & (1u << i) ? Qt::Checked : Qt::Unchecked);
  Changed();
}

QSet<int> TCheckComboBox::SelectedIndexes() const {
  QSet<int> set;
  for (int i = 0; i < std::min(count(), 256); ++i)
    if (IsChecked(i)) set.insert(i);
  return set;
}

// Items from 256 on are neither compared nor changed. An equal set returns early and so causes no
// recalculation.
void TCheckComboBox::SetSelectedIndexes(const QSet<int>& indexes) {
  if (indexes == SelectedIndexes()) return;
  for (int i = 0; i < std::min(count(), 256); ++i)
    static_cast<QStandardItemModel*>(model())->item(i)->setCheckState(indexes.contains(i) ? Qt::Checked
                                                                                            : Qt::Unchecked);
  Changed();
}

void TCheckComboBox::SetCaption(const QString& caption) {
  if (caption == FFixedText) return;
  FFixedText = caption;
  Changed();
}

void TCheckComboBox::SetHintPrefix(const QString& prefix) {
  if (prefix == FHintPrefix) return;
  FHintPrefix = prefix;
  Changed();
}

void TCheckComboBox::SetDefaultIndex(int index) {
  if (index == FDefaultIndex) return;
  // The former default loses its tick, even if the user had set it.
  if (FDefaultIndex >= 0 && FDefaultIndex < count())
    static_cast<QStandardItemModel*>(model())->item(FDefaultIndex)->setCheckState(Qt::Unchecked);
  FDefaultIndex = index;
  // CalcText() ticks the default only while the stored count is 0, so the old count must not
  // survive here.
  FCheckedCount = 0;
  Changed();
}

// The geometry is announced too, because sizeHint() depends on the caption and the items' short
// names.
void TCheckComboBox::Changed() {
  bCalcText = true;
  updateGeometry();
  update();
}

// Counts the names of all items, ticked or not, so the width does not jump as the user ticks.
QSize TCheckComboBox::sizeHint() const {
  QSize hint = QComboBox::sizeHint();
  // Room for the longest line it shows: the caption, or every short name.
  QString widest = FFixedText;
  if (widest.isEmpty()) {
    QStringList shortNames;
    for (int i = 0; i < count(); ++i) shortNames << ShortName(itemData(i, Qt::UserRole).toString());
    widest = shortNames.join(u',');
  }
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.rect = QRect(QPoint(0, 0), hint);
  const int field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
  // What the style needs beside the text field (frame, arrow) is the hint's width less the
  // field's. With a hint of 80, a field of 60 and a text of 100 pixels the result is 100 + 80 - 60
  // = 120.
  hint.setWidth(std::max(hint.width(), fontMetrics().horizontalAdvance(u' ' + widest) + hint.width() - field));
  return hint;
}

QSize TCheckComboBox::minimumSizeHint() const { return sizeHint(); }

void TCheckComboBox::CalcText() {
  if (!bCalcText) return;
  // FCheckedCount is still the result of the previous calculation here. The default is ticked
  // before the loop, so that it is counted and named like the others.
  if (FCheckedCount == 0 && FDefaultIndex >= 0 && FDefaultIndex < count())
    static_cast<QStandardItemModel*>(model())->item(FDefaultIndex)->setCheckState(Qt::Checked);
  QStringList shortNames, longNames;
  for (int i = 0; i < count(); ++i) {
    if (!IsChecked(i)) continue;
    const QString value = itemData(i, Qt::UserRole).toString();
    shortNames << ShortName(value);
    longNames << LongName(value);
  }
  FCheckedCount = int(shortNames.size());
  sHint = shortNames.join(u',');
  setToolTip(FHintPrefix + longNames.join(u','));
  bCalcText = false;
}

QString TCheckComboBox::DisplayText() {
  CalcText();
  return FFixedText.isEmpty() ? sHint : FFixedText;
}

void TCheckComboBox::showPopup() {
  QComboBox::showPopup();
}

// When the list closes with nothing ticked, the count of 0 is now stored; marking the summary
// stale again makes the next CalcText() tick the default item, if there is one.
void TCheckComboBox::hidePopup() {
  if (CheckedCount() == 0) Changed();
  QComboBox::hidePopup();
}

bool TCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (index.isValid()) {
      // Ticked; swallowing the release keeps the list open.
      SetChecked(index.row(), !IsChecked(index.row()));
      return true;
    }
  }
  // Space switches the current row and is swallowed even without one, so the list never takes it
  // as a choice.
  if (watched == view() && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    const int row = view()->currentIndex().row();
    if (row >= 0) SetChecked(row, !IsChecked(row));
    return true;
  }
  return QComboBox::eventFilter(watched, event);
}

void TCheckComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style draws only the frame and arrow; the text is drawn below, as the combo box's current
  // item says nothing about the ticks.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const QColor back = FieldColor();
  painter.fillRect(field, back);
  // Dark text on a light field and light text on a dark one.
  painter.setPen(!isEnabled() ? palette().color(QPalette::Disabled, QPalette::Text)
                 : back.lightness() < 128 ? QColor(Qt::white)
                                          : QColor(Qt::black));
  painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, u' ' + DisplayText());
}

TCheckGroupBox::TCheckGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
  setCheckable(true);
  setChecked(true);
  // QGroupBox sends clicked for the user's actions only, so SetChecked() from code does not call
  // back. OnCheckClick is read at the click and may be set after construction.
  connect(this, &QGroupBox::clicked, this, [this] {
    if (OnCheckClick) OnCheckClick(this);
  });
}
