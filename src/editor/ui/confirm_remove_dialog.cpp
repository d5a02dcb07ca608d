/*
 * Asks whether a source folder should leave the task and whether its backed-up files should be
 * deleted, and reports both answers in one modal result. That result is kept in yes_, which the
 * check box changes and the "Yes" button passes to done(). The full folder paths are kept apart
 * from the labels, so the shown text can be recomputed whenever the window changes size.
 */
#include "editor/ui/confirm_remove_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"

namespace {

constexpr int kFolderWidth = 420;

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text = QString()) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The label shows a path literally, with no translation and no rich text. Its horizontal policy is
// Ignored, so a long path cannot widen the window beyond what the minimum width asks for.
QLabel* NewFolderLabel(QWidget* parent, const char* name) {
  QLabel* label = NewLabel(parent, name);
  label->setProperty("vkNoTranslate", true);
  label->setTextFormat(Qt::PlainText);
  label->setMinimumWidth(kFolderWidth);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

}  // namespace

TConfirmDelDirDialog::TConfirmDelDirDialog(QWidget* parent)
    : TCommonDialog(parent, {"yes", "no", "query-green"}) {
  setObjectName(QStringLiteral("ConfirmDelDirDialog"));
  setWindowTitle(N_("Confirmation"));
  // With customized hints only the title bar is requested, without a close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QHBoxLayout(this);
  auto* imgIcon = NewLabel(this, "imgIcon");
  layout->addWidget(imgIcon, 0, Qt::AlignTop);
  auto* rows = new QVBoxLayout;
  rows->addWidget(NewLabel(this, "laCaption", N_("Do not backup this directory anymore:")));
  laSDir = NewFolderLabel(this, "laSDir");
  rows->addWidget(laSDir);
  rows->addSpacing(6);
  rows->addWidget(NewLabel(this, "laMsg", N_("Assigned backup directory:")));
  laDDir = NewFolderLabel(this, "laDDir");
  rows->addWidget(laDDir);
  rows->addSpacing(6);
  cbConfirm = new QCheckBox(N_("Delete all files backed-up from this directory"), this);
  cbConfirm->setObjectName(QStringLiteral("cbConfirm"));
  rows->addWidget(cbConfirm);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // A fixed result would not do here, as "Yes" has three possible outcomes; mrNone leaves closing
  // to the click handler below.
  TKtButton* yes = AddButton(QStringLiteral("OKBtn"), N_("Yes"), QStringLiteral("yes"), mrNone);
  yes->setDefault(true);
  buttons->addWidget(yes);
  buttons->addWidget(AddButton(QStringLiteral("CancelBtn"), N_("No"), QStringLiteral("no"), mrCancel));
  rows->addLayout(buttons);
  layout->addLayout(rows, 1);
  connect(yes, &QPushButton::clicked, this, [this] { done(yes_); });
  // clicked, unlike toggled, is emitted for the user's action and not for setChecked, so the reset
  // in Execute leaves yes_ at mrOk.
  connect(cbConfirm, &QCheckBox::clicked, this, [this](bool on) { yes_ = on ? mrYes : mrNo; });
  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
  imgIcon->setPixmap(imlGlyphs.Icon(QStringLiteral("query-green")).pixmap(32, 32));
}

TModalResult TConfirmDelDirDialog::Execute(QPoint aPos, const QString& sDir, const QString& dDir) {
  sDir_ = sDir;
  dDir_ = dDir;
  yes_ = mrOk;
  cbConfirm->setChecked(false);
  adjustSize();
  // The paths are fitted after adjustSize, when the labels' width is known; a resize that changes
  // nothing would not trigger it.
  ShowFolders();
  PlaceAt(aPos);
  return RunModal();
}

void TConfirmDelDirDialog::resizeEvent(QResizeEvent* event) {
  TCommonDialog::resizeEvent(event);
  ShowFolders();
}

void TConfirmDelDirDialog::ShowFolders() {
  for (auto [label, path] : {std::pair{laSDir, &sDir_}, std::pair{laDDir, &dDir_}}) {
    // Shortening starts from the full path each time, so a widened window can show more of it
    // again. The minimum width stands in while the label is still narrower than that.
    const QString shown = MinimizeNameOf(*path, label->font(), qMax(label->width(), label->minimumWidth()));
    label->setText(shown);
    // The full path appears as a tooltip only when the label shows something else.
    label->setToolTip(shown != *path ? *path : QString());
  }
}

TModalResult ConfirmRemoveSource(QPoint aPos, const QString& sDir, const QString& dDir) {
  TConfirmDelDirDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, sDir, dDir);
}
