/*
 * Opens one file system entry with O_PATH and changes its attributes through that descriptor.
 * Opening fills fd_, st_ and path_, or leaves an errno in errno_. Each setter first asks Changing,
 * which returns that stored error or refuses a link, and then returns 0 or an errno. st_ keeps the
 * values read at opening until Restat is called.
 */
#include "platform/open_entry.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/path_at.h"

namespace {

std::atomic<void (*)(const char*)> changeHook{nullptr};

}  // namespace

void SetEntryChangeHook(void (*hook)(const char* path)) { changeHook.store(hook); }

TOpenEntry::TOpenEntry(int dir, const char* name) { Open(dir, name, false); }

TOpenEntry::TOpenEntry(const QString& path, TLinkAtEntry link) {
  const TPathAt at(path);
  if (at.Error()) {
    errno_ = at.Errno();
    return;
  }
  // The root of a confined tree (".") as any other entry.
  Open(at.Dir(), at.Name(), link == TLinkAtEntry::Follow && !at.Confined());
}

void TOpenEntry::Open(int dir, const char* name, bool follow) {
  // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so st_ shows the link and
  // Changing can answer ELOOP.
  fd_ = ::openat(dir, name, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd_ < 0 || ::fstat(fd_, &st_) != 0) {
    // Saved before close, which may overwrite errno.
    errno_ = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  // fchmod and fsetxattr fail with EBADF on an O_PATH descriptor, hence a path: descriptor 7 gives
  // "/proc/self/fd/7".
  path_ = "/proc/self/fd/" + QByteArray::number(fd_);
}

TOpenEntry::~TOpenEntry() {
  if (fd_ >= 0) ::close(fd_);
}

// The calls by path_ go through /proc/self/fd/N, which names the held inode
// itself (never a link: Changing refuses one), so a swap of the name after
// the check changes nothing else.
int TOpenEntry::Changing() {
  if (fd_ < 0) return errno_ ? errno_ : EBADF;
  if (S_ISLNK(st_.st_mode)) return ELOOP;
  if (auto hook = changeHook.load()) hook(path_.constData());
  return 0;
}

int TOpenEntry::SetMode(mode_t mode) {
  if (const int e = Changing()) return e;
  return ::chmod(path_.constData(), mode) == 0 ? 0 : errno;
}

int TOpenEntry::SetOwner(uid_t uid, gid_t gid) {
  if (const int e = Changing()) return e;
  // The empty name with AT_EMPTY_PATH acts on fd_ directly, without /proc.
  return ::fchownat(fd_, "", uid, gid, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int TOpenEntry::SetTimes(const struct timespec times[2]) {
  if (const int e = Changing()) return e;
  // Flags stay 0: AT_SYMLINK_NOFOLLOW would address the /proc link instead of the entry.
  return ::utimensat(AT_FDCWD, path_.constData(), times, 0) == 0 ? 0 : errno;
}

int TOpenEntry::SetXattr(const char* name, const void* value, size_t size) {
  if (const int e = Changing()) return e;
  return ::setxattr(path_.constData(), name, value, size, 0) == 0 ? 0 : errno;
}

int TOpenEntry::RemoveXattr(const char* name) {
  if (const int e = Changing()) return e;
  return ::removexattr(path_.constData(), name) == 0 ? 0 : errno;
}

int TOpenEntry::Restat() {
  if (fd_ < 0) return errno_ ? errno_ : EBADF;
  return ::fstat(fd_, &st_) == 0 ? 0 : errno;
}
