/*
 * Reads attributes and times mainly through one query, GetAttributeData, and picks the times to
 * set mainly in one place, TimesToSet. The readers turn a failed query into a fixed result such as
 * 0, -1 or zeroed times. Setting by path, setting by handle and the test whether setting would
 * change anything share TimesToSet, so they agree on which times become now. Local and DOS times
 * are converted to UTC before they are written.
 */
#include "foundation/file_attribute_data.h"

#include <sys/stat.h>

#include "foundation/path_utils.h"
#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

constexpr uint64_t kTicksPerDay = 86400ULL * kFileTimeTicksPerSecond;

// Now when FileTime is invalid or more than a day ahead of now.
FILETIME CheckedTime(const FILETIME& fileTime, const FILETIME& now) {
  // A time exactly a day ahead still stays: 23 hours ahead is kept, 25 hours ahead becomes now.
  // Now is passed in so that a caller can judge several times against the same moment.
  if (!IsValidFileTime(fileTime) || FileTimeToInt64(fileTime) > FileTimeToInt64(now) + kTicksPerDay) return now;
  return fileTime;
}

}  // namespace

bool TimeReplacedByNow(const FILETIME& fileTime) {
  const FILETIME now = NowFileTime();
  return FileTimeToInt64(CheckedTime(fileTime, now)) != FileTimeToInt64(fileTime);
}

int GetAttributeData(const QString& path, WIN32_FILE_ATTRIBUTE_DATA& data, bool followLink) {
  return GetFileAttributesEx(path, data, followLink);
}

bool FindFileData(const QString& path, WIN32_FIND_DATA& findData) {
  TSearchRec sr;
  if (FindPathEntry(path, faAnyFile, sr) != 0) return false;
  // FindData is filled for a folder too, although the result is then false.
  findData = sr.FindData;
  return !(sr.Attr & faDirectory);
}

int64_t FileSizeFollow(const QString& name) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  // 0 stands for an empty file as well as for one that cannot be read.
  return GetAttributeData(name, d, true) == 0 ? AttributeDataSize(d) : 0;
}

void GetFileWriteTime(const QString& path, FILETIME& fileTime) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  fileTime = GetAttributeData(path, d, true) == 0 ? d.ftLastWriteTime : FILETIME{};
}

TDateTime GetFileWriteDateTime(const QString& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  TDateTime dt;
  if (GetAttributeData(path, d, true) != 0 || !FileTimeToDateTimeChecked(d.ftLastWriteTime, dt)) return 0;
  return dt;
}

TDateTime FileAgeFollow(const QString& name, bool followLink) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  TDateTime dt;
  if (GetAttributeData(name, d, followLink) != 0 || !FileTimeToLocalDateTime(d.ftLastWriteTime, dt)) return 0;
  return dt;
}

void AttributeDataToTimestamps(const WIN32_FILE_ATTRIBUTE_DATA& data, TFileTimestamps& timestamps) {
  timestamps.Valid = true;
  timestamps.CreationTime = data.ftCreationTime;
  timestamps.LastAccessTime = data.ftLastAccessTime;
  timestamps.LastWriteTime = data.ftLastWriteTime;
}

void GetTimestampsOfKind(const QString& path, bool wantDir, bool followLink, TFileTimestamps& timestamps) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  // The masked flag is 0x10, not 1, so it must become a bool before it is compared with WantDir.
  if (GetAttributeData(path, d, followLink) == 0 && bool(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == wantDir)
    AttributeDataToTimestamps(d, timestamps);
  else
    ClearTimestamps(timestamps);
}

void GetDirTimestamps(const QString& path, bool followLink, TFileTimestamps& timestamps) {
  GetTimestampsOfKind(path, true, followLink, timestamps);
}

bool GetDirectoryLocalTime(const QString& path, TDateTime& dt) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (GetAttributeData(path, d, true) != 0 || !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return FileTimeToLocalDateTime(d.ftLastWriteTime, dt);
}

TDateTime DirectoryDateTime(const QString& path) {
  TDateTime dt;
  return GetDirectoryLocalTime(path, dt) ? dt : 0;
}

int DirectoryAge(const QString& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (GetAttributeData(path, d, true) != 0 || !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  return FileTimeToLocalDosTime(d.ftLastWriteTime);
}

namespace {

// The times SetFileTimestamps gives.
void TimesToSet(const TFileTimestamps& timestamps, bool check, FILETIME& access, FILETIME& write) {
  // Both times start from one reading of the clock, so they are equal when Timestamps are not
  // valid. Without Check, valid ones pass unexamined, even if far in the future.
  const FILETIME now = NowFileTime();
  access = write = now;
  if (timestamps.Valid) {
    access = check ? CheckedTime(timestamps.LastAccessTime, now) : timestamps.LastAccessTime;
    write = check ? CheckedTime(timestamps.LastWriteTime, now) : timestamps.LastWriteTime;
  }
}

}  // namespace

int SetFileTimestamps(const QString& path, const TFileTimestamps& timestamps, bool check, bool allTimes,
                      bool followLink) {
  FILETIME access, write;
  TimesToSet(timestamps, check, access, write);
  // The access time is computed in any case but handed on only with AllTimes; otherwise null takes
  // its place.
  return SetFileTimes(path, allTimes ? &access : nullptr, &write, followLink);
}

int SetHandleTimestamps(int fd, const TFileTimestamps& timestamps, bool check, bool allTimes) {
  FILETIME access, write;
  TimesToSet(timestamps, check, access, write);
  return SetHandleTimes(fd, allTimes ? &access : nullptr, &write);
}

bool TimestampsUnchanged(const WIN32_FILE_ATTRIBUTE_DATA& current, const TFileTimestamps& timestamps, bool check,
                         bool allTimes) {
  // Times made of "now" are never already there.
  if (!timestamps.Valid) return false;
  // The comparison uses the corrected times, not the raw ones. With Check, a write time two days
  // ahead that the file already has would be replaced by now, so the answer is false.
  FILETIME access, write;
  TimesToSet(timestamps, check, access, write);
  return FileTimeToInt64(write) == FileTimeToInt64(current.ftLastWriteTime) &&
         (!allTimes || FileTimeToInt64(access) == FileTimeToInt64(current.ftLastAccessTime));
}

int SetFileWriteTimeChecked(const QString& name, const FILETIME& fileTime, bool check) {
  return SetOpenFileWriteTime(name, check ? CheckedTime(fileTime, NowFileTime()) : fileTime);
}

int SetFileLocalTimeEx(const QString& path, const FILETIME& localTime, bool followLink) {
  struct stat st;
  // A path that cannot be read reports its own code here, before the time is looked at.
  if (int code = StatPath(path, st, followLink)) return code;
  FILETIME utc;
  if (!LocalFileTimeToFileTime(localTime, utc)) return ERROR_INVALID_PARAMETER;
  return SetFileTimes(path, nullptr, &utc, followLink);
}

int SetFileLocalTime(const QString& path, const FILETIME& localTime, bool followLink) {
  // The root test comes first, so even a time that cannot be converted gives 0 there.
  return IsDriveRoot(path) ? 0 : SetFileLocalTimeEx(path, localTime, followLink);
}

int SetFileDosTime(const QString& path, int dosTime, bool followLink) {
  TDateTime dt;
  if (!TryDosTimeToDateTime(dosTime, dt)) return ERROR_INVALID_PARAMETER;
  // The DOS value holds local time, so the FILETIME made from it is local too, and
  // SetFileLocalTimeEx does the shift to UTC.
  FILETIME local;
  DateTimeToFileTime(dt, local);
  return SetFileLocalTimeEx(path, local, followLink);
}
