#pragma once
// Placing windows on the screens Qt reports, after the rules of
// foundation/window_placement.h. Qt scales logical pixels to the monitor, so
// sizes given in design pixels need no scaling here. Interface thread only.
#include <QPoint>
#include <QString>

#include "foundation/window_placement.h"
#include "program/form_position.h"

class QFont;
class QWidget;

// The screens as the placement rules see them (logical pixels, 96 per inch).
TScreenInfo CurrentScreenInfo();

void KeepFormOnScreen(QWidget* form);
// Shows Form, a window that runs open outside any modal window: while another
// window waits modally for such a run (a tool window's Start), Form becomes
// modal above it, so that Form takes the input and the window below none.
void ShowAboveModal(QWidget* form);
// Places Form before it is shown: ScreenCenterPos centres it on its screen,
// MainFormCenterPos over its parent window, or without a visible one over
// the main window (on the screen when that is not shown either); any other
// point is its top-left corner (bottom-left with BottomPos), kept in the work
// area.
void PlaceForm(QWidget* form, QPoint pos, bool bottomPos = false);
// The program's main window for PlaceForm (nullptr: none); kept until the
// window is destroyed.
void SetMainForm(QWidget* form);

// Widest CR LF-separated line and the whole extent of Text in Font.
int MaxLineWidthOf(const QString& text, const QFont& font);
QString FitTextWidthOf(const QString& text, const QFont& font, int maxWidth);
// MinimizeName measured in Font.
QString MinimizeNameOf(const QString& path, const QFont& font, int maxWidth);

// Screen coordinates of a control's corners, where popups open.
QPoint ScreenTopLeft(const QWidget* control);
QPoint ScreenBottomLeft(const QWidget* control, QPoint offset = {});
QPoint ScreenTopRight(const QWidget* control, QPoint offset = {});
QPoint ScreenBottomRight(const QWidget* control, QPoint offset = {});
QPoint GetMousePos(QPoint offset = {});

// A window as the saved-place rules of program/form_position.h see it:
// logical pixels, 96 per inch on every monitor (Qt scales them).
class TWidgetFormHost : public TFormHost {
 public:
  explicit TWidgetFormHost(QWidget* form) : form_(form) {}
  bool Visible() const override;
  QPoint Position() const override;
  QSize ClientSize() const override;
  void Move(QPoint topLeft) override;
  void SetClientSize(QSize size) override;
  int FormDpi() const override { return 96; }
  int MonitorCount() const override;
  TMonitor PrimaryMonitor() const override;
  bool MonitorAt(QPoint point, TMonitor& monitor) const override;

 private:
  QWidget* form_;
};
