#pragma once
// What a run shows in its progress window: the current item and its action,
// step and total progress, elapsed time, transfer rate, and the final status.
// Main thread only; the run pumps events so that the window stays alive.
#include <QString>
#include <cstdint>

#include "engine/core/modal_result.h"
#include "engine/core/file_progress.h"

// The kinds of final status page.
enum TResultStatus { psOK, psCancel, psError, psWarning };


class ProgressView {
 public:
  virtual ~ProgressView() = default;

  // The file or item being worked on (the window's prompt line).
  virtual void SetPrompt(const QString& text) = 0;
  virtual void SetAction(TFileAction action) = 0;
  // Size in bytes of the current item (its step amount).
  virtual void SetStepSize(int64_t bytes) = 0;
  // Percent done of the current item.
  virtual void SetStepProgress(int percent) = 0;
  // Advances the total by Percent.
  virtual void AddTotalProgress(int percent) = 0;
  // The part of the current item in the total, added to the last total (capped at 99).
  virtual void SetTempTotalProgress(int percent) = 0;
  virtual void SetElapsedMs(int64_t ms) = 0;
  // Measured transfer rate in bytes per second.
  virtual void SetSpeed(int64_t bytesPerSecond) = 0;
  // The total of the run shown beside the final status; empty for none.
  virtual void SetTotalText(const QString& text) = 0;
  virtual void Repaint() = 0;
  // True after the user stopped the run.
  virtual bool Stopped() const = 0;
  virtual void SetStopped(bool value) = 0;
  // The final status page; Wait > 0 closes it after Wait seconds. Returns the
  // modal result (mrRetry asks for the run again).
  virtual TModalResult ShowStatus(TResultStatus mode, const QString& hint, const QString& status1,
                                  const QString& status2, uint32_t color, int wait) = 0;
};
