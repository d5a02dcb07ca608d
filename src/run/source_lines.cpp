/*
 * Writes the block of log lines that introduces one source folder, then the line naming its
 * destination, and collects the source and destination lines for the report mail. The two
 * functions share the log's LogTime switch: LogSourceLines turns it off and LogDestLine turns it
 * on, so the second has to follow the first or later log lines go without time stamps. The header
 * line goes to the log only.
 */
#include "run/source_lines.h"

#include <cstdlib>

#include "foundation/format.h"
#include "foundation/translation.h"
#include "platform/name_codec.h"
#include "program/value_texts.h"
#include "run/drive_ids.h"
#include "run/run_log.h"
#include "run/volume_paths.h"

void LogSourceLines(TRunLog& log, QStringList& mailLines, int number, const QString& fullDir, const QString& volName,
                    const QString& replSourceDrv) {
  log.LogTime = false;
  if (log.CurrentLogMode() == 3) log.WriteToLog(3, QString());
  const QString dir = DisplayFileName(fullDir);
  QString head = QStringLiteral("  ") + OrdinalText(std::abs(number)) + Tr("Directory") + QStringLiteral(": ");
  if (number < 0) head += TryFormat(Tr("Not selected: \"%s\""), {dir});
  log.WriteToLog(1, head);
  if (number <= 0) return;
  const QString source = Tr("Source: ");
  QString where = dir;
  if (!volName.isEmpty()) {
    const QString labelPath = MakeVolumePathFor(fullDir, volName);
    if (labelPath != fullDir) where = DisplayFileName(labelPath) + QStringLiteral(" (") + dir + QLatin1Char(')');
  }
  const QString line = QStringLiteral("  ") + source + where;
  mailLines << line;
  log.WriteToLog(1, QStringLiteral("  ") + line);
  // The indent is the four spaces before the source text plus that text's translated length, so
  // the opening bracket stands right under the start of the path above.
  if (!replSourceDrv.isEmpty())
    log.WriteToLog(1, QString(4 + source.size(), QLatin1Char(' ')) + QLatin1Char('(') +
                          DisplayFileName(ReplaceMappedDrive(fullDir, replSourceDrv)) + QLatin1Char(')'));
}

void LogDestLine(TRunLog& log, QStringList& mailLines, const QString& dest) {
  const QString text = Tr("Dest.: ") + DisplayFileName(dest);
  mailLines << QStringLiteral("  ") + text;
  log.WriteToLog(1, QStringLiteral("    ") + text);
  log.LogTime = true;
}
