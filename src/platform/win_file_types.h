#pragma once
// The Windows file records the program describes files with: FILETIME, the attribute
// data of one path and the folder entry of a listing, plus the attribute bits and
// reparse tags. Plain data; filled by the platform layer from statx.
#include <QString>
#include <cstdint>

struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
  bool operator==(const FILETIME&) const = default;
};

constexpr int64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;  // 1970-01-01 in FILETIME ticks

inline uint64_t FileTimeToInt64(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
inline FILETIME Int64ToFileTime(uint64_t v) { return FILETIME{uint32_t(v), uint32_t(v >> 32)}; }

// Unix seconds and nanoseconds (statx, utimensat) to and from FILETIME. Times before
// 1601 become 0; the top bit of a FILETIME is ignored.
FILETIME UnixTimespecToFileTime(int64_t seconds, int64_t nanoseconds);
void FileTimeToUnixTimespec(const FILETIME& ft, int64_t& seconds, int64_t& nanoseconds);

enum : uint32_t {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_SYSTEM = 0x04,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_DEVICE = 0x40,  // fifos, sockets and device nodes: never copy their "content"
  FILE_ATTRIBUTE_NORMAL = 0x80,
  FILE_ATTRIBUTE_TEMPORARY = 0x100,
  FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
};

enum : uint32_t {
  IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003,
  IO_REPARSE_TAG_SYMLINK = 0xA000000C,
};

// GetFileAttributesEx's record.
struct WIN32_FILE_ATTRIBUTE_DATA {
  uint32_t dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
};

// One folder entry: the attribute data followed by the entry's own fields, so it
// serves wherever attribute data is expected. dwReserved0 holds the reparse tag of a link.
struct WIN32_FIND_DATA : WIN32_FILE_ATTRIBUTE_DATA {
  uint32_t dwReserved0 = 0;
  uint32_t dwReserved1 = 0;
  QString cFileName;
};

// Size = high * 2^32 + low; serves both records.
inline int64_t AttributeDataSize(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  return int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}
