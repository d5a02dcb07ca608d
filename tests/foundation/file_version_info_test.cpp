#include "foundation/file_version_info.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "vk_version.h"

namespace {

// A copy of a system program with Section added as the version resource.
QString ProgramWithResource(const TTempDir& tmp, const QByteArray& section) {
  QString data = tmp.write("section.txt", section);
  QString program = tmp.file("program");
  QString cmd = QStringLiteral("cp /bin/true '%1' && objcopy --add-section .vkversion='%2' '%1'").arg(program, data);
  EXPECT_EQ(RunShell(cmd), 0) << "needs objcopy (binutils)";
  return program;
}

TEST(FileVersionInfo, OurOwnProgramCarriesTheBuildVersion) {
  TFileVersionInfo info;
  ASSERT_TRUE(ReadFileVersionInfo(QStringLiteral("/proc/self/exe"), info));
  EXPECT_EQ(info.InternalName, QStringLiteral(VK_PROGRAM_NAME));
  EXPECT_EQ(info.Version, QStringLiteral(VK_VERSION_TEXT ".0"));
  EXPECT_FALSE(info.Company.isEmpty());
  EXPECT_FALSE(info.Copyright.isEmpty());
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/proc/self/exe"), QStringLiteral("x")),
            QStringLiteral(VK_VERSION_TEXT));
}

TEST(FileVersionInfo, KeysTrimmingAndFallbacks) {
  TTempDir tmp;
  QString program = ProgramWithResource(tmp, "FileVersion=6.4.3.2\nInternalName=Tool \t\r\nComments=\n");
  TFileVersionInfo info;
  info.Company = QStringLiteral("stale");
  ASSERT_TRUE(ReadFileVersionInfo(program, info));
  EXPECT_EQ(info.Version, QStringLiteral("6.4.3.2"));
  EXPECT_EQ(info.InternalName, QStringLiteral("Tool"));
  EXPECT_TRUE(info.Company.isEmpty()) << "a missing key leaves its field empty";
  EXPECT_EQ(GetFileVersionText(program, QStringLiteral("0.0")), QStringLiteral("6.4.3"));

  QString dotless = ProgramWithResource(tmp, "FileVersion=7\n");
  EXPECT_EQ(GetFileVersionText(dotless, QStringLiteral("0.0")), QStringLiteral("7"));

  for (const QString& none : {QStringLiteral("/bin/true"), tmp.write("text", "not a program"), tmp.file("missing")}) {
    EXPECT_FALSE(ReadFileVersionInfo(none, info)) << none.toStdString();
    EXPECT_EQ(GetFileVersionText(none, QStringLiteral("0.0")), QStringLiteral("0.0"));
  }
}

}  // namespace
