#include "widgets/input_text_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "foundation/dialog_sizes.h"
#include "foundation/translation.h"
#include "widgets/char_table_dialog.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"

TInputTextDialog::TInputTextDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "doc-view"}) {
  setObjectName(QStringLiteral("InputTextDialog"));
  setWindowTitle(DN_("Edit text"));
  auto* layout = new QVBoxLayout(this);
  Descriptor = new QLabel(this);
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  Descriptor->setProperty("vkNoTranslate", true);
  layout->addWidget(Descriptor);
  TextFeld = new QComboBox(this);
  TextFeld->setObjectName(QStringLiteral("TextFeld"));
  TextFeld->setEditable(true);
  TextFeld->setInsertPolicy(QComboBox::NoInsert);
  TextFeld->setMaxVisibleItems(15);
  TextFeld->setProperty("vkNoTranslate", true);
  layout->addWidget(TextFeld);
  // Enter ends the dialog before the combo box can complete or replace the text.
  TextFeld->lineEdit()->installEventFilter(this);
  auto* row = new QHBoxLayout;
  CharTabBtn = AddButton(QStringLiteral("CharTabBtn"), DN_("Character table"), QStringLiteral("doc-view"),
                         mrNone);
  connect(CharTabBtn, &QPushButton::clicked, this, &TInputTextDialog::CharTabBtnClick);
  row->addWidget(CharTabBtn);
  row->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(row);
  resize(380, sizeHint().height());
  defWidth = width();
  FinishCreate();
}

TInputTextDialog::~TInputTextDialog() {
  if (FIniName.isEmpty() || FIniSection.isEmpty()) return;
  try {
    SaveComboHistory(FIniName, FIniSection, true, TextFeld, -1, false);
  } catch (...) {
    // A history that cannot be written is given up; the text was entered.
  }
}

bool TInputTextDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TextFeld->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      done(mrOk);
      return true;
    }
  }
  return TCommonDialog::eventFilter(watched, event);
}

void TInputTextDialog::LoadFromIni(const QString& aIniName, const QString& aIniSection) {
  FIniName = aIniName;
  FIniSection = aIniSection;
  if (FIniName.isEmpty() || FIniSection.isEmpty()) return;
  try {
    LoadComboHistory(FIniName, FIniSection, TextFeld, -1, false);
  } catch (...) {
    // An unreadable history starts empty.
  }
}

void TInputTextDialog::SetHistory(const QStringList& items, bool sorted) {
  FSorted = sorted;
  QStringList list = items;
  if (sorted) list.sort(Qt::CaseInsensitive);
  TextFeld->clear();
  TextFeld->addItems(list);
}

QStringList TInputTextDialog::History() const {
  QStringList items;
  for (int i = 0; i < TextFeld->count(); ++i) items << TextFeld->itemText(i);
  return items;
}

bool TInputTextDialog::Execute(QPoint aPos, const QString& titel, const QString& desc, bool showTable,
                               const QString& aFontName, QString& aText) {
  if (!titel.isEmpty()) setWindowTitle(titel);
  Descriptor->setText(desc);
  CharTabBtn->setVisible(showTable);
  if (!aFontName.isEmpty()) {
    QFont f = TextFeld->font();
    f.setFamily(aFontName);
    TextFeld->setFont(f);
  }
  TextFeld->setEditText(aText);
  TextFeld->setToolTip(desc);
  const int textWidth = QFontMetrics(TextFeld->font()).horizontalAdvance(aText);
  resize(OneLineInputWidth(defWidth, textWidth, 20), height());
  PlaceAt(aPos);
  TextFeld->setFocus();
  if (RunModal() != mrOk) return false;
  aText = TextFeld->currentText();
  AddToComboHistory(TextFeld, aText);
  if (FSorted) SetHistory(History(), true);
  TextFeld->setEditText(aText);
  return true;
}

void TInputTextDialog::CharTabBtnClick() {
  const int code = SelectChar(ScreenTopRight(CharTabBtn), TextFeld->font().family());
  if (code != 0) TextFeld->setEditText(TextFeld->currentText() + QChar(code));
  TextFeld->setFocus();
  TextFeld->lineEdit()->end(false);
}

bool InputTextWithHistory(QPoint aPos, const QString& titel, const QString& desc, bool showTable,
                          const QString& aFontName, QStringList* histList, bool sorted, QString& aText) {
  TInputTextDialog dialog(QApplication::activeWindow());
  if (histList) dialog.SetHistory(*histList, sorted);
  const bool ok = dialog.Execute(aPos, titel, desc, showTable, aFontName, aText);
  if (ok && histList) *histList = dialog.History();
  return ok;
}

bool InputText(QPoint aPos, const QString& titel, const QString& desc, bool showTable, QString& aText) {
  return InputTextWithHistory(aPos, titel, desc, showTable, QString(), nullptr, false, aText);
}
