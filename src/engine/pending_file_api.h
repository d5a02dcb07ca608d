/*
 * Maps POSIX file metadata to Windows-style attributes, time stamps and error codes. Both
 * attribute readers derive their answer from the mode bits through AttrOfStat, and FileSetAttrXL
 * writes back the one bit that can be changed, the read-only flag. The functions that change a
 * file return 0 or a Windows error code; FileGetAttrXL instead returns -1 and leaves the code as
 * the last error, and GetFileData reports only success or failure.
 */
#pragma once
// Stand-ins for file helpers that are being built elsewhere (file data,
// attributes, time stamps, the user's temporary folder). Same names and
// contracts as theirs, reduced to what the workers use; replaced by the
// real headers once those are available.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdint>

#include "foundation/file_time.h"
#include "foundation/path_utils.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "platform/win_file_types.h"

namespace vk_pending {


struct TFileData {
  QString FileName;
  QString FullPath;
  int64_t FileSize = 0;
  uint32_t FileAttr = FILE_ATTRIBUTE_ARCHIVE;
  TFileTimestamps TimeStamps;
};

// Read-only means that the owner's write bit is missing, so mode 0444 gives archive plus
// read-only. Directories never get the flag.
inline uint32_t AttrOfStat(const struct stat& st) {
  uint32_t attr = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
  return attr;
}

// Follows links. On failure Data holds defaults and the file name, with no values left from an
// earlier call.
inline bool GetFileData(const QString& path, TFileData& data) {
  data = TFileData();
  data.FileName = ExtractFileName(path);
  struct stat st;
  if (StatPath(path, st, true) != 0) return false;
  data.FileSize = st.st_size;
  data.FileAttr = AttrOfStat(st);
  data.TimeStamps.Valid = true;
  // Taken from the modification time, so it equals LastWriteTime.
  data.TimeStamps.CreationTime = UnixTimespecToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  data.TimeStamps.LastAccessTime = UnixTimespecToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  data.TimeStamps.LastWriteTime = UnixTimespecToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

inline int FileGetAttrXL(const QString& name, bool followLink) {
  struct stat st;
  if (int code = StatPath(name, st, followLink)) {
    SetLastWinError(code);
    return -1;
  }
  return int(AttrOfStat(st));
}

// Only FILE_ATTRIBUTE_READONLY has an effect; directories are left alone and count as success.
// Only the owner's bit changes: setting the flag turns 0644 into 0444, and clearing it restores
// 0644.
inline int FileSetAttrXL(const QString& name, int attr, bool followLink) {
  struct stat st;
  if (int code = StatPath(name, st, followLink)) return code;
  if (S_ISDIR(st.st_mode)) return 0;
  mode_t mode = st.st_mode & 07777;
  mode = (attr & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t(S_IWUSR) : mode | S_IWUSR;
  if (mode == (st.st_mode & 07777)) return 0;
  return ::chmod(EncodeFileName(name).constData(), mode) == 0 ? 0 : WinErrorFromErrno(errno);
}

// Ts.CreationTime is not applied. Without AllTimes the access time stays as it is.
inline int SetFileTimestampsXL(const QString& name, const TFileTimestamps& ts, bool check, bool allTimes,
                               bool followLink) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const FILETIME nowFt = UnixTimespecToFileTime(now.tv_sec, now.tv_nsec);
  // The current time replaces both stamps when Ts is not valid. With Check it also replaces a
  // single stamp that is invalid or more than one day (86400 seconds) ahead.
  auto checked = [&](const FILETIME& ft) {
    if (!ts.Valid) return nowFt;
    if (check && (!IsValidFileTime(ft) ||
                  FileTimeToInt64(ft) > FileTimeToInt64(nowFt) + uint64_t(86400) * kFileTimeTicksPerSecond))
      return nowFt;
    return ft;
  };
  struct timespec times[2];
  int64_t s, ns;
  FileTimeToUnixTimespec(checked(ts.LastAccessTime), s, ns);
  times[0] = {time_t(s), long(ns)};
  // UTIME_OMIT makes utimensat skip this entry, whatever its seconds say.
  if (!allTimes) times[0].tv_nsec = UTIME_OMIT;
  FileTimeToUnixTimespec(checked(ts.LastWriteTime), s, ns);
  times[1] = {time_t(s), long(ns)};
  int r = ::utimensat(AT_FDCWD, EncodeFileName(name).constData(), times, followLink ? 0 : AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : WinErrorFromErrno(errno);
}

// DeleteFileXL(Name, false), declared but not yet built.
inline int DeleteFilePending(const QString& name) {
  return ::unlink(EncodeFileName(name).constData()) == 0 ? 0 : WinErrorFromErrno(errno);
}

// An empty TMPDIR counts as unset. The result ends with a delimiter, so a file name can be
// appended directly.
inline QString GetTempDir() {
  const char* t = getenv("TMPDIR");
  return IncludeTrailingPathDelimiter(DecodeFileName(t && *t ? t : "/tmp"));
}

}  // namespace vk_pending

using vk_pending::FileGetAttrXL;
using vk_pending::FileSetAttrXL;
using vk_pending::GetFileData;
using vk_pending::DeleteFilePending;
using vk_pending::GetTempDir;
using vk_pending::SetFileTimestampsXL;
using vk_pending::TFileData;
