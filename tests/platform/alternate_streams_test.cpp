#include "platform/alternate_streams.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <QMap>

#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/temp_dir.h"

namespace {

QMap<QString, int64_t> ListStreams(const QString& path, int* firstCode) {
  QMap<QString, int64_t> streams;
  TWin32FindStream rec;
  *firstCode = FindFirstStream(path, rec);
  if (*firstCode == 0) {
    do streams.insert(rec.Name, rec.Size);
    while (FindNextStream(rec) == 0);
    EXPECT_EQ(FindNextStream(rec), ERROR_HANDLE_EOF);
  }
  FindClose(rec);
  return streams;
}

void SetAttr(const QString& path, const char* name, const QByteArray& value) {
  ASSERT_EQ(setxattr(EncodeFileName(path).constData(), name, value.constData(), size_t(value.size()), 0), 0)
      << name << ": the test folder's file system needs user extended attributes";
}

TEST(AlternateStreams, UserAttributesAreTheNamedStreams) {
  TTempDir tmp;
  QString f = tmp.write("f", "12345");
  SetAttr(f, "user.Zone.Identifier", "[ZoneTransfer]");
  SetAttr(f, "user.empty", "");
  SetAttr(f, "user.caf\xe9", "x");
  SetAttr(f, "trusted.hidden", "not a stream");  // root only; never listed
  int code = -1;
  QMap<QString, int64_t> expected{{"::$DATA", 5},
                                  {":Zone.Identifier:$DATA", 14},
                                  {":empty:$DATA", 0},
                                  {QLatin1Char(':') + DecodeFileName("caf\xe9") + ":$DATA", 1}};
  EXPECT_EQ(ListStreams(f, &code), expected);
  EXPECT_EQ(code, 0);

  // The data stream always comes first.
  TWin32FindStream rec;
  ASSERT_EQ(FindFirstStream(f, rec), 0);
  EXPECT_EQ(rec.Name, QStringLiteral("::$DATA"));
}

TEST(AlternateStreams, FoldersAndFailures) {
  TTempDir tmp;
  int code = -1;
  EXPECT_TRUE(ListStreams(tmp.path(), &code).isEmpty());
  EXPECT_EQ(code, ERROR_HANDLE_EOF) << "a folder has no data stream";
  SetAttr(tmp.path(), "user.tag", "ab");
  EXPECT_EQ(ListStreams(tmp.path(), &code), (QMap<QString, int64_t>{{":tag:$DATA", 2}}));
  EXPECT_TRUE(ListStreams(tmp.file("missing"), &code).isEmpty());
  EXPECT_EQ(code, ERROR_FILE_NOT_FOUND);
  TWin32FindStream rec;
  EXPECT_EQ(FindNextStream(rec), ERROR_INVALID_HANDLE);
}

}  // namespace
