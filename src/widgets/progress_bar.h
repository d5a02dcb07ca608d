#pragma once
// The program's progress bar: a bar from Min to Max (npsNormal), a block
// running back and forth (npsReverse) or left to right again and again
// (npsContinuous) for work of unknown length. Interface thread only.
#include <QColor>
#include <QRect>
#include <QWidget>
#include <functional>

class QTimer;

enum TProgressStatus { psOn, psOff, psNudge };
enum TNewProgressBarStyle { npsNormal, npsReverse, npsContinuous };

class TNewProgressBar : public QWidget {
 public:
  explicit TNewProgressBar(QWidget* parent = nullptr);

  void Start() { SetStatus(psOn); }
  void Stop() { SetStatus(psOff); }
  // Stops or runs the timer without changing the status.
  void Pause(bool paused);
  // In status psNudge: one animation step every Interval calls.
  void Nudge();
  // npsNormal: position 0, off; the others: on, the animation from its start.
  void Reset();
  // One animation step (what the timer does); then OnIncrement.
  void Step();
  std::function<void(TNewProgressBar*)> OnIncrement;

  TProgressStatus Status() const { return status_; }
  bool Running() const;
  void SetStyle(TNewProgressBarStyle style);
  TNewProgressBarStyle Style() const { return style_; }
  void SetPosition(int value);
  int Position() const { return pos_; }
  void SetMin(int value);
  void SetMax(int value);
  void SetBarWidth(int value);
  void SetBorder(int value);
  void SetFlat(bool value);
  void SetIncrement(int value) { incr_ = value; }
  void SetInterval(int ms);
  void SetBarColor(const QColor& color);
  void SetBackColor(const QColor& color);
  void SetTransparent(bool value);

  // The filled rectangle for the current state; advances the animation's
  // wrap-around as painting does.
  QRect BarRect();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetStatus(TProgressStatus status);

  TProgressStatus status_ = psOff;
  QTimer* timer_;
  QColor barColor_ = QColor(0, 0x70, 0xA0);
  QColor backColor_;
  int interval_ = 10;
  int current_ = 0;  // animation position in pixels
  int incr_ = 2;
  int nudgeCounter_ = 0;
  int barWidth_ = 50;
  int border_ = 1;
  int pos_ = 0;
  int min_ = 0;
  int max_ = 100;
  bool barFwd_ = true;
  bool flat_ = true;
  bool transparent_ = true;
  TNewProgressBarStyle style_ = npsNormal;
};
