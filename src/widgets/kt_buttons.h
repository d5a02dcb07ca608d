#pragma once
// The program's buttons: a push button and a tool button that draw their
// glyph (an image of an SVG image list) and caption themselves, placed by
// Layout, Margin and Spacing. Interface thread only.
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QToolButton>

#include "engine/core/modal_result.h"
#include "foundation/button_layout.h"

class QAction;
class QPainter;
class QPalette;
class TSVGIconItems;

enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Lays out and draws a button's glyph and caption.
class TButtonDraw {
 public:
  // An assigned image list reserves the glyph's size even without a glyph.
  void SetImages(bool assigned, const QIcon& glyph);
  bool ImagesAssigned() const { return imagesAssigned_; }
  const QIcon& Glyph() const { return glyph_; }
  // The room of the glyph: the image list's size, none without a list.
  QSize ImageSize(QSize listSize) const { return imagesAssigned_ ? listSize : QSize(); }
  // The caption's size in Painter's font (mnemonics and line breaks kept);
  // WordWrap breaks it to Width.
  static QSize TextSize(const QFontMetrics& metrics, const QString& caption, int width, bool wordWrap);
  // Draws into Client moved by Offset, the glyph ListSize large; returns the
  // caption's rectangle. A disabled button draws a disabled glyph and the
  // palette's disabled text.
  QRect Draw(QPainter& painter, const QPalette& palette, const QRect& client, QPoint offset, QSize listSize,
             const QString& caption, TButtonLayout layout, int margin, int spacing, TButtonState state,
             bool rightToLeft, bool wordWrap) const;

 private:
  bool imagesAssigned_ = false;
  QIcon glyph_;
};

// What both buttons share: the glyph of an image list and its place beside
// the caption.
template <class Base>
class TGlyphButton : public Base {
 public:
  explicit TGlyphButton(QWidget* parent, TButtonLayout layout) : Base(parent), layout_(layout) {}
  // Shows the image IconName of Images; an empty or unknown name keeps the
  // glyph's room free.
  void SetGlyph(const TSVGIconItems& images, const QString& iconName);
  void ClearGlyph();
  const TButtonDraw& ButtonDraw() const { return draw_; }
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout layout);
  int Margin() const { return margin_; }
  void SetMargin(int margin);  // below -1: ignored
  int Spacing() const { return spacing_; }
  void SetSpacing(int spacing);

 protected:
  // Glyph and caption side by side or one above the other.
  QSize ContentSize() const;

  TButtonDraw draw_;
  TButtonLayout layout_;
  int margin_ = -1;
  int spacing_ = 4;
};

class TKtButton : public TGlyphButton<QPushButton> {
 public:
  // The windows of this program put the glyph left of the caption, so that is
  // the default here.
  explicit TKtButton(QWidget* parent = nullptr);
  // The result a dialog closes with when the button is pressed (mrNone: none).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wrap);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Return and Enter press the focused button, as Space does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TModalResult modalResult_ = mrNone;
  bool wordWrap_ = false;
};

// A tool button; with GroupIndex other than 0 it latches, and pressing one
// button of a group releases the others of its parent.
class TKtSpeedButton : public TGlyphButton<QToolButton> {
 public:
  explicit TKtSpeedButton(QWidget* parent = nullptr);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool allow);
  bool Down() const { return isChecked(); }
  // A button of group 0 is always up; a latched group button without
  // AllowAllUp cannot be set up.
  void SetDown(bool down);
  bool Flat() const { return autoRaise(); }
  void SetFlat(bool flat);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  TButtonState State() const;

  // Binds Action: the button shows its caption, hint and enabled state and
  // triggers it when clicked; its glyph when the button has none; its checked
  // state sets Down when the button is grouped and may go up. A button of a
  // group that goes up because another went down unchecks its action.
  void SetAction(QAction* action);
  QAction* Action() const { return action_; }

  QSize sizeHint() const override;

 protected:
  void nextCheckState() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void TellGroup();
  void ActionChanged();
  void Released();

  QPointer<QAction> action_;
  QMetaObject::Connection actionClick_;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool transparent_ = true;
};
