/*
 * Checks how TTimeCompareRules limits the compare mode and the time tolerance, both when they are
 * opened and when they are stored. A restore is held to mode 0, while a backup opens modes 0 to 3
 * as given. OpenMode and Store write through their arguments, so the tests check those variables
 * afterwards.
 */
#include "editor/compare_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(CompareRules, ARestoreHasNoModesAndGivesModeZero) {
  const TTimeCompareRules restore(false, false);
  EXPECT_FALSE(restore.ModeShown());
  EXPECT_FALSE(restore.SizeModesShown());
  int mode = 2;
  EXPECT_EQ(restore.OpenMode(mode), 0);
  EXPECT_EQ(mode, 0);  // at once, before any answer
  int diff = 0;
  bool dlst = false;
  restore.Store(3, 10, true, mode, diff, dlst);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(diff, 10);
  EXPECT_TRUE(dlst);
}

TEST(CompareRules, ModesOpenOnTheirButtonAndTheToleranceStaysInItsLimits) {
  const TTimeCompareRules backup(true, false);
  EXPECT_TRUE(backup.SizeModesShown());
  EXPECT_FALSE(TTimeCompareRules(true, true).SizeModesShown());
  EXPECT_TRUE(TTimeCompareRules(true, true).ModeShown());
  struct Case {
    int given, opens;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 0}, Case{-1, 0}}) {
    int mode = c.given;
    EXPECT_EQ(backup.OpenMode(mode), c.opens) << c.given;
    // For a backup an unknown mode such as 4 opens button 0 but stays 4 in the variable.
    EXPECT_EQ(mode, c.given);
  }
  EXPECT_EQ(TTimeCompareRules::ShownTolerance(0), kMinTimeTolerance);
  EXPECT_EQ(TTimeCompareRules::ShownTolerance(2), 2);
  EXPECT_EQ(TTimeCompareRules::ShownTolerance(9000), kMaxTimeTolerance);
  int mode = 0, diff = 0;
  bool dlst = true;
  // 7201 is one above the limit and is stored as 7200.
  backup.Store(2, 7201, false, mode, diff, dlst);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(diff, 7200);
  EXPECT_FALSE(dlst);
}

}  // namespace
