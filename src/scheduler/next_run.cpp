#include "scheduler/next_run.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <limits>

#include "scheduler/task_texts.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// How far back a base instant can lie whose repetition reaches a window
// when the repetition has no duration of its own.
constexpr int kUnlimitedLookbackDays = 400;
// How far ahead the next run is looked for.
constexpr int kNextRunSearchDays = 366 * 30;
constexpr int kSearchWindowDays = 62;

QDateTime ToLocal(TDateTime dt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// The instant of Time on Day: in a gap of the clock, the gap's end; of a
// time that occurs twice, the first.
int64_t LocalInstant(QDate day, QTime time) {
  const QDateTime dt(day, time);
  if (dt.isValid()) {
    int64_t ms = dt.toMSecsSinceEpoch();
    for (const int64_t shift : {3600000, 1800000}) {
      const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(ms - shift);
      if (earlier.date() == day && earlier.time() == time) ms -= shift;
    }
    return ms;
  }
  const QTimeZone::OffsetData next = QTimeZone::systemTimeZone().nextTransition(day.startOfDay());
  return next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : kNever;
}

// A boundary text as local date and time; false when empty or unreadable.
bool Boundary(const QString& text, QDateTime& local) {
  bool hasZone = false;
  const TDateTime dt = IsoTextToDateTime(text, hasZone);
  if (dt < 1) return false;
  local = ToLocal(dt);
  return local.date().isValid() && local.time().isValid();
}

bool Bit(uint32_t mask, int bit) { return (mask >> bit) & 1u; }

// Whether the trigger fires on Day, a day not before its start.
bool IsRunDay(const TTaskTrigger& t, QDate start, QDate day) {
  const int dow = day.dayOfWeek() % 7;  // 0 Sunday
  switch (t.Type) {
    case kTriggerTime:
      return day == start;
    case kTriggerDaily:
      return start.daysTo(day) % std::max(t.DaysInterval, 1) == 0;
    case kTriggerWeekly: {
      // Weeks begin on Sunday and count from the start's week.
      const QDate startWeek = start.addDays(-(start.dayOfWeek() % 7));
      const int64_t week = startWeek.daysTo(day) / 7;
      return Bit(uint32_t(t.DaysOfWeek), dow) && week % std::max(t.WeeksInterval, 1) == 0;
    }
    case kTriggerMonthly:
      return Bit(uint32_t(t.MonthsOfYear), day.month() - 1) &&
             (Bit(t.DaysOfMonth, day.day() - 1) ||
              ((t.DaysOfMonth & kLastDayOfMonthBit) && day.day() == day.daysInMonth()));
    case kTriggerMonthlyDow: {
      if (!Bit(uint32_t(t.MonthsOfYear), day.month() - 1) || !Bit(uint32_t(t.DaysOfWeek), dow)) return false;
      const int week = (day.day() - 1) / 7;  // 0 first .. 4 fifth
      const bool last = day.day() + 7 > day.daysInMonth();
      return (week < 4 && Bit(uint32_t(t.WeeksOfMonth), week)) || (last && (t.WeeksOfMonth & kLastWeekOfMonthBit));
    }
    default:
      return false;
  }
}

bool IsTimeTrigger(int type) { return type >= kTriggerTime && type <= kTriggerMonthlyDow; }

void AddTriggerInstants(const TTaskTrigger& t, int64_t after, int64_t upTo, std::vector<int64_t>& out) {
  QDateTime start, end;
  if (!t.Enabled || !IsTimeTrigger(t.Type) || !Boundary(t.StartBoundary, start)) return;
  const int64_t endMs = Boundary(t.EndBoundary, end) ? end.toMSecsSinceEpoch() : kNever;
  const int64_t interval = IsoDurationToSeconds(t.RepetitionInterval) * 1000;
  const int64_t duration = interval > 0 ? IsoDurationToSeconds(t.RepetitionDuration) * 1000 : 0;
  const bool unlimited = interval > 0 && duration == 0;
  const int lookback = unlimited ? kUnlimitedLookbackDays : int(duration / kMsPerDay) + 2;

  const QDate startDay = start.date();
  const QDate first = std::max(startDay, QDateTime::fromMSecsSinceEpoch(after).date().addDays(-lookback));
  const QDate last = QDateTime::fromMSecsSinceEpoch(std::min(upTo, endMs)).date().addDays(1);
  if (first > last) return;
  std::vector<int64_t> bases;
  for (QDate day = first; day <= last; day = day.addDays(1))
    if (IsRunDay(t, startDay, day)) bases.push_back(LocalInstant(day, start.time()));
  if (unlimited && t.Type != kTriggerTime) {
    // An endless repetition runs until the next day the trigger fires.
    for (QDate day = last.addDays(1); day <= last.addDays(kUnlimitedLookbackDays); day = day.addDays(1))
      if (IsRunDay(t, startDay, day)) {
        bases.push_back(LocalInstant(day, start.time()));
        break;
      }
  }
  const int64_t limit = std::min(upTo, endMs);
  // Repetitions begun on different days whose instants coincide (their
  // bases a whole number of intervals apart) are merged before any instant
  // is made: a repetition that lasts many days costs once per instant, not
  // once per instant and day it began on.
  struct TSpan {
    int64_t phase, base, stop;
  };
  std::vector<TSpan> spans;
  for (size_t i = 0; i < bases.size(); ++i) {
    const int64_t base = bases[i];
    if (base == kNever) continue;
    if (interval <= 0) {
      if (base > after && base <= limit) out.push_back(base);
      continue;
    }
    int64_t stop = duration > 0 ? base + duration : t.Type == kTriggerTime || i + 1 == bases.size() ? kNever : bases[i + 1];
    stop = std::min(stop, limit + 1);
    if (stop > after + 1 && base < stop) spans.push_back({((base % interval) + interval) % interval, base, stop});
  }
  std::sort(spans.begin(), spans.end(),
            [](const TSpan& a, const TSpan& b) { return a.phase != b.phase ? a.phase < b.phase : a.base < b.base; });
  for (size_t i = 0; i < spans.size();) {
    TSpan span = spans[i];
    for (++i; i < spans.size() && spans[i].phase == span.phase && spans[i].base <= span.stop; ++i)
      span.stop = std::max(span.stop, spans[i].stop);
    // The first repetition after After, then every interval before Stop.
    const int64_t k = after >= span.base ? (after - span.base) / interval + 1 : 0;
    for (int64_t at = span.base + k * interval; at < span.stop; at += interval) out.push_back(at);
  }
}

void SortUnique(std::vector<int64_t>& out) {
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

std::vector<int64_t> DueInstants(const TTaskDefinition& def, int64_t after, int64_t upTo) {
  std::vector<int64_t> out;
  if (!def.Settings.Enabled || upTo <= after) return out;
  for (const TTaskTrigger& t : def.Triggers) AddTriggerInstants(t, after, upTo, out);
  SortUnique(out);
  return out;
}

std::vector<int64_t> TriggerDueInstants(const TTaskTrigger& t, int64_t after, int64_t upTo) {
  std::vector<int64_t> out;
  if (upTo > after) AddTriggerInstants(t, after, upTo, out);
  SortUnique(out);
  return out;
}

std::optional<int64_t> NextRunInstant(const TTaskDefinition& def, int64_t after) {
  if (!def.Settings.Enabled) return std::nullopt;
  // Skip ahead to the earliest start: nothing fires before it.
  int64_t from = after;
  int64_t earliest = kNever;
  for (const TTaskTrigger& t : def.Triggers) {
    QDateTime start;
    if (t.Enabled && IsTimeTrigger(t.Type) && Boundary(t.StartBoundary, start))
      earliest = std::min<int64_t>(earliest, start.toMSecsSinceEpoch());
  }
  if (earliest == kNever) return std::nullopt;
  from = std::max<int64_t>(from, earliest - 1);
  for (int64_t w = 0; w * kSearchWindowDays < kNextRunSearchDays; ++w) {
    const int64_t a = from + w * kSearchWindowDays * kMsPerDay;
    const std::vector<int64_t> due = DueInstants(def, a, a + kSearchWindowDays * kMsPerDay);
    if (!due.empty()) return due.front();
  }
  return std::nullopt;
}

int64_t LocalDateTimeToEpochMs(TDateTime dt) { return ToLocal(dt).toMSecsSinceEpoch(); }

TDateTime EpochMsToLocalDateTime(int64_t ms) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
  const QDate d = local.date();
  const QTime t = local.time();
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}
