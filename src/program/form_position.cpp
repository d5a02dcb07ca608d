/*
 * Records a window's position and client size and later fits them into a monitor's work area.
 * Positions for one and for several monitors have separate fields, so neither overwrites the
 * other. RestoreFormPos may also change the size in pos.
 */
#include "program/form_position.h"

#include <cmath>

void SaveFormPos(TFormPos& pos, const TFormHost& form) {
  if (!form.Visible()) return;
  const QPoint p = form.Position();
  if (form.MonitorCount() <= 1) {
    pos.xprim = p.x();
    pos.yprim = p.y();
  } else {
    pos.xmult = p.x();
    pos.ymult = p.y();
  }
  const QSize size = form.ClientSize();
  pos.w = size.width();
  pos.h = size.height();
}

TMonitor MonitorOfFormPos(const TFormPos& pos, const TFormHost& form, int& left, int& top) {
  if (form.MonitorCount() <= 1) {
    left = pos.xprim;
    top = pos.yprim;
    return form.PrimaryMonitor();
  }
  left = pos.xmult;
  top = pos.ymult;
  TMonitor monitor;
  // A saved point on no present monitor falls back to the primary one.
  return form.MonitorAt(QPoint(left, top), monitor) ? monitor : form.PrimaryMonitor();
}

void RestoreFormPos(TFormPos& pos, TFormHost& form) {
  int left = 0, top = 0;
  const TMonitor monitor = MonitorOfFormPos(pos, form, left, top);
  const QRect r = monitor.WorkArea;
  // QRect's right() and bottom() are the last pixels inside; the edges are one further.
  const int right = r.x() + r.width(), bottom = r.y() + r.height();
  if (pos.w > r.width() - 100) pos.w = r.width() - 50;
  // With right 1920 and width 800, left 1500 becomes 1070.
  if (left + pos.w > right) left = right - pos.w - 50;
  if (left <= r.left()) left = r.left() + 50;
  if (pos.h > r.height() - 100) pos.h = r.height() - 100;
  if (top + pos.h > bottom) top = bottom - pos.h - 50;
  if (top <= r.top()) top = r.top() + 50;
  form.Move(QPoint(left, top));
  if (monitor.Dpi == pos.dpi) {
    form.SetClientSize(QSize(pos.w, pos.h));
  } else {
    // A size saved at another DPI does not fit, so pos takes over the form's own.
    const QSize own = form.ClientSize();
    pos.w = own.width();
    pos.h = own.height();
  }
  pos.wdiff = form.ClientSize().width() - pos.w;
}

int ScaleToFormDpi(int value, const TFormHost& form) {
  // 96 DPI is the unscaled base: 10 becomes 15 at 144.
  return int(std::lround(double(value) * form.FormDpi() / 96.0));
}
