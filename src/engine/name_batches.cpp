#include "engine/name_batches.h"

#include <sys/resource.h>

#include <mutex>

namespace {
constexpr size_t kMostFiles = 2048;
// Two batches of up to two descriptors a file (its own folder when not held
// open), and room for everything else the run opens.
constexpr rlim_t kReserved = 128;
constexpr rlim_t kPerFile = 8;

struct TRoom {
  std::mutex mutex;
  int holders = 0;
  rlim_t saved = 0;  // the soft limit before the first holder raised it
  bool raised = false;
};
TRoom& Room() {
  static TRoom room;
  return room;
}
}  // namespace

TOpenFileRoom::TOpenFileRoom() {
  TRoom& room = Room();
  std::lock_guard lock(room.mutex);
  if (room.holders++ > 0) return;
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = kReserved + kPerFile * kMostFiles;
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted) return;
  const rlim_t saved = files.rlim_cur;
  files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(files.rlim_max, wanted);
  if (files.rlim_cur > saved && ::setrlimit(RLIMIT_NOFILE, &files) == 0) {
    room.saved = saved;
    room.raised = true;
  }
}

TOpenFileRoom::~TOpenFileRoom() {
  TRoom& room = Room();
  std::lock_guard lock(room.mutex);
  if (--room.holders > 0 || !room.raised) return;
  room.raised = false;
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  files.rlim_cur = room.saved;
  (void)::setrlimit(RLIMIT_NOFILE, &files);
}

size_t NameBatchFiles() {
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return kMostFiles;
  return std::clamp<size_t>(files.rlim_cur > 2 * kReserved ? (files.rlim_cur - kReserved) / kPerFile : 1, 1,
                            kMostFiles);
}
