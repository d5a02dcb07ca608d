#pragma once
// File time representations: FILETIME (UTC, 100 ns since 1601-01-01), TDateTime,
// DOS date-time (local, FAT and zip headers) and Unix seconds. Local time uses the
// historical rules of the time zone (TZ). No function here touches a file.
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"

struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
  bool operator==(const FILETIME&) const = default;
};

struct TFileTimestamps {
  bool Valid = false;
  FILETIME CreationTime;
  FILETIME LastAccessTime;
  FILETIME LastWriteTime;
};

constexpr int64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;  // 1970-01-01 in FILETIME ticks

inline uint64_t FileTimeToInt64(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
inline FILETIME Int64ToFileTime(uint64_t v) { return FILETIME{uint32_t(v), uint32_t(v >> 32)}; }

// Valid: top bit clear and the year at most 9999.
bool IsValidFileTime(const FILETIME& ft);

// The Windows conversions without a TDateTime in between.
bool FileTimeToLocalFileTime(const FILETIME& ft, FILETIME& local);
bool LocalFileTimeToFileTime(const FILETIME& local, FILETIME& ft);
// Unix seconds and nanoseconds (for utimensat and stat) to and from FILETIME.
FILETIME UnixTimespecToFileTime(int64_t seconds, int64_t nanoseconds);
void FileTimeToUnixTimespec(const FILETIME& ft, int64_t& seconds, int64_t& nanoseconds);

bool FileTimeToDateTimeChecked(const FILETIME& ft, TDateTime& dt);
TDateTime FileTimeToDateTimeUtc(const FILETIME& ft);
bool FileTimeToLocalDateTime(const FILETIME& ft, TDateTime& dt);
TDateTime FileTimeToLocalDateTimeDef(const FILETIME& ft);
TDateTime FileDateToDateTimeSafe(int dosTime);
void DateTimeToFileTime(TDateTime dt, FILETIME& ft);
void LocalDateTimeToFileTime(TDateTime dt, FILETIME& ft);
int FileTimeToLocalDosTime(const FILETIME& ft);
int FileTimeToDosTime(const FILETIME& ft);
int64_t DateTimeToUnixTime(TDateTime dt);
TDateTime UnixTimeToDateTime(uint32_t u);
int64_t FileTimeToUnixTime(const FILETIME& ft);
void UnixTimeToFileTime(uint32_t u, FILETIME& ft);
int64_t DosTimeToUnixTime(int dosTime);
void ClearFileTime(FILETIME& ft);
QString FileTimeToStr(const FILETIME& ft);
void ClearTimestamps(TFileTimestamps& ts);
void SetTimestampsFromLocal(TFileTimestamps& ts, TDateTime created, TDateTime modified);

// DOS date-time of a TDateTime (no time-zone conversion); 0 outside 1980..2107.
int DateTimeToDosTime(TDateTime dt);
// False for a DOS value with month or day 0 or other fields out of range.
bool TryDosTimeToDateTime(int dosTime, TDateTime& dt);
