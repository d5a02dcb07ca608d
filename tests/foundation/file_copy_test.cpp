#include "foundation/file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/document_summary.h"
#include "platform/name_codec.h"
#include "support/full_volume.h"
#include "support/temp_dir.h"

TEST(ExtFileStream, OpenFailureRaisesWithCodeAndText) {
  TTempDir dir;
  try {
    TExtFileStream s(dir.file("missing"), fmOpenRead | fmShareDenyNone);
    FAIL() << "no exception";
  } catch (const EExtFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode, 2);
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"") + dir.file("missing") + "\". "))
        << e.Message().toStdString();
  }
  try {
    TExtFileStream s(dir.file("no/such/dir/f"), fmCreate);
    FAIL() << "no exception";
  } catch (const EExtFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode, 2);
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"")));
  }
}

TEST(ExtFileStream, ReadWriteCodes) {
  TTempDir dir;
  {
    TExtFileStream s(dir.file("f"), fmCreate);
    int n = 0;
    EXPECT_EQ(s.Write("abcdef", 6, n), 0);
    EXPECT_EQ(n, 6);
  }
  TExtFileStream r(dir.file("f"), fmOpenRead);
  char buf[10];
  int n = 0;
  EXPECT_EQ(r.Read(buf, 10, n), 0);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(r.Read(buf, 10, n), 0);
  EXPECT_EQ(n, 0);
  int w = 0;
  EXPECT_EQ(r.Write("x", 1, w), 6);  // EBADF on a read-only stream
  TExtFileStream full(QStringLiteral("/dev/full"), fmOpenWrite);
  EXPECT_EQ(full.Write("x", 1, w), 112);
}

TEST(FileCopy, CopyStreamFileExactMultipleAndSameFile) {
  TTempDir dir;
  QByteArray data(3 * 4096, 'q');
  dir.write("src", data);
  EXPECT_EQ(CopyStreamFile(dir.file("src"), dir.file("dst"), 4096), 0);
  EXPECT_EQ(ReadWholeFile(dir.file("dst")), data);
  EXPECT_EQ(CopyStreamFile(dir.file("src"), dir.file("src"), 4096), 0);
  EXPECT_EQ(ReadWholeFile(dir.file("src")), data);
  EXPECT_EQ(CopyStreamFile(dir.file("none"), dir.file("dst2"), 4096), 2);
  const TFullVolume full;
  ASSERT_TRUE(full.Mounted()) << "mounting a tmpfs needs root";
  EXPECT_EQ(CopyStreamFile(dir.file("src"), full.File(), 4096), 112);
}

TEST(FileCopy, ExtendedAttributesAndAcl) {
  TTempDir dir;
  QString src = dir.write("src", "x"), dst = dir.write("dst", "y");
  ASSERT_EQ(RunShell(QStringLiteral("setfattr -n user.t -v abc '%1' && setfacl -m u:nobody:r '%1' && chmod 640 '%1'").arg(src)), 0)
      << "setfattr/setfacl (packages attr, acl) and a file system with user xattrs and ACLs are needed";
  EXPECT_EQ(CopyAlternateStreams(src, dst), 0);
  QByteArray out;
  RunShell(QStringLiteral("getfattr --only-values -n user.t '%1'").arg(dst), &out);
  EXPECT_EQ(out, QByteArray("abc"));
  EXPECT_EQ(CopyFileAcl(src, dst), 0);
  out.clear();
  RunShell(QStringLiteral("getfacl -c '%1'").arg(dst), &out);
  EXPECT_TRUE(out.contains("user:nobody:r--")) << out.toStdString();
  struct stat st;
  ASSERT_EQ(::stat(EncodeFileName(dst).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0700, 0600u);
  // A file without named streams copies nothing and succeeds.
  QString plain = dir.write("plain", "z");
  EXPECT_EQ(CopyAlternateStreams(plain, dst), 0);
}

TEST(FileCopy, Utf8FileAndSummary) {
  TTempDir dir;
  EXPECT_EQ(CreateUtf8File(dir.file("log.txt")), 0);
  EXPECT_EQ(ReadWholeFile(dir.file("log.txt")), QByteArray("\xEF\xBB\xBF"));
  EXPECT_EQ(CreateUtf8File(dir.file("none/log.txt")), 2);
  TFileSummary s(1);
  EXPECT_EQ(ReadFileSummary(dir.file("log.txt"), s), 0);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(CopyFileSummary(dir.file("log.txt"), dir.file("x")), 0);
}
