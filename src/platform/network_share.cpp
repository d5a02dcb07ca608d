#include "platform/network_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/prompt_process.h"
#include "platform/temp_files.h"
#include "platform/volumes.h"
#include "platform/win_errors.h"

namespace {

constexpr int kMountTimeoutMs = 90000;
constexpr int kInfoTimeoutMs = 20000;

// A share reached with an account: its "//server/share" name, the account and the mount's URI.
struct TShareMount {
  QString RemoteName;
  QString User;
  QString Uri;
};

struct TShareState {
  std::mutex mutex;
  QString user;        // guarded by mutex: the account of the last connection
  QString remoteName;  // guarded by mutex: the share of the last connection
  // guarded by mutex: every share reached with an account, for ResolveNetworkPath
  std::vector<TShareMount> reached;
  // guarded by mutex: the mounts this program made, in order; DisconnectNetworkPath ends the latest
  std::vector<TShareMount> own;
  TUserAccount kept;   // guarded by mutex
  QString errorText;   // guarded by mutex
};

TShareState& State() {
  static TShareState state;
  return state;
}

void SetErrorText(const QString& text) {
  std::lock_guard lock(State().mutex);
  State().errorText = text;
}

struct TShareName {
  QString Server;
  QString Share;
  QString Rest;  // below the share, with its leading "/", or empty
};

// "//server/share/rest" or "smb://server/share/rest".
bool ParseShareName(const QString& path, TShareName& name) {
  QString p;
  if (path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive)) p = path.mid(6);
  else if (path.startsWith(QLatin1String("//"))) p = path.mid(2);
  else return false;
  qsizetype s1 = p.indexOf(QLatin1Char('/'));
  if (s1 <= 0) return false;
  qsizetype s2 = p.indexOf(QLatin1Char('/'), s1 + 1);
  name.Server = p.left(s1);
  name.Share = s2 < 0 ? p.mid(s1 + 1) : p.mid(s1 + 1, s2 - s1 - 1);
  name.Rest = s2 < 0 ? QString() : p.mid(s2);
  if (name.Rest == QLatin1String("/")) name.Rest.clear();
  return !name.Share.isEmpty();
}

QString RemoteNameOf(const TShareName& n) { return QStringLiteral("//") + n.Server + QLatin1Char('/') + n.Share; }

// "DOMAIN\user" splits into its parts.
void SplitUser(const QString& account, QString& domain, QString& user) {
  qsizetype bs = account.indexOf(QLatin1Char('\\'));
  domain = bs < 0 ? QString() : account.left(bs);
  user = bs < 0 ? account : account.mid(bs + 1);
}

// smb://[domain;user@]server/share: the user belongs to the mount's identity.
QString ShareUri(const TShareName& n, const QString& account) {
  QString uri = QStringLiteral("smb://");
  if (!account.isEmpty()) {
    QString domain, user;
    SplitUser(account, domain, user);
    if (!domain.isEmpty()) uri += QString::fromLatin1(QUrl::toPercentEncoding(domain)) + QLatin1Char(';');
    uri += QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char('@');
  }
  return uri + QString::fromLatin1(QUrl::toPercentEncoding(n.Server)) + QLatin1Char('/') +
         QString::fromLatin1(QUrl::toPercentEncoding(n.Share));
}

// The message part of "gio: URI: message" lines.
QString GioMessage(const QByteArray& errors) {
  QStringList lines;
  for (const QByteArray& raw : errors.split('\n')) {
    QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1String("gio: "))) {
      qsizetype sep = line.indexOf(QLatin1String(": "), line.indexOf(QLatin1String("://")) + 3);
      if (sep > 0) line = line.mid(sep + 2);
    }
    if (!line.isEmpty()) lines.append(line);
  }
  return lines.join(QLatin1Char(' '));
}

int CodeOfGioFailure(const QString& message) {
  auto has = [&](const char* word) { return message.contains(QLatin1String(word), Qt::CaseInsensitive); };
  if (has("already mounted")) return ERROR_SUCCESS;
  if (has("password") || has("logon") || has("login") || has("authenticat") || has("permission denied") ||
      has("access denied"))
    return ERROR_LOGON_FAILURE;
  if (has("timed out") || has("temporarily") || has("reset by peer") || has("busy")) return ERROR_NETNAME_DELETED;
  if (has("not found") || has("no such") || has("unknown host") || has("resolve") || has("unreachable") ||
      has("refused") || has("not exist"))
    return ERROR_BAD_NETPATH;
  return ERROR_UNEXP_NET_ERR;
}

// What to answer when gio asks; a missing value closes standard input (cancel).
struct TGioAnswers {
  QString User;
  QString Domain;
  const QString* Password = nullptr;
};

// Set by RunGioMount: the last mount succeeded only because the share was mounted already.
thread_local bool t_alreadyMounted = false;

int RunGioMount(const QStringList& args, const TGioAnswers& answers) {
  t_alreadyMounted = false;
  bool refusedPassword = false;
  QStringList asked;
  auto answer = [&](const QByteArray& prompt) -> std::optional<QByteArray> {
    QString key = QString::fromUtf8(prompt).section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
    if (asked.contains(key)) return std::nullopt;  // asked again: the answer was refused
    asked.append(key);
    if (key == QLatin1String("User") && !answers.User.isEmpty()) return answers.User.toUtf8();
    if (key == QLatin1String("Domain")) return answers.Domain.toUtf8();  // empty keeps the default
    if (key == QLatin1String("Password") && answers.Password) return answers.Password->toUtf8();
    if (key == QLatin1String("Password")) refusedPassword = true;
    return std::nullopt;
  };
  TPromptProcessResult r = RunPromptProcess(QStringList{QStringLiteral("gio")} + args, answer, kMountTimeoutMs);
  if (!r.Started) {
    SetErrorText(QStringLiteral("GVfs is not available: the program \"gio\" cannot be started (%1)")
                     .arg(QString::fromLocal8Bit(strerror(r.StartError))));
    return ERROR_NOT_SUPPORTED;
  }
  if (r.TimedOut) {
    SetErrorText(QStringLiteral("gio %1 did not finish in time").arg(args.join(QLatin1Char(' '))));
    return ERROR_TIMEOUT;
  }
  QString message = GioMessage(r.Errors);
  if (r.ExitCode == 0) return ERROR_SUCCESS;
  if (refusedPassword || (asked.contains(QStringLiteral("Password")) && message.isEmpty())) {
    SetErrorText(message.isEmpty() ? QStringLiteral("The share asks for a password") : message);
    return ERROR_LOGON_FAILURE;
  }
  SetErrorText(message.isEmpty() ? QStringLiteral("gio %1 failed").arg(args.join(QLatin1Char(' '))) : message);
  int code = CodeOfGioFailure(message);
  t_alreadyMounted = code == ERROR_SUCCESS;
  return code;
}

int MountShare(const QString& uri, const TGioAnswers& answers) {
  return RunGioMount({QStringLiteral("mount"), uri}, answers);
}

// Up to three attempts while the network is busy (64).
int MountShareWithRetries(const QString& uri, const TGioAnswers& answers, const TNetworkRetryPause& pause) {
  int r = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) {
      if (pause)
        pause(kNetworkRetryDelayMs);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(kNetworkRetryDelayMs));
    }
    r = MountShare(uri, answers);
    if (r != ERROR_NETNAME_DELETED) break;
  }
  return r;
}

// The GVfs folder of a mounted share URI, or empty.
QString LocalPathOfUri(const QString& uri) {
  TPromptProcessResult r = RunPromptProcess({QStringLiteral("gio"), QStringLiteral("info"), uri}, {}, kInfoTimeoutMs);
  if (!r.Started || r.ExitCode != 0) return {};
  for (const QByteArray& line : r.Output.split('\n')) {
    if (line.startsWith("local path: ")) {
      QString local = DecodeFileName(line.mid(12).trimmed());
      return DirectoryExists(local) ? local : QString();
    }
  }
  return {};
}

// The longest fstab entry holding Path, if it is a network mount that is not mounted; -1 when none.
// A local disk planned in fstab but not mounted stays unmounted: it is not available, never
// mounted behind the user's back.
qsizetype UnmountedFstabEntry(const TMountTable& fstab, const QString& path) {
  QString p = NormalizeMountPath(path);
  if (p.isEmpty()) return -1;
  qsizetype i = FindMountOf(fstab, p);
  if (i < 0 || !IsNetworkFsType(fstab[i].FsType)) return -1;
  for (const TMountEntry& m : ReadMountTable())
    if (m.MountPoint == fstab[i].MountPoint) return -1;
  return i;
}

}  // namespace

int PrepareNetResource(const QString& path, TNetResource& resource) {
  resource = TNetResource{};
  TShareName n;
  if (ParseShareName(path, n)) {
    resource.RemoteName = RemoteNameOf(n);
    return ERROR_NOT_CONNECTED;
  }
  QString p = NormalizeMountPath(path);
  if (p.isEmpty()) return ERROR_NOT_CONNECTED;
  if (GetDriveKind(p) == DRIVE_REMOTE) {
    TMountTable table = ReadMountTable();
    qsizetype i = FindMountOf(table, p);
    if (i >= 0) {
      resource.LocalName = table[i].MountPoint;
      resource.RemoteName = table[i].Source;
      return ERROR_SUCCESS;
    }
  }
  // A planned but unmounted network mount still names its share.
  TMountTable fstab = ReadFstab();
  qsizetype f = UnmountedFstabEntry(fstab, p);
  if (f >= 0) {
    resource.LocalName = fstab[f].MountPoint;
    resource.RemoteName = fstab[f].Source;
  }
  return ERROR_NOT_CONNECTED;
}

// Records a share reached with an account; Own marks a mount this program made and must end.
// A share mounted by an earlier connection of ours stays ours.
void RememberMount(const TShareMount& mount, bool own) {
  TShareState& s = State();
  std::lock_guard lock(s.mutex);
  auto same = [&](const TShareMount& m) { return m.Uri == mount.Uri; };
  if (std::none_of(s.reached.begin(), s.reached.end(), same)) s.reached.push_back(mount);
  if (own && std::none_of(s.own.begin(), s.own.end(), same)) s.own.push_back(mount);
}

int ConnectNetworkPath(const QString& path, const QString& userName, const TUserAccount& account, bool readOnly,
                       const TNetworkLogonPrompt& logon, const TNetworkRetryPause& pause) {
  TShareState& s = State();
  {
    std::lock_guard lock(s.mutex);
    s.user.clear();
    s.remoteName.clear();
    s.errorText.clear();
  }
  TNetResource res;
  int r = PrepareNetResource(path, res);
  TShareName n;
  bool isShare = ParseShareName(path, n);
  QString interactiveUri;
  if (r != ERROR_SUCCESS) {
    if (!isShare) {
      r = AddNetworkConnection(path);
    } else if (!account.Username.isEmpty()) {
      QString domain, user, uri = ShareUri(n, account.Username);
      SplitUser(account.Username, domain, user);
      r = MountShareWithRetries(uri, {user, domain, &account.Password}, pause);
      if (r == ERROR_SUCCESS) {
        {
          std::lock_guard lock(s.mutex);
          s.user = account.Username;
        }
        RememberMount({RemoteNameOf(n), account.Username, uri}, !t_alreadyMounted);
      }
    } else if (!LocalPathOfUri(ShareUri(n, {})).isEmpty()) {
      r = ERROR_SUCCESS;  // reachable with what the session already has
    } else if (userName.isEmpty()) {
      r = ERROR_LOGON_FAILURE;
    } else {
      r = MountShareWithRetries(ShareUri(n, {}), {userName, {}, nullptr}, pause);
    }
  }
  if (r != ERROR_SUCCESS && r != ERROR_BAD_NETPATH && r != ERROR_NOT_SUPPORTED && isShare && logon) {
    // Ask until a connection succeeds or the user cancels; a wrong password asks again.
    for (;;) {
      TUserAccount a{account.Username.isEmpty() ? userName : account.Username, {}};
      if (!logon(res.RemoteName, a)) {
        r = ERROR_CANCELLED;
        break;
      }
      QString domain, user;
      SplitUser(a.Username, domain, user);
      interactiveUri = ShareUri(n, a.Username);
      r = MountShare(interactiveUri, {user, domain, &a.Password});
      if (r == ERROR_SUCCESS) {
        // The session keeps what its user typed in: resolved, never ended by us.
        RememberMount({RemoteNameOf(n), a.Username, interactiveUri}, false);
        break;
      }
    }
  }
  if (r == ERROR_SUCCESS) {
    std::lock_guard lock(s.mutex);
    s.remoteName = res.RemoteName;
  }
  if (r == ERROR_SUCCESS && !interactiveUri.isEmpty() && !readOnly) {
    QString local = LocalPathOfUri(interactiveUri);
    if (local.isEmpty() || !CheckWriteAccess(local)) r = ERROR_ACCESS_DENIED;
  }
  return r;
}

int AddNetworkConnection(const QString& path) {
  TShareName n;
  if (ParseShareName(path, n)) return MountShare(ShareUri(n, {}), {});
  TMountTable fstab = ReadFstab();
  qsizetype f = UnmountedFstabEntry(fstab, path);
  if (f < 0) return ERROR_NOT_CONNECTED;
  TPromptProcessResult r = RunPromptProcess(
      {QStringLiteral("mount"), QStringLiteral("-T"), SystemTables().Fstab, fstab[f].MountPoint}, {}, kMountTimeoutMs);
  if (r.Started && !r.TimedOut && r.ExitCode == 0) return ERROR_SUCCESS;
  SetErrorText(r.Started ? QString::fromLocal8Bit(r.Errors).trimmed() : QStringLiteral("mount cannot be started"));
  return ERROR_NOT_CONNECTED;
}

bool ReconnectNetworkPath(const QString& path) { return AddNetworkConnection(path) == ERROR_SUCCESS; }

bool PathAvailable(const QString& path) {
  return GetPathKind(path) != PATH_UNKNOWN || (ReconnectNetworkPath(path) && GetPathKind(path) != PATH_UNKNOWN);
}

bool IsPathAccessible(const QString& path) {
  QString p = ResolveNetworkPath(path);
  if (p.isEmpty()) return false;
  // A path longer than one call can name goes through its open folder.
  TPathAt at(p);
  struct statvfs sv;
  return at.Error() == 0 && ::statvfs(at.Path(), &sv) == 0;
}

bool CheckWriteAccess(const QString& dir) {
  QString d = ResolveNetworkPath(dir);
  while (d.size() > 1 && d.endsWith(QLatin1Char('/'))) d.chop(1);
  if (d.isEmpty()) return false;
  // Create the missing folders, remembering them to remove them again.
  QStringList created;
  // The error of what failed outlasts the clean-up.
  auto removeCreated = [&] {
    const int code = GetLastWinError();
    for (qsizetype i = created.size() - 1; i >= 0; --i) RemoveDirectoryPath(created[i]);
    SetLastWinError(code);
  };
  if (!DirectoryExists(d)) {
    QStringList missing;
    for (QString p = d; !p.isEmpty() && p != QLatin1String("/") && !DirectoryExists(p);
         p = p.left(qMax<qsizetype>(p.lastIndexOf(QLatin1Char('/')), 1)))
      missing.prepend(p);
    for (const QString& p : missing) {
      // A link where a folder belongs in a confined tree is replaced by the folder.
      if (!ForceDirectories(p)) {
        removeCreated();
        return false;
      }
      created.append(p);
    }
  }
  // A file of our own that takes no name in the folder: anonymous where the
  // file system allows it, else a locked private name unlinked at once, which
  // the next run's sweep removes should this one be killed in between.
  const int fd = CreatePrivateTempFile(d, QStringLiteral("probe"));
  if (fd >= 0) ::close(fd);
  removeCreated();
  return fd >= 0;
}

QString GetConnectedRemoteName() {
  std::lock_guard lock(State().mutex);
  return State().remoteName;
}

bool GetConnectedUser(QString& userName) {
  std::lock_guard lock(State().mutex);
  userName = State().user;
  return !userName.isEmpty();
}

void SetUserAccount(const QString& userName, const QString& password, TUserAccount& account) {
  account.Username = userName;
  account.Password = password;
}

void RememberUserAccount(const QString& userName, const QString& password) {
  std::lock_guard lock(State().mutex);
  SetUserAccount(userName, password, State().kept);
}

int DisconnectNetworkPath(QString& remoteName, QString& userName) {
  TShareState& s = State();
  QString uri;
  {
    std::lock_guard lock(s.mutex);
    if (s.own.empty()) {
      remoteName = s.remoteName;
      userName = s.user;
      s.remoteName.clear();
      s.user.clear();
      return -1;
    }
    const TShareMount m = s.own.back();
    s.own.pop_back();
    std::erase_if(s.reached, [&](const TShareMount& r) { return r.Uri == m.Uri; });
    remoteName = m.RemoteName;
    userName = m.User;
    uri = m.Uri;
    s.remoteName.clear();
    s.user.clear();
    s.kept = TUserAccount{};
  }
  int r = RunGioMount({QStringLiteral("mount"), QStringLiteral("-u"), uri}, {});
  if (r != ERROR_SUCCESS && GetNetworkErrorText().contains(QLatin1String("not mounted"), Qt::CaseInsensitive))
    r = ERROR_NOT_CONNECTED;
  return r;
}

void CloseNetworkConnection() {
  QString remote, user;
  while (DisconnectNetworkPath(remote, user) != -1) {
  }
}

QString ResolveNetworkPath(const QString& path) {
  if (!IsNetworkName(path)) return path;
  TShareName n;
  if (!ParseShareName(path, n)) return {};  // "//server" alone names no share
  QStringList uris;
  {
    // The latest account connection to this share first, then one the session made.
    std::lock_guard lock(State().mutex);
    const std::vector<TShareMount>& reached = State().reached;
    for (auto m = reached.rbegin(); m != reached.rend(); ++m)
      if (m->RemoteName.compare(RemoteNameOf(n), Qt::CaseInsensitive) == 0) uris.append(m->Uri);
  }
  uris.append(ShareUri(n, {}));
  for (const QString& uri : uris) {
    QString local = LocalPathOfUri(uri);
    if (!local.isEmpty()) return local + n.Rest;
  }
  return {};
}

bool ResolveLocalName(const QString& name, QString& local) {
  local = ResolveNetworkPath(name);
  return !(local.isEmpty() && IsNetworkName(name));
}

QString GetNetworkErrorText() {
  std::lock_guard lock(State().mutex);
  return State().errorText;
}

