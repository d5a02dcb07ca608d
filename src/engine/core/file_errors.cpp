#include "engine/core/file_errors.h"

#include "foundation/format.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/win_errors.h"

namespace {
const char* ErrorNumberText(int number) {
  switch (number) {
    case 1: return N_("Could not create file");
    case 2: return N_("Could not open file");
    case 3: return N_("Could not close file");
    case 4: return N_("Could not read from file");
    case 5: return N_("Could not write to file");
    case 6: return N_("Attributes could not be set");
    case 7: return N_("Low disk space");
    case 8: return N_("Illegal file header");
    case 9: return N_("Corrupt file");
    case 10: return N_("Encryption failed");
    case 11: return N_("Decryption failed");
    case 12: return N_("Verification failed");
    case 13: return N_("Path too long");
    case 14: return N_("File not found");
    case 15: return N_("Timestamp could not be set");
    case 16: return N_("Error copying document summary");
    case 17: return N_("Timeout error on copying file");
    case 18: return N_("Undefined stream");
    case 19: return N_("Permissions could not be copied");
    case 20: return N_("File already exists");
    case 21: return N_("Size mismatch");
    case 22: return N_("Could not open destination file for verification");
    case 23: return N_("Could not create directory");
    case 24: return N_("Could not read from FTP");
    case 25: return N_("Could not write to FTP");
    case 26: return N_("Could not connect to FTP server");
    case 27: return N_("FTP connection was closed by server");
    case 28: return N_("Could not open FTP data connection");
    case 29: return N_("Timeout error on copying file via FTP");
    case 30: return N_("Different content");
    case 31: return N_("Error creating new zip segment");
    case 32: return N_("Illegal zip signature");
    case 33: return N_("Could not extract file");
    case 34: return N_("Unsupported file format");
    case 35: return N_("Could not rename temporary file");
    case 36: return N_("Error reading next zip segment");
    case 37: return N_("Error copying extended attributes");
    case 38: return N_("Error deleting file");
    case 40: return N_("Invalid zip format");
    case 128: return N_("Terminated by user");
    default: return nullptr;
  }
}

QString SeverityPrefix(int severity) {
  switch (severity) {
    case 1: return Tr("Error - ");
    case 2: return Tr("Warning - ");
    case 3: return Tr("Error(2) - ");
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
    p += Tr(text);
  else
    p += TryFormat(Tr("Unknown error code ($%.8x)"), {code});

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
