#include "platform/shell_file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/name_codec.h"
#include "platform/network_share.h"
#include "platform/open_entry.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/symbolic_links.h"
#include "platform/trash.h"
#include "platform/win_errors.h"

namespace {

constexpr unsigned kSilentFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

int LastError(bool forDirectory = false) { return WinErrorFromErrno(errno, forDirectory); }

QByteArray WithoutTrailingSlash(QByteArray p) {
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  return p;
}

QByteArray NameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray ParentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Path with its folder part resolved (the last part kept as it is); empty when
// the folder does not exist.
QByteArray RealLocation(const QByteArray& path) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(ParentOf(path).constData(), nullptr), &::free);
  if (!real) return {};
  QByteArray folder = real.get();
  return (folder == "/" ? QByteArray() : folder) + '/' + NameOf(path);
}

// Copies Source (described by St) to Target; stops at the first error.
int CopyItem(const QByteArray& source, const struct stat& st, const QByteArray& target, bool replace) {
  if (S_ISREG(st.st_mode)) {
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return LastError();
    const int rc = CopyOpenFile(in, DecodeFileName(target), replace);
    ::close(in);
    return rc;
  }
  struct stat existing;
  const bool exists = ::lstat(target.constData(), &existing) == 0;
  if (S_ISLNK(st.st_mode)) {
    std::unique_ptr<char[]> text(new char[PATH_MAX + 1]);
    const ssize_t n = ::readlink(source.constData(), text.get(), PATH_MAX);
    if (n < 0) return LastError();
    text[size_t(n)] = 0;
    if (exists) {
      if (!replace || S_ISDIR(existing.st_mode)) return ERROR_FILE_EXISTS;
      if (::unlink(target.constData()) != 0) return LastError();
    }
    return CreateSymbolicLink(DecodeFileName(target), DecodeFileName(text.get()));
  }
  if (!S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;  // devices, pipes and sockets are not copied
  if (exists && (!replace || !S_ISDIR(existing.st_mode))) return ERROR_ALREADY_EXISTS;
  if (!exists && ::mkdir(target.constData(), 0700) != 0) return LastError(true);
  const auto closeDir = [](DIR* d) { ::closedir(d); };
  std::unique_ptr<DIR, decltype(closeDir)> dir(::opendir(source.constData()), closeDir);
  if (!dir) return LastError(true);
  while (dirent* entry = ::readdir(dir.get())) {
    const QByteArray name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat child;
    const QByteArray from = source + '/' + name;
    if (::lstat(from.constData(), &child) != 0) return LastError();
    if (int rc = CopyItem(from, child, target + '/' + name, replace); rc != 0) return rc;
  }
  if (!exists) {
    // The folder made above, never a link put at its name since.
    TOpenEntry made(AT_FDCWD, target.constData());
    const int e = made.Errno() ? made.Errno() : !S_ISDIR(made.Stat().st_mode) ? ENOTDIR : made.SetMode(st.st_mode & 07777);
    if (e != 0) return WinErrorFromErrno(e, true);
  }
  return 0;
}

int DeleteItem(const QString& source, unsigned flags) {
  struct stat st;
  if (::lstat(WithoutTrailingSlash(EncodeFileName(source)).constData(), &st) != 0) return LastError();
  const bool folder = S_ISDIR(st.st_mode);
  if (folder && (flags & FOF_FILESONLY)) return ERROR_ACCESS_DENIED;
  if (flags & FOF_ALLOWUNDO) return MoveToTrash(source);
  return folder ? ShellItemDeleteDir(source, false) : ShellItemDeleteFile(source, false);
}

// Copies (Move false) or moves Source to the full name Target.
int Transfer(const QString& sourceName, const QByteArray& targetName, unsigned flags, bool move) {
  const QByteArray source = WithoutTrailingSlash(EncodeFileName(sourceName));
  QByteArray target = WithoutTrailingSlash(targetName);
  if (source.isEmpty() || target.isEmpty()) return ERROR_INVALID_PARAMETER;
  struct stat st;
  // The item the source names: a link to a file is copied as that file, a link moves as a link.
  if ((move ? ::lstat(source.constData(), &st) : ::stat(source.constData(), &st)) != 0) return LastError();
  const bool replace = flags & FOF_NOCONFIRMATION;

  const QByteArray parent = ParentOf(target);
  struct stat parentSt;
  if (::stat(parent.constData(), &parentSt) != 0) {
    if (errno != ENOENT || !(flags & FOF_NOCONFIRMMKDIR)) return ERROR_PATH_NOT_FOUND;
    if (!ForceDirectories(DecodeFileName(parent))) return ERROR_PATH_NOT_FOUND;
  } else if (!S_ISDIR(parentSt.st_mode)) {
    return ERROR_PATH_NOT_FOUND;
  }

  const QByteArray realSource = RealLocation(source), realTarget = RealLocation(target);
  if (realSource.isEmpty() || realTarget.isEmpty()) return ERROR_PATH_NOT_FOUND;
  if (realSource == realTarget) return move ? 0 : (S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  if (S_ISDIR(st.st_mode) && realTarget.startsWith(realSource + '/')) return ERROR_INVALID_PARAMETER;

  struct stat existing;
  const bool exists = ::lstat(target.constData(), &existing) == 0;
  if (exists && !replace) return S_ISDIR(existing.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;

  if (move) {
    if (!exists || !S_ISDIR(existing.st_mode)) {
      // A replacing move of a non-folder is one rename; otherwise nothing is replaced.
      const int r = exists && !S_ISDIR(st.st_mode) ? ::rename(source.constData(), target.constData())
                                                    : RenameNoReplace(source, target);
      if (r == 0) return 0;
      if (errno != EXDEV) return errno == EEXIST ? ERROR_ALREADY_EXISTS : LastError(S_ISDIR(st.st_mode));
    } else if (!S_ISDIR(st.st_mode)) {
      return ERROR_ALREADY_EXISTS;
    }
    // Another file system, or into an existing folder: copy, then delete the source.
    if (int rc = CopyItem(source, st, target, replace); rc != 0) return rc;
    return S_ISDIR(st.st_mode) ? ShellItemDeleteDir(sourceName, false) : ShellItemDeleteFile(sourceName, false);
  }
  return CopyItem(source, st, target, replace);
}

}  // namespace

int CopyOpenFile(int in, const QString& target, bool replace) {
  struct stat st;
  if (::fstat(in, &st) != 0) return LastError();
  if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (::lseek(in, 0, SEEK_SET) != 0) return LastError();
  TReplaceFile guard;
  if (int rc = guard.Open(target, replace)) return rc;
  static constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  int64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return LastError();
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(guard.Handle(), buffer.get() + done, size_t(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? LastError() : ERROR_DISK_FULL;
      done += n;
    }
    total += got;
  }
  // A file written to meanwhile would give a copy of no moment of it.
  struct stat after;
  if (::fstat(in, &after) != 0) return LastError();
  if (total != st.st_size || after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
    return ERROR_SHARING_VIOLATION;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(guard.Handle(), st.st_mode & 07777) != 0 || ::futimens(guard.Handle(), times) != 0) return LastError();
  return guard.Commit(0);
}

int ShellItemOperation(const QString& sourceName, const QString& destName, unsigned flags, int op) {
  QString source, dest;
  if (!ResolveLocalName(sourceName, source) || !ResolveLocalName(destName, dest)) return ERROR_BAD_NETPATH;
  if (op == FO_DELETE) return DeleteItem(source, flags);
  QByteArray target = EncodeFileName(dest);
  if (target.endsWith('/')) target += NameOf(WithoutTrailingSlash(EncodeFileName(source)));
  return Transfer(source, target, flags, op != FO_COPY);
}

int ShellItemCopy(const QString& source, const QString& dest, bool silent) {
  const unsigned flags = FOF_FILESONLY | FOF_NO_CONNECTED_ELEMENTS | (silent ? kSilentFlags | FOFX_EARLYFAILURE : 0);
  return ShellItemOperation(source, dest, flags, FO_COPY);
}

int ShellFileOperation(const QString& sourceName, const QString& destName, const QString& title, int func,
                       unsigned flags) {
  (void)title;
  QString source, dest;
  if (!ResolveLocalName(sourceName, source) || !ResolveLocalName(destName, dest)) return ERROR_BAD_NETPATH;
  if (func == FO_DELETE) return DeleteItem(source, flags);
  if (func != FO_COPY && func != FO_MOVE && func != FO_RENAME) return ERROR_INVALID_PARAMETER;
  if (dest.isEmpty()) return ERROR_INVALID_PARAMETER;
  QByteArray target = EncodeFileName(dest);
  struct stat st;
  if (!(flags & FOF_MULTIDESTFILES) && ::stat(target.constData(), &st) == 0 && S_ISDIR(st.st_mode))
    target = WithoutTrailingSlash(target) + '/' + NameOf(WithoutTrailingSlash(EncodeFileName(source)));
  return Transfer(source, target, flags, func != FO_COPY);
}

int ShellCopyFiles(const QString& source, const QString& dest, const QString& title, bool silent) {
  const unsigned flags = FOF_MULTIDESTFILES | FOF_FILESONLY | FOF_NO_CONNECTED_ELEMENTS | (silent ? kSilentFlags : 0);
  return ShellFileOperation(source, dest, title, FO_COPY, flags);
}

int ShellDeleteFiles(const QString& source, const QString& title, bool allowUndo, bool silent) {
  const unsigned flags = FOF_MULTIDESTFILES | FOF_FILESONLY | FOF_NO_CONNECTED_ELEMENTS | (silent ? unsigned(kSilentFlags) : 0u) |
                         (allowUndo ? unsigned(FOF_ALLOWUNDO) : 0u);
  return ShellFileOperation(source, QString(), title, FO_DELETE, flags);
}

int ShellDeleteDir(const QString& source, const QString& title, bool allowUndo, bool silent) {
  const unsigned flags = FOF_MULTIDESTFILES | FOF_NOCONFIRMATION | FOF_NO_CONNECTED_ELEMENTS |
                         (silent ? unsigned(kSilentFlags) : 0u) | (allowUndo ? unsigned(FOF_ALLOWUNDO) : 0u);
  return ShellFileOperation(source, QString(), title, FO_DELETE, flags);
}
