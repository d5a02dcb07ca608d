#pragma once
// A run's progress view and program that show and keep nothing, as a start
// without a display or terminal has them; tests derive from them to record
// what they look at.
#include "engine/core/progress_view.h"
#include "run/main_services.h"

class TQuietProgressView : public ProgressView {
 public:
  void SetPrompt(const QString&) override {}
  void SetAction(TFileAction) override {}
  void SetStepSize(int64_t) override {}
  void SetStepProgress(int) override {}
  void AddTotalProgress(int) override {}
  void SetTempTotalProgress(int) override {}
  void SetElapsedMs(int64_t) override {}
  void SetSpeed(int64_t) override {}
  void SetTotalText(const QString&) override {}
  void Repaint() override {}
  bool Stopped() const override { return stopped_; }
  void SetStopped(bool value) override { stopped_ = value; }
  // Nothing is shown, so nobody answers.
  int ShowStatus(TResultStatus, const QString&, const QString&, const QString&, uint32_t, int) override { return 0; }

 private:
  bool stopped_ = false;
};

class TQuietMain : public MainServices {
 public:
  void SetExitCode(int, int) override {}
};
