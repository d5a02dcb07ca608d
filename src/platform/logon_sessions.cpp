/*
 * Joins two sources: logind, which knows each session's user, class and start, and the cgroup
 * files in /proc, which tell in which session a process runs. The session id is the key that links
 * them. ReadSessions asks for the list of object paths and then for the properties of each, one
 * blocking call per session. The lookups by user and the count of sessions in use are built on
 * that result.
 */
#include "platform/logon_sessions.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <cerrno>

#include "platform/logind.h"
#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "platform/win_errors.h"

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as TDateTime

// Adds the zone offset valid at that moment, not today's, so a time before a clock change keeps
// its own local hour. Example: 129600000000 microseconds are 1.5 days; in UTC the result is
// 25570.5, in a zone one hour ahead 1/24 more.
double LocalDateTimeFromUnixMicros(qint64 micros) {
  time_t secs = time_t(micros / 1000000);
  tm local{};
  localtime_r(&secs, &local);
  return kUnixEpochDays + (double(secs) + double(local.tm_gmtoff) + double(micros % 1000000) / 1e6) / 86400.0;
}

// Remote is looked at only for class "user": an ssh login gives 10, a local desktop 2. A property
// map without Class ends as unknown.
int LogonTypeOf(const QVariantMap& p) {
  QString cls = p.value(QStringLiteral("Class")).toString();
  if (cls == QLatin1String("user"))
    return p.value(QStringLiteral("Remote")).toBool() ? LogonTypeRemoteInteractive : LogonTypeInteractive;
  if (cls == QLatin1String("background")) return LogonTypeBatch;
  return LogonTypeUnknown;  // greeter, lock screen, manager
}

// A property that is absent reads as an empty text or 0, so an incomplete map still gives an entry
// instead of an error. Timestamp counts microseconds since 1970 in UTC.
TSessionData SessionFrom(const QVariantMap& p) {
  TSessionData d;
  d.UserLuid = p.value(QStringLiteral("Id")).toString();
  d.UserName = p.value(QStringLiteral("Name")).toString();
  d.LogonType = LogonTypeOf(p);
  d.LogonTime = LocalDateTimeFromUnixMicros(p.value(QStringLiteral("Timestamp")).toLongLong());
  return d;
}

bool IsInteractive(int type) { return type == LogonTypeInteractive || type == LogonTypeRemoteInteractive; }

// Object paths of all sessions in logind's order.
bool ListSessionPaths(QList<QString>& paths) {
  QDBusMessage reply;
  if (!CallLogindManager(QStringLiteral("ListSessions"), {}, &reply) || reply.arguments().isEmpty()) return false;
  const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    QString id, user, seat;
    uint uid = 0;
    QDBusObjectPath path;
    arg.beginStructure();
    // The fields are read from a stream, so their types and order must match the structure logind
    // sends. Uid, user and seat are read only to reach the path behind them.
    arg >> id >> uid >> user >> seat >> path;
    arg.endStructure();
    paths.append(path.path());
  }
  arg.endArray();
  return true;
}

// Sessions are appended, not replaced. When raw is given it grows in step, so equal indexes mean
// the same session.
bool ReadSessions(TSessionList& sessions, QList<QVariantMap>* raw = nullptr) {
  QList<QString> paths;
  if (!ListSessionPaths(paths)) return false;
  for (const QString& path : paths) {
    QVariantMap p;
    // A session may end between the listing and this call; it is left out and the others still
    // count.
    if (!GetLogindProperties(path, QLatin1String(kLogindSession), p)) continue;
    sessions.append(SessionFrom(p));
    if (raw) raw->append(p);
  }
  return true;
}

// "0::/user.slice/user-1000.slice/session-3.scope" gives "3".
QString SessionOfCgroup(const QByteArray& cgroup) {
  qsizetype at = cgroup.indexOf("/session-");
  // A process outside a session scope, such as a system service, has no such part and belongs to
  // no session.
  if (at < 0) return {};
  qsizetype end = cgroup.indexOf(".scope", at);
  if (end < 0) return {};
  // "/session-" has 9 characters. For "/session-c2.scope" the suffix starts 11 after the slash, so
  // 11 - 9 = 2 characters, "c2", are taken.
  return QString::fromUtf8(cgroup.mid(at + 9, end - at - 9));
}

}  // namespace

// Data is written only when all checks pass; on false the caller's value is unchanged.
bool GetCurrentSession(TSessionData& data) {
  QDBusMessage reply;
  if (!CallLogindManager(QStringLiteral("GetSessionByPID"), {uint(getpid())}, &reply) || reply.arguments().isEmpty())
    return false;
  QVariantMap p;
  if (!GetLogindProperties(reply.arguments().constFirst().value<QDBusObjectPath>().path(),
                           QLatin1String(kLogindSession), p))
    return false;
  TSessionData d = SessionFrom(p);
  // A session that is open but in the background has another state than "active" and is refused,
  // just as a batch session is.
  if (!IsInteractive(d.LogonType) || p.value(QStringLiteral("State")).toString() != QLatin1String("active"))
    return false;
  data = d;
  return true;
}

double GetSessionLogonTime() {
  TSessionData d;
  if (GetCurrentSession(d)) return d.LogonTime;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalDateTimeFromUnixMicros(qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
}

int GetProcessLogonIds(long long excludePid, TLuidArray& ids) {
  ids.clear();
  QString proc = SystemTables().Proc;
  DIR* dir = ::opendir(EncodeFileName(proc).constData());
  if (!dir) return WinErrorFromErrno(errno);
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long long pid = strtoll(e->d_name, &end, 10);
    // Only names that are a number to their last character are processes: "self" stops at its
    // first letter and is skipped.
    if (end == e->d_name || *end != 0 || pid == excludePid) continue;
    // A process that ended meanwhile or hides its cgroup is skipped.
    QFile f(proc + QLatin1Char('/') + QString::fromLatin1(e->d_name) + QStringLiteral("/cgroup"));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QString id = SessionOfCgroup(f.readAll());
    // Many processes share a session, so each id is kept once, in the order in which /proc first
    // shows it.
    if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
  }
  ::closedir(dir);
  return ERROR_SUCCESS;
}

// Our own process is excluded, so a session that holds nothing else is not reported. List is
// appended to and stays untouched on failure, so a caller who wants only this result passes an
// empty one.
bool GetSessionsWithProcesses(TSessionList& list) {
  TLuidArray ids;
  if (GetProcessLogonIds(getpid(), ids) != ERROR_SUCCESS) return false;
  TSessionList sessions;
  if (!ReadSessions(sessions)) return false;
  for (const TSessionData& s : sessions)
    if (IsInteractive(s.LogonType) && ids.contains(s.UserLuid)) list.append(s);
  return true;
}

int CountActiveSessions() {
  TSessionList list;
  // Keeps "nobody is there" (0) apart from "could not be found out" (-1).
  return GetSessionsWithProcesses(list) ? int(list.size()) : -1;
}

int GetUserLogonType(const QString& userName) {
  TSessionList sessions;
  if (!ReadSessions(sessions)) return LogonTypeUnknown;
  // The first match decides, in logind's order: a user with a background session listed before a
  // desktop one counts as batch.
  for (const TSessionData& s : sessions)
    if (s.UserName.compare(userName, Qt::CaseInsensitive) == 0) return s.LogonType;
  return LogonTypeUnknown;
}

// False also when the user has no session or logind does not answer, since both give the unknown
// type.
bool IsBatchLogon(const QString& userName) { return GetUserLogonType(userName) == LogonTypeBatch; }
