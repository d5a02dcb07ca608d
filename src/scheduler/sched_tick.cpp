#include "scheduler/sched_tick.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <time.h>

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <optional>

#include "foundation/date_time.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "scheduler/next_run.h"
#include "scheduler/task_error.h"
#include "scheduler/task_service.h"
#include "scheduler/task_texts.h"

namespace {

// An instant older than this when its tick comes was missed.
constexpr int64_t kMissedAfterMs = 2 * 60 * 1000;
// What the first tick of a store looks back on: the waker's first call comes
// within a minute of the first task.
constexpr int64_t kFirstTickMs = 60 * 1000;
// Growth of the suspended time that counts as a wake-up (clock noise stays below).
constexpr int64_t kWakeMs = 1000;

struct TTickState {
  bool Known = false;  // a tick ran before
  int64_t LastMs = 0;
  QByteArray BootId;
  int64_t SleptMs = 0;
  std::map<QByteArray, QByteArray> Digests;  // service path -> digest of its definition
};

TTickState ParseState(const QByteArray& bytes) {
  TTickState state;
  for (const QByteArray& line : bytes.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QByteArray key = line.left(eq), value = line.mid(eq + 1);
    bool ok = false;
    if (key == "LastTick") state.LastMs = value.toLongLong(&ok), state.Known = ok;
    else if (key == "BootId") state.BootId = value;
    else if (key == "Slept") state.SleptMs = value.toLongLong();
    else if (key == "Task") {
      const qsizetype space = value.indexOf(' ');
      if (space > 0) state.Digests[QByteArray::fromPercentEncoding(value.mid(space + 1))] = value.left(space);
    }
  }
  return state;
}

QByteArray FormatState(const TTickState& state) {
  QByteArray text = "LastTick=" + QByteArray::number(qlonglong(state.LastMs)) + "\nBootId=" + state.BootId +
                    "\nSlept=" + QByteArray::number(qlonglong(state.SleptMs)) + "\n";
  // A name written into the store by hand may hold a line break.
  for (const auto& [path, digest] : state.Digests)
    text += "Task=" + digest + ' ' + QByteArray(path).replace('%', "%25").replace('\n', "%0A").replace('\r', "%0D") + '\n';
  return text;
}

struct TFoundTask {
  QString Folder;
  QString Name;
  QString Path;
  TTaskDefinition Definition;
};

QString JoinPath(const QString& folder, const QString& name) {
  return (folder.endsWith(u'\\') ? folder : folder + u'\\') + name;
}

void CollectTasks(const TTaskStore& store, const QString& folder, std::vector<TFoundTask>& out) {
  for (TStoredTask& task : store.Tasks(folder))
    if (task.Readable) out.push_back({folder, task.Name, JoinPath(folder, task.Name), std::move(task.Definition)});
  for (const QString& sub : store.Folders(folder)) CollectTasks(store, JoinPath(folder, sub), out);
}

bool InBoundaries(const TTaskTrigger& t, int64_t nowMs) {
  bool zone = false;
  const TDateTime start = IsoTextToDateTime(t.StartBoundary, zone);
  const TDateTime end = IsoTextToDateTime(t.EndBoundary, zone);
  return (start < 1 || LocalDateTimeToEpochMs(start) <= nowMs) && (end < 1 || nowMs <= LocalDateTimeToEpochMs(end));
}

// When a task starts, in milliseconds from now: the earliest of the reasons
// it fires; none when nothing fires.
using TStartDelay = std::optional<int64_t>;

void Offer(TStartDelay& delay, int64_t ms) {
  ms = std::max<int64_t>(ms, 0);
  if (!delay || ms < *delay) delay = ms;
}

// Each enabled trigger of Type within its boundaries (and accepted by Also)
// starts its delay after an event SinceMs ago.
void OfferEvent(const TTaskDefinition& def, int type, int64_t nowMs, int64_t sinceMs, TStartDelay& delay,
                const std::function<bool(const TTaskTrigger&)>& also = {}) {
  for (const TTaskTrigger& t : def.Triggers)
    if (t.Type == type && t.Enabled && InBoundaries(t, nowMs) && (!also || also(t)))
      Offer(delay, IsoDurationToSeconds(t.Delay) * 1000 - sinceMs);
}

bool ConditionsAllow(const TTaskDefinition& def, const TTickFacts& facts) {
  if (def.Settings.DisallowStartIfOnBatteries && facts.OnBattery) return false;
  if (def.Settings.RunOnlyIfNetworkAvailable && !facts.NetworkUp) return false;
  return true;
}

// Whether the task will never run by time again and its end lies the task's
// deletion delay behind: every trigger needs an end for that.
bool IsExpired(const TTaskDefinition& def, int64_t nowMs) {
  if (def.Settings.DeleteExpiredTaskAfter.isEmpty() || def.Triggers.empty()) return false;
  int64_t lastEnd = 0;
  for (const TTaskTrigger& t : def.Triggers) {
    bool zone = false;
    const TDateTime end = IsoTextToDateTime(t.EndBoundary, zone);
    if (end < 1) return false;
    lastEnd = std::max(lastEnd, LocalDateTimeToEpochMs(end));
  }
  return lastEnd + IsoDurationToSeconds(def.Settings.DeleteExpiredTaskAfter) * 1000 <= nowMs;
}

QByteArray Digest(const TTaskStore& store, const TFoundTask& task) {
  return QCryptographicHash::hash(store.TaskXml(task.Folder, task.Name).toUtf8(), QCryptographicHash::Sha256).toHex();
}

QByteArray FirstLine(const QString& file) {
  QByteArray bytes;
  if (ReadSmallFile(file, bytes, 4096) != 0) return {};
  return bytes.split('\n').value(0).trimmed();
}

}  // namespace

TTickFacts ReadTickFacts() {
  TTickFacts facts;
  facts.NowMs = NowEpochMs();
  facts.BootId = FirstLine(QStringLiteral("/proc/sys/kernel/random/boot_id"));
  timespec boot{}, mono{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  facts.SleptMs = (int64_t(boot.tv_sec) - mono.tv_sec) * 1000 + (boot.tv_nsec - mono.tv_nsec) / 1000000;
  facts.UpMs = int64_t(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
  // On battery: power supplies report whether they are online, and none is.
  bool anyOnline = false, anyReported = false;
  const QDir supplies(QStringLiteral("/sys/class/power_supply"));
  for (const QString& name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QByteArray online = FirstLine(supplies.filePath(name) + QStringLiteral("/online"));
    if (online.isEmpty()) continue;
    anyReported = true;
    anyOnline = anyOnline || online != "0";
  }
  facts.OnBattery = anyReported && !anyOnline;
  facts.NetworkUp = false;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next)
      if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK))
        facts.NetworkUp = true;
    freeifaddrs(list);
  }
  return facts;
}

int RunTick(TTaskStore& store, const TTickFacts& facts, const TStartTask& start, const TRandomMs& random) {
  std::vector<TFoundTask> tasks;
  CollectTasks(store, QStringLiteral("\\"), tasks);
  std::map<QByteArray, QByteArray> digests;
  for (const TFoundTask& task : tasks) digests[EncodeFileName(task.Path)] = Digest(store, task);

  // Claim the time since the last tick.
  TTickState before;
  store.UpdateTickState([&](QByteArray& bytes) {
    before = ParseState(bytes);
    TTickState after;
    after.LastMs = facts.NowMs;
    after.BootId = facts.BootId;
    after.SleptMs = facts.SleptMs;
    after.Digests = digests;
    bytes = FormatState(after);
  });
  // The first tick covers the minute before it, as if a tick had come then;
  // a clock set back runs nothing.
  if (!before.Known) before.LastMs = facts.NowMs - kFirstTickMs;
  if (facts.NowMs <= before.LastMs) return 0;
  const bool booted = !before.BootId.isEmpty() && before.BootId != facts.BootId;
  const bool woke = before.Known && !booted && facts.SleptMs - before.SleptMs >= kWakeMs;

  int wakerCode = 0;
  for (const TFoundTask& task : tasks) {
    const TTaskDefinition& def = task.Definition;
    if (IsExpired(def, facts.NowMs)) {
      if (const int code = DeleteTaskAndWaker(store, task.Folder, task.Name)) wakerCode = code;
      continue;
    }
    if (!def.Settings.Enabled) continue;
    const auto onTime = [&](int64_t at) { return at >= facts.NowMs - kMissedAfterMs || def.Settings.StartWhenAvailable; };
    int missed = 0;
    int64_t lastMissedMs = 0;
    for (int64_t at : DueInstants(def, before.LastMs, facts.NowMs)) {
      if (onTime(at)) continue;
      ++missed;
      lastMissedMs = std::max(lastMissedMs, at);
    }
    TStartDelay delay;
    for (const TTaskTrigger& t : def.Triggers) {
      const std::vector<int64_t> due = TriggerDueInstants(t, before.LastMs, facts.NowMs);
      const auto first = std::ranges::find_if(due, onTime);
      if (first == due.end()) continue;
      const int64_t randomMs = IsoDurationToSeconds(t.RandomDelay) * 1000;
      Offer(delay, *first + (randomMs > 0 ? random(randomMs) : 0) - facts.NowMs);
    }
    const QByteArray key = EncodeFileName(task.Path);
    const auto known = before.Digests.find(key);
    const bool registered = known == before.Digests.end() || known->second != digests[key];
    if (booted) OfferEvent(def, kTriggerBoot, facts.NowMs, facts.UpMs, delay);
    if (woke) OfferEvent(def, kTriggerEvent, facts.NowMs, 0, delay);
    if (registered) OfferEvent(def, kTriggerRegistration, facts.NowMs, 0, delay);
    if (missed > 0)
      store.UpdateRunState(task.Folder, task.Name, [&](TTaskRunState& state) {
        state.MissedRuns += missed;
        state.LastMissedTime = DateTimeToIsoText(EpochMsToLocalDateTime(lastMissedMs), false);
      });
    if (delay && ConditionsAllow(def, facts)) start(task.Path, *delay);
  }
  return wakerCode;
}

void FireLogon(TTaskStore& store, const TTickFacts& facts, const QString& user, const TStartTask& start) {
  std::vector<TFoundTask> tasks;
  CollectTasks(store, QStringLiteral("\\"), tasks);
  const auto forUser = [&](const TTaskTrigger& t) {
    // "HOST\user" and "user" name the same account here.
    const QString named = t.UserId.mid(t.UserId.lastIndexOf(u'\\') + 1);
    return named.isEmpty() || QString::compare(named, user, Qt::CaseInsensitive) == 0;
  };
  for (const TFoundTask& task : tasks) {
    TStartDelay delay;
    if (task.Definition.Settings.Enabled) OfferEvent(task.Definition, kTriggerLogon, facts.NowMs, 0, delay, forUser);
    if (delay && ConditionsAllow(task.Definition, facts)) start(task.Path, *delay);
  }
}

int64_t UniformRandomMs(int64_t maxMs) {
  return maxMs > 0 ? QRandomGenerator::global()->bounded(qint64(0), qint64(maxMs) + 1) : 0;
}
