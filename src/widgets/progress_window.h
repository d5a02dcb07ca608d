#pragma once
// The progress window of every long action (a backup, a restore, a
// verification, a clean-up): the item and what is done to it, a bar for the
// item and one for the whole action, speed and elapsed time, two status
// lines, Cancel, Pause and Minimize, and for backups the choice of an
// after-action. At the end it becomes the final status page with Done, an
// optional count-down, Repeat and Log, and returns the user's choice.
//
// The window never calls the run: its buttons post their requests to the
// RunControl given to ShowProgress, which the run takes at its next pump.
// The setters only store values; a 100 ms timer paints them, so a worker's
// frequent progress costs no painting. Interface thread only.
//
// Controls carry these object names: "laDesc", "ZielLabel", "FileLabel",
// "ActionLabel", "SpeedLabel", "HinweisLabel", "FilePercentLabel",
// "EinzelBalken", "TotalLabel", "StatusLabel1", "StatusLabel2", "cbRepeat",
// "TotalPercentLabel", "GesamtBalken", "rgAction", "VersionLabel",
// "UserLabel", "Button", "ViewLog", "MinimizeBtn", "PauseBtn", "tmWait",
// "tmUpdate".
#include <QDialog>
#include <QString>
#include <cstdint>

#include "engine/core/modal_result.h"
#include "engine/core/progress_view.h"
#include "widgets/progress_bar.h"
#include "widgets/svg_icons.h"

class QButtonGroup;
class QCheckBox;
class QEventLoop;
class QGroupBox;
class QLabel;
class QTimer;
class TKtButton;
struct TVkSettings;

// The elapsed time as whole hours (at least two digits) ":" minutes ":" seconds.
QString ElapsedTimeText(int64_t ms);
// The result code of the after-action item (0 none .. 4 hibernate).
int ActionToStatusResult(int itemIndex);

class TZeigFortschritt : public QDialog, public ProgressView {
 public:
  // Prefs (size units, the final page's count-down and sound) must outlive
  // the window.
  explicit TZeigFortschritt(const TVkSettings& prefs, QWidget* parent = nullptr);
  TZeigFortschritt(const TVkSettings&&, QWidget* = nullptr) = delete;
  ~TZeigFortschritt() override;

  // ProgressView.
  void ShowProgress(RunControl* control, const QString& task, const QString& desc, const QString& dest,
                    TProgressOptions options, int selectedAction, int wait, bool swapped) override;
  int Terminate() override;
  void SetLockStatus(int status) override { FLockStatus = status; }
  void SetPrompt(const QString& text) override;
  void SetAction(TFileAction action) override;
  void SetStepSize(int64_t bytes) override;
  void SetStepProgress(int percent) override;
  void SetTotalProgress(int percent) override;
  void AddTotalProgress(int percent) override;  // adds to the last total without a cap
  void SetTempTotalProgress(int percent) override;
  void SetElapsedMs(int64_t ms) override;
  void SetSpeed(int64_t bytesPerSecond) override;
  void SetTotalText(const QString& text) override;
  void Repaint() override { UpdateView(); }
  // A page prepared without being shown (Wait < 0) shows nothing of the run.
  bool ShowsTexts() const override { return isVisible(); }
  bool Paused() const override { return FPaused; }
  bool Stopped() const override { return FStopped; }
  void SetStopped(bool value) override { FStopped = value; }
  // Shows the page and waits in an event loop until Done, Log, the end of
  // the count-down or CloseStatus.
  int ShowStatus(TResultStatus mode, const QString& hint, const QString& status1, const QString& status2,
                 uint32_t color, int wait) override;

  void SetTitel(const QString& caption) {
    Caption = caption;
    setWindowTitle(caption);
  }
  // The destination line: its description (":" added by ShowProgress) and the
  // destination, shortened to the room beside it.
  void SetDescription(const QString& text);
  void SetDestination(const QString& text) override;
  void SetActionHint(const QString& text) override;
  void SetSourceType(TSourceSelection source) override;
  void SetSpeedText(const QString& text);
  TNewProgressBarStyle StepStyle() const;
  void SetStepStyle(TNewProgressBarStyle style);
  void SetPauseEnabled(bool enabled) override;
  int LockStatus() const { return FLockStatus; }
  void WriteStatus(int index, const QString& text) override;
  void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, int64_t fileSize);
  void WriteVersion(const QString& version, const QString& user);
  // Paints the stored values.
  void UpdateView();
  // Lets a waiting status page close (not while a progress page runs).
  void CloseStatus();
  // Closes a waiting status page, and no later page waits: the program ends.
  void EndWaits();

  // Questions of the action, asked with the page's buttons locked.
  bool Confirm(const QString& msg);
  void ShowError(const QString& msg);
  TModalResult GetPassword(const QString& title, const QString& prompt, bool skip, QString& pwd);

  // Position and width in the section [StatusWindow] of IniName; an empty
  // name reads nothing and SaveToIni writes nothing.
  void LoadFromIni(const QString& iniName);
  void SaveToIni();
  void ResetPosition();
  void ResetSize();

  const QString& TaskDescription() const { return TaskDesc; }

  bool Minimized = false;
  bool IsActive = false;  // a progress or status page is open
  bool AutoUpdate = false;
  bool ShowOnTop = false;
  // Of the program around the window: the instance number of a parallel run
  // (its windows are tiled), sounds allowed, an idle or log-off backup runs
  // (its Cancel button does nothing then).
  int VkInstance = 0;
  bool SoundOn = true;
  bool IdleBackup = false;
  // The count-down's tick; tests shorten it.
  int CountDownIntervalMs = 1000;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;  // Escape and the close box

 private:
  void ButtonClick();
  void PauseBtnClick();
  void MinimizeBtnClick();
  void ViewLogClick();
  void WaitTimer();
  void UpdateTimer();
  void ResetPage();
  // The page ends: the position is kept (and saved by the first instance) and
  // the window hides; later requests of its buttons go nowhere.
  void FormClose();
  const QString& CaptionText() const { return Caption; }
  void LayoutPage();
  // The final page's status lines whole: the window wider where they need
  // it, within its screen. Returns the width it had.
  int FitStatusLines();
  int ClientHeight() const;
  void SetCloseWin();
  // Posts Call to the run's control; it runs at the run's next pump, and not
  // at all when the page was closed or opened for another run meanwhile.
  template <typename Call>
  void Post(Call call);
  void SetCountDownText();
  bool IsCancelButton() const;

  // Controls.
  QLabel* laDesc;
  QLabel* ZielLabel;
  QLabel* FileLabel;
  QLabel* ActionLabel;
  QLabel* SpeedLabel;
  QLabel* HinweisLabel;
  QLabel* FilePercentLabel;
  TNewProgressBar* EinzelBalken;
  QLabel* TotalLabel;
  QLabel* StatusLabel1;
  QLabel* StatusLabel2;
  QCheckBox* cbRepeat;
  QLabel* TotalPercentLabel;
  TNewProgressBar* GesamtBalken;
  QGroupBox* rgAction;
  QButtonGroup* actionGroup;
  QLabel* VersionLabel;
  QLabel* UserLabel;
  TKtButton* Button;
  TKtButton* ViewLog;
  TKtButton* MinimizeBtn;
  TKtButton* PauseBtn;
  QTimer* tmWait;
  QTimer* tmUpdate;
  TSVGIconItems imlGlyphs;

  const TVkSettings& prefs_;

  // The display record that the timer paints.
  struct TUpdateStatus {
    QString Subject, Action, Hinweis, Status1, Status2, Speed, ElapsedTime, TotAmount;
    int64_t FSize = 0;
    int Single = 0;
    int Total = 0;
  } UpdateStatus;

  QString FIniName;
  QString Caption;
  QString TaskDesc;
  QString DestText;
  int DefWidth;
  int LastTotal = 0;
  QPoint Pos1, Pos2;  // position on a single monitor, with several
  bool PosKnown = false;
  int SelAction = 0;
  int CloseCount = 0;
  int FLockStatus = 0;
  bool CloseWin = false;
  bool FNoWaits = false;  // EndWaits was called
  bool IsBackup = false;
  bool IsAutoTask = false;
  bool ShowLog = false;
  bool SwappedStatus = false;
  bool UseFirstStatus = true;
  bool FStopped = false;
  bool FPaused = false;
  RunControl* FHandle = nullptr;
  unsigned RunId = 0;  // posted requests of an earlier page are dropped
  TSourceSelection FSource = ssNoSrc;
  TFileAction FAction = acNone;
  QEventLoop* statusLoop = nullptr;
};
