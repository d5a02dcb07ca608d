#include "platform/spare_files.h"

#include <dirent.h>
#include <errno.h>
#include <sys/resource.h>

#include <limits>

namespace {
// Descriptors open now; the listing's own is not counted. None left to list
// them with: every one the limit allows.
size_t OpenDescriptors(size_t limit) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return errno == EMFILE || errno == ENFILE ? limit : 0;
  size_t open = 0;
  while (const struct dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++open;
  ::closedir(dir);
  return open > 0 ? open - 1 : 0;
}
}  // namespace

size_t SpareOpenFiles(size_t reserve) {
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<size_t>::max();
  const size_t used = OpenDescriptors(size_t(files.rlim_cur)) + reserve;
  return files.rlim_cur > used ? size_t(files.rlim_cur) - used : 0;
}
