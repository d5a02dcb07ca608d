// The time-stamp file, locally (exact bytes and time) and over FTP against
// pyftpdlib on 127.0.0.1, and the names destination walks skip.
#include "run/dest_bookkeeping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/net/ftp_client.h"
#include "foundation/date_time.h"
#include "foundation/ext_file_stream.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/unprivileged.h"

namespace {

// 2024-03-01 18:00 local time.
constexpr TDateTime kStart = 45352.75;
// The little-endian image of the double 45352.75, which is 0x40E6251800000000. The whole part
// counts days and .75 is 18:00, so the value carries a local time and no zone.
const QByteArray kStartBytes = QByteArray::fromHex("000000001825e640");

TEST(TimestampFile, WrittenWithItsBytesAndTime) {
  // The zone is pinned because the file's modification time is checked as an absolute UTC second
  // below, and kStart maps to that second only in this zone.
  TTimeZone zone("Europe/Berlin");
  TTempDir tmp;
  const QString file = tmp.file("$TimeStamp.vku");
  // Longer than the eight bytes written next, so a write that kept the old tail would fail the
  // exact comparison.
  tmp.write("$TimeStamp.vku", "an older and longer time-stamp file");
  WriteTimestampFile(tmp.path(), kStart);
  EXPECT_EQ(ReadWholeFile(file), kStartBytes);
  struct stat st{};
  ASSERT_EQ(StatPath(file, st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1709312400);  // 17:00 UTC: Berlin is an hour ahead in March
  EXPECT_EQ(ReadTimestampFile(tmp.path()), kStart);
  // The folder may be given with or without a trailing slash.
  EXPECT_EQ(ReadTimestampFile(tmp.path() + "/"), kStart);
}

TEST(TimestampFile, ALinkInItsPlaceIsReplacedNotWrittenThrough) {
  TTempDir tmp;
  const QString victim = tmp.write("victim", "keep me");
  ASSERT_TRUE(ForceDirectories(tmp.file("dest")));
  ASSERT_EQ(::symlink(EncodeFileName(victim).constData(), EncodeFileName(tmp.file("dest/$TimeStamp.vku")).constData()), 0);
  WriteTimestampFile(tmp.file("dest"), kStart);
  EXPECT_EQ(ReadWholeFile(victim), "keep me");
  struct stat st{};
  // Looks at the directory entry itself. A stat that followed a link left in place would find the
  // regular victim file and pass the check below.
  ASSERT_EQ(StatPath(tmp.file("dest/$TimeStamp.vku"), st, false), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(TimestampFile, ReadingOddFiles) {
  TTempDir tmp;
  EXPECT_EQ(ReadTimestampFile(tmp.path()), 0);  // missing
  // Short: the missing bytes read as zero (here the two high bytes of the double).
  tmp.write("$TimeStamp.vku", QByteArray::fromHex("000000000000"));
  EXPECT_EQ(ReadTimestampFile(tmp.path()), 0);
  // 0x3FF0000000000000, the double 1.0, stored low byte first.
  tmp.write("$TimeStamp.vku", QByteArray::fromHex("000000000000f03f"));
  EXPECT_EQ(ReadTimestampFile(tmp.path()), 1.0);
  tmp.write("$TimeStamp.vku", QByteArray::fromHex("00000000000024"));  // 7 bytes: the eighth is zero
  // The seventh byte lands at bits 48 to 55, hence the shift by 6 * 8. The result is tiny but not
  // zero, which tells padding a short file apart from rejecting it; the six zero bytes above could
  // not.
  EXPECT_EQ(ReadTimestampFile(tmp.path()), [] {
    const uint64_t bits = uint64_t(0x24) << 48;
    double d;
    memcpy(&d, &bits, 8);
    return d;
  }());
  tmp.write("$TimeStamp.vku", QByteArray::fromHex("000000000000f87f"));  // NaN
  // NaN compares unequal even to itself, so it comes back as 0, the same answer as for a missing
  // file.
  EXPECT_EQ(ReadTimestampFile(tmp.path()), 0);
  tmp.write("$TimeStamp.vku", kStartBytes + "trailing bytes");
  EXPECT_EQ(ReadTimestampFile(tmp.path()), kStart);
  // A fifo would block a reader: it is not read.
  ASSERT_TRUE(ForceDirectories(tmp.file("fifo")));
  ASSERT_EQ(::mkfifo(EncodeFileName(tmp.file("fifo/$TimeStamp.vku")).constData(), 0600), 0);
  EXPECT_EQ(ReadTimestampFile(tmp.file("fifo")), 0);
}

TEST(TimestampFile, AFolderThatCannotBeWrittenRaises) {
  TTempDir tmp;
  ASSERT_TRUE(ForceDirectories(tmp.file("ro")));
  ::chmod(EncodeFileName(tmp.path()).constData(), 0755);
  // Root ignores permission bits, so the write has to run without privileges to be refused. The
  // outcome is turned into text inside the callback and judged outside it.
  const QString result = RunUnprivileged([&] {
    try {
      WriteTimestampFile(tmp.file("ro"), kStart);
      return QString("written");
    } catch (const EInOutError& e) {
      return QString::number(e.ErrorCode) + " " + e.Message();
    }
  });
  // Code 5 is access denied. The space after it keeps codes such as 50 from matching.
  EXPECT_TRUE(result.startsWith("5 ")) << result.toStdString();
  EXPECT_FALSE(PathExists(tmp.file("ro/$TimeStamp.vku")));
}

TEST(TimestampFile, OverFtp) {
  TTempDir tmp;
  tmp.write("home/.keep", "");
  TPyFtpServer::TOptions o;
  o.Root = tmp.file("home");
  TPyFtpServer server(o);
  // Declared after the server, so the client is destroyed first, while the server still exists.
  TExtFtp ftp;
  TFtpParams p;
  p.Host = "127.0.0.1";
  p.Port = server.Port();
  p.Username = "tester";
  p.ConnTimeout = 5000;
  p.ResponseTimeOut = 10000;
  ftp.SetParams(p);
  ftp.Password = "secret";
  ASSERT_TRUE(ftp.DoConnect(1, true)) << ftp.IndyError().toStdString();
  // Must come before the write: with no file on the server yet, the answer is 0, as for a local
  // folder.
  EXPECT_EQ(ReadFtpTimestampFile(ftp), 0);
  EXPECT_EQ(WriteFtpTimestampFile(ftp, kStart), 0);
  // Reads the server's folder directly, so an encoding error that the FTP reader happened to undo
  // would still show.
  EXPECT_EQ(ReadWholeFile(tmp.file("home/$TimeStamp.vku")), kStartBytes);
  EXPECT_EQ(ReadFtpTimestampFile(ftp), kStart);
  // A server that sends much more than 8 bytes: only they count.
  tmp.write("home/$TimeStamp.vku", kStartBytes + QByteArray(1 << 20, 'x'));
  EXPECT_EQ(ReadFtpTimestampFile(ftp), kStart);
}

TEST(DestBookkeeping, HoldsOnlyTimestamp) {
  TTempDir tmp;
  // A missing folder and an empty one both count as holding nothing else.
  EXPECT_TRUE(DestHoldsOnlyTimestamp(tmp.file("missing")));
  EXPECT_TRUE(DestHoldsOnlyTimestamp(tmp.path()));
  tmp.write("$TimeStamp.vku", kStartBytes);
  EXPECT_TRUE(DestHoldsOnlyTimestamp(tmp.path()));
  // Added beside the valid time-stamp file: a single further entry, even a dot file, changes the
  // answer.
  tmp.write(".hidden", "");
  EXPECT_FALSE(DestHoldsOnlyTimestamp(tmp.path()));

  TTempDir other;
  other.write("$timestamp.vku", "");  // the name must match exactly
  EXPECT_FALSE(DestHoldsOnlyTimestamp(other.path()));
  TTempDir folder;
  // The right name on a folder does not count, only a file does.
  ASSERT_TRUE(ForceDirectories(folder.file("$TimeStamp.vku")));
  EXPECT_FALSE(DestHoldsOnlyTimestamp(folder.path()));
}

TEST(DestBookkeeping, SpecialNamesAndModeTexts) {
  // Case is ignored here, unlike in DestHoldsOnlyTimestamp, which wants the exact spelling.
  EXPECT_TRUE(IsSpecialDestFile(true, "$timestamp.VKU"));
  EXPECT_TRUE(IsSpecialDestFile(true, "vssbackupdoc.xml"));
  // With false as the first argument even the exact name is not special.
  EXPECT_FALSE(IsSpecialDestFile(false, "$TimeStamp.vku"));
  EXPECT_FALSE(IsSpecialDestFile(true, "$TimeStamp.vku.bak"));
  EXPECT_TRUE(IsLinkInfoFile("docs.VkLink"));
  // The dot is required: the bare extension text as a whole name does not match.
  EXPECT_FALSE(IsLinkInfoFile("vklink"));
  EXPECT_FALSE(IsLinkInfoFile("docs.vklink.txt"));

  // Every occurrence is replaced, in either case.
  EXPECT_EQ(ModePlaceholderText("/bak/%MODE%-%mode%", 0), "/bak/Updt-Updt");
  EXPECT_EQ(ModePlaceholderText("/bak/%mode%", 1), "/bak/Full");
  EXPECT_EQ(ModePlaceholderText("/bak/%mode%", 2), "/bak/Diff");
  EXPECT_EQ(ModePlaceholderText("/bak/%mode%", 3), "/bak/Incr");
  EXPECT_EQ(ModePlaceholderText("/bak/x", 3), "/bak/x");
}

}  // namespace
