// The update check against a server that accepts and never answers: the
// check fails with its read time-out.
#include <gtest/gtest.h>

#include <QDir>

#include "app/update_test_support.h"
#include "support/core_app.h"

namespace {

TEST(UpdateCheck, SilentServerTimesOut) {
  EnsureCoreApplication();
  RequirePythonModules("http.server", "python3 with http.server is needed for the update tests");
  TTempDir tmp;
  QDir().mkpath(tmp.file("www"));
  TUpdateServer server;
  server.Start(tmp.file("www"), {"--silent"});
  const TUpdateCheckJob::TResult r = RunCheck(server.Base());
  EXPECT_EQ(r.Status, usNoServer);
  EXPECT_EQ(r.ErrorMsg, "Read timed out");
}

}  // namespace
