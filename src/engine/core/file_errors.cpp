#include "engine/core/file_errors.h"

#include "foundation/format.h"
#include "foundation/system_errors.h"
#include "platform/win_errors.h"

namespace {
const char* ErrorNumberText(int number) {
  switch (number) {
    case 1: return "Could not create file";
    case 2: return "Could not open file";
    case 3: return "Could not close file";
    case 4: return "Could not read from file";
    case 5: return "Could not write to file";
    case 6: return "Attributes could not be set";
    case 7: return "Low disk space";
    case 8: return "Illegal file header";
    case 9: return "Corrupt file";
    case 10: return "Encryption failed";
    case 11: return "Decryption failed";
    case 12: return "Verification failed";
    case 13: return "Path too long";
    case 14: return "File not found";
    case 15: return "Timestamp could not be set";
    case 16: return "Error copying document summary";
    case 17: return "Timeout error on copying file";
    case 18: return "Undefined stream";
    case 19: return "Permissions could not be copied";
    case 20: return "File already exists";
    case 21: return "Size mismatch";
    case 22: return "Could not open destination file for verification";
    case 23: return "Could not create directory";
    case 24: return "Could not read from FTP";
    case 25: return "Could not write to FTP";
    case 26: return "Could not connect to FTP server";
    case 27: return "FTP connection was closed by server";
    case 28: return "Could not open FTP data connection";
    case 29: return "Timeout error on copying file via FTP";
    case 30: return "Different content";
    case 31: return "Error creating new zip segment";
    case 32: return "Illegal zip signature";
    case 33: return "Could not extract file";
    case 34: return "Unsupported file format";
    case 35: return "Could not rename temporary file";
    case 36: return "Error reading next zip segment";
    case 37: return "Error copying alternate data streams";
    case 38: return "Error deleting file";
    case 40: return "Invalid zip format";
    case 128: return "Terminated by user";
    default: return nullptr;
  }
}

QString SeverityPrefix(int severity) {
  switch (severity) {
    case 1: return QStringLiteral("Error - ");
    case 2: return QStringLiteral("Warning - ");
    case 3: return QStringLiteral("Error(2) - ");
    default: return {};
  }
}

QString OperationName(int operation) {
  static const char* const kNames[] = {nullptr, "Copy", "gzip", "gunzip", "Zip", "Encrypt", "Decrypt", "Unzip"};
  return operation >= 1 && operation <= 7 ? QString::fromLatin1(kNames[operation]) : QString();
}

bool IsDestinationError(int number) {
  switch (number) {
    case errCreate: case errWrite: case errAttributes: case errPathTooLong: case errTimestamp:
    case errExists: case errCreateDir: case errFtpWrite: case errRename:
      return true;
    default:
      return false;
  }
}
}  // namespace

QString GetCopyErrorText(int code, const QString& name1, const QString& name2) {
  QString p = SeverityPrefix(CopyErrorSeverity(code));
  const int number = CopyErrorNumber(code);
  if (number == 0)
    p += SystemCodeText(0);
  else if (const char* text = ErrorNumberText(number))
    p += QString::fromLatin1(text);
  else
    p += TryFormat(QStringLiteral("Unknown error code ($%.8x)"), {code});

  const QString op = OperationName(CopyErrorOperation(code));
  if (name1.isEmpty()) return op.isEmpty() ? p : p + QStringLiteral(" (-> ") + op + QLatin1Char(')');

  // The message itself is part of the format, as a translated text may be.
  QString fmt = p + QStringLiteral(": \"%s\"");
  QString args[3] = {name1};
  int n = 1;
  if (!name2.isEmpty()) {
    fmt += QStringLiteral(" (%s)");
    args[n++] = name2;
  }
  if (!op.isEmpty()) {
    fmt += QStringLiteral(" (-> %s)");
    args[n++] = op;
  }
  switch (n) {
    case 1: return TryFormat(fmt, {args[0]});
    case 2: return TryFormat(fmt, {args[0], args[1]});
    default: return TryFormat(fmt, {args[0], args[1], args[2]});
  }
}

QString GetCopyErrorTextForFile(const QString& sourceName, const QString& destName, int code) {
  return GetCopyErrorText(code, IsDestinationError(CopyErrorNumber(code)) ? destName : sourceName, QString());
}

QString SystemErrorText(unsigned errorCode) {
  return TryFormat(QStringLiteral("System error: %s"), {SystemErrorMessage(int(errorCode))});
}

QString LastSystemErrorText() { return SystemErrorText(unsigned(GetLastWinError())); }

QString ChangedWhileReadText() {
  return QStringLiteral("The file changed while it was read; the next run copies it again.");
}
