#include "foundation/system_errors.h"

#include <cstring>

#include "foundation/format.h"
#include "platform/win_errors.h"

namespace {
struct TErrorText {
  int code;
  const char* text;
};

constexpr TErrorText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully"},
    {ERROR_INVALID_FUNCTION, "Incorrect function"},
    {ERROR_FILE_NOT_FOUND, "The file was not found"},
    {ERROR_PATH_NOT_FOUND, "The path was not found"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_ACCESS_DENIED, "Access is denied"},
    {ERROR_INVALID_HANDLE, "The handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory to complete the operation"},
    {ERROR_INVALID_DATA, "The data is invalid"},
    {ERROR_INVALID_DRIVE, "The drive was not found"},
    {ERROR_NOT_SAME_DEVICE, "The file cannot be moved to another file system"},
    {ERROR_NO_MORE_FILES, "There are no more files"},
    {ERROR_WRITE_PROTECT, "The medium is write-protected"},
    {ERROR_NOT_READY, "The device is not ready"},
    {ERROR_CRC, "Data error (cyclic redundancy check)"},
    {ERROR_SEEK, "The position in the file cannot be set"},
    {ERROR_WRITE_FAULT, "The device cannot be written to"},
    {ERROR_READ_FAULT, "The device cannot be read from"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning"},
    {ERROR_SHARING_VIOLATION, "The file is in use by another process"},
    {ERROR_LOCK_VIOLATION, "A part of the file is locked by another process"},
    {ERROR_HANDLE_EOF, "The end of the file has been reached"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full"},
    {ERROR_NOT_SUPPORTED, "The request is not supported"},
    {ERROR_REM_NOT_LIST, "The remote computer is not available"},
    {ERROR_BAD_NETPATH, "The network path was not found"},
    {ERROR_NETWORK_BUSY, "The network is busy"},
    {ERROR_UNEXP_NET_ERR, "An unexpected network error occurred"},
    {ERROR_NETNAME_DELETED, "The network name is no longer available"},
    {ERROR_NETWORK_ACCESS_DENIED, "Network access is denied"},
    {ERROR_BAD_NET_NAME, "The network name cannot be found"},
    {ERROR_FILE_EXISTS, "The file exists"},
    {ERROR_CANNOT_MAKE, "The file or folder cannot be created"},
    {ERROR_INVALID_PASSWORD, "The password is not correct"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended"},
    {ERROR_OPEN_FAILED, "The file or device cannot be opened"},
    {ERROR_DISK_FULL, "There is not enough space on the disk"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed is too small"},
    {ERROR_INVALID_NAME, "The file name, folder name or volume label syntax is incorrect"},
    {ERROR_MOD_NOT_FOUND, "The module was not found"},
    {ERROR_PROC_NOT_FOUND, "The procedure was not found"},
    {ERROR_NEGATIVE_SEEK, "The position in the file cannot be set before its beginning"},
    {ERROR_DIR_NOT_EMPTY, "The folder is not empty"},
    {ERROR_BAD_ARGUMENTS, "One or more arguments are not correct"},
    {ERROR_BUSY, "The resource is in use"},
    {ERROR_ALREADY_EXISTS, "The file or folder already exists"},
    {ERROR_BAD_EXE_FORMAT, "The file is not a program that can be run"},
    {ERROR_FILENAME_EXCED_RANGE, "The file name or path is too long"},
    {ERROR_FILE_TOO_LARGE, "The file is too large for the file system"},
    {ERROR_MORE_DATA, "More data is available"},
    {WAIT_TIMEOUT, "The wait operation timed out"},
    {ERROR_NO_MORE_ITEMS, "No more data is available"},
    {ERROR_DIRECTORY, "The directory name is invalid"},
    {ERROR_NOT_OWNER, "The caller does not own the resource"},
    {ERROR_OPERATION_ABORTED, "The operation has been aborted"},
    {ERROR_PROCESS_ABORTED, "The process terminated unexpectedly"},
    {ERROR_NO_ASSOCIATION, "No application is associated with the file"},
    {ERROR_NO_UNICODE_TRANSLATION, "The name cannot be converted"},
    {ERROR_IO_DEVICE, "An input or output error occurred on the device"},
    {ERROR_TOO_MANY_LINKS, "Too many links to the file"},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected"},
    {ERROR_CANCELLED, "The operation was cancelled by the user"},
    {ERROR_CONNECTION_REFUSED, "The remote computer refused the connection"},
    {ERROR_NETWORK_UNREACHABLE, "The network cannot be reached"},
    {ERROR_HOST_UNREACHABLE, "The remote computer cannot be reached"},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the user"},
    {ERROR_LOGON_FAILURE, "The user name or password is incorrect"},
    {ERROR_TIMEOUT, "The operation returned because the time-out expired"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved (too many levels of links)"},
    {ERROR_NOT_CONNECTED, "The network connection does not exist"},
    {ERROR_NOT_A_REPARSE_POINT, "The file or folder is not a link"},
};

QString TextOfWinCode(int code) {
  int err = 0;
  if (IsUnmappedErrno(code, &err)) return QString::fromLocal8Bit(std::strerror(err));
  for (const auto& t : kTexts)
    if (t.code == code) return QString::fromLatin1(t.text);
  return {};
}
}  // namespace

QString SystemCodeText(int errorCode) {
  auto code = static_cast<unsigned>(errorCode);
  if (IsUnmappedErrno(errorCode)) return TextOfWinCode(errorCode);
  unsigned facility = (code >> 16) & 0x7FF;
  if (code & 0x80000000u) {
    // An HRESULT of the Windows facility wraps a Windows code.
    return facility == 7 ? TextOfWinCode(int(code & 0xFFFF)) : QString();
  }
  if (code > 0xFFFF) return {};
  return TextOfWinCode(errorCode);
}

QString SystemErrorMessage(int errorCode) {
  QString text = SystemCodeText(errorCode);
  if (!text.isEmpty()) return text + TryFormat(QStringLiteral(" (0x%.8x)"), {errorCode});
  return QStringLiteral("Error code") + TryFormat(QStringLiteral(" = 0x%.8x"), {errorCode});
}

bool NoError(int code) { return (code & 0xFFFF) == 0; }

bool IsError(int code) { return (code & 0xFFFF) != 0; }

bool IsErrorCode(int code, int value) { return (code & 0xFFFF) == value; }
