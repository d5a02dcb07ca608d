/*
 * Feeds argument lists straight to ParseRunArgs and compares the result field by field; no program
 * is started.
 */
#include "app/run_args.h"

#include <gtest/gtest.h>

namespace {

TEST(RunArgs, OptionsAndTasks) {
  struct Case {
    QStringList args;
    bool force;
    TInteraction ia;
    // -1 without the option; an empty, non-numeric or overflowing value gives 0, and "130 x" gives
    // 130.
    int logMode;
    // A leading "/" makes an option only of a known one: "/FORCE" is taken, "/a.buj" and "/:x"
    // stay tasks, in the order given.
    QStringList tasks;
  } cases[] = {
      {{"-force", "-prompt:quiet", "missing.buj"}, true, iaQuiet, -1, {"missing.buj"}},
      {{"/FORCE", "/prompt:wait", "/logmode:130 x", "/home/u/a.buj", "b", "/a.buj", "/:x"},
       true, iaPrompt, 130, {"/home/u/a.buj", "b", "/a.buj", "/:x"}},
      {{"-prompt:error", "-logmode:"}, false, iaErrorPrompt, 0, {}},
      {{"-prompt:silent", "-logmode:abc"}, false, iaQuietError, 0, {}},
      {{"-prompt:other"}, false, iaDelay, -1, {}},
      {{"-logmode:99999999999"}, false, iaDelay, 0, {}},
  };
  for (const auto& c : cases) {
    const TRunArgs r = ParseRunArgs(c.args);
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_TRUE(r.Error.isEmpty());
    EXPECT_EQ(r.Force, c.force);
    EXPECT_EQ(r.Interaction, c.ia);
    EXPECT_EQ(r.LogMode, c.logMode);
    EXPECT_EQ(r.Tasks, c.tasks);
  }
}

TEST(RunArgs, UnknownOptionsAreRefused) {
  EXPECT_EQ(ParseRunArgs({"-force", "-frobnicate", "a.buj"}).Error, "Unknown option: -frobnicate");
  // A known option is refused too when it carries a value it does not take.
  EXPECT_FALSE(ParseRunArgs({"-force:1"}).Error.isEmpty());
}

}  // namespace
