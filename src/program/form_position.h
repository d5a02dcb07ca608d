#pragma once
// A window's saved place and size (TFormPos, kept in the program INI) and how
// it is put back on the monitors present now. The window and the screens are
// reached through TFormHost, so this needs no widget; the window program
// implements it on its forms. Main thread.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>

struct TFormPos {
  int32_t xprim = 0, xmult = 0;  // left on a single-monitor and on a multi-monitor system
  int32_t yprim = 0, ymult = 0;  // top, likewise
  int32_t w = 0, h = 0;          // client width and height
  int32_t wdiff = 0;             // actual minus saved client width
  int32_t dpi = 0;               // pixels per inch of the monitor when saved
};

struct TMonitor {
  QRect WorkArea;  // the monitor less task bars and panels
  int Dpi = 96;
};

// One window and the screens it lives on.
class TFormHost {
 public:
  virtual ~TFormHost() = default;
  virtual bool Visible() const = 0;
  virtual QPoint Position() const = 0;  // top left of the window frame
  virtual QSize ClientSize() const = 0;
  virtual void Move(QPoint topLeft) = 0;
  virtual void SetClientSize(QSize size) = 0;
  virtual int FormDpi() const = 0;  // pixels per inch of the window's monitor
  virtual int MonitorCount() const = 0;
  virtual TMonitor PrimaryMonitor() const = 0;
  // The monitor holding Point; false when none does.
  virtual bool MonitorAt(QPoint point, TMonitor& monitor) const = 0;
};

// For a visible window: its place into xprim/yprim (one monitor) or xmult/ymult, its client size into w, h.
void SaveFormPos(TFormPos& pos, const TFormHost& form);
// The monitor the saved place belongs to, and the saved left and top.
TMonitor MonitorOfFormPos(const TFormPos& pos, const TFormHost& form, int& left, int& top);
// Puts the window back inside the monitor's work area; the saved size is used
// only on a monitor of the same pixels per inch (else the window keeps its own,
// which is stored in w, h); wdiff := client width - w.
void RestoreFormPos(TFormPos& pos, TFormHost& form);
// Value * the window monitor's pixels per inch / 96, rounded half away from zero.
int ScaleToFormDpi(int value, const TFormHost& form);
