// Share names in the file wrappers: resolved to the folder where the share is
// mounted (through a fake "gio" on PATH), or refused with 53, never taken for
// a local path below "/".
#include "foundation/long_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QStringList>
#include <functional>

#include "foundation/ext_file_stream.h"
#include "platform/create_file.h"
#include "platform/network_share.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/shell_file_ops.h"
#include "platform/symbolic_links.h"
#include "platform/trash.h"
#include "platform/win_errors.h"
#include "support/env_guard.h"
#include "support/fake_gio.h"
#include "support/temp_dir.h"

namespace {

// The code an ECopyError or EExtFileStreamError carries; 0 when none is raised.
int RaisedCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const EExtFileStreamError& e) {
    return e.ErrorCode;
  }
  return 0;
}

class ShareNames : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeGio(tmp_, env_);
    local_ = tmp_.write("local.txt", "local data");
  }

  // Marks //server/share as mounted at <tmp>/share.
  void MountShare() {
    tmp_.write(FakeGioMountKey(QStringLiteral("smb://server/share")), "");
    tmp_.write("share/.keep", "");
  }

  TTempDir tmp_;
  TEnvGuard env_;
  QString local_;
};

TEST_F(ShareNames, WithoutTheirShareEveryWrapperGives53AndNothingAppearsBelowTheRoot) {
  MountShare();  // another share of the server is mounted: it must not stand in
  struct TRow {
    const char* name;
    std::function<int(const QString&)> call;  // the code, 0 on success
  };
  const QString local = local_;
  auto lastIf = [](bool ok) { return ok ? 0 : GetLastWinError(); };
  const TRow rows[] = {
      {"ForceDirectoriesXL", [&](const QString& n) { return lastIf(ForceDirectoriesXL(n + "/sub")); }},
      {"DirectoryExistsXL", [&](const QString& n) { return lastIf(DirectoryExistsXL(n)); }},
      {"FileExistsXL", [&](const QString& n) { return lastIf(FileExistsXL(n + "/f")); }},
      {"DeleteFileXL", [&](const QString& n) { return DeleteFileXL(n + "/f", true); }},
      {"RemoveDirectoryXL", [&](const QString& n) { return RemoveDirectoryXL(n); }},
      {"RenameFileXL to", [&](const QString& n) { return RenameFileXL(local, n + "/f"); }},
      {"RenameFileXL from", [&](const QString& n) { return RenameFileXL(n + "/f", local + ".2"); }},
      {"FileSetAttrXL", [&](const QString& n) { return FileSetAttrXL(n, 0x01); }},
      {"SetFileDosTimeXL", [&](const QString& n) { return SetFileDosTimeXL(n, 0x21, true); }},
      {"CreateJunctionXL", [&](const QString& n) { return CreateJunctionXL(n + "/link", local); }},
      {"CopyAlternateStreamsXL", [&](const QString& n) { return CopyAlternateStreamsXL(local, n + "/f"); }},
      {"CheckDirectoryXL",
       [&](const QString& n) {
         int code = 0;
         return CheckDirectoryXL(n, code) ? 0 : code;
       }},
      {"FindFirstXL",
       [&](const QString& n) {
         TSearchRec rec;
         const int code = FindFirstXL(n + "/*", faAnyFile, rec);
         if (code == 0) FindClose(rec);
         return code;
       }},
      {"CopyFileCheckedXL", [&](const QString& n) { return RaisedCode([&] { CopyFileCheckedXL(local, n + "/f", -1, 0); }); }},
      {"a stream created on ExtendedLengthPath",
       [&](const QString& n) { return RaisedCode([&] { TExtFileStream s(ExtendedLengthPath(n + "/f"), fmCreate); }); }},
      {"a file created on ExtendedLengthPath",
       [&](const QString& n) {
         const int fd = CreateFileHandle(ExtendedLengthPath(n + "/f"), true);
         if (fd >= 0) ::close(fd);
         return fd >= 0 ? 0 : GetLastWinError();
       }},
      {"a replacement opened on ExtendedLengthPath",
       [&](const QString& n) {
         TReplaceFile file;
         return file.Open(ExtendedLengthPath(n + "/f"), true);
       }},
      {"ShellCopyFiles to", [&](const QString& n) { return ShellCopyFiles(local, n + "/f", QString(), true); }},
      {"ShellItemCopy from", [&](const QString& n) { return ShellItemCopy(n + "/f", local + ".3", true); }},
      {"MoveToTrash", [&](const QString& n) { return MoveToTrash(n + "/f"); }},
      {"ShellItemDeleteDir", [&](const QString& n) { return ShellItemDeleteDir(n, false); }},
      {"CreateSymbolicLink", [&](const QString& n) { return CreateSymbolicLink(n + "/link", local); }},
      {"ForceDirectories on ExtendedLengthPath",
       [&](const QString& n) { return lastIf(ForceDirectories(ExtendedLengthPath(n + "/sub"))); }},
  };
  const QStringList names = {"//vkfix-server/share/x", "smb://vkfix-server/share/x", "//server/other/x",
                             "//vkfix-server", "///vkfix-server/x"};
  for (const QString& name : names) {
    for (const TRow& row : rows) {
      SetLastWinError(0);
      EXPECT_EQ(row.call(name), ERROR_BAD_NETPATH) << row.name << " " << name.toStdString();
    }
    EXPECT_EQ(FileSizeXL(name), 0);
    EXPECT_EQ(FileGetAttrXL(name), -1);
    EXPECT_FALSE(CheckWriteAccess(name)) << name.toStdString();
  }
  EXPECT_FALSE(PathExists("/vkfix-server"));
  EXPECT_FALSE(PathExists("/server"));
  EXPECT_FALSE(PathExists(GetCurrentDir() + "/smb:"));
  EXPECT_EQ(ReadWholeFile(local_), "local data");
  EXPECT_FALSE(PathExists(local_ + ".2"));
  EXPECT_FALSE(PathExists(local_ + ".3"));
  EXPECT_EQ(ReadWholeFile(tmp_.file("share/.keep")), "");
}

TEST_F(ShareNames, AMountedShareIsReachedInItsFolder) {
  MountShare();
  EXPECT_EQ(ExtendedLengthPath("//server/share/a"), tmp_.file("share/a"));
  EXPECT_EQ(ExtendedLengthPath("/plain/path"), "/plain/path");
  ASSERT_TRUE(ForceDirectoriesXL("//server/share/a/b"));
  EXPECT_TRUE(DirectoryExists(tmp_.file("share/a/b")));
  {
    TExtFileStream f(ExtendedLengthPath("//server/share/a/b/new.txt"), fmCreate);
    EXPECT_EQ(f.Write("written", 7), 7);
  }
  EXPECT_EQ(ReadWholeFile(tmp_.file("share/a/b/new.txt")), "written");
  EXPECT_TRUE(FileExistsXL("//server/share/a/b/new.txt"));
  EXPECT_EQ(FileSizeXL("smb://server/share/a/b/new.txt"), 7);
  EXPECT_EQ(RenameFileXL("//server/share/a/b/new.txt", "smb://server/share/moved.txt"), 0);
  EXPECT_EQ(ReadWholeFile(tmp_.file("share/moved.txt")), "written");
  CopyFileCheckedXL(local_, "//server/share/a/copy.txt", -1, 0);
  EXPECT_EQ(ReadWholeFile(tmp_.file("share/a/copy.txt")), "local data");
  EXPECT_EQ(DeleteFileXL("//server/share/a/copy.txt", false), 0);
  EXPECT_FALSE(PathExists(tmp_.file("share/a/copy.txt")));
  EXPECT_EQ(ShellCopyFiles(local_, "//server/share/a/shell.txt", QString(), true), 0);
  EXPECT_EQ(ReadWholeFile(tmp_.file("share/a/shell.txt")), "local data");
  EXPECT_EQ(ShellItemDeleteFile("//server/share/a/shell.txt", false), 0);
  EXPECT_FALSE(PathExists(tmp_.file("share/a/shell.txt")));
  EXPECT_TRUE(CheckWriteAccess("//server/share/a"));
  EXPECT_FALSE(PathExists("/server"));
}

}  // namespace
