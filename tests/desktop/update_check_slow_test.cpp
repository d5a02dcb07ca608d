// The update check against servers that never answer, answer without end or
// drip their answer: the check fails within its deadline, holding little.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "desktop/update_test_support.h"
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

// A line of /proc/self/status in KiB; -1 when missing.
qint64 StatusKiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(key) + QStringLiteral(":\\s*(\\d+)"))
                                        .match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Starts a new peak of resident memory here; its size now, in KiB.
qint64 ResetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
  return StatusKiB("VmRSS");
}

TEST(UpdateCheck, EndlessOrDrippingAnswersFailWithinTheDeadline) {
  EnsureCoreApplication();
  RequirePythonModules("http.server", "python3 with http.server is needed for the update tests");
  const struct {
    const char* name;
    QStringList options;
    const char* error;
  } cases[] = {
      {"1.5 GiB announced", {"--flood", "1610612736"}, "The server's answer is too long"},
      {"1.5 GiB unannounced", {"--flood", "1610612736", "--no-length"}, "The server's answer is too long"},
      {"a byte every 4 s", {"--drip", "4"}, "Read timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir tmp;
    QDir().mkpath(tmp.file("www"));
    TUpdateServer server;
    server.Start(tmp.file("www"), c.options);
    const qint64 before = ResetPeak();
    ASSERT_GT(before, 0);
    // A drip that restarts the time-out with each byte ends only by the
    // deadline of the whole exchange.
    const TUpdateCheckJob::TResult r = RunCheck(server.Base());
    EXPECT_EQ(r.Status, usNoServer);
    EXPECT_EQ(r.ErrorMsg, QString::fromLatin1(c.error));
    EXPECT_LT(StatusKiB("VmHWM") - before, 100 * 1024);
  }
}

}  // namespace
