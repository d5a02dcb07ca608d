#pragma once
// What the small common dialogs share: buttons that close the dialog with
// their modal result and carry a glyph of the dialog's image list, F11 for
// the focused control's hint, Escape and the close box answering Cancel, and
// the translation and glyph loading when the dialog is complete, hints
// shown as the preference says.
// Interface thread only.
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "engine/core/modal_result.h"
#include "widgets/svg_icons.h"

class QAbstractButton;
class QGroupBox;
class QHBoxLayout;
class TKtButton;
class TKtSpeedButton;

class TCommonDialog : public QDialog {
 public:
  // GlyphNames: the images of the dialog's glyph list.
  TCommonDialog(QWidget* parent, const QStringList& glyphNames);

  TModalResult RunModal() { return TModalResult(exec()); }

 protected:
  // A button named Name with Caption and the image Glyph; with a result other
  // than mrNone a click closes the dialog with it.
  TKtButton* AddButton(const QString& name, const QString& caption, const QString& glyph, TModalResult result);
  TKtSpeedButton* AddSpeedButton(const QString& name, const QString& hint, const QString& glyph);
  // A row of "OKBtn" (the default button) and "CancelBtn" at its right end,
  // with the glyphs "ok" and "cancel"; Row may hold other widgets before them.
  QHBoxLayout* AddOkCancelRow(QHBoxLayout* row = nullptr);
  // The group "gbxMove" with the arrow buttons "UpBtn" and "DownBtn", one
  // above the other when Vertical, else side by side.
  QGroupBox* AddMoveGroup(const QString& caption, bool vertical, TKtButton*& up, TKtButton*& down);
  // Places the dialog by a position value and keeps it on its monitor.
  void PlaceAt(QPoint aPos);
  // Translates the dialog in Domain (the common dialogs' by default) and loads
  // the glyphs of the icon group (empty: the default group).
  void FinishCreate(const QString& iconGroup = QStringLiteral("dialogs"), const QString& domain = QString());

  // Hints follow the tool-tip preference.
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

  TSVGIconItems imlGlyphs;

 private:
  std::vector<std::pair<QAbstractButton*, QString>> glyphs_;
};
