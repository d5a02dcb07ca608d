/*
 * Converts single values between their plain text and the form kept in a task file, and builds the
 * numbered key names.
 */
#include "task/task_values.h"

#include "foundation/string_utils.h"

QString QuotesToHash(const QString& s) { return ReplaceChar(s, QLatin1Char('"'), QLatin1Char('#')); }

QString HashToQuotes(const QString& s) { return ReplaceChar(s, QLatin1Char('#'), QLatin1Char('"')); }

QString QuoteStoredText(const QString& s) {
  if (s.contains(QLatin1Char(' ')) || s.startsWith(QLatin1Char('"'))) return AnsiQuotedStr(s, QLatin1Char('"'));
  return s;
}

QString UnquoteStoredText(const QString& s) { return AnsiDequotedStr(s, QLatin1Char('"')); }

QString NumberedKey(const QString& prefix, int index) {
  // Pads without cutting: 7 gives "007", while 1000 keeps its four digits.
  return prefix + QString::number(index).rightJustified(3, QLatin1Char('0'));
}

QString DirSectionName(int index) { return NumberedKey(QStringLiteral("Dir"), index); }
