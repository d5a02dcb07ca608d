/*
 * Exercises the working copy that a filter editor keeps of one TTextFilter. Load() takes over
 * text, kind and mode, the setters adjust them to each other, and Store() checks the text before
 * writing anything back, so a refused text leaves the filter as it was. The history is read by
 * LoadHistory(), gains entries through Load() and Store(), and reaches the file again with
 * SaveHistory().
 */
#include "editor/filter_rules.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(FilterRules, MatchAllTextFollowsTheKindAndAllDisablesTheText) {
  TTextFilter filter(true, true);
  filter.SetFilter(QStringLiteral("*"));
  filter.SetMode(fmInclude);
  TFilterRules rules;
  rules.Load(filter);
  EXPECT_EQ(rules.Text(), "*.*");  // as a file filter keeps it
  rules.SetRegular(true);
  EXPECT_EQ(rules.Text(), ".");
  EXPECT_FALSE(rules.EditListEnabled());
  rules.SetRegular(false);
  // The way back gives * and not the *.* it started from, so the first spelling of match-all is
  // not restored.
  EXPECT_EQ(rules.Text(), "*");
  rules.SetText(QStringLiteral("*.txt"));
  rules.SetRegular(true);
  EXPECT_EQ(rules.Text(), "*.txt");  // only the bare match-all text changes

  // Switching off also clears the kind and replaces *.txt by the match-all text.
  rules.SetMode(fmOff);
  EXPECT_FALSE(rules.TextEnabled());
  EXPECT_FALSE(rules.RegularEnabled());
  EXPECT_FALSE(rules.Regular());
  EXPECT_EQ(rules.Text(), "*");
}

// A leading plus marks the list as AND and belongs to the text, not to the first expression.
// SetText() takes the choice from the plus, while SetExpressions() keeps the choice already made.
TEST(FilterRules, AndListsCarryAPlus) {
  TFilterRules rules;
  rules.SetText(QStringLiteral("a|b"));
  EXPECT_FALSE(rules.AndEval());
  rules.SetAndEval(true);
  EXPECT_EQ(rules.Text(), "+a|b");
  rules.SetAndEval(true);
  EXPECT_EQ(rules.Text(), "+a|b");
  EXPECT_EQ(rules.Expressions(), (QStringList{"a", "b"}));
  rules.SetExpressions({"x", "y", "z"});
  EXPECT_EQ(rules.Text(), "+x|y|z");
  rules.SetAndEval(false);
  EXPECT_EQ(rules.Text(), "x|y|z");
  rules.SetText(QStringLiteral("+k"));  // a chosen history entry sets the choice
  EXPECT_TRUE(rules.AndEval());
  rules.SetText(QString());
  EXPECT_TRUE(rules.Expressions().isEmpty());
}

TEST(FilterRules, ARefusedTextLeavesTheFilterAlone) {
  TTextFilter filter(true, true);
  filter.SetFilter(QStringLiteral("*.doc"));
  filter.SetMode(fmExclude);
  TFilterRules rules;
  rules.Load(filter);
  rules.SetMode(fmInclude);
  rules.SetRegular(true);
  rules.SetText(QStringLiteral("a(["));
  QString error;
  EXPECT_FALSE(rules.Store(filter, true, error));
  EXPECT_EQ(error, "Invalid filter mask!\nShould resemble \\D or A+[bc].");
  EXPECT_EQ(filter.GetFilter(), "*.doc");
  EXPECT_EQ(filter.GetMode(), fmExclude);
  EXPECT_FALSE(filter.GetRegular());

  rules.SetRegular(false);
  rules.SetText(QStringLiteral("[ab"));
  EXPECT_FALSE(rules.Store(filter, true, error));
  EXPECT_EQ(error, "Invalid filter mask!\nShould resemble * or [ab]*");

  // Off stores the mode without looking at the text.
  rules.SetMode(fmOff);
  // Set after the mode, because switching to fmOff replaces the text; the other way round there
  // would be no bad text left to ignore.
  rules.SetText(QStringLiteral("[ab"));
  EXPECT_TRUE(rules.Store(filter, true, error));
  EXPECT_EQ(filter.GetMode(), fmOff);
  EXPECT_EQ(filter.GetFilter(), "*.doc");
}

TEST(FilterRules, StoresTheKindOnlyWhenShownAndAnEmptyTextMatchesAll) {
  TTextFilter filter(true, true);
  TFilterRules rules;
  rules.Load(filter);
  rules.SetMode(fmInclude);
  rules.SetRegular(true);
  rules.SetText(QStringLiteral("^a.*b$"));
  QString error;
  // The second argument says whether the kind is shown to the user. With false the regular choice
  // is not stored, and the same text goes in as a plain mask.
  ASSERT_TRUE(rules.Store(filter, false, error)) << error.toStdString();
  EXPECT_FALSE(filter.GetRegular());
  EXPECT_EQ(filter.GetFilter(), "^a.*b$");
  ASSERT_TRUE(rules.Store(filter, true, error)) << error.toStdString();
  EXPECT_TRUE(filter.GetRegular());
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("axxb")));

  // An empty text turns into * and takes the kind back to plain, as * alone would not compile as a
  // regular expression. The mode stays.
  rules.SetText(QString());
  ASSERT_TRUE(rules.Store(filter, true, error));
  EXPECT_EQ(rules.Text(), "*");
  EXPECT_FALSE(filter.GetRegular());
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("any name")));
  EXPECT_EQ(filter.GetMode(), fmInclude);
}

TEST(FilterRules, TheHistoryKeepsFifteenNewestFirst) {
  TTempDir dir;
  const QString ini = dir.file(QStringLiteral("vaultkeep.ini"));
  QByteArray lines = "[FileFilter]\r\n";
  for (int i = 0; i < 20; ++i) lines += "History" + QByteArray::number(i) + "=old" + QByteArray::number(i) + "\r\n";
  dir.write(QStringLiteral("vaultkeep.ini"), lines);
  {
    TTextFilter filter(true, true);
    filter.SetFilter(QStringLiteral("*.pdf"));
    filter.SetMode(fmInclude);
    TFilterRules rules;
    rules.LoadHistory(ini, QStringLiteral("FileFilter"));
    EXPECT_EQ(rules.HistoryEntries().size(), kFilterHistoryCount);
    rules.Load(filter);
    EXPECT_EQ(rules.HistoryEntries().first(), "*.pdf");
    rules.SetText(QStringLiteral("old7"));
    QString error;
    ASSERT_TRUE(rules.Store(filter, true, error));
    // No file name is passed: the object goes on using the file and section given to
    // LoadHistory().
    rules.SaveHistory();
  }
  TFilterRules again;
  again.LoadHistory(ini, QStringLiteral("FileFilter"));
  const QStringList h = again.HistoryEntries();
  ASSERT_EQ(h.size(), kFilterHistoryCount);
  EXPECT_EQ(h[0], "old7");
  EXPECT_EQ(h[1], "*.pdf");
  EXPECT_EQ(h[2], "old0");
  EXPECT_FALSE(h.contains("old14"));  // pushed out by the two new ones
}

}  // namespace
