#pragma once
// What the process launcher shows to the user: the "Show text" window with a
// program's captured output and the error message box. The window program
// implements it with its common windows; THeadlessProcessView serves runs
// without a display. Called on the interface thread only.
#include <cstdio>

#include <QString>

class TProcessView {
 public:
  virtual ~TProcessView() = default;
  // Shows Text under Title: until the user closes it when DelaySeconds is 0,
  // else without buttons for DelaySeconds, then it closes by itself.
  virtual void ShowText(const QString& title, const QString& text, int delaySeconds) = 0;
  virtual void ErrorMessageBox(const QString& title, const QString& text) = 0;
};

// Writes both to a stream (standard error by default) and never waits.
class THeadlessProcessView : public TProcessView {
 public:
  explicit THeadlessProcessView(std::FILE* out = stderr) : out_(out) {}
  void ShowText(const QString& title, const QString& text, int delaySeconds) override;
  void ErrorMessageBox(const QString& title, const QString& text) override;

 private:
  std::FILE* out_;
};

// Shows Text in View's "Show text" window; an empty text shows nothing.
void ShowText(TProcessView& view, const QString& title, const QString& text, int delaySeconds);
