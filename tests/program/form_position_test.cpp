#include "program/form_position.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A window on a set of monitors, as the window program sees them.
class TFakeForm : public TFormHost {
 public:
  bool Visible() const override { return visible; }
  QPoint Position() const override { return pos; }
  QSize ClientSize() const override { return size; }
  void Move(QPoint p) override { pos = p; }
  void SetClientSize(QSize s) override { size = s; }
  int FormDpi() const override { return dpi; }
  int MonitorCount() const override { return int(monitors.size()); }
  TMonitor PrimaryMonitor() const override { return monitors.front(); }
  bool MonitorAt(QPoint p, TMonitor& m) const override {
    for (const TMonitor& each : monitors)
      if (each.WorkArea.contains(p)) {
        m = each;
        return true;
      }
    return false;
  }
  bool visible = true;
  QPoint pos;
  QSize size{400, 300};
  int dpi = 96;
  std::vector<TMonitor> monitors{{QRect(0, 0, 1920, 1040), 96}};
};

}  // namespace

TEST(FormPosition, SaveIntoThePartOfTheMonitorSetup) {
  TFakeForm form;
  form.pos = QPoint(100, 80);
  TFormPos pos;
  SaveFormPos(pos, form);
  EXPECT_EQ(pos.xprim, 100);
  EXPECT_EQ(pos.yprim, 80);
  EXPECT_EQ(pos.xmult, 0);
  EXPECT_EQ(pos.w, 400);
  form.monitors.push_back({QRect(1920, 0, 1280, 1024), 144});
  form.pos = QPoint(2000, 50);
  SaveFormPos(pos, form);
  EXPECT_EQ(pos.xmult, 2000);
  EXPECT_EQ(pos.xprim, 100);
  form.visible = false;
  form.pos = QPoint(5, 5);
  SaveFormPos(pos, form);
  EXPECT_EQ(pos.xmult, 2000);
}

TEST(FormPosition, RestoreKeepsTheWindowOnItsMonitor) {
  TFakeForm form;
  TFormPos pos;
  pos.xprim = 1800;  // right edge beyond the monitor
  pos.yprim = -20;   // above it
  pos.w = 500;
  pos.h = 2000;  // taller than the work area
  pos.dpi = 96;
  RestoreFormPos(pos, form);
  EXPECT_EQ(pos.h, 940);
  EXPECT_EQ(form.pos, QPoint(1920 - 500 - 50, 50));
  EXPECT_EQ(form.size, QSize(500, 940));
  EXPECT_EQ(pos.wdiff, 0);

  // Saved on a monitor of other pixels per inch: the window keeps its designed size.
  form.size = QSize(400, 300);
  form.monitors.push_back({QRect(1920, 0, 1280, 1024), 144});
  TFormPos other;
  other.xmult = 2000;
  other.ymult = 100;
  other.w = 900;
  other.h = 700;
  other.dpi = 96;
  RestoreFormPos(other, form);
  EXPECT_EQ(form.pos, QPoint(2000, 100));
  EXPECT_EQ(form.size, QSize(400, 300));
  EXPECT_EQ(other.w, 400);
  EXPECT_EQ(other.h, 300);

  // A place on no monitor falls back to the primary one.
  TFormPos lost;
  lost.xmult = 9000;
  lost.ymult = 9000;
  lost.w = 400;
  lost.h = 300;
  lost.dpi = 96;
  RestoreFormPos(lost, form);
  EXPECT_EQ(form.pos, QPoint(1920 - 400 - 50, 1040 - 300 - 50));
}

TEST(FormPosition, ScaleToFormDpi) {
  TFakeForm form;
  form.dpi = 144;
  EXPECT_EQ(ScaleToFormDpi(10, form), 15);
  form.dpi = 120;
  EXPECT_EQ(ScaleToFormDpi(3, form), 4);  // 3.75 rounds up
  EXPECT_EQ(ScaleToFormDpi(-3, form), -4);
}
