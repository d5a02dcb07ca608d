#include "platform/create_file.h"

#include <fcntl.h>

#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

int CreateFileHandle(const QString& path, bool overwrite, bool writeThrough) {
  if (IsNetworkName(path)) {
    SetLastWinError(ERROR_BAD_NETPATH);
    return -1;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  if (writeThrough) flags |= O_DSYNC;
  TPathAt at(path);
  if (at.Error()) {
    SetLastWinError(at.Error());
    return -1;
  }
  if (at.Confined()) flags |= O_NOFOLLOW;
  int fd = ::openat(at.Dir(), at.Name(), flags, 0666);
  if (fd < 0) SetLastWinErrorFromErrno();
  return fd;
}
