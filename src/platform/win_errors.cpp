#include "platform/win_errors.h"

#include <cerrno>

namespace {
thread_local int g_lastError = 0;
constexpr int kUnmappedBit = 0x20000000;

struct TErrnoMap {
  int err;
  int code;
};

constexpr TErrnoMap kMap[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EROFS, ERROR_WRITE_PROTECT},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EIO, ERROR_IO_DEVICE},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EMLINK, ERROR_TOO_MANY_LINKS},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENODATA, ERROR_HANDLE_EOF},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},
    {ENOMEDIUM, ERROR_NOT_READY},
    {ESPIPE, ERROR_SEEK},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ECONNREFUSED, ERROR_CONNECTION_REFUSED},
    {ENETUNREACH, ERROR_NETWORK_UNREACHABLE},
    {EHOSTUNREACH, ERROR_HOST_UNREACHABLE},
    {ENOTCONN, ERROR_NOT_CONNECTED},
    {ECANCELED, ERROR_CANCELLED},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {ERANGE, ERROR_INSUFFICIENT_BUFFER},
    {ESTALE, ERROR_UNEXP_NET_ERR},
    {ENONET, ERROR_BAD_NETPATH},  // a share name refused by the file calls
};
}  // namespace

int WinErrorFromErrno(int err, bool forDirectory) {
  if (err == 0) return ERROR_SUCCESS;
  if (err == EEXIST) return forDirectory ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  for (const auto& m : kMap)
    if (m.err == err) return m.code;
  return kUnmappedBit | err;
}

bool IsUnmappedErrno(int code, int* errnoValue) {
  bool unmapped = (code & 0xFFFF0000) == kUnmappedBit;
  if (unmapped && errnoValue) *errnoValue = code & 0xFFFF;
  return unmapped;
}

int ErrnoFromWinError(int code) {
  int e = 0;
  if (IsUnmappedErrno(code, &e)) return e;
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return EEXIST;
  for (const auto& m : kMap)
    if (m.code == code) return m.err;
  return 0;
}

int GetLastWinError() { return g_lastError; }

void SetLastWinError(int code) { g_lastError = code; }

int SetLastWinErrorFromErrno(bool forDirectory) {
  g_lastError = WinErrorFromErrno(errno, forDirectory);
  return g_lastError;
}
