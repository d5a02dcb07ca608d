/*
 * Converts times between Unix seconds with nanoseconds and 64-bit FILETIME ticks of 100 ns, in
 * both directions by shifting the epoch.
 */
#include "platform/win_file_types.h"

namespace {
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

FILETIME UnixTimespecToFileTime(int64_t seconds, int64_t nanoseconds) {
  int64_t ticks = seconds * kFileTimeTicksPerSecond + nanoseconds / 100 + kFileTimeUnixEpoch;
  return Int64ToFileTime(ticks < 0 ? 0 : uint64_t(ticks));
}

void FileTimeToUnixTimespec(const FILETIME& ft, int64_t& seconds, int64_t& nanoseconds) {
  int64_t rel = int64_t(FileTimeToInt64(ft) & 0x7FFFFFFFFFFFFFFFULL) - kFileTimeUnixEpoch;
  // Rounds down so that nanoseconds stay non-negative: rel = -1 gives -1 s and 999999900 ns.
  seconds = FloorDiv(rel, kFileTimeTicksPerSecond);
  nanoseconds = (rel - seconds * kFileTimeTicksPerSecond) * 100;
}
