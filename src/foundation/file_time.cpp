#include "foundation/file_time.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr int64_t kTicksPerMSec = 10000;
// 1601-01-01 relative to 1899-12-30, in milliseconds.
constexpr int64_t kMSecs1601 = -109205LL * 86400000LL;
// Ticks of 10000-01-01 00:00: the first invalid value.
constexpr uint64_t kFirstInvalidTicks = 2650467744000000000ULL;

// Offset of local time from UTC, in seconds, at UTC second t.
int64_t LocalOffsetAt(int64_t t) {
  time_t tt = time_t(t);
  struct tm lt;
  if (!localtime_r(&tt, &lt)) return 0;
  return lt.tm_gmtoff;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

bool IsValidFileTime(const FILETIME& ft) { return FileTimeToInt64(ft) < kFirstInvalidTicks; }

bool FileTimeToLocalFileTime(const FILETIME& ft, FILETIME& local) {
  if (!IsValidFileTime(ft)) return false;
  int64_t ticks = int64_t(FileTimeToInt64(ft));
  int64_t seconds = FloorDiv(ticks - kFileTimeUnixEpoch, kFileTimeTicksPerSecond);
  int64_t result = ticks + LocalOffsetAt(seconds) * kFileTimeTicksPerSecond;
  if (result < 0) return false;
  local = Int64ToFileTime(uint64_t(result));
  return true;
}

bool LocalFileTimeToFileTime(const FILETIME& local, FILETIME& ft) {
  if (!IsValidFileTime(local)) return false;
  int64_t ticks = int64_t(FileTimeToInt64(local));
  int64_t l = FloorDiv(ticks - kFileTimeUnixEpoch, kFileTimeTicksPerSecond);
  // Candidates: the offsets in force a day before and after. Of the UTC times that
  // show as this local time the earliest wins (the first of a repeated hour); a
  // local time in a gap takes the offset in force before the gap.
  int64_t before = LocalOffsetAt(l - 86400), after = LocalOffsetAt(l + 86400);
  int64_t best = 0;
  bool found = false;
  for (int64_t off : {before, after}) {
    if (LocalOffsetAt(l - off) == off && (!found || l - off < best)) {
      best = l - off;
      found = true;
    }
  }
  int64_t offset = found ? l - best : before;
  int64_t result = ticks - offset * kFileTimeTicksPerSecond;
  if (result < 0) return false;
  ft = Int64ToFileTime(uint64_t(result));
  return true;
}

bool FileTimeToDateTimeChecked(const FILETIME& ft, TDateTime& dt) {
  if (!IsValidFileTime(ft)) {
    dt = Now();
    return false;
  }
  int64_t ms = int64_t(FileTimeToInt64(ft) / kTicksPerMSec);  // SYSTEMTIME keeps milliseconds
  dt = MSecsToDateTime(ms + kMSecs1601);
  return true;
}

TDateTime FileTimeToDateTimeUtc(const FILETIME& ft) {
  TDateTime dt;
  FileTimeToDateTimeChecked(ft, dt);
  return dt;
}

bool FileTimeToLocalDateTime(const FILETIME& ft, TDateTime& dt) {
  FILETIME local;
  if (!FileTimeToLocalFileTime(ft, local)) {
    dt = Now();
    return false;
  }
  return FileTimeToDateTimeChecked(local, dt);
}

TDateTime FileTimeToLocalDateTimeDef(const FILETIME& ft) {
  TDateTime dt;
  return FileTimeToLocalDateTime(ft, dt) ? dt : EncodeDate(1980, 1, 1);
}

bool TryDosTimeToDateTime(int dosTime, TDateTime& dt) {
  auto v = uint32_t(dosTime);
  int date = int(v >> 16), time = int(v & 0xFFFF);
  return TryEncodeDateTime(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                           (time & 0x1F) * 2, 0, dt);
}

TDateTime FileDateToDateTimeSafe(int dosTime) {
  TDateTime dt;
  return TryDosTimeToDateTime(dosTime, dt) ? dt : EncodeDate(1980, 1, 1);
}

void DateTimeToFileTime(TDateTime dt, FILETIME& ft) {
  int64_t ms = DateTimeToMSecs(dt) - kMSecs1601;
  ft = Int64ToFileTime(ms < 0 ? 0 : uint64_t(ms) * kTicksPerMSec);
}

void LocalDateTimeToFileTime(TDateTime dt, FILETIME& ft) {
  FILETIME local;
  DateTimeToFileTime(dt, local);
  if (!LocalFileTimeToFileTime(local, ft)) ft = local;
}

int DateTimeToDosTime(TDateTime dt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  if (y < 1980 || y > 2107) return 0;
  uint32_t date = uint32_t((y - 1980) << 9 | mo << 5 | d);
  uint32_t time = uint32_t(h << 11 | mi << 5 | s / 2);
  return int(date << 16 | time);
}

int FileTimeToLocalDosTime(const FILETIME& ft) {
  FILETIME local;
  TDateTime dt;
  if (!FileTimeToLocalFileTime(ft, local) || !FileTimeToDateTimeChecked(local, dt)) return -1;
  int r = DateTimeToDosTime(dt);
  return r == 0 ? -1 : r;
}

int FileTimeToDosTime(const FILETIME& ft) {
  TDateTime dt;
  if (!FileTimeToDateTimeChecked(ft, dt)) return 0;
  return DateTimeToDosTime(dt);
}

int64_t DateTimeToUnixTime(TDateTime dt) {
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  return int64_t(std::nearbyint((dt - kUnixEpochDateTime) * 86400.0));
}

TDateTime UnixTimeToDateTime(uint32_t u) { return double(u) / 86400.0 + kUnixEpochDateTime; }

int64_t FileTimeToUnixTime(const FILETIME& ft) {
  TDateTime dt;
  FileTimeToDateTimeChecked(ft, dt);
  return DateTimeToUnixTime(dt);
}

uint32_t HeaderUnixTime(const FILETIME& ft) {
  int64_t seconds, nanoseconds;
  FileTimeToUnixTimespec(ft, seconds, nanoseconds);
  return uint32_t(std::clamp<int64_t>(seconds, 0, UINT32_MAX));
}

void UnixTimeToFileTime(uint32_t u, FILETIME& ft) { DateTimeToFileTime(UnixTimeToDateTime(u), ft); }

int64_t DosTimeToUnixTime(int dosTime) {
  TDateTime dt;
  if (!TryDosTimeToDateTime(dosTime, dt)) return 0;
  FILETIME local, utc;
  DateTimeToFileTime(dt, local);
  if (!LocalFileTimeToFileTime(local, utc)) return 0;
  return FileTimeToUnixTime(utc);
}

void ClearFileTime(FILETIME& ft) { ft = FILETIME{}; }

FILETIME NowFileTime() {
  FILETIME ft;
  LocalDateTimeToFileTime(Now(), ft);
  return ft;
}

QString FileTimeToStr(const FILETIME& ft) {
  TDateTime dt;
  if (!FileTimeToDateTimeChecked(ft, dt)) return QStringLiteral("???");
  return DateTimeToStr(dt);
}

void ClearTimestamps(TFileTimestamps& ts) { ts = TFileTimestamps{}; }

void SetTimestampsFromLocal(TFileTimestamps& ts, TDateTime created, TDateTime modified) {
  ts.Valid = true;
  LocalDateTimeToFileTime(created, ts.CreationTime);
  LocalDateTimeToFileTime(modified, ts.LastWriteTime);
  ts.LastAccessTime = ts.LastWriteTime;
}
