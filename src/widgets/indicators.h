#pragma once
// Round signal lights whose diameter is the control's height, drawn from its
// left edge: TSpotIndicator, a spot in a sunken ring, and TLamp, a flat dot.
// Interface thread only.
#include <QColor>
#include <QWidget>

class TSpotIndicator : public QWidget {
 public:
  explicit TSpotIndicator(QWidget* parent = nullptr);
  void SetColorOff(const QColor& color);
  void SetColorOn(const QColor& color);
  void SetIndicate(bool lit);
  bool Indicate() const { return indicate_; }
  void SetBorder(int border);
  // The colour of the spot now: button face when disabled, else by state.
  QColor SpotColor() const;
  // The spot: (B + 1, B + 1) to (H - B - 1, H - B - 1).
  QRect SpotRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QColor colorOff_ = Qt::white;
  QColor colorOn_ = Qt::red;
  bool indicate_ = false;
  int border_ = 2;
};

class TLamp : public QWidget {
 public:
  explicit TLamp(QWidget* parent = nullptr);
  void SetColorOff(const QColor& color);
  void SetColorOn(const QColor& color);
  void SetLightOn(bool lit);
  bool LightOn() const { return lit_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colorOff_ = Qt::gray;
  QColor colorOn_ = QColor(0xE4, 0xBC, 0x1B);
  bool lit_ = true;
};
