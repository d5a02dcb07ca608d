#pragma once
// What a run shows in its progress window: the current item and its action,
// step and total progress, elapsed time, transfer rate, and the final status.
// Main thread only; the run pumps events so that the window stays alive.
#include <QString>
#include <cstdint>

#include "engine/core/file_progress.h"

class RunControl;

// The kinds of final status page.
enum TResultStatus { psOK, psCancel, psError, psWarning };

// The kind of the current item, shown as its subject ("File ", "Directory ").
enum TSourceSelection { ssNoSrc, ssFile, ssDir, ssZip, ssTempZip };

// What a progress page offers: bit 1 << option of TProgressOptions.
enum TProgressOption { poBackup, poAction, poMinimize, poPause, poAutoTask };
using TProgressOptions = unsigned;
constexpr TProgressOptions ProgressOption(TProgressOption option) { return 1u << option; }

// Result codes of the final status page: the after-action chosen (none,
// shut down, log off, standby, hibernate), a cancelled run, a repeat; the log
// bit is added when the user asked for the log.
enum : int {
  srActionNone = 1,
  srCancelled = 7,
  srShutdown = 9,
  srLogOff = 10,
  srStandby = 11,
  srHibernate = 12,
  srRepeat = 13,
  srShowLog = 256,
};

class ProgressView {
 public:
  virtual ~ProgressView() = default;

  // Opens the progress page of a run. Control receives the page's pause and
  // cancel requests, posted (nullptr: none); Task names the run, Desc and Dest
  // make the destination line; SelectedAction is the preset after-action
  // (0 none to 4 hibernate); Wait < 0 prepares the page without showing it;
  // Swapped: a deletion phase comes first, so the status lines are swapped.
  virtual void ShowProgress(RunControl* control, const QString& task, const QString& desc, const QString& dest,
                            TProgressOptions options, int selectedAction, int wait, bool swapped) {}
  // Ends the progress page without a final page; returns the result code of
  // the after-action chosen, 0 when there is no page.
  virtual int Terminate() { return 0; }
  // 0 free; 1 a question of the run is open (the page's buttons wait);
  // 2 an external program runs (cancel then stops the program).
  virtual void SetLockStatus(int status) {}

  // The destination of the run, shown beside the description of ShowProgress.
  virtual void SetDestination(const QString& text) {}
  // The file or item being worked on (the window's prompt line).
  virtual void SetPrompt(const QString& text) = 0;
  // The kind of the item, named before what is done to it.
  virtual void SetSourceType(TSourceSelection source) {}
  // What is done to the item ("is being synchronized"); a non-empty text
  // replaces the text of the action.
  virtual void SetActionHint(const QString& text) {}
  // Whether the pause button may be used (not while destination files are removed).
  virtual void SetPauseEnabled(bool enabled) {}
  // Status line Index (1 or 2; see ShowProgress's Swapped) of the running page.
  virtual void WriteStatus(int index, const QString& text) {}
  virtual void SetAction(TFileAction action) = 0;
  // Size in bytes of the current item (its step amount).
  virtual void SetStepSize(int64_t bytes) = 0;
  // Percent done of the current item.
  virtual void SetStepProgress(int percent) = 0;
  // The total percent of the run, shown as 99 at most until the final page.
  virtual void SetTotalProgress(int percent) {}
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
  // Whether anybody sees the item's texts and the counts now (a drawn
  // terminal line, a window on the screen; a minimised one counts). While
  // false a run may leave the texts of each item unbuilt: what the view is
  // given then is never shown. Logs never depend on it.
  virtual bool ShowsTexts() const { return true; }
  // True while the user holds the run; it waits between files.
  virtual bool Paused() const { return false; }
  // True after the user stopped the run.
  virtual bool Stopped() const = 0;
  virtual void SetStopped(bool value) = 0;
  // The final status page; Wait > 0 closes it after Wait seconds (bit 0x1000:
  // not an error or cancel page), Wait < 0 shows it only for errors and
  // cancels, and not at all with -1. Returns the result code (sr...).
  virtual int ShowStatus(TResultStatus mode, const QString& hint, const QString& status1, const QString& status2,
                         uint32_t color, int wait) = 0;
};
