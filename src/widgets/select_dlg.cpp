#include "widgets/select_dlg.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "foundation/sys_version.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/translate_component.h"

namespace {

// Design, in logical pixels.
constexpr int kLeft = 50;
constexpr int kMargin = 10;
constexpr int kGap = 5;
constexpr int kDefaultButtonWidth = 105;

const char* const kIconNames[] = {"warning", "error", "info-blue", "query-green"};

}  // namespace

TSelectDialog::TSelectDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), imlIcons({"warning", "error", "info-blue", "query-green"}) {
  setObjectName(QStringLiteral("SelectDialog"));
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(kMargin, kMargin, 32, 32);
  stCaption = new QLabel(this);
  stCaption->setObjectName(QStringLiteral("stCaption"));
  stCaption->setProperty("vkNoTranslate", true);
  stCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  cbOption = new QCheckBox(this);
  cbOption->setObjectName(QStringLiteral("cbOption"));
  cbOption->setProperty("vkNoTranslate", true);
  TranslateComponent(this, QString::fromLatin1(kDialogsTextDomain));
  LoadSvgIconsFromGroup(QStringLiteral("dialogs"), {&imlIcons});
  ActiveScreenReader = ScreenReaderRunning();
}

int TSelectDialog::Execute(QPoint aPos, const QString& aTitle, const QString& aCaption, TMsgDlgType dlgType,
                           bool boldCaption, const TButtonArray& aButtons, const QString& aOption, int buttonWidth,
                           int preSelection, const QString& defaultButton) {
  setWindowTitle(!aTitle.isEmpty() ? aTitle : KindTitle(dlgType));
  QFont font = stCaption->font();
  font.setBold(boldCaption);
  stCaption->setFont(font);
  imgIcon->setVisible(dlgType != mtCustom);
  if (dlgType != mtCustom)
    imgIcon->setPixmap(imlIcons.Icon(QString::fromLatin1(kIconNames[dlgType])).pixmap(32, 32));
  stCaption->setText(QString(aCaption).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  BuildLayout(aButtons, aOption, buttonWidth, preSelection, defaultButton);
  PlaceForm(this, aPos, false);
  KeepFormOnScreen(this);
  Selection = -1;
  exec();
  const int result = Selection >= 0 && !cbOption->isHidden() && cbOption->isChecked() ? Selection + 256 : Selection;
  for (QPushButton* b : Buttons) delete b;
  Buttons.clear();
  return result;
}

void TSelectDialog::BuildLayout(const TButtonArray& captions, const QString& option, int buttonWidth, int preSelection,
                                const QString& defaultButton) {
  const int bw = buttonWidth > 0 ? buttonWidth : kDefaultButtonWidth;
  const QFontMetrics metrics(stCaption->font());
  int w = 0;
  for (const QString& line : stCaption->text().split(u'\n')) w = std::max(w, metrics.horizontalAdvance(line));
  const int lines = int(stCaption->text().count(u'\n')) + 1;
  const int lineHeight = metrics.height() * 12 / 10;
  const int captionHeight = lines * lineHeight + kMargin;
  const int row = 70 + 3 * bw;
  int clientWidth;
  if (row - kLeft - kMargin > w) {
    w = row - kLeft - kMargin;
    clientWidth = row;
  } else {
    clientWidth = w + kLeft + kMargin;
  }
  stCaption->setGeometry(kLeft, kMargin, w, captionHeight);
  stCaption->setFocusPolicy(ActiveScreenReader ? Qt::TabFocus : Qt::NoFocus);
  int y = kMargin + captionHeight + 2 * kMargin;

  cbOption->setChecked(false);
  cbOption->setVisible(!option.isEmpty());
  if (!option.isEmpty()) {
    cbOption->setText(option);
    cbOption->setGeometry(kLeft, y - kMargin / 2, clientWidth - kLeft - kMargin, 26);
    cbOption->setChecked(preSelection > 0 && (preSelection & 0x100));
    y += cbOption->height();
  }

  const int h = metrics.height() * 24 / 10;
  const int n = int(captions.size()) + 1;
  const int x0 = clientWidth - 3 * bw - 4 * kGap;
  auto makeButton = [&](int column, const QString& caption, int tag) {
    auto* b = new TKtButton(this);  // Return presses the focused one
    b->setText(caption);
    b->setObjectName(QStringLiteral("Button%1").arg(Buttons.size()));
    b->setProperty("vkNoTranslate", true);
    b->setGeometry(x0 + column * (bw + 5), y, bw, h);
    connect(b, &QPushButton::clicked, this, [this, tag] {
      Selection = tag;
      done(mrOk);
    });
    b->show();
    Buttons.push_back(b);
    return b;
  };
  const int fullRows = (n - 1) / 3;
  for (int r = 0; r < fullRows; ++r) {
    for (int c = 0; c < 3; ++c) makeButton(c, captions[3 * r + c], 3 * r + c);
    y += h * 30 / 26;
  }
  const int inLast = (n - 1) % 3 + 1;
  for (int i = 0; i < inLast; ++i) {
    const int k = 3 * fullRows + i;
    const bool isCancel = i == inLast - 1;
    const QString caption = isCancel ? (defaultButton.isEmpty() ? DialogsText("Cancel") : defaultButton) : captions[k];
    makeButton(3 - inLast + i, caption, isCancel ? (n == 1 ? 0 : -1) : k);
  }
  setFixedSize(clientWidth, y + h * 30 / 26 + kGap);

  int pre = preSelection;
  if (pre > 0) {
    pre &= 0xFF;
    if (pre > captions.size()) pre = -1;
  }
  // With a screen reader: message, check box, buttons, and the message
  // focused; else the buttons, then the check box, and the pre-selected
  // button focused.
  // The buttons come last in the focus chain, as they were made last.
  if (!ActiveScreenReader && !cbOption->isHidden()) {
    // Qt does not move a widget behind the last one of the chain: adding the
    // check box again puts it at the end.
    const QRect place = cbOption->geometry();
    cbOption->setParent(nullptr);
    cbOption->setParent(this);
    cbOption->setGeometry(place);
    cbOption->show();
  }
  if (ActiveScreenReader) {
    stCaption->setFocus();
  } else {
    (pre < 0 ? Buttons.back() : Buttons[size_t(std::min<int>(pre, int(Buttons.size()) - 1))])->setFocus();
  }
}

void TSelectDialog::reject() {
  Selection = -1;
  done(mrCancel);
}

int ShowSelectDialogAt(QPoint aPos, const QString& aTitle, const QString& aCaption, TMsgDlgType dlgType,
                       bool boldCaption, const TButtonArray& aButtons, const QString& aOption, int buttonWidth,
                       int preSelection, const QString& defaultButton) {
  TSelectDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, aTitle, aCaption, dlgType, boldCaption, aButtons, aOption, buttonWidth, preSelection,
                        defaultButton);
}

int ShowSelectDialog(const QString& aTitle, const QString& aCaption, TMsgDlgType dlgType, bool boldCaption,
                     const TButtonArray& aButtons, const QString& aOption, int buttonWidth, int preSelection,
                     const QString& defaultButton) {
  return ShowSelectDialogAt(MainFormCenterPos, aTitle, aCaption, dlgType, boldCaption, aButtons, aOption, buttonWidth,
                            preSelection, defaultButton);
}

bool ScreenReaderRunning() { return QAccessible::isActive() || ScreenReaderActive(); }
