/*
 * Keeps a locked journal file on disk with a copy of its contents in memory. Create locks and
 * fills the file before it gets its name, Append extends file and copy, and Remove deletes the
 * file; TakeOrphans instead builds objects around files whose lock it could take. They share fd_,
 * which is -1 while no journal is held: Append and Remove need it open, Create needs it closed.
 */
#include "platform/journal_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/delete_emptied.h"
#include "platform/disk_flush.h"
#include "platform/file_lock.h"
#include "platform/name_codec.h"
#include "platform/parent_folder.h"
#include "platform/replace_file.h"
#include "platform/temp_names.h"
#include "platform/win_errors.h"

// Closing gives up this object's hold on the lock, after which TakeOrphans can take the file up.
TJournalFile::~TJournalFile() {
  if (fd_ >= 0) ::close(fd_);
}

int TJournalFile::Create(const QString& dir, const QString& prefix, const QByteArray& data) {
  if (fd_ >= 0) return ERROR_INVALID_HANDLE;
  // The folder and any missing one above it, private to the user.
  const QByteArray folder = EncodeFileName(dir);
  // For "/a/b/c" this makes "/a", "/a/b" and "/a/b/c" in turn; the search starts at 1 to pass the
  // leading slash.
  for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
    const QByteArray level = slash < 0 ? folder : folder.left(slash);
    if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST) return WinErrorFromErrno(errno, true);
    if (slash < 0) break;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = dir + QLatin1Char('/') + prefix + QString::fromLatin1(RandomTag());
    // The guard's file is locked before it gets its name; a second
    // descriptor keeps the lock once the guard is done.
    TReplaceFile file;
    file.SetLocked(true);
    int code = file.Open(path, false);
    if (code == ERROR_FILE_EXISTS) continue;
    if (code != 0) return code;
    for (qsizetype done = 0; done < data.size();) {
      const ssize_t n = ::write(file.Handle(), data.constData() + done, size_t(data.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return WinErrorFromErrno(n < 0 ? errno : ENOSPC);
      done += n;
    }
    const int fd = file.DupHandle();
    if (fd < 0) return GetLastWinError();
    code = file.Commit(0);
    // The name may have been taken since Open, so a new tag is tried; fd belongs to the failed
    // attempt and is closed first.
    if (code == ERROR_FILE_EXISTS) {
      ::close(fd);
      continue;
    }
    if (code != 0) {
      ::close(fd);
      return code;
    }
    // The members change only once Commit has succeeded, so a failed Create leaves the object
    // without a journal and free for another try.
    fd_ = fd;
    path_ = path;
    data_ = data;
    return 0;
  }
  return ERROR_FILE_EXISTS;
}

int TJournalFile::Append(const QByteArray& data, bool flush) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  // TakeOrphans reads with pread, which leaves the offset at 0, so without this seek an append to
  // such a journal would overwrite its first bytes.
  if (::lseek(fd_, 0, SEEK_END) < 0) return WinErrorFromErrno(errno);
  for (qsizetype done = 0; done < data.size();) {
    const ssize_t n = ::write(fd_, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes is reported as a full disk; retrying it could loop forever.
    if (n <= 0) return WinErrorFromErrno(n < 0 ? errno : ENOSPC);
    done += n;
  }
  data_ += data;
  if (flush)
    if (int e = SyncData(fd_)) return WinErrorFromErrno(e);
  return 0;
}

int TJournalFile::Remove() {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  const QByteArray path = EncodeFileName(path_);
  const int dir = ::open(FolderOfPath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return WinErrorFromErrno(errno);
  // What the journal recorded (renames in its folder) is on the disk before it goes.
  int e = SyncFolderChecked(dir);
  if (e == 0) e = UnlinkEmptied(dir, path.mid(path.lastIndexOf('/') + 1).constData(), fd_, true);
  ::close(dir);
  // A file already gone counts as removed. On other errors fd_ stays open and locked, so Remove
  // can be called again.
  if (e != 0 && e != ENOENT) return WinErrorFromErrno(e);
  ::close(fd_);
  fd_ = -1;
  return 0;
}

QList<std::shared_ptr<TJournalFile>> TJournalFile::TakeOrphans(const QString& dir, const QString& prefix) {
  QList<std::shared_ptr<TJournalFile>> found;
  const QByteArray folder = EncodeFileName(dir), start = EncodeFileName(prefix);
  const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return found;
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return found;
  }
  std::vector<QByteArray> names;
  while (struct dirent* e = ::readdir(d))
    if (QByteArray(e->d_name).startsWith(start)) names.emplace_back(e->d_name);
  // readdir promises no order; sorting by name makes the result repeatable.
  std::sort(names.begin(), names.end());
  for (const QByteArray& name : names) {
    const int fd = ::openat(dfd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Our journals are small; anything else under such a name is not one.
    constexpr off_t kMaxJournal = 64 << 20;
    // The lock is tried last, so only on a regular file of at most 64 MiB.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxJournal || !LockWholeFile(fd)) {
      ::close(fd);
      continue;
    }
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
      const ssize_t n = ::pread(fd, data.data() + got, size_t(data.size() - got), got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    // When the read ends early, the uninitialized rest of the buffer is cut off.
    data.truncate(got);
    auto journal = std::make_shared<TJournalFile>();
    journal->fd_ = fd;
    journal->path_ = dir + QLatin1Char('/') + DecodeFileName(name);
    journal->data_ = data;
    found.append(journal);
  }
  ::closedir(d);
  return found;
}
