#include "backup/log_writer.h"

#include "foundation/format.h"
#include "foundation/system_errors.h"

void TLogWriter::WriteErrorCodeToLog(int mode, const QString& gMsg, const QString& aMsg, int errCode) {
  const QString detail =
      errCode == 0 ? QString() : TryFormat(QStringLiteral("System error: %s"), {SystemErrorMessage(errCode)});
  WriteErrorToLog(mode, gMsg, aMsg, detail, QString());
}
