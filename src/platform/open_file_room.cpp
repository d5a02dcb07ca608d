/*
 * Counts live holders under one mutex: the first saves and raises the soft limit, the last
 * restores it.
 */
#include "platform/open_file_room.h"

#include <algorithm>
#include <mutex>

namespace {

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

TOpenFileRoom::TOpenFileRoom(rlim_t wanted) {
  TRoom& room = Room();
  std::lock_guard lock(room.mutex);
  if (room.holders++ > 0) return;
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted) return;
  const rlim_t saved = files.rlim_cur;
  // With a soft limit of 1024, a hard one of 4096 and 8192 wanted, this gives 4096; an unlimited
  // hard one gives 8192.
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
  // Read again so that the hard limit is written back as it stands now, not as at the raise.
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  files.rlim_cur = room.saved;
  (void)::setrlimit(RLIMIT_NOFILE, &files);
}
