/*
 * Checks a filter that passes or refuses names by wildcard masks or by a regular expression. The
 * mode decides what a match means: include passes it, exclude refuses it and off passes
 * everything. Masks and regular expression are kept as separate texts, and SetRegular chooses
 * which one is in use. An illegal filter throws and leaves a filter that matches broadly, so the
 * object stays usable.
 */
#include "foundation/text_filter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct MaskRow {
  const char* name;
  bool fileFilter;
  const char* filter;
  const char* text;
  bool passes;  // in fmInclude
};

// Builds a filter in fmInclude with the given masks.
std::unique_ptr<TTextFilter> MaskFilter(bool fileFilter, const QString& masks) {
  // The second argument makes matching ignore case; the first turns on the completion of masks for
  // file names.
  auto f = std::make_unique<TTextFilter>(fileFilter, true);
  f->SetMode(fmInclude);
  f->SetFilter(masks);
  return f;
}

}  // namespace

// One matching mask is enough unless the list starts with a plus sign, which demands that they all
// match. An exclamation mark negates its own mask only, so *.txt|!*.tmp passes a.doc through the
// second piece. With file names, a mask ending in a dot or in .* also accepts a name without an
// extension.
TEST(TextFilter, MaskTable) {
  const MaskRow rows[] = {
      {"or list first", true, "*.doc|*.txt", "a.txt", true},
      {"or list none", true, "*.doc|*.txt", "a.pdf", false},
      {"completed mask", true, "report", "report.pdf", true},
      {"completed mask ignores case", true, "report", "REPORT.doc", true},
      {"completed mask other name", true, "report", "reports.doc", false},
      {"dot mask takes bare name", true, "*.", "Makefile", true},
      {"dot mask refuses extension", true, "*.", "a.txt", false},
      {"and list both", true, "+a*|*z.*", "abz.txt", true},
      {"and list one", true, "+a*|*z.*", "ab.txt", false},
      {"negated mask", true, "!*.tmp", "a.doc", true},
      {"negated mask hit", true, "!*.tmp", "a.TMP", false},
      {"or with negated", true, "*.txt|!*.tmp", "a.doc", true},
      {"or with negated both fail", true, "*.txt|!*.tmp", "a.tmp", false},
      {"set and range", true, "[a-c]?.log", "B1.log", true},
      {"complement set", true, "[!a-c]*.log", "b.log", false},
      {"star dot star takes bare name", true, "*", "Makefile", true},
      {"name dot star takes bare name", true, "README", "readme", true},
      {"extension mask refuses bare name", true, "*.txt", "txt", false},
      {"dot file", true, "*", ".bashrc", true},
      {"folder filter no completion", false, "tmp*", "tmpdir", true},
      {"folder filter literal", false, "cache", "Cache", true},
      {"folder filter other", false, "cache", "caches", false},
      {"empty first piece passes all", false, "|cache", "anything", true},
      {"empty piece in the middle", false, "a*||b*", "bc", true},
      {"lone plus is empty and list", false, "+", "x", true},
  };
  for (const auto& r : rows) {
    auto f = MaskFilter(r.fileFilter, QString::fromUtf8(r.filter));
    EXPECT_EQ(f->MatchesFilter(QString::fromUtf8(r.text)), r.passes) << r.name;
    // The same object is switched over, which shows that the mode takes effect without setting the
    // filter again.
    f->SetMode(fmExclude);
    EXPECT_EQ(f->MatchesFilter(QString::fromUtf8(r.text)), !r.passes) << r.name << " (exclude)";
  }
}

// A piece without a dot gets .* appended, and that includes an empty piece inside a list. A
// leading plus or exclamation mark is kept in front. An entirely empty filter becomes a single
// star and is not completed. Folder filters are stored as written.
TEST(TextFilter, FileFilterCompletesPieces) {
  const struct {
    const char* in;
    const char* stored;
  } rows[] = {
      {"*", "*.*"},
      {"report", "report.*"},
      {"!temp", "!temp.*"},
      {"*.doc||x", "*.doc|.*|x.*"},
      {"*.", "*."},
      {"+a*|*z.*", "+a*.*|*z.*"},
      {"", "*"},
  };
  TTextFilter f(true, true);
  for (const auto& r : rows) {
    f.SetFilter(QString::fromUtf8(r.in));
    EXPECT_EQ(f.GetFilter(), QString::fromUtf8(r.stored)) << r.in;
  }
  TTextFilter folders(false, true);
  folders.SetFilter(QStringLiteral("tmp|cache"));
  EXPECT_EQ(folders.GetFilter(), QStringLiteral("tmp|cache"));
}

// The second mask is the broken one, yet the whole list is dropped. The earlier filter a* does not
// come back either: the star replaces it, and the mode stays as it was.
TEST(TextFilter, IllegalMaskFallsBackToStar) {
  TTextFilter f(false, true);
  f.SetMode(fmInclude);
  f.SetFilter(QStringLiteral("a*"));
  try {
    f.SetFilter(QStringLiteral("*.doc|[ab"));
    FAIL() << "no error raised";
  } catch (const EFilterError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Illegal mask!"));
  }
  EXPECT_EQ(f.GetFilter(), QStringLiteral("*"));
  EXPECT_EQ(f.GetMode(), fmInclude);
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("zzz")));
}

TEST(TextFilter, RegularExpressions) {
  TTextFilter f(true, true);
  f.SetRegular(true);
  f.SetMode(fmInclude);
  // The expression that matches broadly is a single dot, not a star, and setting an empty filter
  // stores it as well.
  EXPECT_EQ(f.GetMatchAll(), QStringLiteral("."));
  f.SetFilter(QStringLiteral("abc"));
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("xxabcxx")));  // not anchored
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("ABC")));
  EXPECT_FALSE(f.MatchesFilter(QStringLiteral("ab")));
  f.SetFilter(QStringLiteral("^\\d{4}-\\d\\d\\.log$"));
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("2024-01.log")));
  EXPECT_FALSE(f.MatchesFilter(QStringLiteral("x2024-01.log")));
  f.SetMode(fmExclude);
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("x2024-01.log")));
  f.SetFilter(QString());
  EXPECT_EQ(f.GetFilter(), QStringLiteral("."));
}

TEST(TextFilter, CaselessUtf8RegularExpression) {
  TTextFilter f(false, true);
  f.SetRegular(true);
  f.SetMode(fmInclude);
  f.SetFilter(QStringLiteral("äbc"));
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("xÄBC")));
  // "." is one character, not one byte.
  f.SetFilter(QStringLiteral("^.bc$"));
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("äbc")));
  // A name with an undecodable byte (kept as a lone surrogate) is still matched.
  QString odd = QStringLiteral("abc") + QChar(0xDCFF);
  f.SetFilter(QStringLiteral("^abc"));
  // The lone surrogate has no valid UTF-8 form, so a strict conversion would reject the whole name
  // before the expression is tried.
  EXPECT_TRUE(f.MatchesFilter(odd));

  TTextFilter exact(false, false);
  exact.SetRegular(true);
  exact.SetMode(fmInclude);
  exact.SetFilter(QStringLiteral("äbc"));
  // Without ignoring case, ä and Ä are different characters for the expression too.
  EXPECT_FALSE(exact.MatchesFilter(QStringLiteral("ÄBC")));
}

TEST(TextFilter, IllegalRegularExpression) {
  TTextFilter f(false, true);
  f.SetRegular(true);
  f.SetMode(fmInclude);
  try {
    f.SetFilter(QStringLiteral("("));
    FAIL() << "no error raised";
  } catch (const EFilterError& e) {
    EXPECT_STREQ(e.what(), "Illegal regular expression!");
  }
  EXPECT_EQ(f.GetFilter(), QStringLiteral("."));
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("a")));
  // The fallback dot needs one character, so the empty name is the one text it does not match in
  // include mode.
  EXPECT_FALSE(f.MatchesFilter(QString()));
  // Off passes everything, whatever the filter.
  f.SetMode(fmOff);
  EXPECT_TRUE(f.MatchesFilter(QString()));
}

TEST(TextFilter, ResetKeepsRegularExpressionAndAssignCopiesIt) {
  TTextFilter src(true, true);
  src.SetRegular(true);
  src.SetMode(fmExclude);
  src.SetFilter(QStringLiteral("\\.bak$"));
  src.SetSeparator(u';');

  TTextFilter copy(true, true);
  // The separator, mode and expression must all arrive with the copy. The names below include a
  // different case, a longer ending and an empty text, and are compared with the source's own
  // answers.
  copy.Assign(src);
  EXPECT_TRUE(copy.GetRegular());
  EXPECT_EQ(copy.GetMode(), fmExclude);
  EXPECT_EQ(copy.GetSeparator(), QChar(u';'));
  for (const char* name : {"a.BAK", "a.bak.txt", "bak", ""})
    EXPECT_EQ(copy.MatchesFilter(QString::fromUtf8(name)), src.MatchesFilter(QString::fromUtf8(name))) << name;

  copy.Reset();
  EXPECT_FALSE(copy.GetRegular());
  EXPECT_EQ(copy.GetMode(), fmOff);
  EXPECT_EQ(copy.GetFilter(), QStringLiteral("*"));
  EXPECT_EQ(copy.GetMatchAll(), QStringLiteral("*"));
  copy.SetRegular(true);
  // Reset went back to masks and put the star there, but the expression was kept and shows up
  // again once regular mode is on.
  EXPECT_EQ(copy.GetFilter(), QStringLiteral("\\.bak$"));
}

TEST(TextFilter, SeparatorSplitsMasks) {
  TTextFilter f(true, true);
  f.SetMode(fmInclude);
  f.SetSeparator(u';');
  f.SetFilter(QStringLiteral("*.doc;*.txt"));
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("x.doc")));
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("x.txt")));
  EXPECT_FALSE(f.MatchesFilter(QStringLiteral("x.pdf")));
}

TEST(TextFilter, MasksSplitAtTheSeparatorInForceWhenMatching) {
  TTextFilter f(false, true);
  f.SetMode(fmInclude);
  f.SetFilter(QStringLiteral("*.doc;*.txt"));
  // One mask while "|" separates; two once ";" does.
  EXPECT_FALSE(f.MatchesFilter(QStringLiteral("x.txt")));
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("x.doc;a.txt")));
  // The filter is not set again, so the new separator has to make the stored text split anew.
  f.SetSeparator(u';');
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("x.txt")));
  EXPECT_FALSE(f.MatchesFilter(QStringLiteral("x.pdf")));

  TTextFilter copy(false, true);
  copy.Assign(f);
  EXPECT_TRUE(copy.MatchesFilter(QStringLiteral("x.doc")));
  EXPECT_FALSE(copy.MatchesFilter(QStringLiteral("x.pdf")));
  // Both conditions must hold: xa contains an a and no b, while xab fails the negated mask.
  copy.SetFilter(QStringLiteral("+*a*;!*b*"));
  EXPECT_TRUE(copy.MatchesFilter(QStringLiteral("xa")));
  EXPECT_FALSE(copy.MatchesFilter(QStringLiteral("xab")));
  // Changing the copy must not reach the filter it was assigned from.
  EXPECT_TRUE(f.MatchesFilter(QStringLiteral("x.txt")));
  copy.Reset();
  // Reset switches the mode off, which would pass any name. Include mode is needed to show that
  // the old masks are really gone.
  copy.SetMode(fmInclude);
  EXPECT_TRUE(copy.MatchesFilter(QStringLiteral("x.pdf")));
}
