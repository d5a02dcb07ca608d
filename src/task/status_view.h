#pragma once
// The small status window of short actions (scanning, preparing): a title,
// two text lines, an optional cancel button and an animated bar. The window
// program implements it with a window; a run without one has none (nullptr).
// Called on the main thread only; the caller pumps events so that the cancel
// button can be pressed.
#include <QString>

class StatusView {
 public:
  virtual ~StatusView() = default;

  // Shows the window; AllowBreak adds a cancel button that makes Stopped()
  // true, Interval > 0 runs an animated bar with that timer interval (ms).
  // Showing it again clears Stopped().
  virtual void ShowStatus(const QString& title, const QString& status, bool allowBreak, int interval) = 0;
  virtual void SetStatus(const QString& text) = 0;  // first line
  virtual void SetInfo(const QString& text) = 0;    // second line
  // The bar as a share done, 0 to 100, in place of the animation.
  virtual void SetProgress(int percent) {}
  // True after the cancel button was pressed.
  virtual bool Stopped() const = 0;
  virtual void Close() = 0;
};
