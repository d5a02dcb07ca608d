/*
 * Makes a destination path reachable and reports its state and free space. Both public connect
 * functions go through Connect, which resolves a label, classifies the path, then mounts a share
 * or checks a removable medium, and rewrites the caller's path on the way. GetDestinationInfo
 * classifies in the same order but has no prompter, and gives no sizes for a share;
 * TNetGetVolThread reads those in the background and publishes them through its atomic fields.
 */
#include "run/destination_info.h"

#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/network_share.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/network_logon.h"
#include "run/volume_paths.h"

namespace {

// The path kind, with one attempt to reconnect an unknown path.
int PathKindReconnected(const QString& path) {
  int kind = GetPathKind(path);
  // The kind is read again only after a successful reconnect; otherwise PATH_UNKNOWN stays and the
  // callers treat the path as unreachable.
  if (kind == PATH_UNKNOWN && ReconnectNetworkPath(path)) kind = GetPathKind(path);
  return kind;
}

QString LocalInfo(const QString& path, const TVkLogSettings& prefs) {
  return QStringLiteral(" (") + SizeToText(false, GetDiskFree(path), prefs) + Tr(" free of ") +
         SizeToText(false, GetDiskSize(path), prefs) + QLatin1Char(')');
}

bool Connect(const QString& title, const QString& userName, const QString& password, Prompter* prompts,
             QString& path) {
  QString label;
  if (ResolveVolumePath(path, label, prompts) == kVolumeMissing) return false;
  const int kind = PathKindReconnected(path);
  if (kind == PATH_UNKNOWN) return false;
  if (kind == PATH_NETWORK) {
    QString pwd = password;
    // Without a user name no password is asked for and the connection is tried with the account as
    // given. A quiet run or a cancelled prompt ends here, before any connection is made.
    if (!userName.isEmpty() && pwd.isEmpty()) {
      const QString message =
          TryFormat(Tr("Network connection to \"%s\" for user \"%s\" requires a password!"), {path, userName});
      if (!prompts || !prompts->InputPassword(title, message, pwd)) return false;
      RememberUserAccount(userName, pwd);
    }
    if (ConnectNetworkPath(path, GetLogonUserName(), TUserAccount{userName, pwd}, true, NetworkLogonPrompt(prompts),
                           NetworkRetryPause()) != 0)
      return false;
    // A share is reached through the folder where it is mounted.
    const QString local = ResolveNetworkPath(path);
    if (local.isEmpty()) return false;
    path = local;
    return true;
  }
  if (kind == PATH_REMOVABLE) {
    QString volume;
    // The label text is dropped; only whether it could be read decides.
    return GetVolumeLabel(path, volume);
  }
  return true;
}

}  // namespace

bool ConnectDestination(const QString& title, const QString& userName, const QString& password, Prompter* prompts,
                        QString& path) {
  return Connect(title, userName, password, prompts, path);
}

bool ConnectDestinationPath(const QString& title, QString& path, Prompter* prompts) {
  return Connect(title, QString(), QString(), prompts, path);
}

QString GetDestinationInfo(const QString& path, const TVkLogSettings& prefs, int& state) {
  const QString notAvailable = Tr("Backup destination not available");
  const QString local = Tr("Backup destination on local drive");
  if (IsVolumeLabelPath(path)) {
    QString p = path, label;
    // The null prompter keeps a mere status query from asking for a medium. The copy is resolved
    // because the text shows the resolved folder while the caller's path stays as it was.
    if (ResolveVolumePath(p, label, nullptr) != kVolumeResolved) {
      state = dsNotAvailable;
      return notAvailable;
    }
    state = dsLocal;
    return local + QLatin1Char(' ') + p + LocalInfo(p, prefs);
  }
  switch (PathKindReconnected(path)) {
    case PATH_NETWORK: state = dsServer; return Tr("Backup destination on server");
    case PATH_UNKNOWN:
      state = dsNotAvailable;
      return notAvailable;
    case PATH_NO_DRIVE:
      state = dsLocal;
      // A path without a drive is measured at the current directory.
      return local + LocalInfo(GetCurrentDir(), prefs);
    default:
      state = dsLocal;
      return local + LocalInfo(path, prefs);
  }
}

QString DestinationInfoText(const QString& path, const TVkLogSettings& prefs) {
  int state;
  return GetDestinationInfo(path, prefs, state);
}

bool IsRemovableOrNoRoot(const QString& path) {
  const int kind = GetDriveKind(path);
  return kind == DRIVE_REMOVABLE || kind == DRIVE_NO_ROOT_DIR;
}

int KeyModeOfPassword(const QString& pwd) {
  if (pwd.isEmpty()) return 0;
  // The size counts UTF-16 units: 15 give mode 1, 16 give mode 3.
  return pwd.size() > 15 ? 3 : 1;
}

TNetGetVolThread::TNetGetVolThread(const QString& netPath, std::function<void(TNetGetVolThread&)> onTerminate)
    : fPath(netPath) {
  // Connected before start(), so that the end of the query cannot be missed.
  if (onTerminate)
    connect(this, &QThread::finished, this, [this, onTerminate] { onTerminate(*this); }, Qt::QueuedConnection);
  start();
}

// run() writes to members of this class, so it must have ended before they are destroyed.
TNetGetVolThread::~TNetGetVolThread() { wait(); }

void TNetGetVolThread::run() {
  RunHost::current().sleepMs(200);
  const QString local = ResolveNetworkPath(fPath);
  if (local.isEmpty()) return;
  // A share that cannot be asked reports failure, not zero bytes free.
  if (!IsPathAccessible(local)) return;
  // Both sizes are stored before fSuccess, so a reader that sees true also sees them. A total of
  // zero counts as failure.
  nFree = GetDiskFree(local);
  nTotal = GetDiskSize(local);
  fSuccess = nTotal > 0;
}
