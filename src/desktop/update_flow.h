#pragma once
// The main window's update check: the weekly check on a weekday of the
// program's own choosing (silent unless an update is found), the check the
// user asks for with its status window, and the offer of a found update:
// the release file is downloaded into a folder of the user's choice,
// verified, and that folder shown. The program never runs what it
// downloads. Keeps [Updates] of the configuration file. Main thread.
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "desktop/update_check.h"
#include "engine/core/modal_result.h"
#include "program/update_settings.h"

// What the check needs of the windows.
class TUpdateViews {
 public:
  virtual ~TUpdateViews() = default;
  // The status window "Software update" with Cancel and a running bar.
  virtual void ShowStatus() = 0;
  // Its Cancel was pressed.
  virtual bool StatusCancelled() const = 0;
  virtual void CloseStatus() = 0;
  // The status window or the progress window of a run is visible.
  virtual bool StatusOrProgressVisible() const = 0;
  // The update dialog (see ShowUpdateDialog).
  virtual TModalResult OfferUpdate(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload,
                                   int& checkHash) = 0;
  // The save dialog in Dir with the file name Name; empty when cancelled.
  virtual QString ChooseDownloadFile(const QString& dir, const QString& name) = 0;
  // The download window: downloads and verifies; false with Error.
  virtual bool Download(const QString& title, const QString& url, const QString& fileName, int checkHash,
                        const THttpProxyParams& proxy, const THttpSSLParams& ssl, QString& error) = 0;
  virtual void ShowInfo(const QString& text) = 0;
  virtual void ShowError(const QString& text) = 0;
  virtual bool Confirm(const QString& text) = 0;
  // Opens a folder in the file manager, or a web page in the browser.
  virtual void OpenLocation(const QString& urlOrDir) = 0;
};

class TUpdateFlow {
 public:
  // Views must outlive this object.
  explicit TUpdateFlow(TUpdateViews& views);
  ~TUpdateFlow();

  // The start's values: the configuration file (read now), "-noupdate",
  // "-portable" and "-auto".
  void Init(const QString& cfgName, bool updateCheck, bool isPortable, bool startTask);
  // The weekly check: chooses and saves UpdateDay on the first call; when
  // updates are on and the check is due, starts it.
  void AutoCheckForUpdate();
  // The check the user asks for, waiting with the status window.
  void CheckForUpdate();
  // Ends the waiting for a running check (its result is still handled).
  void StopUpdateCheck();
  // From the start of a check until its result is handled.
  bool IsUpdating() const { return isUpdating_; }

  TUpdateSettings Settings;
  QString ProgramVersion;  // the version to compare; the program's own
  // A quiet start: nobody could answer the weekly check, which then neither
  // runs nor saves its day.
  bool Quiet = false;
  // The weekday of a first start, 1 .. 7 (tests fix it).
  std::function<int()> RandomDay;
  // The download page of the portable version.
  static constexpr char kDownloadPage[] = "https://www.vaultkeep.net/download/";

 private:
  void StartCheck(const QString& version, bool showFault, bool weekly);
  void UpdateCheckDone(TUpdateCheckJob& job);
  void OfferDownload(TUpdateCheckJob& job, const QString& version);
  void Save(const std::function<void()>& write);

  TUpdateViews& views_;
  QString cfgName_;
  bool updateCheck_ = true, isPortable_ = false, startTask_ = false;
  bool isUpdating_ = false;
  bool stopped_ = false;  // the waiting for the check ended
  std::unique_ptr<TUpdateCheckJob> job_;
  QTimer statusPoll_;  // Cancel of the status window
};
