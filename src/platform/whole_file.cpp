#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/win_errors.h"

namespace {
int LastError() { return WinErrorFromErrno(errno); }
}  // namespace

int ReadFileBytes(const QString& path, QByteArray& data) {
  data.clear();
  TPathAt at(path);
  if (at.Error()) return at.Error();
  int fd = ::openat(at.Dir(), at.Name(), O_RDONLY | O_CLOEXEC | (at.Confined() ? O_NOFOLLOW : 0));
  if (fd < 0) return LastError();
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return WinErrorFromErrno(EISDIR);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = LastError();
      ::close(fd);
      data.clear();
      return code;
    }
    if (n == 0) break;
    data.append(buf, n);
  }
  ::close(fd);
  return 0;
}
