/*
 * Builds three modal text dialogs and offers functions that create one for a single call. Each
 * constructor creates the controls and ends with FinishCreate; each Execute fills them from its
 * arguments, sizes and places the window, and blocks in RunModal. The caller's variables are
 * written only after RunModal has returned mrOk. The free functions use the active window as
 * parent and destroy their dialog on return.
 */
#include "widgets/text_dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>

#include "foundation/comma_text.h"
#include "foundation/dialog_sizes.h"
#include "foundation/text_view_data.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"

namespace {

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  // The stretch comes first and takes the spare width, which pushes the buttons to the end of the
  // row.
  row->addStretch(1);
  for (QWidget* b : buttons) row->addWidget(b);
  return row;
}

// For text that Execute receives from its caller; word wrap lets a long description grow downwards
// instead of widening the dialog.
QLabel* RuntimeLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setProperty("vkNoTranslate", true);
  label->setWordWrap(true);
  return label;
}

// A line edit that selects its whole text when it gets the focus.
class TSelectAllEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // QLineEdit itself selects everything only for some focus reasons, such as Tab; this does it for
  // the others too, so typing replaces the preset text. It also runs when the window becomes
  // active again, and a partial selection then grows to the whole text.
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    selectAll();
  }
};

}  // namespace

// ---- several lines

TMemoDialog::TMemoDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("MemoDialog"));
  setWindowTitle(DN_("Dialog"));
  // With these flags the title bar has a title but no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  Descriptor = RuntimeLabel(this, "Descriptor");
  layout->addWidget(Descriptor);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  // A bar that is always there keeps the width for text the same whether or not the lines need
  // scrolling.
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(Memo, 1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("OK"), QStringLiteral("ok"), mrOk);
  TKtButton* cancel = AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel);
  layout->addLayout(ButtonRow({ok, cancel}));
  resize(320, 260);
  FinishCreate();
}

bool TMemoDialog::Execute(QPoint aPos, const QString& titel, const QString& desc, QString& aText, bool useCommaText) {
  setWindowTitle(titel);
  Descriptor->setText(desc);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setPlainText(useCommaText ? CommaTextToList(aText).join(QLatin1Char('\n')) : aText);
  const QFontMetrics metrics(Memo->font());
  int widest = 0;
  // Measures the unwrapped lines in pixels; toPlainText separates them with a line feed whatever
  // line ends aText had.
  for (const QString& line : Memo->toPlainText().split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  Memo->setToolTip(desc);
  Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QTextCursor caret = Memo->textCursor();
  // Puts the caret at the end of the text. characterCount includes the final paragraph mark, so
  // the last valid position is one less. "a\r\nb" has size 4 but fills only 3 positions, and
  // without the cap setPosition would refuse the 4 and leave the caret where it was.
  caret.setPosition(std::min<int>(int(aText.size()), Memo->document()->characterCount() - 1));
  Memo->setTextCursor(caret);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // A work width of 0 means that there is no screen to measure.
  const int work = screen ? screen->availableGeometry().width() : 0;
  resize(MemoClientWidth(width(), widest, work), height());
  PlaceAt(aPos);
  // Everything has to be set up by here, as RunModal returns only when the dialog has been closed.
  Memo->setFocus();
  if (RunModal() != mrOk) return false;
  const QStringList lines = MemoLines(Memo->toPlainText());
  // OK rewrites the text even when nothing was typed: free text that came with bare line feeds
  // goes back with CR LF.
  aText = useCommaText ? ListToCommaText(lines) : lines.join(QStringLiteral("\r\n"));
  return true;
}

// ---- one line

TInputStringDialog::TInputStringDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("InputStringDialog"));
  setWindowTitle(DN_("Edit text"));
  auto* layout = new QVBoxLayout(this);
  Descriptor = RuntimeLabel(this, "Descriptor");
  layout->addWidget(Descriptor);
  TextFeld = new QLineEdit(this);
  TextFeld->setObjectName(QStringLiteral("TextFeld"));
  layout->addWidget(TextFeld);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  TKtButton* cancel = AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel);
  layout->addLayout(ButtonRow({ok, cancel}));
  resize(340, sizeHint().height());
  // Execute starts from this width and not from the current one, so a long text in one call does
  // not widen the dialog for the next.
  defWidth = width();
  FinishCreate();
}

bool TInputStringDialog::Execute(QPoint aPos, const QString& titel, const QString& desc, QString& aText) {
  // An empty title keeps the present one, which is "Edit text" until a call sets another.
  if (!titel.isEmpty()) setWindowTitle(titel);
  Descriptor->setText(desc);
  TextFeld->setText(aText);
  TextFeld->setToolTip(desc);
  const int textWidth = QFontMetrics(TextFeld->font()).horizontalAdvance(aText);
  resize(OneLineInputWidth(defWidth, textWidth, 20), height());
  PlaceAt(aPos);
  TextFeld->setFocus();
  if (RunModal() != mrOk) return false;
  aText = TextFeld->text();
  return true;
}

// ---- one or two lines with a switch

TTextEingabe::TTextEingabe(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("TextEingabe"));
  setWindowTitle(DN_("Dialog"));
  auto* layout = new QVBoxLayout(this);
  Rahmen = new QFrame(this);
  Rahmen->setObjectName(QStringLiteral("Rahmen"));
  Rahmen->setFrameShape(QFrame::StyledPanel);
  auto* frame = new QVBoxLayout(Rahmen);
  auto* edits = new QHBoxLayout;
  auto* first = new QVBoxLayout;
  Descriptor1 = RuntimeLabel(Rahmen, "Descriptor1");
  TextFeld1 = new TSelectAllEdit(Rahmen);
  TextFeld1->setObjectName(QStringLiteral("TextFeld1"));
  first->addWidget(Descriptor1);
  first->addWidget(TextFeld1);
  auto* second = new QVBoxLayout;
  Descriptor2 = RuntimeLabel(Rahmen, "Descriptor2");
  Textfeld2 = new TSelectAllEdit(Rahmen);
  Textfeld2->setObjectName(QStringLiteral("Textfeld2"));
  second->addWidget(Descriptor2);
  second->addWidget(Textfeld2);
  edits->addLayout(first);
  edits->addLayout(second);
  frame->addLayout(edits);
  Switch = new QCheckBox(Rahmen);
  Switch->setObjectName(QStringLiteral("Switch"));
  Switch->setProperty("vkNoTranslate", true);
  frame->addWidget(Switch);
  layout->addWidget(Rahmen);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  TKtButton* cancel = AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel);
  layout->addLayout(ButtonRow({ok, cancel}));
  // The window follows the layout's size hint and cannot be resized by hand, so it shrinks when
  // Execute hides the second text or the switch.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate();
}

bool TTextEingabe::Execute(QPoint aPos, const QString& titel, const QString& desc1, const QString& desc2,
                           const QString& swDesc, QString& aText, QString& bText, TSwitchMode& tsw) {
  setWindowTitle(titel);
  // tsw carries two things in: whether the switch is shown at all and, if so, its state.
  Switch->setVisible(tsw != tsNotVis);
  Switch->setChecked(tsw == tsOn);
  Switch->setText(swDesc);
  // An empty desc2 hides the second field; its old text may remain in the control, but bText is
  // then neither read nor written.
  const bool two = !desc2.isEmpty();
  Descriptor2->setVisible(two);
  Textfeld2->setVisible(two);
  TextFeld1->setText(aText);
  TextFeld1->setToolTip(desc1);
  // Both branches set the width of TextFeld1, since a width fixed by an earlier call would
  // otherwise stay: 166 beside a second field, 2 * 166 + 20 = 352 alone.
  if (two) {
    Textfeld2->setText(bText);
    Textfeld2->setToolTip(desc2);
    Descriptor2->setText(desc2);
    TextFeld1->setFixedWidth(166);
    Textfeld2->setFixedWidth(166);
  } else {
    TextFeld1->setFixedWidth(2 * 166 + 20);  // across the frame
  }
  Descriptor1->setText(desc1);
  // Comes after the visibility, texts and widths are set, so that the dialog has its final size
  // before it is placed.
  adjustSize();
  PlaceAt(aPos);
  TextFeld1->setFocus();
  if (RunModal() != mrOk) return false;
  aText = TextFeld1->text();
  if (two) bText = Textfeld2->text();
  // A hidden switch leaves tsw at tsNotVis, so the caller can pass the same variable again.
  if (tsw != tsNotVis) tsw = Switch->isChecked() ? tsOn : tsOff;
  return true;
}

bool EditCommaText(QPoint aPos, const QString& titel, const QString& desc, QString& aText) {
  // activeWindow may be null; the dialog then simply has no parent.
  TMemoDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, titel, desc, aText, true);
}

bool EditMemoText(QPoint aPos, const QString& titel, const QString& desc, QString& aText) {
  TMemoDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, titel, desc, aText, false);
}

bool EditString(QPoint aPos, const QString& titel, const QString& desc, QString& aText) {
  TInputStringDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, titel, desc, aText);
}

bool EnterText(QPoint aPos, const QString& titel, const QString& desc1, QString& aText) {
  TTextEingabe dialog(QApplication::activeWindow());
  // Placeholders that Execute requires: with an empty desc2 and tsNotVis it changes neither.
  QString bText;
  TSwitchMode tsw = tsNotVis;
  return dialog.Execute(aPos, titel, desc1, QString(), QString(), aText, bText, tsw);
}
