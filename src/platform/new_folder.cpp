#include "platform/new_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/deferred_flush.h"
#include "platform/disk_flush.h"
#include "platform/file_system_type.h"
#include "platform/temp_names.h"

namespace {

// Makes the folder Name, just made in the folder Parent, durable before
// anything is named in it; an errno.
int FlushNewFolder(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int e = 0;
  struct stat st;
  if (FsMagicOf(fd) == FsMagicBtrfs && ::fstat(fd, &st) == 0) {
    // While a run names its new files after commits of the whole file
    // system, the next of them carries the folder too, and a file's own
    // flush logs the new folders above it: a flush of the folder and its
    // parent here would log every file being written there as well.
    if (DeferredFlushDue(st.st_dev)) {
      ::close(fd);
      return 0;
    }
    // Beside the flushes of new files there, as theirs (SyncAllTogether).
    e = SyncAllTogether(fd, fd, st.st_dev);
    if (e == 0) e = SyncFolderChecked(parent);
  } else if (!OrdersNamesAfterData(fd)) {
    e = SyncFolderChecked(fd);
    if (e == 0) e = SyncFolderChecked(parent);
  }
  ::close(fd);
  return e;
}

}  // namespace

int MakeNewFolder(int parent, const char* name, mode_t mode) {
  if (!OnExt(parent) || OrdersNamesAfterData(parent)) {
    if (::mkdirat(parent, name, mode) != 0) return errno;
    return FlushNewFolder(parent, name);
  }
  // Ext without a journal writes a new folder's entry and its inode in any
  // order: a cut between them leaves a name on an inode that was never
  // written, or on the file that last had it, and the check then stops for
  // a hand. So the folder is made under a name of ours, flushed with its
  // inode, and renamed only then.
  QByteArray temp;
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    temp = NewTempName();
    e = ::mkdirat(parent, temp.constData(), mode) == 0 ? 0 : errno;
  }
  if (e != 0) return e;
  e = FlushNewFolder(parent, temp.constData());
  if (e == 0 && ::renameat2(parent, temp.constData(), parent, name, RENAME_NOREPLACE) != 0) e = errno;
  if (e != 0) {
    (void)::unlinkat(parent, temp.constData(), AT_REMOVEDIR);
    return e;
  }
  return SyncFolderChecked(parent);
}
