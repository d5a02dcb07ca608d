#pragma once
// Xvfb on a free display number, ended with the object.
#include <sys/types.h>

#include <QPoint>
#include <QString>

class TXvfb {
 public:
  // Screen: "WIDTHxHEIGHTxDEPTH".
  explicit TXvfb(const char* screen = "1280x1024x24");
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  // ":N"; empty when Xvfb did not start, and Error() says why.
  const QString& Display() const { return display_; }
  const QString& Error() const { return error_; }

 private:
  pid_t pid_ = -1;
  QString display_, error_;
};

// A click of the left mouse button at At on Display, as the X server
// delivers one from the mouse (xdotool); empty, or what went wrong.
QString XClick(const QString& display, QPoint at);
// Key presses (xdotool key names such as "Return", "Tab", "alt+n") to the
// window that has the focus on Display, one after the other.
QString XKeys(const QString& display, const QStringList& keys);
// Text typed into the window that has the focus on Display.
QString XType(const QString& display, const QString& text);
