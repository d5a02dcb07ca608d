/*
 * Draws a run's progress as one terminal line that overwrites itself, and looks up automatic-task
 * slots for runs without windows. A changed prompt, percentage or speed goes to Draw, which limits
 * the rate and prints what Line builds. A drawing that comes too soon is marked pending and made
 * up by a later call, at the latest when SetElapsedMs finds it due. EndLine wipes the line before
 * other output follows.
 */
#include "app/headless_views.h"

#include <unistd.h>

#include <chrono>

#include "app/auto_runs.h"
#include "engine/core/prompter.h"
#include "foundation/translation.h"
#include "program/program_values.h"
#include "program/value_texts.h"

namespace {
constexpr int kLineWidth = 100;
}  // namespace

THeadlessProgressView::THeadlessProgressView(const TVkLogSettings& prefs, FILE* out, int terminal,
                                             std::function<int64_t()> clockMs)
    : prefs_(prefs),
      out_(out), terminal_(terminal < 0 ? ::isatty(::fileno(out)) == 1 : terminal != 0), clockMs_(std::move(clockMs)) {
  if (!clockMs_)
    clockMs_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

THeadlessProgressView::~THeadlessProgressView() { EndLine(); }

void THeadlessProgressView::SetPrompt(const QString& text) {
  prompt_ = text;
  percent_ = 0;
  Draw();
}

void THeadlessProgressView::SetStepSize(int64_t bytes) { stepSize_ = bytes; }

void THeadlessProgressView::SetStepProgress(int percent) {
  if (percent == percent_) return;
  percent_ = percent;
  Draw();
}

void THeadlessProgressView::SetElapsedMs(int64_t) {
  if (pending_) Draw();
}

void THeadlessProgressView::SetSpeed(int64_t bytesPerSecond) {
  // An unchanged speed still gives a pending drawing its chance; the 0 is ignored.
  if (bytesPerSecond == speed_) return SetElapsedMs(0);
  speed_ = bytesPerSecond;
  Draw();
}

int THeadlessProgressView::Terminate() {
  EndLine();
  return 0;
}

int THeadlessProgressView::ShowStatus(TResultStatus mode, const QString& hint, const QString& status1,
                                      const QString& status2, uint32_t color, int wait) {
  EndLine();
  return 0;
}

QString THeadlessProgressView::Line() const {
  QString tail = QStringLiteral(" %1%").arg(percent_, 3);
  if (speed_ > 0) {
    tail += QStringLiteral("  ") + SizeToText(false, speed_, prefs_) + QStringLiteral("/s");
    if (stepSize_ > 0) {
      // With 1000 bytes at 25% and 5 bytes a second, 750 / 5 = 150 seconds remain, shown as 2:30.
      const int64_t left = (stepSize_ - stepSize_ * percent_ / 100) / speed_;
      tail += Tr("  %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    }
  }
  QString name = TerminalText(prompt_);
  const int room = kLineWidth - int(tail.size());
  // The end of a long name is kept: a tail of 5 characters leaves room for 95, so "..." and the
  // last 92 are shown.
  if (name.size() > room) name = QStringLiteral("...") + name.right(room - 3);
  return name + tail;
}

void THeadlessProgressView::Draw() {
  // The line is made only to be drawn, and drawn no more often than an eye
  // can follow: a run of small files changes it thousands of times a second.
  if (!terminal_) return;
  const int64_t now = clockMs_();
  // After EndLine the width is 0, so the next line is drawn at once.
  pending_ = drawnWidth_ > 0 && now - drawnAt_ < kRedrawMs;
  if (pending_) return;
  drawnAt_ = now;
  const QString line = Line();
  QString shown = line;
  // Spaces cover what a longer previous line left: 45 characters after 60 get 15 spaces.
  if (shown.size() < drawnWidth_) shown += QString(drawnWidth_ - shown.size(), u' ');
  drawnWidth_ = int(line.size());
  std::fprintf(out_, "\r%s", shown.toLocal8Bit().constData());
  std::fflush(out_);
}

void THeadlessProgressView::EndLine() {
  // The line is wiped: what follows (a message, the run's summary) starts on a clean line.
  if (terminal_ && drawnWidth_ > 0) {
    std::fprintf(out_, "\r%*s\r", drawnWidth_, "");
    std::fflush(out_);
  }
  drawnWidth_ = 0;
}

void THeadlessMainServices::SetExitCode(int, int taskNr) { FailedTask = taskNr; }

bool THeadlessMainServices::CheckSchedule(const QString& taskName) {
  std::vector<TAutoTask>* autoSlots = Slots();
  // Without the :: the member of the same name would hide the free function.
  return autoSlots && ::CheckSchedule(*autoSlots, taskName);
}

TAutoTask* THeadlessMainServices::AutoTask(int nr) {
  std::vector<TAutoTask>* autoSlots = Slots();
  // Slots count from 1, so nr 1 is element 0. The result points into the vector and is valid only
  // until that reallocates.
  if (!autoSlots || nr < 1 || nr > int(autoSlots->size())) return nullptr;
  return &(*autoSlots)[size_t(nr - 1)];
}
