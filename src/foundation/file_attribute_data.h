#pragma once
// Attributes, size and times of a file or folder, optionally through a link to its
// target, and setting times on files and folders. Creation (birth) time is read, never
// set. Reading functions return a code, false, 0, -1 or a zero FILETIME on failure;
// setting functions return a Windows code. None raises; all are thread-safe.
#include <QString>

#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "platform/win_file_types.h"

// With FollowLink, the data of a link's final target (a link whose target cannot be
// resolved describes itself). Windows code.
int GetAttributeData(const QString& path, WIN32_FILE_ATTRIBUTE_DATA& data, bool followLink);
// The entry Path; true only when found and not a folder.
bool FindFileData(const QString& path, WIN32_FIND_DATA& findData);
int64_t FileSizeFollow(const QString& name);
void GetFileWriteTime(const QString& path, FILETIME& fileTime);  // links followed
TDateTime GetFileWriteDateTime(const QString& path);              // UTC; 0 on failure
TDateTime FileAgeFollow(const QString& name, bool followLink);   // local; 0 on failure
// Also takes a WIN32_FIND_DATA (its attribute-data part).
void AttributeDataToTimestamps(const WIN32_FILE_ATTRIBUTE_DATA& data, TFileTimestamps& timestamps);
// Filled (Valid) when Path can be read and is a folder exactly when WantDir; else zeroed.
void GetTimestampsOfKind(const QString& path, bool wantDir, bool followLink, TFileTimestamps& timestamps);
void GetDirTimestamps(const QString& path, bool followLink, TFileTimestamps& timestamps);
// Last-write time of a folder (links followed) as local time.
bool GetDirectoryLocalTime(const QString& path, TDateTime& dt);
TDateTime DirectoryDateTime(const QString& path);  // 0 on failure
int DirectoryAge(const QString& path);             // local DOS date-time; -1 on failure

// Sets the last-write time (and with AllTimes the last-access time) of Path; FollowLink
// false sets a link's own times. Invalid Timestamps set both to now; with Check, a time
// that is invalid or more than a day ahead of now becomes now (UTC).
int SetFileTimestamps(const QString& path, const TFileTimestamps& timestamps, bool check, bool allTimes,
                      bool followLink);
// SetFileTimestamps for the open file Fd.
int SetHandleTimestamps(int fd, const TFileTimestamps& timestamps, bool check, bool allTimes);
// Whether SetFileTimestamps with these arguments would leave the times of a
// path described by Current as they are (compared as FILETIMEs).
bool TimestampsUnchanged(const WIN32_FILE_ATTRIBUTE_DATA& current, const TFileTimestamps& timestamps, bool check,
                         bool allTimes);
// Opens the file for writing (folders and read-only files fail) and sets its last-write time.
int SetFileWriteTimeChecked(const QString& name, const FILETIME& fileTime, bool check);
// Whether the time check above replaces FileTime by now: it is invalid or more
// than a day ahead of now.
bool TimeReplacedByNow(const FILETIME& fileTime);
// Last-write time from a local FILETIME.
int SetFileLocalTimeEx(const QString& path, const FILETIME& localTime, bool followLink);
// 0 without doing anything for a drive root ("/").
int SetFileLocalTime(const QString& path, const FILETIME& localTime, bool followLink);
// DOS date-time: date in the high 16 bits, time in the low ones (local).
int SetFileDosTime(const QString& path, int dosTime, bool followLink);
