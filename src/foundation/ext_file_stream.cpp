/*
 * Opens files through openat and wraps the descriptor in a stream. The constructor opens before
 * the base class takes the handle, so a failure throws and no stream exists; later reads and
 * writes report errors as returned codes. On both ways out errno becomes a Windows code, which for
 * a failed open also supplies the message text.
 */
#include "foundation/ext_file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

QString ExpandFileName(const QString& name) {
  if (IsAbsolutePath(name)) return name;
  char buf[4096];
  QString cwd = getcwd(buf, sizeof buf) ? DecodeFileName(buf) : QString();
  return ExpandRelativePath(cwd, name);
}

// Returns the descriptor, or -1 with errno set for OpenOrRaise to translate. Only the access and
// create bits of Mode are looked at: 0x0042 gives access 2, read and write, whatever its sharing
// bits say.
int OpenFile(const QString& name, uint16_t mode, uint32_t rights) {
  if (IsNetworkName(name)) {
    errno = ENONET;
    return -1;
  }
  TPathAt at(name);
  if (at.Error()) {
    errno = at.Errno();
    return -1;
  }
  const int noFollow = at.Confined() ? O_NOFOLLOW : 0;
  if ((mode & fmCreate) == fmCreate)
    return ::openat(at.Dir(), at.Name(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | noFollow, rights ? mode_t(rights) : 0666);
  int access = mode & 0x0F;
  int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  if (flags != O_RDONLY) return ::openat(at.Dir(), at.Name(), flags | O_CLOEXEC | noFollow);
  // A pipe put where a file was would block the open until a writer comes:
  // the open never waits, and reads block as usual afterwards.
  const int fd = ::openat(at.Dir(), at.Name(), flags | O_CLOEXEC | noFollow | O_NONBLOCK);
  if (fd >= 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    // close may overwrite errno, so the fcntl error is kept across it.
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

QString FailureText(const QString& name, bool create, int code) {
  return TryFormat(create ? QStringLiteral("Cannot create file \"%s\". %s") : QStringLiteral("Cannot open file \"%s\". %s"),
                   {DisplayFileName(ExpandFileName(name)), SystemCodeText(code)});
}

int OpenOrRaise(const QString& name, uint16_t mode, uint32_t rights) {
  int fd = OpenFile(name, mode, rights);
  if (fd < 0) {
    // errno is read before the message is built, as the calls made for the text may change it.
    int c = WinErrorFromErrno(errno);
    throw EExtFileStreamError(FailureText(name, (mode & fmCreate) == fmCreate, c), c);
  }
  return fd;
}

}  // namespace

QString OpenFailureText(const QString& name, int code) { return FailureText(name, false, code); }

TExtFileStream::TExtFileStream(const QString& aFileName, uint16_t mode, uint32_t rights)
    : THandleStream(OpenOrRaise(aFileName, mode, rights)), FFileName(aFileName) {}

int TExtFileStream::Read(void* buffer, int count, int& readCount) {
  int64_t n = THandleStream::Read(buffer, count);
  readCount = int(n);
  return n < 0 ? WinErrorFromErrno(LastErrno()) : 0;
}

int TExtFileStream::Write(const void* buffer, int count, int& writeCount) {
  int64_t n = THandleStream::Write(buffer, count);
  writeCount = int(n);
  // A short write counts as a failure too; when no errno was recorded, the disk is taken to be
  // full.
  if (n < 0 || n < count) return WinErrorFromErrno(LastErrno() ? LastErrno() : ENOSPC);
  return 0;
}
