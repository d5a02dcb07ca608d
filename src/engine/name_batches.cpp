#include "engine/name_batches.h"

#include <sys/resource.h>

#include <algorithm>

namespace {
constexpr size_t kMostFiles = 2048;
// Two batches of up to two descriptors a file (its own folder when not held
// open), and room for everything else the run opens.
constexpr rlim_t kReserved = 128;
constexpr rlim_t kPerFile = 8;
}  // namespace

size_t NameBatchFiles() {
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return kMostFiles;
  return std::clamp<size_t>(files.rlim_cur > 2 * kReserved ? (files.rlim_cur - kReserved) / kPerFile : 1, 1,
                            kMostFiles);
}

size_t NameBatchOpenFiles() { return kReserved + kPerFile * kMostFiles; }
