#include "foundation/comma_text.h"

#include <algorithm>

#include "foundation/string_utils.h"

namespace {

bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// The quoted item at Pos (which holds the quote); a doubled quote stands for
// one. Pos ends after the closing quote, or at End when there is none.
QString TakeQuoted(const QString& s, qsizetype end, qsizetype& pos, QChar quote) {
  QString out;
  ++pos;
  while (pos < end) {
    if (s[pos] == quote) {
      if (pos + 1 < end && s[pos + 1] == quote) {
        out += quote;
        pos += 2;
        continue;
      }
      ++pos;
      return out;
    }
    out += s[pos++];
  }
  return out;
}

}  // namespace

QStringList CommaTextToList(const QString& text) {
  return DelimitedTextToList(text, QLatin1Char(','), QLatin1Char('"'));
}

QString ListToCommaText(const QStringList& items) {
  return ListToDelimitedText(items, QLatin1Char(','), QLatin1Char('"'));
}

QStringList DelimitedTextToList(const QString& text, QChar delimiter, QChar quote) {
  QStringList items;
  qsizetype p = 0;
  // A NUL ends the text, as it ends a C string; past it nothing is read.
  const qsizetype nul = text.indexOf(QChar(0));
  const qsizetype n = nul < 0 ? text.size() : nul;
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    if (text[p] == quote) {
      items << TakeQuoted(text, n, p, quote);
    } else {
      const qsizetype a = p;
      while (p < n && text[p].unicode() > 32 && text[p] != delimiter) ++p;
      items << text.mid(a, p - a);
    }
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == delimiter) {
      if (p + 1 == n) items << QString();
      ++p;
      while (p < n && IsBlank(text[p])) ++p;
    }
  }
  return items;
}

QString ListToDelimitedText(const QStringList& items, QChar delimiter, QChar quote) {
  if (items.size() == 1 && items[0].isEmpty()) return QString(2, quote);
  QStringList out;
  for (const QString& item : items) {
    bool quoted = false;
    for (QChar c : item)
      if (c.unicode() <= 32 || c == quote || c == delimiter) quoted = true;
    out << (quoted ? AnsiQuotedStr(item, quote) : item);
  }
  return out.join(delimiter);
}

QString SortCommaText(const QString& s) {
  // Sorted, duplicates (ignoring case) dropped.
  auto less = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
  QStringList items;
  for (const QString& item : CommaTextToList(s)) {
    auto at = std::lower_bound(items.begin(), items.end(), item, less);
    if (at == items.end() || at->compare(item, Qt::CaseInsensitive) != 0) items.insert(at, item);
  }
  return ListToCommaText(items);
}

void CommaTextToLinesCount(const QString& s, QString& lines, int& count) {
  SeparatedToLines(s, QLatin1Char(','), QLatin1Char('"'), lines, count);
}

void CommaTextToLines(const QString& s, QString& lines) {
  int count;
  CommaTextToLinesCount(s, lines, count);
}

QString CommaItemAt(const QString& text, int pos) {
  const qsizetype at = pos <= 0 ? 0 : qMin<qsizetype>(pos - 1, text.size());
  // A comma at Pos ends the item in front of it.
  const qsizetype start = at == 0 ? 0 : text.lastIndexOf(u',', at - 1) + 1;
  qsizetype end = text.indexOf(u',', at);
  if (end < 0) end = text.size();
  return text.mid(start, end - start);
}
