#include "run/run_result.h"

#include <gtest/gtest.h>

namespace {

// The answer of a final page is the run's result, whether or not the log is
// shown besides.
TEST(RunResult, FinalPageAnswers) {
  EXPECT_EQ(StatusToBuResult(srShowLog | srCancelled), brError);
  EXPECT_EQ(StatusToBuResult(srShowLog | srRepeat), brRepeat);
  EXPECT_EQ(StatusToBuResult(srShutdown), brShutdown);
  EXPECT_EQ(StatusToBuResult(srShowLog | srActionNone), brOK);
}

}  // namespace
