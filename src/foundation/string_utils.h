#pragma once
// Free functions on texts. Positions are 1-based, 0 = not found. "Ignoring case"
// compares both sides after a one-to-one upper-casing of every character, so
// positions in the upper-cased text are positions in the original. No state;
// callable from any thread. Locale-dependent texts (digit grouping, counts) use
// the default QLocale, which follows the system unless the program sets one.
#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>

enum TTextChange { tcNone, tcLower, tcUpper };

// Searching and testing.
int TextPos(const QString& subStr, const QString& s);  // 0 for an empty SubStr
int TextPosEx(const QString& subStr, const QString& s, int offset);  // 0 when Offset is outside S
bool ContainsAnyChar(const QString& s, std::initializer_list<QChar> chars);
bool IsEmptyText(const QString& s);
bool IsNonEmptyText(const QString& s);
bool IsDigitChar(QChar ch);
int SkipDigits(const QString& s, int pos);  // 0 when digits run to the end
// Case-sensitive, overlapping, not counting an occurrence at position 1.
int CountSubStr(const QString& subStr, const QString& s);
QString FromCharOn(const QString& s, QChar ch);

// Changing texts.
QString UpperFirstChar(const QString& s);
QString ApplyTextChange(const QString& s, TTextChange change);
QString SpaceString(int n);
QString PadRightTo(const QString& s, int len);
QString RepeatChar(QChar ch, int count);
QString RemoveSpaces(const QString& s);
QString RemoveControlChars(const QString& s);
QString MakeSingleLine(const QString& s, QChar ch);
QString RemoveChars(const QString& s, std::initializer_list<QChar> chars);
QString RemoveChar(const QString& s, QChar ch);
QString ReplaceChar(const QString& s, QChar oldCh, QChar newCh);
QString TrimLeadingChar(const QString& s, QChar ch);
QString TrimTrailingChar(const QString& s, QChar ch);
// Groups the digits around the locale's decimal separator with Sep; see the .cpp.
QString InsertDigitSeparators(const QString& s, QChar sep, bool fractionOnly);
// Every character of Chars (in turn) becomes "%" + four upper-case hex digits.
// Put "%" first in Chars when the result must unescape to the original.
QString EscapeCharsAsHex(const QString& s, const QString& chars);
QString UnescapeHexChars(const QString& s);

// Cutting items off a text: each removes what it returns together with its separator.
void CutNextItem(QString& s, const QString& sep, QString& item);
QString FirstItem(const QString& s, const QString& sep);
QString FirstItemTrimmed(const QString& s, const QString& sep);
int64_t FirstItemAsInt64(const QString& s, const QString& sep, int64_t def);
// Integers are read as the class library does: optional sign, decimal or "$"/"0x" hex.
int64_t CutNextInt64Set(QString& s, const QString& seps, bool& error, int64_t def);
int64_t CutNextInt64Sep(QString& s, QChar sep, bool& error, int64_t def);
int64_t CutNextInt64(QString& s, QChar sep, int64_t def);
void CutNextQuotedItem(QString& s, QChar sep, QChar quote, QString& item);
// The items joined with CR LF; an empty first item is dropped and not counted.
void SeparatedToLines(const QString& s, QChar sep, QChar quote, QString& lines, int& count);

// The class library's quoting: Quote around S with inner quotes doubled, and back.
// Dequoting stops at the closing quote; a text that does not start with Quote, or
// whose quote is never closed, is returned unchanged.
QString AnsiQuotedStr(const QString& s, QChar quote);
QString AnsiDequotedStr(const QString& s, QChar quote);

// Quoting and counts.
QString QuoteIfContains(const QString& s, std::initializer_list<QChar> chars);
QString QuoteIfSpaces(const QString& s);
// OneText for 1; ZeroText for 0 when it is not empty; else Fmt with N ("%u" shows
// thousands separators when Thousands and N > 9999).
QString CountText(const QString& zeroText, const QString& oneText, const QString& fmt, int n, bool thousands);
QString CountTextWithStr(const QString& zeroText, const QString& oneText, const QString& fmt, int n, const QString& s,
                         bool thousands);
QString NumberWithNoun(const QString& singular, const QString& plural, int n, bool thousands);

// Command-line options: Typed abbreviates Keyword (given in lower case) when, lower-cased,
// it is a prefix of it. The empty text abbreviates every keyword.
bool IsOptionAbbrev(const QString& typed, const QString& keyword);
// "name:value" with an abbreviation of Keyword: Arg keeps the value, true.
bool CutOptionValue(QString& arg, const QString& keyword);

// Environment.
QString FindEnclosed(const QString& s, QChar ch, int& pos);
// The value of Name: the exact name first, then a case-insensitive match; empty when absent.
QString GetEnvVar(const QString& name);
// "%name%" pieces replaced by non-empty environment values; others stay as written.
QString ReplaceEnvVars(const QString& s);

// Sorts Count records of RecSize bytes in place; Less(a, b) = a sorts before b.
// Not stable. Safe with an inconsistent Less.
using TRecordLess = std::function<bool(const void* a, const void* b)>;
void QuickSortRecords(void* data, int count, int recSize, const TRecordLess& less);
