/*
 * Provides text helpers for searching, case mapping, trimming, quoting, cutting items off lists,
 * wording counts and expanding environment variables, and a sort for raw records. Case-insensitive
 * work goes through one length-preserving mapping, so a position found in the mapped text is valid
 * in the original. Functions that take or return an int position count from 1 and use 0 for "not
 * found", while the code inside them works with Qt's indexes from 0. The cutting functions shorten
 * the text they are given, so callers repeat them until it is empty.
 */
#include "foundation/string_utils.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/format.h"
#include "platform/name_codec.h"

// The process environment: "name=value" strings ended by a null pointer. GetEnvVar walks it to
// compare names without regard to case.
extern char** environ;

namespace {

// One-to-one case mapping, so that lengths and positions stay as they are.
QString MapCase(const QString& s, bool upper) {
  QString out = s;
  for (qsizetype i = 0; i < out.size(); ++i) {
    QChar c = out[i];
    // A surrogate pair is mapped as one code point, because its halves have no case of their own.
    if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
      char32_t cp = QChar::surrogateToUcs4(c, out[i + 1]);
      char32_t m = upper ? QChar::toUpper(cp) : QChar::toLower(cp);
      // A result that no longer needs two units would shorten the text, so the original pair is
      // kept.
      if (QChar::requiresSurrogates(m)) {
        out[i] = QChar(QChar::highSurrogate(m));
        out[i + 1] = QChar(QChar::lowSurrogate(m));
      }
      ++i;
      continue;
    }
    char32_t m = upper ? QChar::toUpper(char32_t(c.unicode())) : QChar::toLower(char32_t(c.unicode()));
    if (!QChar::requiresSurrogates(m)) out[i] = QChar(char16_t(m));
  }
  return out;
}

QString Upper(const QString& s) { return MapCase(s, true); }
QString Lower(const QString& s) { return MapCase(s, false); }

// The class library's Trim: every character up to the blank is removed at both ends.
QString TrimBlanks(const QString& s) {
  // The range from a up to, but not including, b is what remains. In a text of blanks a reaches b
  // and the result is empty.
  qsizetype a = 0, b = s.size();
  while (a < b && s[a].unicode() <= 32) ++a;
  while (b > a && s[b - 1].unicode() <= 32) --b;
  return s.mid(a, b - a);
}

QString TrimLeftBlanks(const QString& s) {
  qsizetype a = 0;
  while (a < s.size() && s[a].unicode() <= 32) ++a;
  return s.mid(a);
}

QString TrimRightBlanks(const QString& s) {
  qsizetype b = s.size();
  while (b > 0 && s[b - 1].unicode() <= 32) --b;
  return s.left(b);
}

int HexValue(QChar c) {
  char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// The class library's integer scan: blanks in front, sign, decimal or "$"/"0x"/"x" hex, nothing behind.
bool TryStrToInt64(const QString& text, int64_t& value) {
  qsizetype i = 0, n = text.size();
  while (i < n && text[i] == QLatin1Char(' ')) ++i;
  bool neg = false;
  // The sign is stepped over in either case; only "-" sets the flag.
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) neg = text[i++] == QLatin1Char('-');
  int base = 10;
  if (i < n && text[i] == QLatin1Char('$')) {
    base = 16;
    ++i;
  } else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  // A sign or a prefix alone, such as "-" or "$", is no number.
  if (i >= n) return false;
  uint64_t acc = 0;
  // The negative range reaches one further than the positive one.
  const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < n; ++i) {
    // isDigit also accepts the digits of other scripts, hence the limit to ASCII.
    int d = base == 16 ? HexValue(text[i]) : (text[i].isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0' : -1);
    if (d < 0) return false;
    // Hex values may use all 64 bits, as the class library allows ($FFFFFFFFFFFFFFFF = -1).
    uint64_t max = base == 16 ? UINT64_MAX : limit;
    // Tests for overflow before it can happen. For 9223372036854775808 the last step has acc =
    // 922337203685477580 and d = 8: without a sign the bound is 922337203685477579 and the text is
    // refused, with "-" it is 922337203685477580 and the text passes.
    if (acc > (max - uint64_t(d)) / uint64_t(base)) return false;
    acc = acc * uint64_t(base) + uint64_t(d);
  }
  // Negated as an unsigned number, because the lowest 64-bit value has no positive counterpart.
  value = neg ? int64_t(0 - acc) : int64_t(acc);
  return true;
}

// Reads a quoted text starting at Pos (on the opening quote): doubled quotes become one;
// Pos ends behind the closing quote or at the end. Closed tells whether a closing quote came.
QString ExtractQuoted(const QString& s, qsizetype& pos, QChar quote, bool* closed = nullptr) {
  QString out;
  ++pos;
  if (closed) *closed = false;
  while (pos < s.size()) {
    if (s[pos] == quote) {
      // A quote followed by another stands for one character of the text: "a""b" gives a"b.
      if (pos + 1 < s.size() && s[pos + 1] == quote) {
        out += quote;
        pos += 2;
        continue;
      }
      ++pos;
      if (closed) *closed = true;
      return out;
    }
    out += s[pos++];
  }
  return out;
}

QString FormatCount(const QString& fmt, int n, bool thousands, const QString* s) {
  // The usual text holds one "%u" and nothing else to format: the number is put in
  // place without reading the whole text as a format (counts are shown per file).
  const qsizetype at = fmt.indexOf(QLatin1Char('%'));
  // Requires that the first "%" starts "%u" and that no other follows; a "%%" or a second
  // placeholder goes the long way below.
  if (!s && at >= 0 && at + 1 < fmt.size() && fmt[at + 1] == QLatin1Char('u') &&
      fmt.indexOf(QLatin1Char('%'), at + 2) < 0) {
    // Grouping starts at 10000; 9999 is still shown plain. The cast shows a negative number as
    // "%u" would.
    const QString number =
        thousands && n > 9999 ? TryFormatStr(QStringLiteral("%.0n"), {double(n)}) : QString::number(uint32_t(n));
    QString text;
    text.reserve(fmt.size() + number.size());
    return text.append(QStringView(fmt).left(at)).append(number).append(QStringView(fmt).mid(at + 2));
  }
  if (thousands && n > 9999) {
    QString f = fmt;
    // The grouped form formats a floating-point number, so the placeholder is changed and the
    // count passed as a double.
    f.replace(QStringLiteral("%u"), QStringLiteral("%.0n"));
    return s ? TryFormatStr(f, {double(n), *s}) : TryFormatStr(f, {double(n)});
  }
  return s ? TryFormatStr(fmt, {n, *s}) : TryFormatStr(fmt, {n});
}

}  // namespace

int TextPos(const QString& subStr, const QString& s) { return TextPosEx(subStr, s, 1); }

int TextPosEx(const QString& subStr, const QString& s, int offset) {
  if (subStr.isEmpty() || offset < 1 || offset > s.size()) return 0;
  // Not found is -1 and becomes 0. Looking for "B" in "abcb" from offset 3 starts at index 2,
  // finds index 3 and returns 4.
  return int(Upper(s).indexOf(Upper(subStr), offset - 1)) + 1;
}

bool ContainsAnyChar(const QString& s, std::initializer_list<QChar> chars) {
  if (chars.size() == 0) return false;
  const QString us = Upper(s);
  for (QChar c : chars)
    if (us.contains(Upper(QString(c)))) return true;
  return false;
}

bool IsEmptyText(const QString& s) { return s.isEmpty(); }
bool IsNonEmptyText(const QString& s) { return !s.isEmpty(); }
bool IsDigitChar(QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }

// Returns the 1-based position of the first character that is no digit at or after pos, or 0 when
// the digits run to the end: "12ab" from 1 gives 3. InsertDigitSeparators relies on that 0.
int SkipDigits(const QString& s, int pos) {
  if (pos < 1) pos = 1;
  for (qsizetype i = pos - 1; i < s.size(); ++i)
    if (!IsDigitChar(s[i])) return int(i) + 1;
  return 0;
}

int CountSubStr(const QString& subStr, const QString& s) {
  if (subStr.isEmpty()) return 0;
  int count = 0;
  for (qsizetype k = s.indexOf(subStr, 1); k >= 0; k = s.indexOf(subStr, k + 1)) ++count;
  return count;
}

QString FromCharOn(const QString& s, QChar ch) {
  qsizetype k = s.indexOf(ch);
  return k < 0 ? QString() : s.mid(k);
}

QString UpperFirstChar(const QString& s) {
  // Changes only a to z, whose capitals lie 32 codes lower; other letters stay as they are.
  if (s.isEmpty() || s[0] < QLatin1Char('a') || s[0] > QLatin1Char('z')) return s;
  QString out = s;
  out[0] = QChar(char16_t(s[0].unicode() - 32));
  return out;
}

QString ApplyTextChange(const QString& s, TTextChange change) {
  switch (change) {
    case tcLower: return Lower(s);
    case tcUpper: return Upper(s);
    default: return s;
  }
}

QString SpaceString(int n) { return n > 0 ? QString(n, QLatin1Char(' ')) : QString(); }

QString PadRightTo(const QString& s, int len) { return s.size() >= len ? s : s + SpaceString(int(len - s.size())); }

QString RepeatChar(QChar ch, int count) { return count > 0 ? QString(count, ch) : QString(); }

QString RemoveSpaces(const QString& s) { return RemoveChar(s, QLatin1Char(' ')); }

QString RemoveControlChars(const QString& s) {
  QString out;
  out.reserve(s.size());
  // Drops the codes below 32, line breaks and tabs included; 127 and above stay.
  for (QChar c : s)
    if (c.unicode() >= 32) out += c;
  return out;
}

// The carriage return has to be replaced before the control characters go, or nothing would mark
// the break. With a blank as ch, "a\r\nb" becomes "a b": the line feed is dropped in the second
// step.
QString MakeSingleLine(const QString& s, QChar ch) { return RemoveControlChars(ReplaceChar(s, QLatin1Char('\r'), ch)); }

QString RemoveChars(const QString& s, std::initializer_list<QChar> chars) {
  QString out = s;
  for (QChar c : chars) out.remove(c);
  return out;
}

QString RemoveChar(const QString& s, QChar ch) { return RemoveChars(s, {ch}); }

QString ReplaceChar(const QString& s, QChar oldCh, QChar newCh) {
  QString out = s;
  return out.replace(oldCh, newCh);
}

QString TrimLeadingChar(const QString& s, QChar ch) {
  qsizetype a = 0;
  while (a < s.size() && s[a] == ch) ++a;
  return s.mid(a);
}

QString TrimTrailingChar(const QString& s, QChar ch) {
  qsizetype b = s.size();
  while (b > 0 && s[b - 1] == ch) --b;
  return s.left(b);
}

// The text is trimmed and a leading "-" set aside. D is the 1-based position of the
// decimal separator and E the end of the digit run behind it (without a separator: the
// end of the leading digit run, and D = E). Sep goes after every third fraction digit
// that still has a digit behind it, and before every third integer digit counted
// leftwards from D that still has a digit in front of it.
QString InsertDigitSeparators(const QString& s, QChar sep, bool fractionOnly) {
  QString r = TrimBlanks(s);
  if (r.isEmpty() || sep.isNull()) return r;
  const bool neg = r.startsWith(QLatin1Char('-'));
  if (neg) r.remove(0, 1);
  const QString sign = neg ? QStringLiteral("-") : QString();
  const QString decimal = QLocale().decimalPoint();
  int d = decimal.isEmpty() ? 0 : int(r.indexOf(decimal[0])) + 1;
  if (fractionOnly && d == 0) return sign + r;
  const int len = int(r.size());
  // With a separator this scans the fraction; without one d is 0 and the scan covers the leading
  // digits.
  int e = SkipDigits(r, d + 1);
  // The digits run to the end of the text, so the run ends one position behind it.
  if (e == 0) {
    e = len + 1;
    if (d == 0) d = len + 1;
  } else if (d == 0) {
    d = e;
  }
  // Each step of four covers three digits and the separator just inserted, and e moves along with
  // the growing text. "1234.56789" has d = 5 and e = 11: a blank goes in at index 8, giving
  // "1234.567 89", and the next p of 12 is too far.
  for (int p = d + 3; p + 1 <= e - 1; p += 4) {
    r.insert(p, sep);
    ++e;
  }
  if (!fractionOnly) {
    // Working leftwards keeps the positions still to come valid. "1234567" has d = 8: i = 5 gives
    // "1234 567", then i = 2 gives "1 234 567".
    for (int i = d - 3; i > 1 && IsDigitChar(r[i - 2]); i -= 3) r.insert(i - 1, sep);
  }
  return sign + r;
}

QString EscapeCharsAsHex(const QString& s, const QString& chars) {
  QString out = s;
  // Each pass runs over the text already changed, so a "%" among chars has to come first, or it
  // would escape the marks of earlier passes. With "%:" the text "a%:" becomes "a%0025%003A".
  for (QChar c : chars)
    out.replace(c, QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
  return out;
}

QString UnescapeHexChars(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    // All four digits must lie inside the text; a "%" too near the end is copied as it is.
    if (s[i] == QLatin1Char('%') && i + 4 < s.size()) {
      int v = 0;
      bool ok = true;
      for (int k = 1; k <= 4 && ok; ++k) {
        int h = HexValue(s[i + k]);
        ok = h >= 0;
        v = v * 16 + h;
      }
      if (ok) {
        // The decoded character is not looked at again: "%0025003A" gives "%003A", not a colon.
        out += QChar(char16_t(v));
        i += 4;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

void CutNextItem(QString& s, const QString& sep, QString& item) {
  // An empty separator never matches, so the whole text is taken as one item.
  qsizetype k = sep.isEmpty() ? -1 : s.indexOf(sep);
  if (k < 0) {
    item = s;
    // The emptied text tells the caller that this was the last item. After "a," is cut once
    // nothing remains, so no empty item follows.
    s.clear();
  } else {
    item = s.left(k);
    s.remove(0, k + sep.size());
  }
}

QString FirstItem(const QString& s, const QString& sep) {
  qsizetype k = sep.isEmpty() ? -1 : s.indexOf(sep);
  return k < 0 ? s : s.left(k);
}

QString FirstItemTrimmed(const QString& s, const QString& sep) { return TrimBlanks(FirstItem(s, sep)); }

int64_t FirstItemAsInt64(const QString& s, const QString& sep, int64_t def) {
  int64_t v;
  return TryStrToInt64(FirstItemTrimmed(s, sep), v) ? v : def;
}

int64_t CutNextInt64Set(QString& s, const QString& seps, bool& error, int64_t def) {
  s = TrimLeftBlanks(s);
  // A text that is empty or blank gives the default without counting as an error.
  if (s.isEmpty()) return def;
  qsizetype k = 0;
  while (k < s.size() && !seps.contains(s[k])) ++k;
  QString text = s.left(k);
  s.remove(0, std::min(k + 1, s.size()));
  int64_t v;
  if (TryStrToInt64(text, v)) return v;
  // The flag is only ever set here, not cleared, so a caller can cut several numbers and test it
  // once at the end.
  error = true;
  return def;
}

int64_t CutNextInt64Sep(QString& s, QChar sep, bool& error, int64_t def) {
  return CutNextInt64Set(s, QString(sep), error, def);
}

int64_t CutNextInt64(QString& s, QChar sep, int64_t def) {
  bool error = false;
  return CutNextInt64Sep(s, sep, error, def);
}

void CutNextQuotedItem(QString& s, QChar sep, QChar quote, QString& item) {
  s = TrimLeftBlanks(s);
  item.clear();
  if (s.isEmpty()) return;
  if (s[0] != quote) {
    qsizetype k = s.indexOf(sep);
    item = k < 0 ? s : s.left(k);
    s.remove(0, k < 0 ? s.size() : k + 1);
    return;
  }
  // Every quote flips the state, so a doubled one flips it twice and the scan stays inside. In
  // "a;""b";c the first semicolon is passed over, the second ends the item, and the item is a;"b.
  bool inside = true;
  qsizetype k = 1;
  for (; k < s.size(); ++k) {
    if (s[k] == quote)
      inside = !inside;
    else if (s[k] == sep && !inside)
      break;
  }
  QString raw = s.left(k);
  s.remove(0, std::min(k + 1, s.size()));
  // Fewer than three characters are an empty pair of quotes or a lone one, and the item stays
  // empty. Blanks between the closing quote and the separator are trimmed off.
  if (raw.size() >= 3) item = AnsiDequotedStr(TrimRightBlanks(raw), quote);
}

void SeparatedToLines(const QString& s, QChar sep, QChar quote, QString& lines, int& count) {
  QString rest = s;
  QStringList items;
  for (bool first = true; !rest.isEmpty(); first = false) {
    QString item;
    CutNextQuotedItem(rest, sep, quote, item);
    // An empty item is dropped only in first place: ";a;;b" gives "a", "" and "b", a count of 3.
    if (!first || !item.isEmpty()) items << item;
  }
  lines = items.join(QStringLiteral("\r\n"));
  count = int(items.size());
}

QString AnsiQuotedStr(const QString& s, QChar quote) {
  QString inner = s;
  inner.replace(quote, QString(2, quote));
  return quote + inner + quote;
}

QString AnsiDequotedStr(const QString& s, QChar quote) {
  if (s.isEmpty() || s[0] != quote) return s;
  qsizetype pos = 0;
  bool closed;
  QString out = ExtractQuoted(s, pos, quote, &closed);
  // Without a closing quote the text comes back unchanged, opening quote included. Anything behind
  // the closing quote is left out.
  return closed ? out : s;
}

QString QuoteIfContains(const QString& s, std::initializer_list<QChar> chars) {
  if (s.isEmpty()) return s;
  // An empty list of characters means that the text is quoted in any case, unless it is empty.
  bool quote = chars.size() == 0;
  for (QChar c : chars)
    if (s.contains(c)) quote = true;
  return quote ? AnsiQuotedStr(s, QLatin1Char('"')) : s;
}

QString QuoteIfSpaces(const QString& s) { return QuoteIfContains(s, {QLatin1Char(' ')}); }

QString CountText(const QString& zeroText, const QString& oneText, const QString& fmt, int n, bool thousands) {
  if (n == 1) return oneText;
  // Without a text for zero, the count 0 is worded by the general format.
  if (n == 0 && !zeroText.isEmpty()) return zeroText;
  return FormatCount(fmt, n, thousands, nullptr);
}

QString CountTextWithStr(const QString& zeroText, const QString& oneText, const QString& fmt, int n, const QString& s,
                         bool thousands) {
  // Here the text for one is itself a format and receives s; CountText returns its own as it
  // stands.
  if (n == 1) return TryFormatStr(oneText, {s});
  if (n == 0 && !zeroText.isEmpty()) return zeroText;
  return FormatCount(fmt, n, thousands, &s);
}

QString NumberWithNoun(const QString& singular, const QString& plural, int n, bool thousands) {
  if (n == 1) return QStringLiteral("1 ") + singular;
  QString number = (thousands && n > 9999) ? TryFormatStr(QStringLiteral("%.0n"), {double(n)}) : QString::number(n);
  return number + QLatin1Char(' ') + plural;
}

bool IsOptionAbbrev(const QString& typed, const QString& keyword) {
  // Only the typed text is lowered, so keywords must be given in lower case. "Verb" fits
  // "verbose", and an empty text fits every keyword.
  return typed.size() <= keyword.size() && Lower(typed) == keyword.left(typed.size());
}

bool CutOptionValue(QString& arg, const QString& keyword) {
  qsizetype k = arg.indexOf(QLatin1Char(':'));
  // Compares just the part before the first colon: "Ex:*.tmp" with "exclude" leaves "*.tmp" in
  // arg. On false arg is unchanged.
  if (k < 0 || !IsOptionAbbrev(arg.left(k), keyword)) return false;
  arg.remove(0, k + 1);
  return true;
}

QString FindEnclosed(const QString& s, QChar ch, int& pos) {
  if (pos < 1) pos = 1;
  qsizetype a = s.indexOf(ch, pos - 1);
  if (a < 0) return QString();
  qsizetype b = s.indexOf(ch, a + 1);
  if (b < 0) return QString();
  // b counts from 0 and pos from 1, so adding 2 gives the place behind the closing character. In
  // "a%B%c" b is 3 and pos becomes 5, the "c".
  pos = int(b) + 2;
  return s.mid(a, b - a + 1);
}

QString GetEnvVar(const QString& name) {
  if (name.isEmpty()) return QString();
  const QByteArray key = EncodeFileName(name);
  // A variable's name ends at the first "=", so a name containing one cannot exist.
  if (key.contains('=')) return QString();
  // The exact spelling wins when several names differ only in case; otherwise the first match in
  // the environment's order is taken.
  if (const char* v = getenv(key.constData())) return DecodeFileName(QByteArray(v));
  const QString upperName = Upper(name);
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    if (Upper(DecodeFileName(QByteArray(*e, eq - *e))) == upperName) return DecodeFileName(QByteArray(eq + 1));
  }
  return QString();
}

QString ReplaceEnvVars(const QString& s) {
  QString out = s;
  int pos = 1;
  // The search runs over the original text, so a "%" in an inserted value does not open a new
  // piece.
  for (QString piece = FindEnclosed(s, QLatin1Char('%'), pos); !piece.isEmpty();
       piece = FindEnclosed(s, QLatin1Char('%'), pos)) {
    QString value = GetEnvVar(piece.mid(1, piece.size() - 2));
    // An unset or empty variable leaves its piece as written. One call replaces every occurrence,
    // in any mix of case.
    if (!value.isEmpty()) out.replace(piece, value, Qt::CaseInsensitive);
  }
  return out;
}

namespace {

// A quicksort for records whose type is unknown: they are moved with memcpy, so they must be plain
// data that may be copied byte by byte. The comparison is held by reference and must outlive the
// sorter.
struct TRecordSorter {
  char* base;
  size_t size;
  const TRecordLess& less;
  std::vector<char> pivot, swap;

  // Widened before the multiplication, so that large arrays do not overflow an int.
  char* At(int i) const { return base + size_t(i) * size; }

  void Sort(int lo, int hi) {
    while (lo < hi) {
      // The pivot is copied out because the swaps below can move the record in the middle. For 3,
      // 1, 2 the pivot is 1: the first swap gives 1, 3, 2 with i = 1 and j = 0, leaving the sides
      // 0..0 and 1..2.
      std::memcpy(pivot.data(), At((lo + hi) / 2), size);
      int i = lo, j = hi;
      do {
        while (i <= hi && less(At(i), pivot.data())) ++i;
        while (j >= lo && less(pivot.data(), At(j))) --j;
        if (i <= j) {
          // A record is not swapped with itself, as memcpy must not be given overlapping areas.
          if (i != j) {
            std::memcpy(swap.data(), At(i), size);
            std::memcpy(At(i), At(j), size);
            std::memcpy(At(j), swap.data(), size);
          }
          ++i;
          --j;
        }
      } while (i <= j);
      // An inconsistent Less can leave a side as large as the whole range: shrink it.
      if (j >= hi) j = hi - 1;
      if (i <= lo) i = lo + 1;
      // Recurse into the smaller side, loop on the larger one: the stack stays shallow.
      if (j - lo < hi - i) {
        Sort(lo, j);
        lo = i;
      } else {
        Sort(i, hi);
        hi = j;
      }
    }
  }
};

}  // namespace

// Sorts in place; records that compare equal may change their order.
void QuickSortRecords(void* data, int count, int recSize, const TRecordLess& less) {
  if (!data || count < 2 || recSize <= 0) return;
  // Both buffers are allocated once for the whole recursion. That works because a level is done
  // with its pivot before it calls Sort again.
  TRecordSorter sorter{static_cast<char*>(data), size_t(recSize), less, std::vector<char>(size_t(recSize)),
                       std::vector<char>(size_t(recSize))};
  sorter.Sort(0, count - 1);
}
