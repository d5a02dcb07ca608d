#pragma once
// The progress view and the program around a run without windows (their
// prompter is THeadlessPrompter). The progress view draws one line on
// standard error when that is a terminal, at most every kRedrawMs whatever
// the file rate, wipes it when the run ends, and is silent otherwise. Main
// thread only.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/core/progress_view.h"
#include "program/auto_task.h"
#include "program/vk_settings.h"
#include "run/main_services.h"

class THeadlessProgressView : public ProgressView {
 public:
  static constexpr int64_t kRedrawMs = 50;
  // Sizes as Prefs says (copied). Terminal: whether Out is a terminal (decided
  // by the caller; isatty of Out when not given). ClockMs: a monotonic clock
  // in milliseconds (the steady clock when not given).
  explicit THeadlessProgressView(const TVkLogSettings& prefs, FILE* out = stderr, int terminal = -1,
                                 std::function<int64_t()> clockMs = {});
  ~THeadlessProgressView() override;

  void SetPrompt(const QString& text) override;
  void SetAction(TFileAction action) override {}
  void SetStepSize(int64_t bytes) override;
  void SetStepProgress(int percent) override;
  void AddTotalProgress(int percent) override {}
  void SetTempTotalProgress(int percent) override {}
  // Draws what a call within kRedrawMs of the last drawing left undrawn, once due.
  void SetElapsedMs(int64_t ms) override;
  void SetSpeed(int64_t bytesPerSecond) override;
  void SetTotalText(const QString& text) override {}
  void Repaint() override {}
  // Only a terminal shows the line.
  bool ShowsTexts() const override { return terminal_; }
  bool Stopped() const override { return stopped_; }
  void SetStopped(bool value) override { stopped_ = value; }
  // Wipes the progress line; nobody chooses an after-action (0).
  int Terminate() override;
  // Wipes the progress line; nothing is shown or awaited, so nobody answers (0).
  int ShowStatus(TResultStatus mode, const QString& hint, const QString& status1, const QString& status2,
                 uint32_t color, int wait) override;

  // The line as it stands now (without the carriage return and padding); on
  // a terminal it is drawn within kRedrawMs.
  QString Line() const;

 private:
  void Draw();
  void EndLine();

  const TVkLogSettings prefs_;
  FILE* out_;
  bool terminal_;
  bool stopped_ = false;
  QString prompt_;
  int64_t stepSize_ = 0;
  int percent_ = 0;
  int64_t speed_ = 0;
  std::function<int64_t()> clockMs_;
  int64_t drawnAt_ = 0;
  bool pending_ = false;
  int drawnWidth_ = 0;
};

// Keeps the slot of the last failed automatic task, and hands a slot run its
// automatic-task slot.
class THeadlessMainServices : public MainServices {
 public:
  void SetExitCode(int code, int taskNr) override;
  bool CheckSchedule(const QString& taskName) override;
  TAutoTask* AutoTask(int nr) override;
  int FailedTask = 0;
  // The sixteen slots (the program INI's); nullptr: none.
  std::vector<TAutoTask>* AutoTasks = nullptr;

 protected:
  // The slots CheckSchedule and AutoTask read: AutoTasks.
  virtual std::vector<TAutoTask>* Slots() const { return AutoTasks; }
};
