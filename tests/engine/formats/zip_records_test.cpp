/*
 * Pins the zip records byte for byte and checks that they read back to the same values. Expected
 * bytes are spelled out as hex in file order, with numbers little-endian, and then compared with
 * what the serialisers emit. Tables of rows cover the limits: 32-bit saturation, DOS time bounds,
 * name encodings and damaged directory ends. Later tests join the layers, turning entry headers
 * into central records and back with and without a password, and finally hand a built archive to
 * unzip and Python.
 */
#include "engine/formats/zip_records.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/file_errors.h"
#include "engine/formats/aes_stream.h"
#include "engine/formats/cp437.h"
#include "engine/formats/le_bytes.h"
#include "engine/formats/pk_header.h"
#include "engine/formats/zip_directory_end.h"
#include "engine/formats/zip_names.h"
#include "engine/formats/zlib_streams.h"
#include "engine/formats/zip_fixture.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"

namespace {
// Adjacent literals join before the conversion, so a call can keep one literal per record field:
// "2d00" "8200" becomes the four bytes 2D 00 82 00.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }
}  // namespace

TEST(ZipRecords, LocalHeaderBytesFieldByField) {
  TZipLocalHeader h;
  h.Version = 45;
  h.Flags = zfSingleFile | zfMaxCompression;
  h.Method = zmDeflate;
  h.TimeStamp = 0x11223344;
  h.Crc = 0xAABBCCDD;
  // Both 32-bit sizes hold the marker value, so the real sizes are found only in the Zip64 extra
  // field set below.
  h.CSize = h.USize = kZipMax32;
  h.Name = "a.txt";
  h.Extra = LocalZip64Field(0x1'0000'0002ull, 0x0102030405060708ull);
  // The last two lengths are 5 for the name and 0x14 for the extra field: a 4-byte tag and size,
  // then two 8-byte sizes, uncompressed first. The whole record is 30 + 5 + 20 = 55 bytes.
  QByteArray expected = Hex("504b0304" "2d00" "8200" "0800" "44332211" "ddccbbaa" "ffffffff" "ffffffff" "0500" "1400") +
                        "a.txt" + Hex("0100" "1000" "0200000001000000" "0807060504030201");
  EXPECT_EQ(h.Bytes(), expected);
  EXPECT_EQ(h.Length(), expected.size());

  TMemoryStream s(expected + "DATA");
  TZipLocalHeader back;
  ASSERT_TRUE(ReadZipLocalRecord(s, back));
  EXPECT_EQ(back.Bytes(), expected);
  // The reader must stop right behind the extra field, because the entry's data starts there.
  EXPECT_EQ(s.Position(), expected.size());

  // 40 bytes hold the fixed 30 and the 5-byte name but only 5 of the 20 extra bytes, so the
  // variable part is what runs short.
  TMemoryStream shortStream(expected.left(40));
  EXPECT_FALSE(ReadZipLocalRecord(shortStream, back));
  QByteArray wrong = expected;
  // Only the last signature byte changes; the lengths stay valid, so the signature check alone has
  // to reject it.
  wrong[3] = 0x05;
  TMemoryStream wrongStream(wrong);
  EXPECT_FALSE(ReadZipLocalRecord(wrongStream, back));
}

TEST(ZipRecords, CentralRecordBytesAndReadErrors) {
  TZipCentralRecord r;
  r.VersionMadeBy = r.VersionNeeded = 51;
  r.Flags = zfEncrypted;
  r.Method = zmAes;
  r.TimeStamp = 0x01020304;
  r.Crc = 0x0A0B0C0D;
  r.CSize = 0x100;
  r.USize = 0x200;
  r.DiskStart = 2;
  r.ExternalAttr = 0x21;
  r.Offset = 0x12345678;
  r.Name = "d/e";
  r.Extra = TPKExtraEncField().Bytes();
  // The fixed part takes 46 bytes. Version 51 appears as 0x33, and the extra length 0x0b covers
  // the 11-byte AES field behind the 3-byte name.
  QByteArray expected = Hex("504b0102" "3300" "3300" "0100" "6300" "04030201" "0d0c0b0a" "00010000" "00020000"
                            "0300" "0b00" "0000" "0200" "0000" "21000000" "78563412") +
                        "d/e" + Hex("019907000200414501" "0800");
  EXPECT_EQ(r.Bytes(), expected);

  TZipCentralRecord back;
  TMemoryStream s(expected);
  ASSERT_EQ(ReadZipCentralRecord(s, back), 0);
  EXPECT_EQ(back.Bytes(), expected);
  // 46 fixed bytes and 3 of name leave a single byte of the extra field, so this is a read error
  // and not a bad signature.
  TMemoryStream cut(expected.left(50));
  EXPECT_EQ(ReadZipCentralRecord(cut, back), errRead);
  // The 30 zeros make the input 60 bytes long, more than the fixed 46. The failure must therefore
  // come from the local signature and not from a short read.
  TMemoryStream local(TZipLocalHeader().Bytes() + QByteArray(30, 0));
  EXPECT_EQ(ReadZipCentralRecord(local, back), errZipSignature);
}

TEST(ZipRecords, AesTemplateAndFields) {
  EXPECT_EQ(TPKExtraEncField().Bytes(), Hex("0199070002004145010800"));
  TPKExtraEncField f;
  // FromData takes the field's data without its 4-byte tag and size: version, the letters AE, mode
  // and method, 7 bytes in all. The 6-byte input further down is refused.
  ASSERT_TRUE(TPKExtraEncField::FromData(Hex("01004145030000"), f));
  EXPECT_EQ(f.Version, 1);
  EXPECT_EQ(f.Mode, 3);
  EXPECT_EQ(f.Method, 0);
  EXPECT_FALSE(TPKExtraEncField::FromData(Hex("010041450300"), f));

  // The first field has 2 data bytes, the second is the AES field with 7, and the third ends after
  // its tag, before any size.
  QList<TZipExtraField> fields = ParseZipExtraFields(Hex("0a00020001ff" "0199070002004145010800" "0900"));
  ASSERT_EQ(fields.size(), 2);  // the cut-off third field is dropped
  EXPECT_EQ(fields[0].Tag, 0x000A);
  EXPECT_EQ(fields[0].Data, Hex("01ff"));
  EXPECT_EQ(fields[1].Tag, kZipAesTag);
}

TEST(ZipRecords, Zip64FieldsHoldOnlyTheValuesThatNeedThem) {
  // A 32-bit field holding this value means "look in the Zip64 field". A real value equal to it
  // therefore needs the field too, while M - 1 still fits.
  const uint64_t M = kZipMax32;
  struct Row {
    const char* name;
    uint64_t u, c, o;
    const char* field;
  } rows[] = {
      {"small", M - 1, 5, 7, ""},
      {"uncompressed exactly 0xFFFFFFFF", M, 5, 7, "01000800ffffffff00000000"},
      {"offset only", 10, 5, M + 1, "0100080000000000" "01000000"},
      {"all three", M + 2, M + 1, M, "01001800" "0100000001000000" "0000000001000000" "ffffffff00000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QByteArray f = CentralZip64Field(r.u, r.c, r.o);
    EXPECT_EQ(f, Hex(r.field));
    // Back through the 32-bit fields as a central record holds them.
    uint64_t u = std::min(r.u, M), c = std::min(r.c, M), o = std::min(r.o, M);
    // mid(4) skips tag and size. Only values that stand at M are replaced, in the order u, c, o:
    // for "offset only", u = 10 and c = 5 stay and the first 8 bytes go to the offset.
    if (!f.isEmpty()) ApplyZip64Field(f.mid(4), u, c, &o);
    EXPECT_EQ(u, r.u);
    EXPECT_EQ(c, r.c);
    EXPECT_EQ(o, r.o);
  }
  // A local field holds both sizes at fixed places; a field cut short leaves the rest.
  uint64_t u = 100, c = M;
  // Without an offset pointer the field is read as a local one. Here u is not saturated and keeps
  // 100, yet its 8 bytes are still skipped, so c gets the second value and not 7.
  ApplyZip64Field(LocalZip64Field(7, 0x1'0000'0000ull).mid(4), u, c, nullptr);
  EXPECT_EQ(u, 100u);
  EXPECT_EQ(c, 0x1'0000'0000ull);
  uint64_t o = M;
  u = M;
  c = M;
  // Eight bytes suffice for the first saturated value only, so u becomes 0x100000009 while c and o
  // keep the marker.
  ApplyZip64Field(Hex("0900000001000000"), u, c, &o);
  EXPECT_EQ(u, 0x1'0000'0009ull);
  EXPECT_EQ(c, M);
  EXPECT_EQ(o, M);
}

TEST(ZipRecords, VersionAndAesVendorRules) {
  EXPECT_EQ(ZipVersionFor(false, kZip64EntryThreshold), 20);
  // The threshold itself still gets version 20; one byte more moves to 45. Encryption asks for 51
  // even at size 0.
  EXPECT_EQ(ZipVersionFor(false, kZip64EntryThreshold + 1), 45);
  EXPECT_EQ(ZipVersionFor(true, 0), 51);
  // The change lies between 19 and 20 bytes. Version 2 entries carry a CRC of 0 in the central
  // record, as the encrypted entry test below shows.
  EXPECT_EQ(AesVendorVersion(19), 2);
  EXPECT_EQ(AesVendorVersion(20), 1);
}

TEST(ZipDirectoryEnd, EmptyArchiveHasOnlyTheEndRecord) {
  TZipDirectoryEnd end;
  end.DirOffset = 4;  // behind a split marker
  QByteArray b = ZipDirectoryEndBytes(end, 4);
  EXPECT_EQ(b, Hex("504b0506" "0000" "0000" "0000" "0000" "00000000" "04000000" "0000"));
  // The 4-byte marker puts the end record at position 4. That matches a directory of size 0 at
  // offset 4, which the reader needs to accept the archive.
  TMemoryStream s(Hex("504b0708") + b);
  TZipDirectoryEnd back;
  ASSERT_EQ(ReadZipDirectoryEnd(s, back), 0);
  EXPECT_EQ(back.TotalEntries, 0u);
  EXPECT_EQ(back.DirOffset, 4u);
}

TEST(ZipDirectoryEnd, Zip64RecordsWhenCountsOrPositionsOutgrowTheEndRecord) {
  // 65535 entries in a split archive whose directory began in part 1.
  TZipDirectoryEnd end{3, 1, 40000, 0xFFFF, 0x300000, 0x1000};
  const uint64_t pos = 0x300000;
  QByteArray b = ZipDirectoryEndBytes(end, pos);
  ASSERT_EQ(b.size(), 56 + 20 + 22);
  // The size field counts what follows it: 56 - 4 - 8 = 44 = 0x2c. The 40000 entries of this part
  // appear as 409c and the total as ffff, each in 8 bytes.
  EXPECT_EQ(b.left(56), Hex("504b0606" "2c00000000000000" "2d00" "2d00" "03000000" "01000000" "409c000000000000"
                            "ffff000000000000" "0000300000000000" "0010000000000000"));
  // The locator names disk 3, the Zip64 record's position 0x300000 and the number of disks, which
  // is the last disk number plus one, 4.
  EXPECT_EQ(b.mid(56, 20), Hex("504b0607" "03000000" "0000300000000000" "04000000"));
  // Once Zip64 records exist, the plain record carries markers for the disk numbers and the offset
  // even though 3, 1 and 0x1000 would fit. Readers must take these from the Zip64 record; the size
  // stays real here.
  EXPECT_EQ(b.right(22), Hex("504b0506" "ffff" "ffff" "ffff" "ffff" "00003000" "ffffffff" "0000"));

  // Behind the 4 GiB mark only the offset is saturated; the counts stay.
  TZipDirectoryEnd big{0, 0, 2, 2, 92, 0x1'0000'0010ull};
  QByteArray c = ZipDirectoryEndBytes(big, 0x1'0000'0010ull + 92);
  EXPECT_EQ(c.right(22), Hex("504b0506" "ffff" "ffff" "0200" "0200" "5c000000" "ffffffff" "0000"));
  EXPECT_TRUE(NeedsZip64End(big, 0x100000000ull));
  TZipDirectoryEnd small{0, 0, 2, 2, 92, 0xFFFFFF00ull};
  // The directory ends at 0xFFFFFF5C and the position is exactly 0xFFFFFFFF, which the plain
  // record can still express.
  EXPECT_FALSE(NeedsZip64End(small, 0xFFFFFFFF));
  // Parts may be larger than 4 GiB: a directory that starts that far into an
  // earlier part needs the Zip64 records though the last file is short.
  TZipDirectoryEnd farPart{2, 1, 1, 2, 92, 0x1'0000'0010ull};
  EXPECT_TRUE(NeedsZip64End(farPart, 0x100));

  // Read back from a file that holds only the records (the directory lies elsewhere).
  QByteArray file = QByteArray(int(pos), 0) + b;
  TMemoryStream s(file);
  TZipDirectoryEnd back;
  ASSERT_EQ(ReadZipDirectoryEnd(s, back), 0);
  EXPECT_EQ(back.ThisDisk, 3u);
  EXPECT_EQ(back.DirDisk, 1u);
  EXPECT_EQ(back.TotalEntries, 0xFFFFu);
  EXPECT_EQ(back.DirOffset, 0x1000u);
  EXPECT_EQ(back.DirSize, 0x300000u);
}

TEST(ZipDirectoryEnd, ReaderRejectsDamagedEnds) {
  QByteArray good = BuildArchive({{"a", "xyz"}});
  TZipDirectoryEnd end;
  TZipEndRecord record;
  // The plain end record supplies the true directory offset and size, so the rows below can
  // falsify one value and keep the others right.
  ASSERT_TRUE(TZipEndRecord::Parse(good.right(22), record));
  const QByteArray body = good.left(good.size() - 22);
  // The archive's own directory behind an end that claims Entries.
  const auto claiming = [&](uint64_t entries, uint64_t dirSize) {
    TZipDirectoryEnd e{0, 0, entries, entries, dirSize, record.DirOffset};
    return body + ZipDirectoryEndBytes(e, uint64_t(body.size()));
  };
  // Each row breaks one rule. Five entries need at least 5 * 46 = 230 bytes, more than the
  // directory of one short-named entry has. In the last row count and size agree, 2^40 * 46, so
  // only the directory's position can betray it. The 30 zeros leave room for a 20-byte locator, so
  // its signature is what fails.
  struct Row {
    const char* name;
    QByteArray bytes;
    int code;
  } rows[] = {
      {"comment behind the end record", good + "c", errZipSignature},
      {"too short", good.right(21), errZipSignature},
      {"directory does not end at the end record", good.left(good.size() - 22) + "x" + good.right(22), errZipFormat},
      {"saturated end without locator", QByteArray(30, 0) + Hex("504b0506000000000100010010000000ffffffff0000"),
       errZipSignature},
      // Read as a count of 0 this listed an intact-looking empty archive.
      {"zip64 end claims 2^40 entries", claiming(1ull << 40, record.DirSize), errZipFormat},
      {"more entries than the directory can hold", claiming(5, record.DirSize), errZipFormat},
      {"no entries in a directory of some bytes", claiming(0, record.DirSize), errZipFormat},
      {"zip64 directory of 2^40 records does not end at the zip64 record",
       claiming(1ull << 40, (1ull << 40) * 46), errZipFormat},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TMemoryStream s(r.bytes);
    EXPECT_EQ(ReadZipDirectoryEnd(s, end), r.code);
  }
  // The undamaged archive must still read, or the rejections above would prove nothing.
  TMemoryStream s(good);
  EXPECT_EQ(ReadZipDirectoryEnd(s, end), 0);
}

TEST(ZipNames, CodePageUtf8AndOwnBytes) {
  // The text is tried as CP437 first and as flagged UTF-8 when a character has no code there. A
  // lone surrogate such as U+DCFF stands for the raw byte FF, which is written back as it was with
  // the Unix host.
  struct Row {
    const char* name;
    QString text;
    QByteArray bytes;
    uint16_t flags;
    uint8_t host;
  } rows[] = {
      {"ASCII path", "dir/sub/file.txt", "dir/sub/file.txt", 0, kZipHostFat},
      {"A-umlaut in CP437", QString::fromUtf8("\xc3\x84pfel"), Hex("8e") + "pfel", 0, kZipHostFat},
      {"a-acute has no CP437 code", QString::fromUtf8("\xc3\xa1"), Hex("c3a1"), zfUtf8, kZipHostFat},
      {"CJK", QString::fromUtf8("\xe6\x97\xa5.txt"), Hex("e697a5") + ".txt", zfUtf8, kZipHostFat},
      {"emoji", QString::fromUtf8("\xf0\x9f\x8e\x89"), Hex("f09f8e89"), zfUtf8, kZipHostFat},
      {"not UTF-8: its own bytes", QString(QChar(0xDCFF)) + "x", Hex("ff") + "x", 0, kZipHostUnix},
      // A backslash is a separator on DOS: from Unix it stays in the name.
      {"backslash", "dir/a\\b", "dir/a\\b", 0, kZipHostUnix},
      {"backslash beside a CP437 letter", QString::fromUtf8("\xc3\x84\\b"), Hex("c384") + "\\b", zfUtf8, kZipHostUnix},
      {"backslash in a name that is not UTF-8", QString(QChar(0xDCFF)) + "\\", Hex("ff") + "\\", 0, kZipHostUnix},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Starting with a flag already set shows that encoding only adds its own bit and keeps the
    // caller's. The host is both input and output: it changes to Unix where a DOS reader would
    // misread the name.
    uint16_t flags = zfSingleFile;
    uint8_t host = kZipHostFat;
    EXPECT_EQ(EncodeZipName(r.text, flags, host), r.bytes);
    EXPECT_EQ(flags, zfSingleFile | r.flags);
    EXPECT_EQ(host, r.host);
    EXPECT_EQ(DecodeZipName(r.bytes, flags, host), r.text);
  }
  // Earlier archives kept undecodable bytes as UTF-8 surrogates.
  EXPECT_EQ(DecodeZipName(Hex("edb3bf") + "x", zfUtf8), QString(QChar(0xDCFF)) + "x");
  // The same bytes without the flag: CP437 from Windows, own bytes from Unix.
  EXPECT_EQ(DecodeZipName(Hex("e9"), 0, kZipHostFat), QString(QChar(0xD7)));  // CP437 theta: unmappable
  // From a Unix host unflagged bytes that form valid UTF-8 are read as UTF-8, so C3 A9 is one
  // letter and not two CP437 characters.
  EXPECT_EQ(DecodeZipName(Hex("c3a9"), 0, kZipHostUnix), QString::fromUtf8("\xc3\xa9"));
  // With the default host a backslash counts as a separator and becomes a slash.
  EXPECT_EQ(DecodeZipName("a\\b/c", 0), "a/b/c");
  EXPECT_EQ(ZipLocalVersion(20, kZipHostFat), 20);
  // The high byte holds the host, 3, and the low byte the version, 20 = 0x14. For the FAT host the
  // high byte is 0, so the number is unchanged.
  EXPECT_EQ(ZipLocalVersion(20, kZipHostUnix), 0x0314);
  // Placeholders are eight upper-case hex digits with leading zeros.
  EXPECT_EQ(ZipNamePlaceholder(1), "00000001");
  EXPECT_EQ(ZipNamePlaceholder(0x2AB), "000002AB");
}

// DOS times reach 2107 (also past the sign bit, from 2044); outside they take
// the nearest bound, and a time from 1970 to 2038 keeps its seconds in the
// extended-timestamp field, which readers take as unsigned from a 1980 date.
TEST(ZipRecords, DosTimesClampAndKeepTheExactTimeWhereTheyCan) {
  TTimeZone utc("UTC");
  // The date is the upper half: 2024-02-29 gives 44 << 9 | 2 << 5 | 29 = 0x585D. The time is the
  // lower half: 13:45:58 gives 13 << 11 | 45 << 5 | 29 = 0x6DBD. Seconds are stored halved, so
  // 3:14:07 ends in C3 and loses its odd second, which the exact field keeps.
  struct Row {
    const char* name;
    int y, mo, d, h, mi, s;
    uint32_t dos;
    int64_t exact;  // the field's seconds, -1 for none
  } rows[] = {
      {"2024", 2024, 2, 29, 13, 45, 58, 0x585D6DBD, 1709214358},
      {"2038, the last second of the field", 2038, 1, 19, 3, 14, 7, 0x743319C3, 2147483647},
      {"2038, a second later", 2038, 1, 19, 3, 14, 8, 0x743319C4, -1},
      {"2044, past the sign bit", 2044, 1, 1, 0, 0, 0, 0x80210000, -1},
      {"2100", 2100, 6, 15, 12, 0, 0, 0xF0CF6000, -1},
      {"last DOS second", 2107, 12, 31, 23, 59, 58, kZipDosTimeMax, -1},
      {"2108", 2108, 1, 1, 0, 0, 0, kZipDosTimeMax, -1},
      {"1979", 1979, 12, 31, 23, 59, 59, kZipDosTimeMin, 315532799},
      {"1970", 1970, 1, 1, 0, 0, 0, kZipDosTimeMin, 0},
      {"1969: negative seconds, which readers disagree on", 1969, 12, 31, 23, 59, 59, kZipDosTimeMin, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FILETIME ft;
    DateTimeToFileTime(EncodeDateTime(r.y, r.mo, r.d, r.h, r.mi, r.s, 0), ft);
    // The preset text must be gone even in rows without a field, so the function has to clear its
    // output and not just leave it.
    QByteArray exact("stale");
    EXPECT_EQ(ZipDosTime(ft, exact), r.dos);
    QByteArray expected;
    // The field is tag, data size 5, a flag byte of 1 for the modification time, and the seconds
    // in 32 bits.
    if (r.exact >= 0) TLeWriter(expected).U16(0x5455).U16(5).U8(1).U32(uint32_t(r.exact));
    EXPECT_EQ(exact.toHex(), expected.toHex());
  }
  // Local time: 2100-06-15 12:00 UTC is 14:00 in Berlin.
  TTimeZone berlin("Europe/Berlin");
  FILETIME ft;
  DateTimeToFileTime(EncodeDateTime(2100, 6, 15, 12, 0, 0, 0), ft);
  QByteArray exact;
  // Only the hour differs from the UTC row for 2100: 12 << 11 = 0x6000 becomes 14 << 11 = 0x7000.
  EXPECT_EQ(ZipDosTime(ft, exact), 0xF0CF7000u);
}

// The field's seconds: signed only where the DOS time says the entry is from before 1980.
TEST(ZipRecords, ExtendedTimestampReadsAsItsWritersMeantIt) {
  // The data starts with the flag byte, whose lowest bit announces a modification time; 02 has
  // none. The bytes ffffffff mean -1 beside the minimum DOS time, while 0xF4EBDC00 beside a DOS
  // date in 2100 stays positive although its top bit is set.
  struct Row {
    const char* name;
    QByteArray data;
    uint32_t dos;
    bool found;
    int64_t seconds;
  } rows[] = {
      {"1975", Hex("01" "b0c6fe09"), kZipDosTimeMin, true, 167691952},
      {"1969, before the sign bit", Hex("01" "ffffffff"), kZipDosTimeMin, true, -1},
      {"2100 from a writer that keeps it unsigned", Hex("01" "00dcebf4"), 0xF0CF6000, true, 4109097984},
      {"access time only", Hex("02" "01000000"), 0x585D6DBD, false, 0},
      {"too short", Hex("01" "0100"), 0x585D6DBD, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int64_t seconds = 0;
    EXPECT_EQ(ZipExtTimeModified(r.data, r.dos, seconds), r.found);
    // The seconds are compared only when the field was found, as the output has no agreed value
    // otherwise.
    if (r.found) {
      EXPECT_EQ(seconds, r.seconds);
    }
  }
}

TEST(ZipNames, UnicodePathField) {
  const QString name = QString::fromUtf8("\xc3\x84pfel \xc3\xa9t\xc3\xa9.txt");
  uint16_t flags = 0;
  uint8_t host = kZipHostFat;
  const QByteArray field = EncodeZipName(name, flags, host);
  const QByteArray extra = ZipUnicodePathField(field, flags, host);
  QByteArray expected;
  // The data size is 5 for version and CRC plus the 16 UTF-8 bytes of this name, 21. The CRC
  // covers the name as stored in the header, not the UTF-8 text, which ties the field to that
  // name.
  TLeWriter(expected).U16(0x7075).U16(uint16_t(5 + name.toUtf8().size())).U8(1)
      .U32(UpdateCrc(0, field.constData(), field.size())).Bytes(name.toUtf8());
  EXPECT_EQ(extra, expected);
  EXPECT_EQ(DecodeZipName(field, flags, host, extra), name);

  // None for ASCII, hidden names and names that are not UTF-8.
  EXPECT_EQ(ZipUnicodePathField("plain.txt", 0, kZipHostFat), QByteArray());
  EXPECT_EQ(ZipUnicodePathField(Hex("8e"), zfEncryptedName, kZipHostFat), QByteArray());
  EXPECT_EQ(ZipUnicodePathField(Hex("e9"), 0, kZipHostUnix), QByteArray());
  // A name already flagged as UTF-8 gets the field as well. mid(9) skips tag, size, version and
  // CRC, 2 + 2 + 1 + 4 bytes.
  EXPECT_EQ(ZipUnicodePathField(Hex("e697a5"), zfUtf8, kZipHostFat).mid(9), Hex("e697a5"));

  // Another tool's field wins over a CP437 name field, unless its CRC belongs
  // to another name or its text is not UTF-8.
  QByteArray foreign;
  TLeWriter(foreign).U16(0x7075).U16(8).U8(1).U32(UpdateCrc(0, "x?", 2)).Bytes(Hex("e697a5") + "");
  foreign = Hex("cafe0000") + foreign;  // an unknown field first
  EXPECT_EQ(DecodeZipName("x?", 0, kZipHostFat, foreign), QString::fromUtf8("\xe6\x97\xa5"));
  EXPECT_EQ(DecodeZipName("y?", 0, kZipHostFat, foreign), "y?");
  QByteArray broken = foreign;
  // The last text byte becomes invalid UTF-8, but the CRC covers only "x?" and still matches. The
  // text check alone must therefore fall back to the name field.
  broken[broken.size() - 1] = char(0xFF);
  EXPECT_EQ(DecodeZipName("x?", 0, kZipHostFat, broken), "x?");
}

TEST(ZipNames, EncryptedNamesPadShortNamesTo33PlainBytes) {
  TEncryption enc("secret", 2, 4096);
  const int overhead = enc.GetHeaderSize() + enc.GetTrailerSize();
  // 31 is the longest name that shares the common length; 32 is the first to show its own size.
  for (int length : {0, 5, 31, 32, 40}) {
    SCOPED_TRACE(length);
    QByteArray name(length, 'n');
    QByteArray data = EncryptZipName(enc, name);
    // A 2-byte prefix comes before the name, which is padded to 31 bytes: lengths 0, 5 and 31 all
    // give 33, while 40 gives 42.
    EXPECT_EQ(data.size() - overhead, 2 + std::max(length, 31));
    QByteArray back;
    ASSERT_TRUE(DecryptZipName(enc, data, back));
    EXPECT_EQ(back, name);
    if (length == 5) {  // the filler lies in 0x21..0x60
      TMemoryStream src(data), plain;
      ASSERT_EQ(enc.DecryptStreamEx(src, &plain, data.size(), false), orOk);
      // mid(7) skips the 2-byte prefix and the 5 letters, leaving 26 filler bytes.
      for (char ch : plain.Data().mid(7)) EXPECT_TRUE(ch >= 0x21 && ch <= 0x60) << int(ch);
    }
  }
  TEncryption other("wrong", 2, 4096);
  QByteArray back;
  EXPECT_FALSE(DecryptZipName(other, EncryptZipName(enc, "x"), back));
}

TEST(PkHeader, FolderAndZip64Rules) {
  // The parameters are name, attributes, offset, compressed size and uncompressed size; the rest
  // is fixed, so the checks vary only what decides IsDir and Zip64.
  auto make = [](const QByteArray& name, uint16_t attr, int64_t ofs, int64_t c, int64_t u) {
    return TPkHeader(name, {}, 0, 0, 0, 0, attr, 20, 0, 0, 0, 0, 0, 0, ofs, c, u);
  };
  EXPECT_FALSE(make("empty.txt", 0x20, 0, 0, 0).IsDir);  // an empty file stays a file
  EXPECT_TRUE(make("dir", 0x10, 0, 0, 0).IsDir);
  EXPECT_TRUE(make("dir/", 0, 0, 0, 0).IsDir);
  EXPECT_TRUE(make("dir\\", 0, 0, 0, 0).IsDir);
  // The folder attribute does not count once the entry has data.
  EXPECT_FALSE(make("dir", 0x10, 0, 1, 1).IsDir);
  EXPECT_FALSE(make("f", 0, 0, kZipMax32 - 1, 0).Zip64);
  // An offset equal to the marker value already needs Zip64, just as in the extra field rules
  // above.
  EXPECT_TRUE(make("f", 0, kZipMax32, 0, 0).Zip64);
  TPkHeader a = make("f", 0, 0, 1, 1);
  // Everything comes from the second header except the offset, which is the argument. Zip64 has to
  // be worked out again, since neither header had it.
  a.Assign(make("g", 0, 0, 2, 2), 0x1'0000'0000ll);
  EXPECT_EQ(a.FName, "g");
  EXPECT_EQ(a.Offset, 0x1'0000'0000ll);
  EXPECT_TRUE(a.Zip64);
}

TEST(PkHeader, CentralRecordOfEncryptedEntriesAndFolders) {
  TEncryption enc("pw", 3, 4096);
  QByteArray hidden = EncryptZipName(enc, "secret/name.txt");
  // A 19-byte file, AE-2: CRC 0 in the central record.
  TPkHeader small("00000001", hidden, 0, 0, 0x1234, 0xCAFEBABE, 0x20, 51, zfEncrypted | zfEncryptedName, zmAes, 2, 3,
                  8, 0, 0, 39, 19);
  TZipCentralRecord r = ZipCentralRecordOf(small);
  EXPECT_EQ(r.Crc, 0u);
  EXPECT_EQ(r.VersionMadeBy, 51);
  EXPECT_EQ(r.Extra.left(11), Hex("019907000200414503" "0800"));
  // The hidden name follows the 11-byte AES field under tag 0x9909. Its size is written here as
  // one byte and a zero, which holds only while the encrypted name stays below 256 bytes.
  EXPECT_EQ(r.Extra.mid(11, 4), Hex("0999") + QByteArray(1, char(hidden.size())) + QByteArray(1, 0));

  int error = -1;
  auto back = PkHeaderFromCentral(r, &enc, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(back->FName, "secret/name.txt");
  EXPECT_EQ(back->EncVers, 2);
  EXPECT_EQ(back->EncMode, 3);
  EXPECT_EQ(back->EncMeth, 8);
  // The record's length is the fixed 46 bytes, the 8-character placeholder and all extra fields.
  EXPECT_EQ(back->DirLength, 46 + 8 + r.Extra.size());
  EXPECT_EQ(PkHeaderFromCentral(r, nullptr, error)->FName, "00000001");  // no password: the placeholder stays
  TEncryption wrong("other", 3, 4096);
  // A wrong password gives no header and errDecrypt, whereas no password at all still lists the
  // entry under its placeholder.
  EXPECT_EQ(PkHeaderFromCentral(r, &wrong, error), nullptr);
  EXPECT_EQ(error, errDecrypt);

  // AE-1 keeps the CRC. A folder gets no AES field, but its hidden name
  // stays in the record, so that it can be restored.
  TPkHeader large("00000002", hidden, 0, 0, 0, 0xCAFEBABE, 0x20, 51, zfEncrypted, zmAes, 1, 3, 8, 0, 0, 40, 20);
  EXPECT_EQ(ZipCentralRecordOf(large).Crc, 0xCAFEBABE);
  TPkHeader dir("00000003", hidden, 0, 0, 0, 0, 0x10, 51, zfEncryptedName, zmStored, 0, 0, 0, 0, 100, 0, 0);
  const TZipCentralRecord dirRecord = ZipCentralRecordOf(dir);
  // The hidden name is the only extra field, with no AES field in front of it.
  EXPECT_EQ(dirRecord.Extra, ZipExtraFieldBytes(kZipEncNameTag, hidden));
  auto dirBack = PkHeaderFromCentral(dirRecord, &enc, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(dirBack->FName, "secret/name.txt");
  EXPECT_EQ(dirBack->EncMode, 0);

}

TEST(PkHeader, EntriesOfEveryMethodAreListedAndTheUnreadableNamed) {
  struct Row {
    const char* name;
    uint16_t flags, method, aesMethod;
    QString why;  // empty: readable
  } rows[] = {
      {"stored", 0, zmStored, 0, {}},
      {"deflated", 0, zmDeflate, 0, {}},
      {"AES over deflate", zfEncrypted, zmAes, zmDeflate, {}},
      {"AES over stored", zfEncrypted, zmAes, zmStored, {}},
      {"Deflate64", 0, 9, 0, "Compression method Deflate64 (9) is not supported"},
      {"bzip2", 0, 12, 0, "Compression method bzip2 (12) is not supported"},
      {"LZMA", 0, 14, 0, "Compression method LZMA (14) is not supported"},
      {"an unknown method", 0, 77, 0, "Compression method unknown (77) is not supported"},
      {"LZMA inside AES", zfEncrypted, zmAes, 14, "Compression method LZMA (14) is not supported"},
      {"ZipCrypto", zfEncrypted, zmDeflate, 0, "Traditional PKWARE encryption (ZipCrypto) is not supported"},
      {"strong encryption", zfEncrypted | 0x40, zmDeflate, 0, "PKWARE strong encryption is not supported"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TZipCentralRecord record;
    record.Flags = r.flags;
    record.Method = r.method;
    record.Name = "x";
    // For AES entries the record's method only says AES; the real compression method sits in the
    // extra field. That is why LZMA inside AES is reported as LZMA.
    if (r.method == zmAes) {
      TPKExtraEncField aes;
      aes.Method = r.aesMethod;
      record.Extra = aes.Bytes();
    }
    int error = -1;
    auto header = PkHeaderFromCentral(record, nullptr, error);
    // An unreadable entry still yields a header and no error, so it can be listed; the reason is
    // asked for separately.
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ZipEntryUnsupported(*header), r.why);
  }
}

TEST(ZipRecords, ArchiveFromTheRecordsPassesOtherTools) {
  TTempDir dir;
  QString zip = dir.write("t.zip", BuildArchive({
                                       {"stored.bin", RandomBytes(5000, 1)},
                                       {"deflated.txt", QByteArray(20000, 'z'), true},
                                       {QString::fromUtf8("\xc3\x84rger.txt"), "cp437 name"},
                                       {QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac.txt"), "utf-8 name"},
                                       {"empty", ""},
                                   }));
  QByteArray out;
  // unzip and Python's zipfile each check the structure and CRCs, so a mistake shared by our
  // writer and reader would still show.
  ASSERT_EQ(RunShell("unzip -t '" + zip + "' 2>&1", &out), 0) << out.toStdString();
  ASSERT_EQ(RunShell("/usr/bin/python3 -m zipfile -t '" + zip + "' 2>&1", &out), 0) << out.toStdString();
  ASSERT_EQ(RunShell("/usr/bin/python3 -c \"import zipfile,sys; print('|'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" +
                         zip + "'",
                     &(out = {})),
            0);
  // The expected names cover an unflagged CP437 name and a flagged UTF-8 one, in directory order.
  // trimmed drops the newline that print adds.
  EXPECT_EQ(QString::fromUtf8(out.trimmed()),
            QString::fromUtf8("stored.bin|deflated.txt|\xc3\x84rger.txt|\xe6\x97\xa5\xe6\x9c\xac.txt|empty"));
}
