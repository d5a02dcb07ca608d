#include "platform/write_out_together.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_system_type.h"
#include "platform/win_errors.h"

int WriteOutTogether(int fd) {
  // Only where a deferred Commit names files without their own flush, or
  // where it finds them on the disk (btrfs, ext without a journal): a
  // network or FUSE file system's sync may wait on a server.
  if (fd < 0) return ERROR_NOT_SUPPORTED;
  const uint64_t magic = FsMagicOf(fd);
  const bool ordered = magic != FsMagicBtrfs && OrdersNamesAfterData(fd);
  if (!(magic == FsMagicBtrfs || magic == FsMagicExt || ordered)) return ERROR_NOT_SUPPORTED;
  // Ext without a journal writes the inodes a sync made dirty (sizes, where
  // the data lies) after the disk's flush that ends the sync: a second sync
  // brings them to the disk before the batch is named.
  const int syncs = magic == FsMagicExt && !ordered ? 2 : 1;
  for (int i = 0; i < syncs; ++i)
    while (::syncfs(fd) != 0)
      if (errno != EINTR) return WinErrorFromErrno(errno);
  return 0;
}
