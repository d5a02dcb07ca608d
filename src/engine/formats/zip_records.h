#pragma once
// The zip records as the engine writes and reads them: local header, central
// record, Zip64 end record and locator, end record, and the Zip64 (0x0001)
// and AES (0x9901) extra fields. Serialisers return a record's bytes; parsers
// take bytes or read from a stream and report a wrong signature or a short
// read. All numbers little-endian. Plain values and functions, no state.
#include <QByteArray>
#include <QList>
#include <cstdint>

#include "foundation/stream.h"
#include "platform/win_file_types.h"

constexpr uint32_t kZipLocalSignature = 0x04034B50;
constexpr uint32_t kZipCentralSignature = 0x02014B50;
constexpr uint32_t kZipEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZipSplitMarker = 0x08074B50;  // first 4 bytes of a split archive

constexpr uint16_t kZip64Tag = 0x0001;
constexpr uint16_t kZipAesTag = 0x9901;
constexpr uint16_t kZipEncNameTag = 0x9909;
constexpr uint16_t kZipUnicodePathTag = 0x7075;  // Info-ZIP: the name in UTF-8
constexpr uint16_t kZipExtTimeTag = 0x5455;      // extended timestamp: Unix seconds
constexpr uint16_t kZipOwnMarkTag = 0x4B56;      // "VK": a per-file zip this program wrote

// General-purpose flags.
enum : uint16_t {
  zfEncrypted = 0x0001,        // AES data (method 99)
  zfMaxCompression = 0x0002,   // with method 8 on unencrypted entries
  zfDataDescriptor = 0x0008,   // never written; readers take CRC and sizes from the central record
  zfSingleFile = 0x0080,       // per-file zip
  zfEncryptedName = 0x0100,    // the name is in the encrypted-name field
  zfUtf8 = 0x0800,             // name in UTF-8, else CP437
};
enum : uint16_t { zmStored = 0, zmDeflate = 8, zmAes = 99 };
enum : uint16_t { kZipVersionDefault = 20, kZipVersionZip64 = 45, kZipVersionAes = 51 };

constexpr uint32_t kZipMax32 = 0xFFFFFFFF;  // "the value is in the Zip64 field"
constexpr uint16_t kZipMax16 = 0xFFFF;
// A file larger than this when it is added gets a Zip64 local header.
constexpr int64_t kZip64EntryThreshold = 0xFF000000;

// Version needed (and made by) of an entry.
uint16_t ZipVersionFor(bool password, int64_t fileSize);

// The system that made an entry, the high byte of "version made by". On a
// Unix system a name field without flag bit 11 holds the name's own bytes;
// on the others it is CP437.
enum : uint8_t { kZipHostFat = 0, kZipHostUnix = 3, kZipHostMac = 19 };
inline uint16_t ZipVersionMadeBy(uint16_t version, uint8_t host) { return uint16_t((host << 8) | (version & 0xFF)); }
// The local header's version needed: a Unix host's entry names its host in
// the high byte too, where readers that take only local headers look.
inline uint16_t ZipLocalVersion(uint16_t version, uint8_t host) {
  return host == kZipHostUnix ? ZipVersionMadeBy(version, host) : version;
}
// External attributes: the file attributes in the low word; for a Unix host
// also a file mode in the high word, which Unix tools apply: Mode (type and
// permission bits) when known, else 0644, 0444 read-only, 0755 folders.
uint32_t ZipExternalAttributes(uint16_t attr, uint8_t host, uint16_t mode = 0);
// The DOS date-time (local) of a last-write time for the headers. DOS holds
// 1980 to 2107 in steps of two seconds; a time outside takes the nearest
// bound. ExactTime gets the extended-timestamp field that keeps the time to
// the second whenever its 32 bits can (Unix seconds that every reader takes
// alike: 1970 to 2038), and is empty otherwise.
uint32_t ZipDosTime(const FILETIME& lastWrite, QByteArray& exactTime);
// The modification time (Unix seconds) of an extended-timestamp field's data
// (local or central form) whose entry has the DOS time DosTime; false when it
// holds none. Seconds past the sign bit mean a time before 1970 only when
// the DOS time is at its lower bound, as unzip reads them.
bool ZipExtTimeModified(const QByteArray& data, uint32_t dosTime, int64_t& unixTime);
constexpr uint32_t kZipDosTimeMin = 0x00210000;  // 1980-01-01 00:00:00
constexpr uint32_t kZipDosTimeMax = 0xFF9FBF7D;  // 2107-12-31 23:59:58
// AE-2 (no CRC) for files under 20 bytes, else AE-1.
inline uint16_t AesVendorVersion(int64_t fileSize) { return fileSize < 20 ? 2 : 1; }

struct TZipLocalHeader {
  static constexpr int kSize = 30;
  static constexpr int kCrcOffset = 14;    // then compressed size (18), uncompressed size (22)
  static constexpr int kCSizeOffset = 18;
  uint16_t Version = kZipVersionDefault;
  uint16_t Flags = 0;
  uint16_t Method = zmStored;
  uint32_t TimeStamp = 0;  // DOS time low word, date high word
  uint32_t Crc = 0;
  uint32_t CSize = 0;      // 32-bit fields as stored
  uint32_t USize = 0;
  QByteArray Name;
  QByteArray Extra;

  QByteArray Bytes() const;
  int64_t Length() const { return kSize + Name.size() + Extra.size(); }
};
// Reads a local header with its name and extra fields at Source's position;
// false for a wrong signature or a short read. Source then stands at the data.
bool ReadZipLocalRecord(TStream& source, TZipLocalHeader& header);

struct TZipCentralRecord {
  static constexpr int kSize = 46;
  uint16_t VersionMadeBy = kZipVersionDefault;
  uint16_t VersionNeeded = kZipVersionDefault;
  uint16_t Flags = 0;
  uint16_t Method = zmStored;
  uint32_t TimeStamp = 0;
  uint32_t Crc = 0;
  uint32_t CSize = 0;
  uint32_t USize = 0;
  uint16_t DiskStart = 0;
  uint16_t InternalAttr = 0;
  uint32_t ExternalAttr = 0;
  uint32_t Offset = 0;
  QByteArray Name;
  QByteArray Extra;
  QByteArray Comment;  // never written by the engine; kept when read

  QByteArray Bytes() const;
  int64_t Length() const { return kSize + Name.size() + Extra.size() + Comment.size(); }
};
// Reads one central record at Source's position: 0, 32 (signature) or 4 (short read).
int ReadZipCentralRecord(TStream& source, TZipCentralRecord& record);

struct TZipEndRecord {
  static constexpr int kSize = 22;
  uint16_t ThisDisk = 0;
  uint16_t DirDisk = 0;
  uint16_t DiskEntries = 0;
  uint16_t TotalEntries = 0;
  uint32_t DirSize = 0;
  uint32_t DirOffset = 0;
  uint16_t CommentLength = 0;

  QByteArray Bytes() const;
  // False unless Bytes holds 22 bytes starting with the signature.
  static bool Parse(const QByteArray& bytes, TZipEndRecord& record);
  // The values are saturated: the Zip64 records hold them.
  bool PointsToZip64() const { return DirOffset == kZipMax32 || DirSize == kZipMax32 || TotalEntries == kZipMax16; }
};

struct TZip64EndRecord {
  static constexpr int kSize = 56;
  uint64_t RecordSize = 44;
  uint16_t VersionMadeBy = kZipVersionZip64;
  uint16_t VersionNeeded = kZipVersionZip64;
  uint32_t ThisDisk = 0;
  uint32_t DirDisk = 0;
  uint64_t DiskEntries = 0;
  uint64_t TotalEntries = 0;
  uint64_t DirSize = 0;
  uint64_t DirOffset = 0;

  QByteArray Bytes() const;
  static bool Parse(const QByteArray& bytes, TZip64EndRecord& record);
};

struct TZip64Locator {
  static constexpr int kSize = 20;
  uint32_t Zip64Disk = 0;
  uint64_t Zip64Offset = 0;
  uint32_t TotalDisks = 1;

  QByteArray Bytes() const;
  static bool Parse(const QByteArray& bytes, TZip64Locator& locator);
};

// One extra field: tag, 16-bit size, data.
struct TZipExtraField {
  uint16_t Tag = 0;
  QByteArray Data;
};
QByteArray ZipExtraFieldBytes(uint16_t tag, const QByteArray& data);
// The fields of an extra area in order; a field cut short ends the list.
QList<TZipExtraField> ParseZipExtraFields(const QByteArray& extra);
// The mark of our per-file zips (6 bytes: tag, size 2, format 1), and
// whether Field is it.
QByteArray ZipOwnMarkField();
bool IsZipOwnMark(const TZipExtraField& field);

// Local Zip64 field (20 bytes): uncompressed, then compressed size.
constexpr int kLocalZip64FieldSize = 20;
QByteArray LocalZip64Field(uint64_t uSize, uint64_t cSize);
// Central Zip64 field holding only the values of 0xFFFFFFFF or more, in the
// order uncompressed, compressed, offset; empty when none needs it.
QByteArray CentralZip64Field(uint64_t uSize, uint64_t cSize, uint64_t offset);
// Replaces, in that order, each value that holds 0xFFFFFFFF by the next 8
// bytes of Data while 8 bytes remain. Offset is null for a local header,
// whose field holds both sizes at fixed places when it is 16 bytes long.
void ApplyZip64Field(const QByteArray& data, uint64_t& uSize, uint64_t& cSize, uint64_t* offset);

// The AES extra field (11 bytes with tag and size).
struct TPKExtraEncField {
  static constexpr int kSize = 11;
  uint16_t Tag = kZipAesTag;
  uint16_t ESize = 7;
  uint16_t Version = 2;     // 1 = AE-1, 2 = AE-2
  uint16_t Vendor = 0x4541; // "AE"
  uint8_t Mode = 1;         // key strength 1-3
  uint16_t Method = zmDeflate;

  QByteArray Bytes() const;
  // From a field's data (7 bytes, after tag and size); false when shorter.
  static bool FromData(const QByteArray& data, TPKExtraEncField& field);
};
