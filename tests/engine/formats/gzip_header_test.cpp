/*
 * Checks writing and reading of gzip headers that carry extra subfields for the full sizes, the
 * key mode and a mark of origin. Small helpers assemble foreign, earlier and damaged headers byte
 * by byte, and the reader's result code, fields and final stream position are compared with what
 * those bytes declare. Where the sizes subfield is absent or has another length, the sizes come
 * from the file length and the trailer. Code 0 means the header was read, 4 that the file ended
 * too early and 8 that the content is malformed.
 */
#include "engine/formats/gzip_header.h"

#include <gtest/gtest.h>

#include "engine/formats/le_bytes.h"
#include "foundation/ext_file_stream.h"
#include "support/temp_dir.h"

namespace {
// Callers may group the digits with spaces, since fromHex skips characters that are not hex
// digits.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// A foreign header: magic, method, Flags, time, XFL 0, OS, then Rest.
QByteArray Header(uint8_t flags, uint32_t time, uint8_t os, const QByteArray& rest) {
  QByteArray h = Hex("1f8b08");
  h += char(flags);
  PutLe32(h, time);
  h += char(0);
  h += char(os);
  return h + rest;
}

QByteArray Subfield(const char id[2], const QByteArray& data) {
  QByteArray s(id, 2);
  PutLe16(s, uint16_t(data.size()));
  return s + data;
}

// XLEN counts the subfields together with their four-byte heads, so the mark alone, with 2 data
// bytes, gives 6.
QByteArray Extra(const QByteArray& subfields) {
  QByteArray x;
  PutLe16(x, uint16_t(subfields.size()));
  return x + subfields;
}

QByteArray Sizes(uint64_t c, uint64_t u) {
  QByteArray s;
  PutLe64(s, c);
  PutLe64(s, u);
  return s;
}

// Body and trailer after a header: 10 bytes of "deflate data", CRC, ISIZE.
QByteArray Tail(uint32_t isize) {
  QByteArray t(10, 'd');
  PutLe32(t, 0x12345678);
  PutLe32(t, isize);
  return t;
}

// The defaults differ from what a successful read returns, so a field the reader left alone shows
// up. Key mode -1 already means not encrypted, hence -2.
struct TReadResult {
  int code = -1;
  QString name;
  uint32_t time = 0;
  int keyMode = -2;
  int64_t cSize = -1, uSize = -1, bodyPos = -1;
};

TReadResult Read(const QByteArray& bytes) {
  TMemoryStream s(bytes);
  TReadResult r;
  r.code = ReadGzHeader(s, r.name, r.time, r.keyMode, r.cSize, r.uSize);
  // After a successful read the stream has to stand on the first byte of the packed body.
  r.bodyPos = s.Position();
  return r;
}
}  // namespace

TEST(GzipHeader, LayoutOfPlainAndEncryptedHeaders) {
  const QByteArray mark = Hex("564b 0200 0100");
  // XLEN 0x1a is 26: a 4-byte head and 16 bytes of sizes, then the 6-byte mark. The sizes are
  // written as zeros, to be filled in later at kGzSizesOffset. The length 6 for the name takes in
  // its closing zero byte.
  EXPECT_EQ(BuildGzHeader(QStringLiteral("a.txt"), 0x01020304, -1),
            Hex("1f8b080c04030201 0003 1a00 0100 1000") + QByteArray(16, '\0') + mark + QByteArray("a.txt", 6));
  // Encrypted: FLG 0x20, XLEN 32 and the key mode subfield; the name's own bytes with OS 3.
  EXPECT_EQ(BuildGzHeader(QString::fromUtf8("数.txt"), 7, 3),
            Hex("1f8b082c07000000 0003 2000 0100 1000") + QByteArray(16, '\0') + Hex("4b54 0200 0300") + mark +
                QByteArray("\xe6\x95\xb0.txt", 8));
  // No name, no name flag.
  EXPECT_EQ(BuildGzHeader({}, 0, -1), Hex("1f8b080400000000 0003 1a00 0100 1000") + QByteArray(16, '\0') + mark);
}

// Our mark, the sizes alone (an earlier version's file) or neither; a
// subfield that only resembles the mark does not count.
TEST(GzipHeader, OriginFollowsTheMark) {
  // The mark counts when it is a subfield of its own with this id, length 2 and value 1. The cases
  // below vary one of these at a time, or put the same bytes where they are plain data.
  const QByteArray sizes = Subfield("\x01\x00", Sizes(10, 5)), mark = Subfield("VK", Hex("0100"));
  struct Case {
    const char* what;
    QByteArray header;
    TPackOrigin origin;
  } cases[] = {
      {"ours", BuildGzHeader(QStringLiteral("a"), 1, -1), poOwn},
      {"ours, encrypted", BuildGzHeader(QStringLiteral("a"), 1, 2), poOwn},
      {"the mark alone", Header(0x04, 0, 3, Extra(mark)), poOwn},
      {"earlier version", Header(0x04, 0, 3, Extra(sizes)), poEarlier},
      {"earlier version, encrypted", Header(0x24, 0, 3, Extra(sizes + Subfield("KT", Hex("0100")))), poEarlier},
      {"gzip's own", Header(0x08, 0, 3, QByteArray("a\0", 2)), poForeign},
      {"another program's subfield", Header(0x04, 0, 3, Extra(Subfield("AP", "abc"))), poForeign},
      {"mark of another format number", Header(0x04, 0, 3, Extra(Subfield("VK", Hex("0200")))), poForeign},
      {"mark of another length", Header(0x04, 0, 3, Extra(Subfield("VK", Hex("010000")))), poForeign},
      {"mark bytes inside another subfield", Header(0x04, 0, 3, Extra(Subfield("AP", mark))), poForeign},
      {"mark bytes after an empty extra field", Header(0x04, 0, 3, Hex("0000") + mark), poForeign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s(c.header + Tail(5));
    TGzFileInfo info;
    // Preset to the opposite of what the foreign cases expect, so the reader has to set the origin
    // itself and not just leave it.
    info.Origin = poOwn;
    EXPECT_TRUE(ReadGzFileInfo(s, info));
    EXPECT_EQ(info.Origin, c.origin);
  }
  // A header that cannot be read is nobody's.
  TMemoryStream damaged(Header(0x04, 0, 3, Hex("0600") + mark.left(4)));
  TGzFileInfo info;
  info.Origin = poOwn;
  EXPECT_FALSE(ReadGzFileInfo(damaged, info));
  EXPECT_EQ(info.Origin, poForeign);
}

TEST(GzipHeader, NamesAreTheirOwnBytesAndEarlierFormsStayReadable) {
  struct Row {
    const char* name;
    QString text;
    uint8_t os;
    QByteArray stored;  // the name field
  } rows[] = {
      {"Latin", QString::fromUtf8("café ñ.txt"), 3, "caf\xc3\xa9 \xc3\xb1.txt"},
      {"CJK", QString::fromUtf8("日本語.txt"), 3, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"},
      {"not UTF-8", QStringLiteral("raw") + QChar(0xDCFF) + QStringLiteral(".bin"), 3, "raw\xff.bin"},
      {"earlier Latin-1", QString::fromUtf8("café.txt"), 0, "caf\xe9.txt"},
      {"earlier UTF-8", QString::fromUtf8("日.txt"), 11, "\xe6\x97\xa5.txt"},
      {"earlier UTF-8, not UTF-8", QStringLiteral("raw") + QChar(0xDCFF), 11, "raw\xed\xb3\xbf"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QByteArray h = BuildGzHeader(r.text, 1234, -1);
    // The OS byte tells the reader how the name is stored: 3 for the raw file name bytes, 0 for
    // Latin-1, 11 for UTF-8. BuildGzHeader writes 3, so the two earlier forms have to be put
    // together by hand. In the text, 0xDCFF holds the undecodable byte 0xff; OS 3 stores that
    // single byte, while OS 11 has it as ed b3 bf.
    if (r.os == 3) {
      EXPECT_EQ(uint8_t(h[9]), 3);
      EXPECT_EQ(h.mid(h.size() - r.stored.size() - 1), r.stored + QByteArray(1, '\0'));
    } else {
      h = Header(0x08, 1234, r.os, r.stored + QByteArray(1, '\0'));
    }
    TReadResult read = Read(h + Tail(0));
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(read.name, r.text);
    EXPECT_EQ(read.time, 1234u);
    EXPECT_EQ(read.keyMode, -1);
    EXPECT_EQ(read.bodyPos, h.size());
  }
}

TEST(GzipHeader, SizesComeFromOurSubfieldOrFromTheFile) {
  // Sizes above 4 GiB: the extra field holds them in full, ISIZE only the low bits.
  QByteArray ours = BuildGzHeader(QStringLiteral("big"), 1, 2);
  ours.replace(kGzSizesOffset, 16, Sizes(0x123456789ull, 0x140000001ull));
  // The trailer says 1 and the packed body is 10 bytes long, so the large sizes expected below can
  // come from the subfield alone.
  TReadResult r = Read(ours + Tail(1));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.cSize, 0x123456789);
  EXPECT_EQ(r.uSize, 0x140000001);
  EXPECT_EQ(r.keyMode, 2);

  // A gzip file of another program: no extra field.
  QByteArray foreign = Header(0x08, 99, 3, QByteArray("x.txt", 6));
  r = Read(foreign + Tail(4321));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.name, QStringLiteral("x.txt"));
  // Worked out from the file: 34 bytes less the 16-byte header and the 8-byte trailer leaves 10.
  // The unpacked size is the trailer's ISIZE.
  EXPECT_EQ(r.cSize, 10);
  EXPECT_EQ(r.uSize, 4321);
  EXPECT_EQ(r.bodyPos, foreign.size());
}

TEST(GzipHeader, ForeignFieldsAreSkippedByTheirDeclaredLengths) {
  struct Case {
    const char* what;
    QByteArray header;
    int code;
    int64_t cSize;
  };
  const QByteArray ourSizes = Subfield("\x01\x00", Sizes(777, 888));
  // A size of 777 shows that the sizes subfield was reached and used, 10 that the reader fell back
  // to the file length. In the last case XLEN is 7 but the subfield's length bytes are 03 09, or
  // 2307, which cannot fit in the 3 bytes left. Flags 0x1E add a name, a comment and a two-byte
  // header CRC, which must be skipped for the position to match.
  const Case cases[] = {
      {"other subfield first", Header(0x04, 0, 3, Extra(Subfield("AP", "abc") + ourSizes)), 0, 777},
      {"sizes subfield of another length is skipped", Header(0x04, 0, 3, Extra(Subfield("\x01\x00", "12345678"))), 0,
       10},
      {"key subfield of another length is skipped", Header(0x24, 0, 3, Extra(Subfield("KT", "1234") + ourSizes)), 0,
       777},
      {"bytes left over in the extra field", Header(0x04, 0, 3, Extra(ourSizes + "zz")), 0, 777},
      {"comment and header CRC", Header(0x1E, 0, 3, Extra(ourSizes) + QByteArray("n\0comment\0cc", 12)), 0, 777},
      {"subfield longer than the extra field", Header(0x04, 0, 3, Extra(Subfield("AP", "abc")).left(5) + "\x09"), 8,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReadResult r = Read(c.header + Tail(5));
    EXPECT_EQ(r.code, c.code);
    if (c.code != 0) continue;
    EXPECT_EQ(r.bodyPos, c.header.size());
    EXPECT_EQ(r.cSize, c.cSize);
  }
  // The flag says encrypted but no usable key subfield was found, which gives 0 and not the -1 of
  // an unencrypted file.
  EXPECT_EQ(Read(Header(0x24, 0, 3, Extra(Subfield("KT", "1234") + ourSizes)) + Tail(5)).keyMode, 0);
}

TEST(GzipHeader, DamagedAndForeignFiles) {
  EXPECT_EQ(Read("PK\x03\x04 not gzip at all").code, 8);
  // One byte cannot hold the magic, so it counts as not gzip (8) and not as cut short (4).
  EXPECT_EQ(Read("\x1f").code, 8);
  EXPECT_EQ(Read(Hex("1f8b0804")).code, 4);                              // ends inside the fixed part
  EXPECT_EQ(Read(Header(0x04, 0, 0, Hex("1400 0100 1000 0000"))).code, 4);  // ends inside the extra field
  // The subfield length 0xfff0 fits into the declared 0xffff, so the lengths agree with each other
  // and the missing bytes are what fails.
  EXPECT_EQ(Read(Header(0x04, 0, 0, Hex("ffff 4142 f0ff"))).code, 4);      // a skip past the end
  // Sizes with the top bit set would be negative: malformed, never a size.
  EXPECT_EQ(Read(Header(0x04, 0, 3, Extra(Subfield("\x01\x00", Sizes(10, 1ull << 63)))) + Tail(0)).code, 8);
  // As a signed 64-bit value ~0 is -1.
  EXPECT_EQ(Read(Header(0x04, 0, 3, Extra(Subfield("\x01\x00", Sizes(~0ull, 10)))) + Tail(0)).code, 8);
  // A file that ends inside the name: the name ends with the last byte.
  TReadResult r = Read(Header(0x08, 0, 0, "cut-na"));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.name, QStringLiteral("cut-na"));
}

TEST(GzipHeader, FileInfoAndExtensions) {
  TTempDir dir;
  QByteArray h = BuildGzHeader(QStringLiteral("doc.txt"), 1600000000, 1);
  h.replace(kGzSizesOffset, 16, Sizes(40, 100));
  // The 40-byte body is supplied here, so just the last 8 bytes of Tail are wanted, the CRC and
  // ISIZE.
  const QString gze = dir.write(QStringLiteral("doc.txt.gze"), h + QByteArray(40, 'e') + Tail(100).right(8));
  TGzFileInfo info;
  ASSERT_TRUE(GetGzFileInfo(gze, info));
  EXPECT_EQ(info.Filename, QStringLiteral("doc.txt"));
  EXPECT_EQ(info.UnixTime, 1600000000u);
  EXPECT_EQ(info.Count, 1);
  EXPECT_EQ(info.CSize, 40);
  EXPECT_EQ(info.USize, 100);
  EXPECT_TRUE(info.Encrypted);
  EXPECT_EQ(info.EncMode, 1);
  EXPECT_NE(info.Attr, 0xFFFF);  // the file's attributes, not the stream reader's placeholder
  EXPECT_EQ(info.Attr & 0x10, 0);

  EXPECT_FALSE(GetGzFileInfo(dir.write(QStringLiteral("plain.gz"), "just text"), info));
  // A file that is not gzip gives false, but one that cannot be opened throws, so callers have two
  // failures to handle.
  EXPECT_THROW(GetGzFileInfo(dir.file(QStringLiteral("missing.gz")), info), EExtFileStreamError);

  EXPECT_TRUE(IsGzFile(QStringLiteral("/b/x.GZ")));
  EXPECT_FALSE(IsGzFile(QStringLiteral("/b/x.gze")));
  EXPECT_TRUE(IsGzeFile(QStringLiteral("/b/x.Gze")));
  EXPECT_FALSE(IsGzeFile(QStringLiteral("/b/x.gz")));
  // The whole extension must match, ignoring case; a name that merely ends in the letters gz is
  // not enough.
  EXPECT_FALSE(IsGzFile(QStringLiteral("/b/x.tgz")));
}
