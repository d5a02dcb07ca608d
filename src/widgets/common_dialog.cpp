/*
 * Gives dialogs a common way to create buttons, close with a result and show hints. A derived
 * dialog adds its buttons first, each noted in glyphs_ with its glyph name, and then calls
 * FinishCreate(), which translates the dialog, loads the icons and hands them out. Buttons with a
 * result, Esc and the window's close button all end in done().
 */
#include "widgets/common_dialog.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QKeyEvent>

#include "foundation/translation.h"
#include "program/vk_settings.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_hints.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

TCommonDialog::TCommonDialog(QWidget* parent, const QStringList& glyphNames) : QDialog(parent), imlGlyphs(glyphNames) {}

TKtButton* TCommonDialog::AddButton(const QString& name, const QString& caption, const QString& glyph,
                                    TModalResult result) {
  auto* b = new TKtButton(this);
  b->setObjectName(name);
  b->setText(caption);
  b->SetModalResult(result);
  // Otherwise a focused button would become the default and take Enter from the one marked with
  // setDefault().
  b->setAutoDefault(false);
  // With mrNone a click leaves the dialog open, and the caller connects its own action.
  if (result != mrNone) connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
  glyphs_.emplace_back(b, glyph);
  return b;
}

TKtSpeedButton* TCommonDialog::AddSpeedButton(const QString& name, const QString& hint, const QString& glyph) {
  auto* b = new TKtSpeedButton(this);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->SetFlat(true);
  glyphs_.emplace_back(b, glyph);
  return b;
}

// Widgets already in the given row stay left of the stretch, the two buttons go right. A row
// created here has no parent until the caller adds it to a layout.
QHBoxLayout* TCommonDialog::AddOkCancelRow(QHBoxLayout* row) {
  if (!row) row = new QHBoxLayout;
  row->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel));
  return row;
}

// Hands both buttons back through up and down; the caller must connect them, since mrNone gives
// them no action.
QGroupBox* TCommonDialog::AddMoveGroup(const QString& caption, bool vertical, TKtButton*& up, TKtButton*& down) {
  auto* group = new QGroupBox(caption, this);
  group->setObjectName(QStringLiteral("gbxMove"));
  // The cast is needed because the two layout pointer types do not convert to each other.
  QBoxLayout* moves = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(group)) : new QHBoxLayout(group);
  up = AddButton(QStringLiteral("UpBtn"), QString(), QStringLiteral("arrow-up"), mrNone);
  up->setToolTip(DN_("Move item up"));
  down = AddButton(QStringLiteral("DownBtn"), QString(), QStringLiteral("arrow-down"), mrNone);
  down->setToolTip(DN_("Move item down"));
  moves->addWidget(up);
  moves->addWidget(down);
  return group;
}

void TCommonDialog::PlaceAt(QPoint aPos) {
  // Placed first, then corrected, as the wanted position may reach beyond the screen.
  PlaceForm(this, aPos, false);
  KeepFormOnScreen(this);
}

void TCommonDialog::FinishCreate(const QString& iconGroup, const QString& domain) {
  TranslateComponent(this, domain.isEmpty() ? QString::fromLatin1(kDialogsTextDomain) : domain);
  // Must come before the loop, which passes the loaded glyphs to the buttons.
  LoadSvgIconsFromGroup(iconGroup, {&imlGlyphs});
  for (auto& [button, glyph] : glyphs_) {
    if (auto* b = dynamic_cast<TKtButton*>(button)) b->SetGlyph(imlGlyphs, glyph);
    else if (auto* s = dynamic_cast<TKtSpeedButton*>(button)) s->SetGlyph(imlGlyphs, glyph);
  }
}

void TCommonDialog::showEvent(QShowEvent* event) {
  // Read at each show, so a changed setting takes effect the next time the dialog opens.
  SetShowHints(this, VkSettings.ViewSettings.ShowToolTips);
  QDialog::showEvent(event);
}

void TCommonDialog::keyPressEvent(QKeyEvent* event) {
  // Only F11 without modifiers is taken; other keys go on to QDialog, which handles Enter and Esc.
  if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
    ShowFocusedControlHint(this);
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog calls this for Esc and the close button, so both give the same result as Cancel.
void TCommonDialog::reject() { done(mrCancel); }
