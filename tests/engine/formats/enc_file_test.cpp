/*
 * Checks the short header in front of an AES stream: its bytes, reading it back, and the size,
 * time and attributes reported for a file on disk. The key mode read from the header is handed to
 * the decryptor, so header writer, header reader and cipher are tested as one chain. A stream
 * without the magic is accepted by the header reader with mode 0, while the file query turns it
 * down.
 */
#include "engine/formats/enc_file.h"

#include <gtest/gtest.h>

#include "engine/formats/aes_stream.h"
#include "engine/formats/archive_info.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {
QByteArray EncryptBody(int mode, const QByteArray& plain) {
  TEncryption enc("pass word", mode, 4096);
  TMemoryStream src(plain), dst;
  EXPECT_EQ(enc.EncryptStreamEx(src, dst, false), orOk);
  return dst.Data();
}
}  // namespace

TEST(EncFile, HeaderBytesAndReadBackForEveryKeyMode) {
  // The fourth byte is 0x43 plus the key mode times 8: mode 1 gives 0x4B and mode 3 gives 0x5B.
  // Time and attributes follow in little-endian order, ten bytes in total.
  struct Row {
    int mode;
    const char* header;
  } rows[] = {
      {1, "4b54454b" "78563412" "2100"},
      {2, "4b544553" "78563412" "2100"},
      {3, "4b54455b" "78563412" "2100"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    QByteArray header = EncHeaderBytes(r.mode, 0x12345678, 0x21);
    EXPECT_EQ(header, QByteArray::fromHex(r.header));
    QByteArray plain = RandomBytes(1000 + r.mode, r.mode);
    TMemoryStream file(header + EncryptBody(r.mode, plain));
    uint8_t mode = 0;
    TEncHeader h;
    ASSERT_TRUE(ReadEncFileHeader(file, mode, h));
    EXPECT_EQ(mode, r.mode);
    EXPECT_EQ(h.Time, 0x12345678u);
    EXPECT_EQ(h.Attr, 0x21);
    EXPECT_EQ(file.Position(), kEncHeaderSize);
    // The decryptor starts in mode 1 and then takes the mode just read, so rows 2 and 3 depend on
    // the header having carried it.
    TEncryption dec("pass word", 1, 4096);
    dec.SetKeyMode(mode);
    TMemoryStream out;
    ASSERT_EQ(dec.DecryptStreamEx(file, &out, file.Size() - file.Position(), false), orOk);
    EXPECT_EQ(out.Data(), plain);
  }
}

TEST(EncFile, ShortHeaderAndBareStream) {
  QByteArray body = EncryptBody(1, "payload");
  // A 4-byte header (bit 0 clear): no time, no attributes.
  TMemoryStream shortHeader(QByteArray("KTEJ") + body);
  // The letter J is 0x4A, the mode 1 byte 0x4B with bit 0 cleared. Starting from 9 shows that the
  // reader sets the mode.
  uint8_t mode = 9;
  TEncHeader h;
  ASSERT_TRUE(ReadEncFileHeader(shortHeader, mode, h));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(h.Time, 0u);
  EXPECT_EQ(h.Attr, 0xFFFF);
  EXPECT_EQ(shortHeader.Position(), 4);

  // No magic: a bare AES stream read from byte 0; so is a file of 3 bytes.
  for (const QByteArray& bytes : {body, QByteArray("KTE")}) {
    TMemoryStream bare(bytes);
    // Moving off the start shows that the reader looks at byte 0 whatever the position was, and
    // goes back there for the decryptor.
    bare.Seek(2, TSeekOrigin::soBeginning);
    ASSERT_TRUE(ReadEncFileHeader(bare, mode, h));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(h.Magic, 0u);
    EXPECT_EQ(bare.Position(), 0);
  }

  // A full header cut short cannot be read.
  TMemoryStream cut(EncHeaderBytes(2, 1, 1).left(7));
  EXPECT_FALSE(ReadEncFileHeader(cut, mode, h));
}

TEST(EncFile, FileInfo) {
  TTempDir dir;
  TGzFileInfo info;
  info.Filename = "kept";
  ASSERT_TRUE(GetEncFileInfo(dir.write("a.enc", EncHeaderBytes(3, 1700000000, 0x20) + EncryptBody(3, QByteArray(777, 'x'))),
                             info));
  EXPECT_EQ(info.UnixTime, 1700000000u);
  EXPECT_EQ(info.Attr, 0x20);
  EXPECT_EQ(info.USize, 777);
  EXPECT_EQ(info.Filename, "kept");

  // An empty source: header, salt, verifier and code only.
  QByteArray empty = EncHeaderBytes(1, 5, 0x20) + EncryptBody(1, "");
  EXPECT_EQ(empty.size(), 10 + 8 + 12);
  ASSERT_TRUE(GetEncFileInfo(dir.write("e.enc", empty), info));
  EXPECT_EQ(info.USize, 0);

  // The short header counts its own length.
  ASSERT_TRUE(GetEncFileInfo(dir.write("s.enc", QByteArray("KTEZ") + EncryptBody(3, "12345")), info));
  // Subtracting a ten-byte header instead of four would report 5 - 6 = -1.
  EXPECT_EQ(info.USize, 5);
  EXPECT_EQ(info.Attr, 0xFFFF);

  TGzFileInfo untouched;
  EXPECT_FALSE(GetEncFileInfo(dir.write("bare.enc", EncryptBody(1, "abc")), untouched));
  // A missing file gives false here, whereas GetGzFileInfo throws for one.
  EXPECT_FALSE(GetEncFileInfo(dir.file("missing.enc"), untouched));
  EXPECT_EQ(untouched.USize, 0);
  EXPECT_EQ(untouched.Attr, 0);

  EXPECT_TRUE(IsEncFile("/x/Y.ENC"));
  EXPECT_FALSE(IsEncFile("/x.enc/y"));
  EXPECT_TRUE(IsZipFile("a.Zip"));
  EXPECT_TRUE(IsGzFile("a.gz"));
  EXPECT_FALSE(IsGzFile("a.gze"));
  EXPECT_TRUE(IsGzeFile("a.gze"));
}
