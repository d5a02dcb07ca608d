/*
 * Displays the state of work that the caller carries on with, so nothing here blocks or ends that
 * work. ShowStatusAt opens or refreshes the window, the setters change single parts in between,
 * and a cancel request travels back only through FStopped. The window stays up until the caller
 * hides it with Close.
 */
#include "widgets/status_window.h"

#include <QLabel>
#include <algorithm>

#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/progress_bar.h"
#include "widgets/translate_component.h"

namespace {

// Design of the window, in logical pixels.
constexpr int kDesignWidth = 441;
constexpr int kMargin = 10;
constexpr int kBarTop = 54;
constexpr int kBarHeight = 16;
constexpr int kButtonTop = 78;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 28;

}  // namespace

// The window flags ask for a title but no close box, as only the caller decides when the window
// goes.
TStatusWindow::TStatusWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), imlGlyphs({"ok", "cancel"}) {
  setObjectName(QStringLiteral("StatusWindow"));
  setWindowTitle(DN_("Status"));
  StatusLabel = new QLabel(QStringLiteral("StatusLabel"), this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  ProgLabel = new QLabel(this);
  ProgLabel->setObjectName(QStringLiteral("ProgLabel"));
  for (QLabel* label : {StatusLabel, ProgLabel}) label->setProperty("vkNoTranslate", true);
  pbStatus = new TNewProgressBar(this);
  pbStatus->setObjectName(QStringLiteral("pbStatus"));
  pbStatus->SetMin(0);
  pbStatus->SetMax(100);
  btnCancel = new TKtButton(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setText(DN_("Cancel"));
  btnCancel->resize(kButtonWidth, kButtonHeight);
  connect(btnCancel, &QPushButton::clicked, this, [this] { FStopped = true; });
  TranslateComponent(this, QString::fromLatin1(kDialogsTextDomain));
  LoadSvgIconsFromGroup(QStringLiteral("dialogs"), {&imlGlyphs});
  btnCancel->SetGlyph(imlGlyphs, QStringLiteral("cancel"));
  resize(kDesignWidth, kButtonTop + kButtonHeight + 5);
}

TStatusWindow::~TStatusWindow() = default;

void TStatusWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width() - 2 * kMargin;
  const int lineHeight = StatusLabel->sizeHint().height();
  StatusLabel->setGeometry(kMargin, kMargin, w, lineHeight);
  // With a line height of 16 this label runs from 32 to 48, just above the bar at 54.
  ProgLabel->setGeometry(kMargin, kMargin + lineHeight + 6, w, lineHeight);
  pbStatus->setGeometry(kMargin, kBarTop, w, kBarHeight);
  CenterButton();
}

void TStatusWindow::CenterButton() { btnCancel->move((width() - btnCancel->width()) / 2, kButtonTop); }

void TStatusWindow::ShowStatusAt(QPoint pos, const QString& titel, const QString& stat, bool allowBreak,
                                 int interval) {
  // Read before anything is shown, because the steps below differ between a first showing and an
  // update.
  const bool wasVisible = isVisible();
  // Each call drops an earlier cancel request, so a caller has to check Stopped before it calls
  // again.
  FStopped = false;
  btnCancel->setVisible(allowBreak);
  // 78 + 28 + 5 = 111 pixels with the button; without it the window ends at 78, where the button
  // would begin.
  setFixedHeight(allowBreak ? kButtonTop + kButtonHeight + 5 : kButtonTop);
  if (!wasVisible || !titel.isEmpty()) setWindowTitle(titel);
  ProgLabel->clear();
  StatusLabel->setText(stat);
  if (!wasVisible) {
    if (interval > 0) {
      pbStatus->SetStyle(npsContinuous);
      pbStatus->show();
      pbStatus->SetInterval(interval);
      pbStatus->Start();
    } else if (interval < 0) {
      pbStatus->SetStyle(npsNormal);
      pbStatus->SetPosition(0);
    } else {
      pbStatus->hide();
    }
    PlaceForm(this, pos);
    CenterButton();
  }
  if (wasVisible) {
    // Draws at once instead of waiting for the event loop, which a busy caller may not run for a
    // while.
    repaint();
  } else {
    ShowAboveModal(this);
    KeepFormOnScreen(this);
  }
}

void TStatusWindow::SetStatus(const QString& text) {
  // Measured in the label's own font against the width of the bar. ShowStatusAt, in contrast, sets
  // its text unshortened.
  StatusLabel->setText(MinimizeNameOf(text, StatusLabel->font(), pbStatus->width()));
}

void TStatusWindow::SetInfo(const QString& text) {
  ProgLabel->setText(MinimizeNameOf(text, ProgLabel->font(), pbStatus->width()));
}

// Keeps to the range set in the constructor: 130 becomes 100 and -5 becomes 0.
void TStatusWindow::SetProgress(int percent) { pbStatus->SetPosition(std::clamp(percent, 0, 100)); }

void TStatusWindow::reject() {
  // QDialog::reject is not called, so Escape leaves the window open; without a visible Cancel
  // button it does nothing.
  if (btnCancel->isVisible()) FStopped = true;
}
