/*
 * Runs the text helpers over tables of inputs and expected results, covering list cutting, digit
 * grouping, hex escapes, option abbreviations, counted nouns, searching, environment variables and
 * a record sort. The cutting helpers change the text passed to them, so their tests check both the
 * piece returned and what is left. Positions are counted from 1 and 0 means not found. Number
 * grouping follows the default QLocale, so the tests that depend on it install one first through a
 * guard object.
 */
#include "foundation/string_utils.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <random>
#include <vector>

#include "support/env_guard.h"

namespace {

// Makes Locale the default for one test.
class TLocaleGuard {
 public:
  // old_ is built before this body runs, and a default-constructed QLocale takes the default of
  // that moment, so it holds the previous locale. Nested guards unwind in reverse order and end
  // with the locale the test began with.
  explicit TLocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
  ~TLocaleGuard() { QLocale::setDefault(old_); }

 private:
  QLocale old_;
};

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(StringUtils, CutNextQuotedItem) {
  const struct {
    const char* name;
    QString text, item, rest;
  } rows[] = {
      {"quoted item with separator inside", "\"a,b\",c", "a,b", "c"},
      {"two quotes give an empty item", "\"\",c", "", "c"},
      {"leading blanks go, inner ones stay", "  plain , rest", "plain ", " rest"},
      {"doubled quotes become one", "\"say \"\"hi\"\"\",x", "say \"hi\"", "x"},
      {"blanks after the closing quote", "\"a b\"   ,c", "a b", "c"},
      {"text after the closing quote is dropped", "\"a\"b,c", "a", "c"},
      {"unterminated quote stays as written", "\"open,ended", "\"open,ended", ""},
      {"last item", "last", "last", ""},
      {"empty text", "", "", ""},
      {"only blanks", "   ", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The item starts with a junk value so that the rows expecting an empty item fail if the call
    // leaves it untouched.
    QString s = r.text, item = "garbage";
    CutNextQuotedItem(s, ',', '"', item);
    EXPECT_EQ(item, r.item);
    EXPECT_EQ(s, r.rest);
  }

  QString lines;
  int count = -1;
  // The input splits into an empty piece, a and b,c. The empty piece adds neither a line nor a
  // count, hence 2.
  SeparatedToLines(",a,\"b,c\"", ',', '"', lines, count);
  EXPECT_EQ(lines, "a\r\nb,c");
  EXPECT_EQ(count, 2);
}

// Digits before the decimal separator are grouped from the right and those after it from the left,
// so 1234567.1234567 becomes 1 234 567.123 456 7. The result is also trimmed.
TEST(StringUtils, InsertDigitSeparators) {
  const struct {
    const char* name;
    QString text;
    QChar sep;
    bool fractionOnly;
    QString expected;
  } rows[] = {
      {"integer", "1234567", ' ', false, "1 234 567"},
      {"negative with fraction", "-1234567.1234567", ' ', false, "-1 234 567.123 456 7"},
      {"long fraction", "0.1234567890123456", ' ', false, "0.123 456 789 012 345 6"},
      {"digits then text", "1234567x", ' ', false, "1 234 567x"},
      {"text inside the digits", "12a4567", ' ', false, "12a4567"},
      {"three digits", "123", ' ', false, "123"},
      {"four digits, trimmed", "  1234 ", ' ', false, "1 234"},
      {"fraction of exactly three digits", "1.123", ' ', false, "1.123"},
      {"fraction only", "1234.5678", ' ', true, "1234.567 8"},
      {"fraction only without separator", "-1234", ' ', true, "-1234"},
      {"no separator character", "1234567", QChar(), false, "1234567"},
      {"empty", "   ", ' ', false, ""},
      {"letters in front stop the grouping", "ab1234.5", '\'', false, "ab1'234.5"},
  };
  // The rows write the decimal separator as a dot, so a locale that uses the dot must be in force,
  // whatever the machine is set to.
  TLocaleGuard locale(kEnglish);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(InsertDigitSeparators(r.text, r.sep, r.fractionOnly), r.expected);
  }
  // The decimal separator is the locale's.
  TLocaleGuard german(kGerman);
  EXPECT_EQ(InsertDigitSeparators("1234,5678", '.', false), "1.234,567.8");
  EXPECT_EQ(InsertDigitSeparators("1234.5678", ' ', false), "1 234.5678");  // "." is no decimal separator here
}

// An escape is a percent sign and the four hex digits of the UTF-16 unit, so a slash becomes
// %002F. The percent sign has to be replaced before the other characters, or the signs that their
// escapes introduce would be escaped a second time.
TEST(StringUtils, EscapeAndUnescapeHexChars) {
  const struct {
    const char* name;
    QString text, chars, escaped;
  } rows[] = {
      {"slash", "a/b", "/", "a%002Fb"},
      {"several characters", "a/b:c/", "/:", "a%002Fb%003Ac%002F"},
      {"percent first keeps it reversible", "50%/x", "%/", "50%0025%002Fx"},
      {"non-ASCII", QString::fromUtf8("Ä=1"), QString::fromUtf8("Ä="), "%00C4%003D1"},
      {"nothing to escape", "abc", "/", "abc"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(EscapeCharsAsHex(r.text, r.chars), r.escaped);
    EXPECT_EQ(UnescapeHexChars(r.escaped), r.text);
  }
  // Anything short of four hex digits stays as written. In %%0041 the first sign is followed by
  // another percent sign and is kept, then the second one decodes to A. Lower-case hex digits are
  // accepted.
  const struct {
    QString text, expected;
  } unescape[] = {
      {"%002f", "/"},       {"%41%4", "%41%4"},  {"%zz12", "%zz12"},     {"%004", "%004"},
      {"100%", "100%"},     {"%%0041", "%A"},  {"%0041%0042", "AB"},
  };
  for (const auto& r : unescape) {
    SCOPED_TRACE(r.text.toStdString());
    EXPECT_EQ(UnescapeHexChars(r.text), r.expected);
  }
}

// An abbreviation is a beginning of the keyword in either case, and that includes the empty text.
// Text longer than the keyword does not qualify.
TEST(StringUtils, OptionAbbreviations) {
  const struct {
    QString typed, keyword;
    bool expected;
  } rows[] = {
      {"la", "lang", true},  {"LANG", "lang", true},   {"", "lang", true},     {"l", "lang", true},
      {"langs", "lang", false}, {"lx", "lang", false}, {"ang", "lang", false}, {"Portable", "portable", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE((r.typed + " / " + r.keyword).toStdString());
    EXPECT_EQ(IsOptionAbbrev(r.typed, r.keyword), r.expected);
  }

  // The first colon ends the option name, so ini:/a:b.ini keeps the later colon in its value.
  // Without a colon, or when the name does not fit, the argument must come back unchanged.
  const struct {
    QString arg, keyword;
    bool cut;
    QString rest;
  } cuts[] = {
      {"la:de", "lang", true, "de"},          {"lx:de", "lang", false, "lx:de"},
      {":x", "lang", true, "x"},              {"lang", "lang", false, "lang"},
      {"LA:De", "lang", true, "De"},          {"ini:/a:b.ini", "ini", true, "/a:b.ini"},
      {"lang:", "lang", true, ""},
  };
  for (const auto& r : cuts) {
    SCOPED_TRACE(r.arg.toStdString());
    QString arg = r.arg;
    EXPECT_EQ(CutOptionValue(arg, r.keyword), r.cut);
    EXPECT_EQ(arg, r.rest);
  }
}

// The count picks the text: 0 takes the zero text unless that is empty, 1 takes the singular, and
// other counts go through the format. Grouping starts at five digits, so 9999 stays plain while
// 12345 becomes 12.345.
TEST(StringUtils, CountTextsInAFixedLocale) {
  TLocaleGuard locale(kGerman);
  const struct {
    const char* name;
    QString zero;
    int n;
    bool thousands;
    QString expected;
  } rows[] = {
      {"zero text", "no files", 0, true, "no files"},
      {"zero without zero text", "", 0, true, "0 files"},
      {"one", "no files", 1, true, "one file"},
      {"below ten thousand", "", 9999, true, "9999 files"},
      {"grouped", "", 12345, true, "12.345 files"},
      {"not grouped", "", 12345, false, "12345 files"},
      {"negative", "", -5, true, "4294967291 files"},  // %u shows the unsigned 32 bits
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CountText(r.zero, "one file", "%u files", r.n, r.thousands), r.expected);
  }
  // A format that does not fit its argument gives the safe error text.
  EXPECT_EQ(CountText("", "", "%d files", 12345, true), "Format error: %d files");

  EXPECT_EQ(CountTextWithStr("", "one file in %s", "%u files in %s", 1, "a", true), "one file in a");
  // The zero text is returned as it stands, so its %s survives, whereas the singular text above
  // gets its string filled in.
  EXPECT_EQ(CountTextWithStr("none in %s", "one", "%u in %s", 0, "a", true), "none in %s");
  EXPECT_EQ(CountTextWithStr("", "one", "%u files in %s", 0, "a", true), "0 files in a");
  EXPECT_EQ(CountTextWithStr("", "one", "%u files in %s", 23456, "a", true), "23.456 files in a");

  // Only a count of 1 takes the singular here; 0 takes the plural. Grouping follows the same
  // five-digit rule as CountText.
  EXPECT_EQ(NumberWithNoun("file", "files", 1, true), "1 file");
  EXPECT_EQ(NumberWithNoun("file", "files", 0, true), "0 files");
  EXPECT_EQ(NumberWithNoun("file", "files", 12345, true), "12.345 files");
  EXPECT_EQ(NumberWithNoun("file", "files", 12345, false), "12345 files");

  TLocaleGuard english(kEnglish);
  EXPECT_EQ(CountText("", "one file", "%u files", 1234567, true), "1,234,567 files");
}

TEST(StringUtils, SearchingAndTesting) {
  // The search ignores case, and an empty search text counts as not found.
  EXPECT_EQ(TextPos("b", "aBc"), 2);
  EXPECT_EQ(TextPos("", "abc"), 0);
  EXPECT_EQ(TextPos("x", "abc"), 0);
  // Upper-casing ß to SS would lengthen the text and move the E from position 6 to 7.
  EXPECT_EQ(TextPos(QString::fromUtf8("e"), QString::fromUtf8("STRAßE")), 6);  // case mapping keeps positions
  EXPECT_EQ(TextPos(QString::fromUtf8("är"), QString::fromUtf8("ÄRGER")), 1);
  // The start position also counts from 1. A start of 0, or of 7 in this text of six characters,
  // finds nothing.
  EXPECT_EQ(TextPosEx("a", "banana", 3), 4);
  EXPECT_EQ(TextPosEx("a", "banana", 0), 0);
  EXPECT_EQ(TextPosEx("a", "banana", 7), 0);

  EXPECT_EQ(CountSubStr("/", "/a/b"), 1);
  EXPECT_EQ(CountSubStr("/", "a/b"), 1);
  EXPECT_EQ(CountSubStr("aa", "xaaaa"), 3);  // overlapping
  EXPECT_EQ(CountSubStr("", "abc"), 0);

  // The result is the position of the first character after the digits, or 0 when the digits reach
  // the end of the text.
  EXPECT_EQ(SkipDigits("12a", 1), 3);
  EXPECT_EQ(SkipDigits("123", 1), 0);
  EXPECT_EQ(SkipDigits("a12", 2), 0);
  EXPECT_EQ(FromCharOn("a=b=c", '='), "=b=c");
  EXPECT_EQ(FromCharOn("abc", '='), "");
  // The comparison ignores case, so B finds the b. An empty set matches nothing.
  EXPECT_TRUE(ContainsAnyChar("abc", {'X', 'B'}));
  EXPECT_FALSE(ContainsAnyChar("abc", {}));
  EXPECT_TRUE(IsEmptyText(""));
  EXPECT_FALSE(IsEmptyText(" "));
}

TEST(StringUtils, ChangingTexts) {
  // The pair \r\n gives one replacement and a lone \r gives another, while the tab is dropped.
  EXPECT_EQ(MakeSingleLine("a\r\nb\tc\r", '|'), "a|bc|");
  // The literal is split because b and c are hex digits and would otherwise be read as part of the
  // escape before them.
  EXPECT_EQ(RemoveControlChars("a\x01" "b\x1f" "c "), "abc ");
  EXPECT_EQ(RemoveSpaces(" a b "), "ab");
  EXPECT_EQ(RemoveChars("a-b_c", {'-', '_'}), "abc");
  EXPECT_EQ(ReplaceChar("a\\b\\c", '\\', '/'), "a/b/c");
  EXPECT_EQ(TrimLeadingChar("00120", '0'), "120");
  EXPECT_EQ(TrimTrailingChar("/a//", '/'), "/a");
  EXPECT_EQ(PadRightTo("ab", 4), "ab  ");
  EXPECT_EQ(PadRightTo("abcde", 4), "abcde");
  EXPECT_EQ(SpaceString(-1), "");
  EXPECT_EQ(RepeatChar('*', 3), "***");
  EXPECT_EQ(UpperFirstChar("abc"), "Abc");
  // Only ASCII letters change case here, so the ä stays. The same holds for the ß in the next
  // check, which keeps the text length.
  EXPECT_EQ(UpperFirstChar(QString::fromUtf8("äbc")), QString::fromUtf8("äbc"));
  EXPECT_EQ(ApplyTextChange(QString::fromUtf8("Straße"), tcUpper), QString::fromUtf8("STRAßE"));
  EXPECT_EQ(ApplyTextChange("MiXed", tcLower), "mixed");
  EXPECT_EQ(ApplyTextChange("MiXed", tcNone), "MiXed");
  EXPECT_EQ(QuoteIfSpaces("a b"), "\"a b\"");
  EXPECT_EQ(QuoteIfSpaces("ab"), "ab");
  // An empty set means quoting regardless of content, except that an empty text stays empty.
  // Quotes already inside the text are doubled.
  EXPECT_EQ(QuoteIfContains("ab", {}), "\"ab\"");
  EXPECT_EQ(QuoteIfContains("", {}), "");
  EXPECT_EQ(QuoteIfSpaces("say \"x\" now"), "\"say \"\"x\"\" now\"");
}

// Cutting removes the item together with its separator. When no separator is left, the whole text
// becomes the item and the source ends empty, which lets callers loop until it is empty.
TEST(StringUtils, CuttingItemsAndNumbers) {
  QString s = "a;b;c", item;
  CutNextItem(s, ";", item);
  EXPECT_EQ(item, "a");
  EXPECT_EQ(s, "b;c");
  s = "abc";
  CutNextItem(s, ";", item);
  EXPECT_EQ(item, "abc");
  EXPECT_EQ(s, "");
  EXPECT_EQ(FirstItem(" 12 ;x", ";"), " 12 ");
  EXPECT_EQ(FirstItemTrimmed(" 12 ;x", ";"), "12");
  EXPECT_EQ(FirstItemAsInt64(" 12 ;x", ";", -1), 12);
  EXPECT_EQ(FirstItemAsInt64("x;", ";", -1), -1);

  // The item is cut off even when it is no number, so the next call can go on behind it. Leading
  // blanks are accepted, but a blank after the digits is an error. $1F gives 16 + 15 = 31, and a
  // value one above INT64_MAX yields the default with the error flag set. Empty text yields the
  // default without an error.
  const struct {
    QString text;
    int64_t value;
    bool error;
    QString rest;
  } rows[] = {
      {"  7,8;9", 7, false, "8;9"},
      {"$1F;", 31, false, ""},
      {"-0x10", -16, false, ""},
      {"+5;x", 5, false, "x"},
      {"9223372036854775807", INT64_MAX, false, ""},
      {"-9223372036854775808", INT64_MIN, false, ""},
      {"9223372036854775808,1", -1, true, "1"},
      {"x,1", -1, true, "1"},
      {"12 ;1", -1, true, "1"},
      {"", -1, false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text.toStdString());
    QString t = r.text;
    bool error = false;
    EXPECT_EQ(CutNextInt64Set(t, ",;", error, -1), r.value);
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(t, r.rest);
  }
  s = "1,2,,4";
  // The empty third item takes the default 0. The loop ends because each call removes one item
  // from s.
  std::vector<int64_t> values;
  while (!s.isEmpty()) values.push_back(CutNextInt64(s, ',', 0));
  EXPECT_EQ(values, (std::vector<int64_t>{1, 2, 0, 4}));
}

// Names match in either case, but an exact spelling is preferred. A variable that is unset or
// empty leaves its piece in the text, and so does a percent sign without a partner.
TEST(StringUtils, ReplaceEnvVars) {
  TEnvGuard env;
  env.set("VK_TEST_A", "alpha");
  env.set("VkMixedCase", "mixed");
  env.set("VK_DUP", "upper");
  env.set("vk_dup", "lower");
  env.set("VK_EMPTY", "");
  env.unset("VK_MISSING");
  const struct {
    QString text, expected;
  } rows[] = {
      {"%VK_TEST_A%/x", "alpha/x"},
      {"%VK_TEST_A%/%vk_test_a%", "alpha/alpha"},
      {"%VKMIXEDCASE%", "mixed"},
      {"%vk_dup%", "lower"},  // the exact name wins
      {"%vk_dup%-%VK_DUP%", "lower-lower"},  // each piece replaces all its spellings
      {"%VK_MISSING%/%VK_EMPTY%", "%VK_MISSING%/%VK_EMPTY%"},
      {"%%,", "%%,"},
      {"100% sure", "100% sure"},
      {"a%VK_TEST_A%b%", "aalphab%"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text.toStdString());
    EXPECT_EQ(ReplaceEnvVars(r.text), r.expected);
  }
  // pos is both the start and the result. The first piece fills positions 2 to 4, so pos becomes
  // 5; the second fills 6 to 8, giving 9. A search that finds nothing leaves pos alone.
  int pos = 1;
  EXPECT_EQ(FindEnclosed("x%a%y%b%", '%', pos), "%a%");
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(FindEnclosed("x%a%y%b%", '%', pos), "%b%");
  EXPECT_EQ(pos, 9);
  EXPECT_EQ(FindEnclosed("x%a%y%b%", '%', pos), "");
  EXPECT_EQ(pos, 9);
}

// payload holds the index a record started at, which lets the test tell records with equal keys
// apart.
struct TRec {
  int key;
  int payload;
};

TEST(StringUtils, QuickSortRecords) {
  // The fixed seed repeats the same data on each run. Keys lie between 0 and 49, so the run with
  // 257 records must contain duplicates.
  std::mt19937 rng(7);
  for (int count : {0, 1, 2, 3, 10, 257}) {
    SCOPED_TRACE(count);
    std::vector<TRec> recs;
    for (int i = 0; i < count; ++i) recs.push_back({int(rng() % 50), i});
    std::vector<TRec> before = recs;
    QuickSortRecords(recs.data(), count, sizeof(TRec),
                     [](const void* a, const void* b) { return static_cast<const TRec*>(a)->key < static_cast<const TRec*>(b)->key; });
    EXPECT_TRUE(std::is_sorted(recs.begin(), recs.end(), [](const TRec& a, const TRec& b) { return a.key < b.key; }));
    auto byPayload = [](const TRec& a, const TRec& b) { return a.payload < b.payload; };
    // Sorting back by payload restores the starting order. A record that was lost, doubled or torn
    // between key and payload would then differ from its copy in before.
    std::sort(recs.begin(), recs.end(), byPayload);
    for (int i = 0; i < count; ++i) EXPECT_EQ(recs[size_t(i)].key, before[size_t(i)].key);
  }
  // A comparison that is no ordering must neither run off the array nor loop forever.
  for (bool answer : {true, false}) {
    std::vector<TRec> recs(100, TRec{1, 2});
    for (int i = 0; i < 100; ++i) recs[size_t(i)].payload = i;
    QuickSortRecords(recs.data(), 100, sizeof(TRec), [answer](const void*, const void*) { return answer; });
    std::sort(recs.begin(), recs.end(), [](const TRec& a, const TRec& b) { return a.payload < b.payload; });
    // No order can be expected from such a comparison, so the check is only that the payloads 0 to
    // 99 are each still there once.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(recs[size_t(i)].payload, i);
  }
}

}  // namespace
