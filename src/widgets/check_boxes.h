#pragma once
// A drop-down list whose items carry check boxes (items "long name|short
// name"; the closed field shows the short names of the checked items joined
// by ",", the tool tip the long names), and a group box whose caption is a
// check box that enables or disables everything inside. Interface thread only.
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QSet>
#include <functional>

class TCheckComboBox : public QComboBox {
 public:
  explicit TCheckComboBox(QWidget* parent = nullptr);

  // Appends "long|short" with its state; returns its index.
  int AddChecked(const QString& value, bool checked);
  // Ignored outside the items; raises OnCheckClick.
  void SetChecked(int nIndex, bool checked);
  bool IsChecked(int nIndex) const;
  void CheckAll(bool checked);
  QString GetLongString(int aIndex) const;
  // Item Index's "long|short"; set anew (its check stays), for another language.
  QString ItemValue(int index) const;
  void SetItemValue(int index, const QString& value);
  int CheckedCount();
  // Bit i for item i, for the first 32 items.
  unsigned Selected();
  void SetSelected(unsigned bits);
  QSet<int> SelectedIndexes() const;  // among the first 256 items
  void SetSelectedIndexes(const QSet<int>& indexes);
  // Shown instead of the short names when not empty.
  void SetCaption(const QString& caption);
  void SetHintPrefix(const QString& prefix);
  // Checked when nothing else is, at the next recalculation; -1: none.
  void SetDefaultIndex(int index);
  // The text of the closed field (recalculated when needed).
  QString DisplayText();
  // The closed field's colours with and without the focus (plain look only;
  // the dark look takes its own).
  void SetColorFocus(const QColor& color);
  void SetColorNotFocus(const QColor& color);
  QColor ColorFocus() const { return FColorFocus; }
  QColor ColorNotFocus() const { return FColorNotFocus; }
  QColor FieldColor() const;

  std::function<void(TCheckComboBox*)> OnCheckClick;

  void showPopup() override;
  void hidePopup() override;
  // As wide as the line of all its short names (or its caption) needs.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Changed();
  void CalcText();

  QColor FColorFocus = QColor(0xA6, 0xCA, 0xF0);  // sky blue
  QColor FColorNotFocus;
  QString FFixedText;
  QString FHintPrefix;
  QString sHint;
  int FDefaultIndex = -1;
  int FCheckedCount = 0;
  bool bCalcText = true;
};

class TCheckGroupBox : public QGroupBox {
 public:
  explicit TCheckGroupBox(const QString& title = QString(), QWidget* parent = nullptr);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
  // Called after the user switched the box on or off.
  std::function<void(TCheckGroupBox*)> OnCheckClick;
};
