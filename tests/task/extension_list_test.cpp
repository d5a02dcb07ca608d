/*
 * Checks how the selection data of a backup entry is created, emptied and copied, and how its list
 * of tagged folders keeps its order. Template() and Fill() supply values that differ from those of
 * a new entry, so that the assertions after Clear, Reset, CreateAssign and CopyFilter can tell
 * what was kept from what was dropped.
 */
#include "task/extension_list.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Mode and Days differ on purpose from the tmAll and 1 that NewEntry expects: a constructor that
// took over the whole template would fail there.
TTimePeriod Template() {
  TTimePeriod p;
  p.Mode = tmSpan;
  p.Days = 9;
  p.TmRef = trCreate;
  p.DayTime = EncodeTime(7, 30, 0, 0);
  p.Dat1 = EncodeDate(2020, 1, 1);
  p.Dat2 = EncodeDate(2021, 1, 1);
  return p;
}

// Returns its argument so that a call can follow directly, as in Fill(e).Clear(). Both type lists
// are filled although InclMode makes only Include the active one; CopyFilter is tested on that
// difference.
TExtensionList& Fill(TExtensionList& e) {
  e.InclMode = buInclude;
  e.Include = MakeTypeList({"DOC", "PDF"});
  e.Include[1].Data.FileCount = 4;
  e.Include[1].Data.SizeCount = 400;
  e.Exclude = MakeTypeList({"TMP"});
  e.ICount = 10, e.TCount = 12, e.ECount = 2, e.IBytes = 1000, e.EBytes = 20;
  e.SCount = 8, e.SBytes = 800, e.SSyncCount = 3, e.SyncCount = 5;
  e.VPath = QStringLiteral("%profile%/d");
  e.SPath = QStringLiteral("/home/u/d");
  e.FFilter->SetMode(fmExclude);
  e.FFilter->SetFilter(QStringLiteral("*.bak"));
  e.DirMask = QStringList({"cache*"});
  e.SubDirList.Add(QStringLiteral("/home/u/d/x/"), false);
  e.SubDirList.Add(QStringLiteral("/home/u/d/cache/"), true);
  return e;
}

}  // namespace

TEST(ExtensionList, NewEntry) {
  TExtensionList e(Template(), sdmNormal);
  // The cast comes first so that the product, 17179869184, is computed in 64 bits.
  EXPECT_EQ(e.SizeLimits.MaxSize, int64_t(16) * 1024 * 1024 * 1024);
  EXPECT_EQ(e.SizeLimits.MinSize, 0);
  EXPECT_EQ(e.SizeLimits.Mode, szAll);
  EXPECT_EQ(e.TmPeriod.Days, 1);
  EXPECT_EQ(e.TmPeriod.Mode, tmAll);
  EXPECT_EQ(e.TmPeriod.TmRef, trCreate);  // reference, day time and dates come from the template
  EXPECT_EQ(e.TmPeriod.DayTime, EncodeTime(7, 30, 0, 0));
  EXPECT_EQ(e.TmPeriod.Dat2, EncodeDate(2021, 1, 1));
  EXPECT_EQ(e.InclMode, buExclude);
  EXPECT_TRUE(e.Include.empty() && e.Exclude.empty());
  EXPECT_TRUE(e.Selected);
  EXPECT_FALSE(e.IsAvailable);
  EXPECT_EQ(e.Attributes.Hidden, amIgnore);
  EXPECT_EQ(e.FFilter->GetMode(), fmOff);
  EXPECT_TRUE(e.FFilter->IsFileFilter());
  EXPECT_FALSE(e.EFilter->IsFileFilter());
  for (TSubDirMode mode : {sdmFiles, sdmPortable}) EXPECT_FALSE(TExtensionList(Template(), mode).FFilter->IsFileFilter());
}

// Clear empties the type lists and zeroes the I, T and E totals; Reset zeroes the same totals but
// keeps the lists and only clears the counters inside them. The S totals survive both.
TEST(ExtensionList, ClearAndResetKeepWhatTheyShould) {
  TExtensionList e(Template(), sdmNormal);
  Fill(e).Clear();
  EXPECT_EQ(e.InclMode, buExclude);
  EXPECT_TRUE(e.Include.empty() && e.Exclude.empty());
  EXPECT_EQ(e.ICount + e.TCount + e.ECount, 0);
  EXPECT_EQ(e.IBytes + e.EBytes, 0);
  EXPECT_EQ(e.SCount, 8);
  EXPECT_EQ(e.SBytes, 800);
  EXPECT_EQ(e.SSyncCount, 3u);
  EXPECT_EQ(e.SyncCount, 5u);

  // Filled again because Clear has emptied the lists that Reset must keep.
  Fill(e).Reset();
  EXPECT_EQ(TypeKeys(e.Include), QStringList({"DOC", "PDF"}));
  EXPECT_EQ(e.Include[1].Data.FileCount, 0);
  EXPECT_EQ(e.Include[1].Data.SizeCount, 0);
  EXPECT_EQ(e.Include[1].Data.Index, 1);
  EXPECT_EQ(e.ICount + e.TCount + e.ECount, 0);
  EXPECT_EQ(e.SCount, 8);
}

TEST(ExtensionList, CopyIsDeepAndOutlivesItsSource) {
  auto source = std::make_unique<TExtensionList>(Template(), sdmPortable);
  Fill(*source);
  auto copy = TExtensionList::CreateAssign(*source);
  // The source goes before the checks, so the copy has to own its filters and lists rather than
  // share them.
  source.reset();
  EXPECT_EQ(copy->SubDirMode, sdmPortable);
  EXPECT_FALSE(copy->FFilter->IsFileFilter());
  EXPECT_EQ(copy->Include[1].Data.SizeCount, 400);
  EXPECT_EQ(copy->FFilter->GetMode(), fmExclude);
  EXPECT_EQ(copy->FFilter->GetFilter(), QStringLiteral("*.bak"));
  EXPECT_EQ(copy->SBytes, 800);
  EXPECT_EQ(copy->SPath, QStringLiteral("/home/u/d"));
  ASSERT_EQ(copy->SubDirList.Size(), 2u);
  EXPECT_TRUE(copy->SubDirList.Items()[0].ByMask);  // "cache/" sorts before "x/"
  // Shows that the copied filter also works: under fmExclude a name that fits "*.bak" is refused.
  EXPECT_FALSE(copy->FFilter->MatchesFilter(QStringLiteral("a.bak")));
}

TEST(ExtensionList, CopyFilterTakesOnlyTheActiveList) {
  TExtensionList from(Template(), sdmNormal);
  Fill(from);
  TExtensionList to(Template(), sdmNormal);
  // Gives the target a list and a filter mode of its own, which must both be gone after the copy.
  // The name filter is switched off, not taken over: the source has fmExclude, the target ends
  // with fmOff.
  to.Exclude = MakeTypeList({"OLD"});
  to.FFilter->SetMode(fmInclude);
  to.CopyFilter(from);
  EXPECT_EQ(to.InclMode, buInclude);
  EXPECT_TRUE(to.Exclude.empty());
  ASSERT_EQ(to.Include.size(), 2u);
  // Fill gave the second type 4 files and 400 bytes; the keys are copied, these counts are not.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(to.Include[size_t(i)].Data.Index, i);
    EXPECT_EQ(to.Include[size_t(i)].Data.FileCount, 0);
    EXPECT_EQ(to.Include[size_t(i)].Data.SizeCount, 0);
  }
  EXPECT_EQ(to.FFilter->GetMode(), fmOff);
  to.CopyFilter(to);  // from itself: the list survives
  EXPECT_EQ(TypeKeys(to.Include), QStringList({"DOC", "PDF"}));
}

TEST(ExtensionList, SubDirListIsSortedWithoutDuplicates) {
  // The order goes by character code, "B" (66) before "a" (97) before "b" (98), so the path added
  // last comes first. Adding "/d/b/" again returns false and leaves its ByMask as it was.
  TSubDirList list;
  EXPECT_TRUE(list.Add(QStringLiteral("/d/b/"), false));
  EXPECT_TRUE(list.Add(QStringLiteral("/d/a/"), true));
  EXPECT_FALSE(list.Add(QStringLiteral("/d/b/"), true));
  EXPECT_TRUE(list.Add(QStringLiteral("/d/B/"), false));  // paths differ by case on this system
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.Items()[0].Path, QStringLiteral("/d/B/"));
  EXPECT_EQ(list.Items()[1].Path, QStringLiteral("/d/a/"));
  EXPECT_FALSE(list.Items()[2].ByMask);  // the first tag stays
}
