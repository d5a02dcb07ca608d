#include "foundation/comma_text.h"

#include <algorithm>

#include "foundation/string_utils.h"

namespace {

bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// The quoted item at Pos (which holds the quote); a doubled quote stands for
// one. Pos ends after the closing quote, or at the end when there is none.
QString TakeQuoted(const QString& s, qsizetype& pos) {
  QString out;
  ++pos;
  while (pos < s.size()) {
    if (s[pos] == QLatin1Char('"')) {
      if (pos + 1 < s.size() && s[pos + 1] == QLatin1Char('"')) {
        out += QLatin1Char('"');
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
  QStringList items;
  qsizetype p = 0;
  // A NUL ends the text, as it ends a C string; past it nothing is read.
  const qsizetype nul = text.indexOf(QChar(0));
  const qsizetype n = nul < 0 ? text.size() : nul;
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    if (text[p] == QLatin1Char('"')) {
      items << TakeQuoted(text, p);
    } else {
      const qsizetype a = p;
      while (p < n && text[p].unicode() > 32 && text[p] != QLatin1Char(',')) ++p;
      items << text.mid(a, p - a);
    }
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == QLatin1Char(',')) {
      if (p + 1 == n) items << QString();
      ++p;
      while (p < n && IsBlank(text[p])) ++p;
    }
  }
  return items;
}

QString ListToCommaText(const QStringList& items) {
  if (items.size() == 1 && items[0].isEmpty()) return QStringLiteral("\"\"");
  QStringList out;
  for (const QString& item : items) {
    bool quote = false;
    for (QChar c : item)
      if (c.unicode() <= 32 || c == QLatin1Char('"') || c == QLatin1Char(',')) quote = true;
    out << (quote ? AnsiQuotedStr(item, QLatin1Char('"')) : item);
  }
  return out.join(QLatin1Char(','));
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
