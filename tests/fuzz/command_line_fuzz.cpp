// Arbitrary text as a command line: split into arguments, each argument quoted
// by the splitting rules and the line split again must give the same list.
// The arguments then go through the program's option parser and start-flag
// scan (option files aside: they name files), and the whole text through the
// time-slot and delay readers.
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "app/command_line.h"
#include "platform/command_line.h"
#include "task/time_period.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QStringList args = SplitCommandLine(line);
  QStringList quoted;
  for (QString arg : args) quoted << QLatin1Char('"') + arg.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
  if (SplitCommandLine(quoted.join(QLatin1Char(' '))) != args) __builtin_trap();

  QStringList plain;
  for (const QString& arg : args)
    if (!arg.startsWith(QLatin1Char('@'))) plain << arg;
  TCmdValues values;
  if (!ParseCommandLine(plain, QString(), values).isEmpty()) __builtin_trap();
  QStringList rebuilt;
  ScanCommandLine(plain, rebuilt);
  if (rebuilt.size() > plain.size()) __builtin_trap();

  TTimePeriod period;
  ParseTimeSlot(line, period);
  if (ParseDelay(line) < 0) __builtin_trap();
  return 0;
}
