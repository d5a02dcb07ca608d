#include "engine/name_batches.h"

#include <sys/resource.h>

size_t NameBatchFiles() {
  constexpr size_t kMost = 2048;
  // Two batches of up to two descriptors a file (its own folder when not
  // held open), and room for everything else the run opens.
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return kMost;
  return std::clamp<size_t>(files.rlim_cur > 256 ? (files.rlim_cur - 128) / 8 : 1, 1, kMost);
}
