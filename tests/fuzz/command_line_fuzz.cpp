// Arbitrary text as a command line: split into arguments, each argument quoted
// by the splitting rules and the line split again must give the same list.
#include <cstddef>
#include <cstdint>

#include <QStringList>

#include "platform/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QStringList args = SplitCommandLine(line);
  QStringList quoted;
  for (QString arg : args) quoted << QLatin1Char('"') + arg.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
  if (SplitCommandLine(quoted.join(QLatin1Char(' '))) != args) __builtin_trap();
  return 0;
}
