#include "foundation/reparse_points.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/file_attributes.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/symbolic_links.h"
#include "platform/win_errors.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"

namespace {

class ReparsePointsTest : public ::testing::Test {
 protected:
  void Shell(const QString& command) { ASSERT_EQ(RunShell(command), 0) << command.toStdString(); }
  TLedgerSandbox ledger_;
  TTempDir tmp_;
};

TEST_F(ReparsePointsTest, KindsAndTargets) {
  tmp_.write("data/file", "x");
  Shell(QStringLiteral("cd '%1' && ln -s data dirlink && ln -s dirlink chain && ln -s data/file filelink"
                       " && ln -s gone dangling")
            .arg(tmp_.path()));
  struct TCase {
    const char* name;
    TReparseType kind;
    const char* target;  // final target below the temp folder; nullptr: none
  } cases[] = {
      {"dirlink", rtSymbolic, "data"},  {"chain", rtSymbolic, "data"},    {"filelink", rtSymbolic, "data/file"},
      {"dangling", rtSymbolic, nullptr}, {"data", rtOther, nullptr},      {"data/file", rtOther, nullptr},
      {"missing", rtNone, nullptr},
  };
  QString base;
  ASSERT_EQ(ResolvePath(tmp_.path(), base), 0);
  for (const auto& c : cases) {
    QString path = tmp_.file(QString::fromUtf8(c.name));
    EXPECT_EQ(GetReparseType(path), c.kind) << c.name;
    QString target;
    EXPECT_EQ(GetReparseTarget(path, target), c.target != nullptr) << c.name;
    EXPECT_EQ(target, c.target ? base + "/" + QString::fromUtf8(c.target) : QString()) << c.name;
    EXPECT_EQ(IsReparsePoint(path), c.kind == rtSymbolic) << c.name;
  }
  EXPECT_TRUE(GetReparseTarget(tmp_.file("dirlink/"), base)) << "a trailing delimiter still names the link";
}

TEST_F(ReparsePointsTest, LinkInfoTestsTheAttributeFirst) {
  tmp_.write("data/file", "x");
  ASSERT_EQ(CreateSymbolicLink(tmp_.file("dangling"), tmp_.file("gone")), 0);
  ASSERT_EQ(CreateSymbolicLink(tmp_.file("link"), tmp_.file("data")), 0);
  QString target = QStringLiteral("stale");
  TReparseType kind = rtOther;
  EXPECT_FALSE(GetLinkInfo(tmp_.file("link"), -1, target, kind));
  EXPECT_TRUE(target.isEmpty());
  EXPECT_EQ(kind, rtNone);
  EXPECT_FALSE(GetLinkInfo(tmp_.file("data"), FileGetAttr(tmp_.file("data"), false), target, kind));

  // A dangling link: found, but unresolved. Never the folder that holds it.
  EXPECT_TRUE(GetLinkInfo(tmp_.file("dangling"), FileGetAttr(tmp_.file("dangling"), false), target, kind));
  EXPECT_EQ(kind, rtSymbolic);
  EXPECT_TRUE(target.isEmpty());

  EXPECT_TRUE(GetLinkTarget(tmp_.file("link/"), FileGetAttr(tmp_.file("link"), false), target));
  EXPECT_TRUE(target.endsWith(QStringLiteral("/data")));
}

TEST_F(ReparsePointsTest, CreateJunction) {
  tmp_.write("target/file", "x");
  tmp_.write("full/one", "1");
  QString target = tmp_.file("target");

  EXPECT_EQ(CreateJunction(tmp_.file("full"), target), ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(ReadWholeFile(tmp_.file("full/one")), QByteArray("1"));

  // Missing parents are made; the link holds the absolute target.
  ASSERT_EQ(CreateJunction(tmp_.file("a/b/link"), target), 0);
  QString text;
  ASSERT_EQ(ReadSymbolicLink(tmp_.file("a/b/link"), text), 0);
  EXPECT_EQ(text, target);
  EXPECT_EQ(GetReparseType(tmp_.file("a/b/link")), rtSymbolic);

  // An empty folder or an existing link is replaced.
  ASSERT_TRUE(ForceDirectories(tmp_.file("empty")));
  EXPECT_EQ(CreateJunction(tmp_.file("empty/"), target), 0);
  EXPECT_EQ(ReadWholeFile(tmp_.file("empty/file")), QByteArray("x"));
  EXPECT_EQ(CreateJunction(tmp_.file("a/b/link"), tmp_.file("full")), ERROR_DIR_NOT_EMPTY) << "the link's target";

  // A target that is not an existing folder is refused and nothing is made.
  EXPECT_EQ(CreateJunction(tmp_.file("new/link"), tmp_.file("nowhere")), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(PathExists(tmp_.file("new")));
  EXPECT_EQ(CreateJunction(tmp_.file("new/link"), tmp_.file("target/file")), ERROR_PATH_NOT_FOUND);

  // The native form is stored as given, existing or not.
  ASSERT_EQ(CreateJunction(tmp_.file("native"), QStringLiteral("\\??\\/no/such/folder")), 0);
  ASSERT_EQ(ReadSymbolicLink(tmp_.file("native"), text), 0);
  EXPECT_EQ(text, QStringLiteral("/no/such/folder"));

  // A relative target is taken from the working folder.
  QString cwd = GetCurrentDir();
  ASSERT_EQ(chdir(EncodeFileName(tmp_.path()).constData()), 0);
  int code = CreateJunction(tmp_.file("rel"), QStringLiteral("./target/"));
  ASSERT_EQ(chdir(EncodeFileName(cwd).constData()), 0);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(ReadSymbolicLink(tmp_.file("rel"), text), 0);
  EXPECT_EQ(text, target);
}

TEST_F(ReparsePointsTest, NamesOfOpenFiles) {
  QString f = tmp_.write("open me", "x");
  int fd = open(EncodeFileName(f).constData(), O_RDONLY);
  ASSERT_GE(fd, 0);
  QString name;
  QString resolved;
  ASSERT_EQ(ResolvePath(f, resolved), 0);
  EXPECT_TRUE(GetFileNameFromHandle(fd, name));
  EXPECT_EQ(name, resolved);
  EXPECT_EQ(GetNtObjectName(fd), resolved);
  ASSERT_EQ(unlink(EncodeFileName(f).constData()), 0);
  EXPECT_FALSE(GetFileNameFromHandle(fd, name));
  EXPECT_TRUE(name.isEmpty());
  close(fd);
  EXPECT_FALSE(GetFileNameFromHandle(-1, name));
  EXPECT_EQ(DevicePathToDosPath(QStringLiteral("/data/x")), QStringLiteral("/data/x"));
  EXPECT_EQ(DevicePathToDosPath(QStringLiteral("\\Device\\HarddiskVolume3\\x")), QString());
}

}  // namespace
