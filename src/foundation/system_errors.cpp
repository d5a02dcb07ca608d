#include "foundation/system_errors.h"

#include <cstring>

#include "foundation/format.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "platform/win_errors.h"

namespace {
struct TErrorText {
  int code;
  const char* text;
};

constexpr TErrorText kTexts[] = {
    {ERROR_SUCCESS, N_("The operation completed successfully")},
    {ERROR_INVALID_FUNCTION, N_("Incorrect function")},
    {ERROR_FILE_NOT_FOUND, N_("The file was not found")},
    {ERROR_PATH_NOT_FOUND, N_("The path was not found")},
    {ERROR_TOO_MANY_OPEN_FILES, N_("Too many open files")},
    {ERROR_ACCESS_DENIED, N_("Access is denied")},
    {ERROR_INVALID_HANDLE, N_("The handle is invalid")},
    {ERROR_NOT_ENOUGH_MEMORY, N_("Not enough memory to complete the operation")},
    {ERROR_INVALID_DATA, N_("The data is invalid")},
    {ERROR_INVALID_DRIVE, N_("The drive was not found")},
    {ERROR_NOT_SAME_DEVICE, N_("The file cannot be moved to another file system")},
    {ERROR_NO_MORE_FILES, N_("There are no more files")},
    {ERROR_WRITE_PROTECT, N_("The medium is write-protected")},
    {ERROR_NOT_READY, N_("The device is not ready")},
    {ERROR_CRC, N_("Data error (cyclic redundancy check)")},
    {ERROR_SEEK, N_("The position in the file cannot be set")},
    {ERROR_WRITE_FAULT, N_("The device cannot be written to")},
    {ERROR_READ_FAULT, N_("The device cannot be read from")},
    {ERROR_GEN_FAILURE, N_("A device attached to the system is not functioning")},
    {ERROR_SHARING_VIOLATION, N_("The file is in use by another process")},
    {ERROR_LOCK_VIOLATION, N_("A part of the file is locked by another process")},
    {ERROR_HANDLE_EOF, N_("The end of the file has been reached")},
    {ERROR_HANDLE_DISK_FULL, N_("The disk is full")},
    {ERROR_NOT_SUPPORTED, N_("The request is not supported")},
    {ERROR_REM_NOT_LIST, N_("The remote computer is not available")},
    {ERROR_BAD_NETPATH, N_("The network path was not found")},
    {ERROR_NETWORK_BUSY, N_("The network is busy")},
    {ERROR_UNEXP_NET_ERR, N_("An unexpected network error occurred")},
    {ERROR_NETNAME_DELETED, N_("The network name is no longer available")},
    {ERROR_NETWORK_ACCESS_DENIED, N_("Network access is denied")},
    {ERROR_BAD_NET_NAME, N_("The network name cannot be found")},
    {ERROR_FILE_EXISTS, N_("The file exists")},
    {ERROR_CANNOT_MAKE, N_("The file or folder cannot be created")},
    {ERROR_INVALID_PASSWORD, N_("The password is not correct")},
    {ERROR_INVALID_PARAMETER, N_("The parameter is incorrect")},
    {ERROR_BROKEN_PIPE, N_("The pipe has been ended")},
    {ERROR_OPEN_FAILED, N_("The file or device cannot be opened")},
    {ERROR_DISK_FULL, N_("There is not enough space on the disk")},
    {ERROR_CALL_NOT_IMPLEMENTED, N_("This function is not supported on this system")},
    {ERROR_INSUFFICIENT_BUFFER, N_("The data area passed is too small")},
    {ERROR_INVALID_NAME, N_("The file name, folder name or volume label syntax is incorrect")},
    {ERROR_MOD_NOT_FOUND, N_("The module was not found")},
    {ERROR_PROC_NOT_FOUND, N_("The procedure was not found")},
    {ERROR_NEGATIVE_SEEK, N_("The position in the file cannot be set before its beginning")},
    {ERROR_DIR_NOT_EMPTY, N_("The folder is not empty")},
    {ERROR_BAD_ARGUMENTS, N_("One or more arguments are not correct")},
    {ERROR_BUSY, N_("The resource is in use")},
    {ERROR_ALREADY_EXISTS, N_("The file or folder already exists")},
    {ERROR_BAD_EXE_FORMAT, N_("The file is not a program that can be run")},
    {ERROR_FILENAME_EXCED_RANGE, N_("The file name or path is too long")},
    {ERROR_FILE_TOO_LARGE, N_("The file is too large for the file system")},
    {ERROR_MORE_DATA, N_("More data is available")},
    {WAIT_TIMEOUT, N_("The wait operation timed out")},
    {ERROR_NO_MORE_ITEMS, N_("No more data is available")},
    {ERROR_DIRECTORY, N_("The directory name is invalid")},
    {ERROR_NOT_OWNER, N_("The caller does not own the resource")},
    {ERROR_OPERATION_ABORTED, N_("The operation has been aborted")},
    {ERROR_PROCESS_ABORTED, N_("The process terminated unexpectedly")},
    {ERROR_NO_ASSOCIATION, N_("No application is associated with the file")},
    {ERROR_NO_UNICODE_TRANSLATION, N_("The name cannot be converted")},
    {ERROR_IO_DEVICE, N_("An input or output error occurred on the device")},
    {ERROR_TOO_MANY_LINKS, N_("Too many links to the file")},
    {ERROR_DEVICE_NOT_CONNECTED, N_("The device is not connected")},
    {ERROR_CANCELLED, N_("The operation was cancelled by the user")},
    {ERROR_CONNECTION_REFUSED, N_("The remote computer refused the connection")},
    {ERROR_NETWORK_UNREACHABLE, N_("The network cannot be reached")},
    {ERROR_HOST_UNREACHABLE, N_("The remote computer cannot be reached")},
    {ERROR_PRIVILEGE_NOT_HELD, N_("A required privilege is not held by the user")},
    {ERROR_LOGON_FAILURE, N_("The user name or password is incorrect")},
    {ERROR_TIMEOUT, N_("The operation returned because the time-out expired")},
    {ERROR_CANT_RESOLVE_FILENAME, N_("The name of the file cannot be resolved (too many levels of links)")},
    {ERROR_NOT_CONNECTED, N_("The network connection does not exist")},
    {ERROR_NOT_A_REPARSE_POINT, N_("The file or folder is not a link")},
    {ERROR_STOPPED_ON_SYMLINK, N_("The name is a link that another user may change")},
    {1332, N_("The account is not the running user's")},
};

// The scheduler's own codes.
constexpr struct {
  unsigned code;
  const char* text;
} kSchedulerTexts[] = {
    {0x00041301u, N_("The task is currently running")},
    {0x00041303u, N_("The task has not yet run")},
    {0x80041315u, N_("The Task Scheduler service is not running")},
};

QString TextOfWinCode(int code) {
  int err = 0;
  if (IsUnmappedErrno(code, &err)) return QString::fromLocal8Bit(std::strerror(err));
  for (const auto& t : kTexts)
    if (t.code == code) return Tr(t.text);
  return {};
}
}  // namespace

QString SystemCodeText(int errorCode) {
  auto code = static_cast<unsigned>(errorCode);
  if (IsUnmappedErrno(errorCode)) return TextOfWinCode(errorCode);
  for (const auto& t : kSchedulerTexts)
    if (t.code == code) return Tr(t.text);
  unsigned facility = (code >> 16) & 0x7FF;
  if (code & 0x80000000u) {
    // A failure code of the Windows facility (0x8007xxxx) wraps a Windows code.
    return facility == 7 ? TextOfWinCode(int(code & 0xFFFF)) : QString();
  }
  if (code > 0xFFFF) return {};
  return TextOfWinCode(errorCode);
}

QString SystemErrorMessage(int errorCode) {
  QString text = SystemCodeText(errorCode);
  if (!text.isEmpty()) return text + TryFormat(QStringLiteral(" (0x%.8x)"), {errorCode});
  return Tr("Error code") + TryFormat(QStringLiteral(" = 0x%.8x"), {errorCode});
}

QString ErrorTextOf(const std::exception& e) {
  QString text = QString::fromUtf8(e.what());
  if (const auto* w = dynamic_cast<const EWriteError*>(&e); w && w->ErrorCode != 0)
    text += QStringLiteral(". ") + SystemErrorMessage(w->ErrorCode);
  return text;
}

bool NoError(int code) { return (code & 0xFFFF) == 0; }

bool IsError(int code) { return (code & 0xFFFF) != 0; }

bool IsErrorCode(int code, int value) { return (code & 0xFFFF) == value; }
