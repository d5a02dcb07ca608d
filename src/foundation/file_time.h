#pragma once
// File time representations: FILETIME (UTC, 100 ns since 1601-01-01), TDateTime,
// DOS date-time (local, FAT and zip headers) and Unix seconds. Local time uses the
// historical rules of the time zone (TZ). No function here touches a file.
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"
#include "platform/win_file_types.h"

struct TFileTimestamps {
  bool Valid = false;
  FILETIME CreationTime;
  FILETIME LastAccessTime;
  FILETIME LastWriteTime;
};

// Valid: top bit clear and the year at most 9999.
bool IsValidFileTime(const FILETIME& ft);

// The Windows conversions without a TDateTime in between.
bool FileTimeToLocalFileTime(const FILETIME& ft, FILETIME& local);
bool LocalFileTimeToFileTime(const FILETIME& local, FILETIME& ft);
// UnixTimespecToFileTime and FileTimeToUnixTimespec come from platform/win_file_types.h.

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
// The 32-bit time of a gzip or ".enc" header: whole seconds, cut as gzip does,
// so the stored time is never later than the file's.
uint32_t HeaderUnixTime(const FILETIME& ft);
void UnixTimeToFileTime(uint32_t u, FILETIME& ft);
int64_t DosTimeToUnixTime(int dosTime);
void ClearFileTime(FILETIME& ft);
// The current time as a UTC FILETIME, from the clock of Now() (injectable).
FILETIME NowFileTime();
QString FileTimeToStr(const FILETIME& ft);
void ClearTimestamps(TFileTimestamps& ts);
void SetTimestampsFromLocal(TFileTimestamps& ts, TDateTime created, TDateTime modified);

// DOS date-time of a TDateTime (no time-zone conversion); 0 outside 1980..2107.
int DateTimeToDosTime(TDateTime dt);
// False for a DOS value with month or day 0 or other fields out of range.
bool TryDosTimeToDateTime(int dosTime, TDateTime& dt);
