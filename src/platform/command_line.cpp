#include "platform/command_line.h"

namespace {
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
}  // namespace

QStringList SplitCommandLine(const QString& cmdLine) {
  QStringList args;
  QString arg;
  bool inArg = false;    // an argument has started (an empty "" counts)
  bool quoted = false;
  const qsizetype n = cmdLine.size();
  for (qsizetype i = 0; i < n; ++i) {
    QChar c = cmdLine[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && cmdLine[i + 1] == u'"') {
          arg += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        arg += c;
      }
    } else if (IsBlank(c)) {
      if (inArg) {
        args << arg;
        arg.clear();
        inArg = false;
      }
    } else if (c == u'"') {
      quoted = true;
      inArg = true;
    } else {
      arg += c;
      inArg = true;
    }
  }
  if (inArg) args << arg;
  return args;
}

QString JoinCommandLine(const QStringList& args) {
  QString line;
  for (const QString& arg : args) {
    if (!line.isEmpty()) line += u' ';
    const bool quote = arg.isEmpty() || arg.contains(u' ') || arg.contains(u'\t') || arg.contains(u'"');
    if (!quote) {
      line += arg;
      continue;
    }
    QString a = arg;
    a.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    line += u'"' + a + u'"';
  }
  return line;
}
