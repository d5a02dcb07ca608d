#pragma once
// Room for many open files: the process's soft limit of open files
// (RLIMIT_NOFILE) raised toward its hard limit while a holder needs it.
// Thread-safe.
#include <sys/resource.h>

// While one lives, the soft limit is raised toward the hard limit, as far as
// Wanted (a desktop's soft limit of 1,024 is low for a run that holds files
// open by the thousand); holders that meet share the first one's room, and
// the last one to go puts the limit back, so that programs a run starts later
// inherit the usual one. A limit already as high, or one that cannot be
// raised, is left as it is.
class TOpenFileRoom {
 public:
  explicit TOpenFileRoom(rlim_t wanted);
  ~TOpenFileRoom();
  TOpenFileRoom(const TOpenFileRoom&) = delete;
  TOpenFileRoom& operator=(const TOpenFileRoom&) = delete;
};
