/*
 * Runs the update check and, when the user accepts a found version, its download.
 * AutoCheckForUpdate and CheckForUpdate both lead into StartCheck, which creates the job; the
 * job's Done hands the result to UpdateCheckDone, and a Yes there goes on to OfferDownload.
 * isUpdating_ spans all of this, dialogs included, and keeps a second check from starting. Init
 * must come first, since it fills Settings and the configuration file name used for saving.
 */
#include "desktop/update_flow.h"

#include <QDir>
#include <QRandomGenerator>

#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/known_folders.h"
#include "program/program_folders.h"
#include "program/program_texts.h"

TUpdateFlow::TUpdateFlow(TUpdateViews& views) : views_(views) {
  ProgramVersion = ProgramVersion4();
  statusPoll_.setInterval(10);
  // The views only answer whether Cancel was pressed, so the timer asks every 10 ms while a
  // requested check runs.
  QObject::connect(&statusPoll_, &QTimer::timeout, [this] {
    if (job_ && views_.StatusCancelled()) {
      statusPoll_.stop();
      job_->Cancel();
    }
  });
}

TUpdateFlow::~TUpdateFlow() = default;

void TUpdateFlow::Init(const QString& cfgName, bool updateCheck, bool isPortable, bool startTask) {
  cfgName_ = cfgName;
  updateCheck_ = updateCheck;
  isPortable_ = isPortable;
  startTask_ = startTask;
  // The loader also takes general settings; handing it a copy keeps VkSettings as it is.
  TVkSettings unused = VkSettings;
  LoadUpdateSettings(cfgName, unused, Settings);
}

// A failed write is shown and the flow goes on; other exceptions pass through.
void TUpdateFlow::Save(const std::function<void()>& write) {
  try {
    write();
  } catch (const EWriteError& e) {
    views_.ShowError(QString::fromUtf8(e.what()));
  }
}

void TUpdateFlow::AutoCheckForUpdate() {
  if (Quiet) return;
  if (Settings.UpdateDay == 0) {
    // The upper bound is exclusive, which gives 1 to 7. The day is saved even if the checks turn
    // out to be switched off below.
    Settings.UpdateDay = RandomDay ? RandomDay() : int(QRandomGenerator::global()->bounded(1, 8));
    Save([this] { SaveUpdateDay(cfgName_, Settings); });
  }
  if (!VkSettings.StartSettings.CheckUpdates || !updateCheck_ || isUpdating_) return;
  TDateTime checkDay = 0;
  if (!UpdateCheckDue(Date(), Settings.UpdateDay, Settings.LastUpdateCheck, checkDay)) return;
  // Saved before the check starts, so the day counts as used even if the server does not answer.
  Save([this, checkDay] { SaveUpdateCheckDate(cfgName_, Settings, checkDay); });
  // A version the user declined is not offered again.
  QString version = ProgramVersion;
  if (!Settings.LastCheckedVersion.isEmpty() && !IsOlderVersion(Settings.LastCheckedVersion, ProgramVersion, 4))
    version = Settings.LastCheckedVersion;
  StartCheck(version, false, true);
}

void TUpdateFlow::CheckForUpdate() {
  if (isUpdating_) return;
  views_.ShowStatus();
  Save([this] { SaveUpdateCheckDate(cfgName_, Settings, Date()); });
  // Compares with the program's own version, so that a version declined earlier can be offered
  // again.
  StartCheck(ProgramVersion, true, false);
  statusPoll_.start();
}

void TUpdateFlow::StopUpdateCheck() {
  // Makes CanEnd answer true and keeps UpdateCheckDone from offering an update.
  stopped_ = true;
  if (job_) job_->Cancel();
}

void TUpdateFlow::StartCheck(const QString& version, bool showFault, bool weekly) {
  isUpdating_ = true;
  stopped_ = false;
  THttpProxyParams proxy;
  GetProxyParams(VkSettings.StartSettings.ProxySettings, proxy);
  job_ = std::make_unique<TUpdateCheckJob>(Settings.Url, QString::fromLatin1(kUpdateVersionFile), version, proxy,
                                           ProgramSSLParams(), 4, showFault);
  // The weekly check says nothing while a run's windows are up.
  if (weekly) job_->CanEnd = [this] { return stopped_ || !views_.StatusOrProgressVisible(); };
  job_->Done = [this](TUpdateCheckJob& job) { UpdateCheckDone(job); };
  job_->Start();
}

void TUpdateFlow::UpdateCheckDone(TUpdateCheckJob& job) {
  statusPoll_.stop();
  views_.CloseStatus();
  const TUpdateCheckJob::TResult& r = job.Result();
  if (r.Status == usAvail && !stopped_) {
    const QString v = r.Version;
    const QString offer = Tr("There is an update available to\nVaultkeep Version %1").arg(v);
    if (isPortable_) {
      if (views_.Confirm(offer + u'\n' + Tr("Download updated portable version as zip file?")))
        views_.OpenLocation(QString::fromLatin1(kDownloadPage));
    } else {
      bool clean = Settings.CleanUpDl;
      int hash = Settings.CheckHash;
      // ShowFault is false for the weekly check, and its inverse goes in as showNeg. No saves the
      // version as checked; a result other than Yes or No saves nothing, so the version can come
      // up again.
      switch (views_.OfferUpdate(v, !job.ShowFault(), startTask_, clean, hash)) {
        case mrNo:
          Save([this, &v] { SaveCheckedVersion(cfgName_, Settings, v); });
          break;
        case mrYes:
          Settings.CleanUpDl = clean;
          Settings.CheckHash = hash;
          OfferDownload(job, v);
          break;
        default:
          break;
      }
    }
  } else if (job.ShowFault()) {
    if (r.Status == usNotAvail)
      views_.ShowInfo(Tr("There is no new update available!"));
    else if (r.Status == usNoServer)
      views_.ShowError(Tr("Update server is not available!") + u'\n' + r.ErrorMsg);
  }
  isUpdating_ = false;
  // Not freed inside its own handler.
  if (job_.get() == &job) job_.release()->deleteLater();
}

void TUpdateFlow::OfferDownload(TUpdateCheckJob& job, const QString& version) {
  // Yes writes the version as seen; only No keeps it in memory.
  const QString seen = Settings.LastCheckedVersion;
  // Each way out below calls this, so the version is saved whether or not the download worked.
  auto saveChecked = [this, &version, &seen] {
    Save([this, &version] { SaveCheckedVersion(cfgName_, Settings, version); });
    Settings.LastCheckedVersion = seen;
  };
  QString url, name;
  if (!job.GetDownloadInfo(url, name, QString())) {
    views_.ShowError(Tr("Update server is not available!") + u'\n' +
                     (job.Result().ErrorMsg.isEmpty() ? Tr("No download location") : job.Result().ErrorMsg));
    saveChecked();
    return;
  }
  QString dir = Settings.DownloadDir;
  if (dir.isEmpty()) {
    QString appData, documents, programs;
    GetProgramFolders(appData, documents, programs);
    dir = AddTrailingDelimiter(documents) + QStringLiteral("Vaultkeep/Setup/");
  }
  ForceDirectoriesXL(dir);
  const QString file = views_.ChooseDownloadFile(dir, name);
  if (file.isEmpty()) {
    saveChecked();
    return;
  }
  Settings.DownloadDir = ExtractFilePath(file);
  if (Settings.CleanUpDl) {
    // Clearing comes before the download, which might itself write a file matching the mask. Names
    // are appended directly, so DownloadDir must end with a delimiter. A file that cannot be
    // deleted is reported and the loop goes on.
    const QDir folder(Settings.DownloadDir);
    for (const QString& old : folder.entryList({QString::fromLatin1(kUpdateFileMask)}, QDir::Files | QDir::System))
      if (const int code = DeleteFileXL(Settings.DownloadDir + old, true))
        views_.ShowError(Format(Tr("Error deleting \"%s\": %s"), {Settings.DownloadDir + old, SystemErrorMessage(code)}));
  }
  THttpProxyParams proxy;
  GetProxyParams(VkSettings.StartSettings.ProxySettings, proxy);
  QString error;
  if (!views_.Download(Format(Tr("Download Vaultkeep Version %s"), {version}), url, file, Settings.CheckHash, proxy,
                       ProgramSSLParams(), error)) {
    views_.ShowError(Format(Tr("Error on downloading update (%s)\nfrom \"%s\"\nto \"%s\""), {error, url, file}));
    saveChecked();
    return;
  }
  saveChecked();
  views_.OpenLocation(Settings.DownloadDir);
}
