#include "widgets/form_placement.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

QPoint CornerToScreen(const QWidget* control, QPoint corner) {
  const QWidget* parent = control->parentWidget();
  return parent && !control->isWindow() ? parent->mapToGlobal(corner) : corner;
}

QPointer<QWidget>& MainForm() {
  static QPointer<QWidget> form;
  return form;
}

// A window not shown yet has the size it opens with only once laid out: it
// takes that size here as show() would, so that it is placed at its real size.
void TakeOpeningSize(QWidget* form) {
  if (form->isVisible() || form->testAttribute(Qt::WA_Resized)) return;
  form->adjustSize();
  form->setAttribute(Qt::WA_Resized, false);
}

QRect ScreenRectFor(const QWidget* form) {
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

TScreenInfo CurrentScreenInfo() {
  TScreenInfo info;
  for (QScreen* screen : QGuiApplication::screens()) info.push_back({screen->geometry(), screen->availableGeometry(), 96});
  return info;
}

void ShowAboveModal(QWidget* form) {
  if (!form->isVisible()) {
    const QWidget* modal = QApplication::activeModalWidget();
    form->setWindowModality(modal && modal != form ? Qt::ApplicationModal : Qt::NonModal);
  }
  form->show();
}

void KeepFormOnScreen(QWidget* form) {
  TakeOpeningSize(form);
  int x = form->x();
  int y = form->y();
  FitIntoWorkArea(CurrentScreenInfo(), x, y, form->frameGeometry().width(), form->frameGeometry().height());
  form->move(x, y);
}

void PlaceForm(QWidget* form, QPoint pos, bool bottomPos) {
  TakeOpeningSize(form);
  QRect geometry = form->frameGeometry();
  switch (PlaceFormRect(CurrentScreenInfo(), geometry, pos, bottomPos)) {
    case TFormPlacement::ScreenCenter:
      geometry.moveCenter(ScreenRectFor(form).center());
      break;
    case TFormPlacement::MainFormCenter: {
      // A message asked before the window system made any window active has no parent.
      const QWidget* owner = form->parentWidget() ? form->parentWidget()->window() : nullptr;
      if (!owner || !owner->isVisible()) owner = MainForm();
      geometry.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center() : ScreenRectFor(form).center());
      break;
    }
    case TFormPlacement::Position:
      break;
  }
  form->move(geometry.topLeft());
}

void SetMainForm(QWidget* form) { MainForm() = form; }

int MaxLineWidthOf(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  return MaxLineWidth(text, [&](const QString& s) { return metrics.horizontalAdvance(s); });
}

QString FitTextWidthOf(const QString& text, const QFont& font, int maxWidth) {
  const QFontMetrics metrics(font);
  return FitTextWidth(text, [&](const QString& s) { return metrics.horizontalAdvance(s); }, maxWidth);
}

QString MinimizeNameOf(const QString& path, const QFont& font, int maxWidth) {
  const QFontMetrics metrics(font);
  return MinimizeName(path, [&](const QString& s) { return metrics.horizontalAdvance(s); }, maxWidth);
}

QPoint ScreenTopLeft(const QWidget* control) { return CornerToScreen(control, control->pos()); }

QPoint ScreenBottomLeft(const QWidget* control, QPoint offset) {
  return CornerToScreen(control, QPoint(control->x(), control->y() + control->height())) + offset;
}

QPoint ScreenTopRight(const QWidget* control, QPoint offset) {
  return CornerToScreen(control, QPoint(control->x() + control->width(), control->y())) + offset;
}

QPoint ScreenBottomRight(const QWidget* control, QPoint offset) {
  return CornerToScreen(control, QPoint(control->x() + control->width(), control->y() + control->height())) + offset;
}

QPoint GetMousePos(QPoint offset) { return QCursor::pos() + offset; }

bool TWidgetFormHost::Visible() const { return form_->isVisible(); }

QPoint TWidgetFormHost::Position() const { return form_->frameGeometry().topLeft(); }

QSize TWidgetFormHost::ClientSize() const { return form_->size(); }

void TWidgetFormHost::Move(QPoint topLeft) { form_->move(topLeft); }

void TWidgetFormHost::SetClientSize(QSize size) { form_->resize(size); }

int TWidgetFormHost::MonitorCount() const { return int(QGuiApplication::screens().size()); }

TMonitor TWidgetFormHost::PrimaryMonitor() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return {screen ? screen->availableGeometry() : QRect(), 96};
}

bool TWidgetFormHost::MonitorAt(QPoint point, TMonitor& monitor) const {
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) return false;
  monitor = {screen->availableGeometry(), 96};
  return true;
}
