#include <gtest/gtest.h>

#include <QDir>

#include "support/temp_dir.h"

namespace {

// Runs the program in a home of its own; returns its exit status.
int RunProgram(const TTempDir& home, const QString& args, QByteArray* out, QByteArray* err) {
  const QString cmd = QStringLiteral("cd '%1' && env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' "
                                     "'%2' %3 >'%1/out' 2>'%1/err'")
                          .arg(home.path(), QString::fromUtf8(VK_PROGRAM), args);
  const int rc = RunShell(cmd);
  *out = ReadWholeFile(home.file("out"));
  *err = ReadWholeFile(home.file("err"));
  return rc;
}

TEST(Vaultkeep, AMissingTaskEndsWithCodeOneAndALogLine) {
  TTempDir home;
  QByteArray out, err;
  EXPECT_EQ(RunProgram(home, "-force -prompt:quiet missing.buj", &out, &err), 1) << err.toStdString();
  EXPECT_TRUE(out.isEmpty()) << out.toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(home.file("cfg/vaultkeep/vaultkeep.log")));
  EXPECT_TRUE(log.contains(" - File not found: /") && log.contains("/missing.buj")) << log.toStdString();
}

TEST(Vaultkeep, RefusesWhatItCannotDo) {
  TTempDir home;
  QByteArray out, err;
  EXPECT_EQ(RunProgram(home, "-force -bogus a.buj", &out, &err), 4);
  EXPECT_TRUE(err.contains("Unknown option: -bogus"));
  EXPECT_EQ(RunProgram(home, "a.buj", &out, &err), 4);
  EXPECT_TRUE(out.isEmpty());
  EXPECT_FALSE(QDir(home.file("cfg/vaultkeep")).exists("vaultkeep.log"));
}

}  // namespace
