#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

namespace {

// Reads exactly Count bytes; false on failure or an early end.
bool ReadFully(int fd, char* out, size_t count) {
  while (count > 0) {
    const ssize_t n = ::read(fd, out, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    count -= size_t(n);
  }
  return true;
}

// A regular file opened for reading without waiting on a pipe; -1 otherwise.
int OpenRegularAt(int dir, const char* name, int flags, struct stat& st) {
  const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

}  // namespace

TFileMatch CompareFilesAt(int dir, const char* name, int refDir, const char* refName, int64_t maxSize,
                          std::vector<char>& buffer) {
  struct stat st {}, refSt {};
  const int ref = OpenRegularAt(refDir, refName, O_NOFOLLOW, refSt);
  if (ref < 0) return errno == ENOENT || errno == EISDIR ? TFileMatch::RefMissing : TFileMatch::Undecided;
  const int fd = OpenRegularAt(dir, name, O_NOFOLLOW, st);
  TFileMatch result = TFileMatch::Undecided;
  if (fd >= 0 && st.st_size <= maxSize) {
    if (st.st_size != refSt.st_size) {
      result = TFileMatch::SizeDiffers;
    } else {
      constexpr size_t kBlock = 256 * 1024;
      if (buffer.size() < 2 * kBlock) buffer.resize(2 * kBlock);
      result = TFileMatch::Same;
      for (int64_t left = st.st_size; left > 0 && result == TFileMatch::Same;) {
        const size_t n = size_t(std::min<int64_t>(left, kBlock));
        if (!ReadFully(fd, buffer.data(), n) || !ReadFully(ref, buffer.data() + kBlock, n))
          result = TFileMatch::Undecided;
        else if (std::memcmp(buffer.data(), buffer.data() + kBlock, n) != 0)
          result = TFileMatch::Different;
        left -= int64_t(n);
      }
    }
  }
  if (fd >= 0) ::close(fd);
  ::close(ref);
  return result;
}
