#include "engine/formats/zip_records.h"

#include "engine/formats/le_bytes.h"
#include "engine/core/file_errors.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"

uint16_t ZipVersionFor(bool password, int64_t fileSize) {
  if (password) return kZipVersionAes;
  return fileSize > kZip64EntryThreshold ? kZipVersionZip64 : kZipVersionDefault;
}

uint32_t ZipExternalAttributes(uint16_t attr, uint8_t host, uint16_t mode) {
  if (host != kZipHostUnix) return attr;
  if (mode == 0) mode = (attr & 0x10) ? 040755 : (attr & 0x01) ? 0100444 : 0100644;
  return (uint32_t(mode) << 16) | attr;
}

uint32_t ZipDosTime(const FILETIME& lastWrite, QByteArray& exactTime) {
  exactTime.clear();
  FILETIME local;
  TDateTime dt;
  if (!FileTimeToLocalFileTime(lastWrite, local) || !FileTimeToDateTimeChecked(local, dt)) return kZipDosTimeMin;
  // Whole seconds, as the file system reports them.
  int64_t seconds = 0, nanoseconds = 0;
  FileTimeToUnixTimespec(lastWrite, seconds, nanoseconds);
  if (seconds >= 0 && seconds <= INT32_MAX) {
    // Flags: the modification time only.
    QByteArray data;
    TLeWriter(data).U8(1).U32(uint32_t(seconds));
    exactTime = ZipExtraFieldBytes(kZipExtTimeTag, data);
  }
  if (const int dos = DateTimeToDosTime(dt)) return uint32_t(dos);
  return dt < EncodeDate(1980, 1, 1) ? kZipDosTimeMin : kZipDosTimeMax;
}

bool ZipExtTimeModified(const QByteArray& data, uint32_t dosTime, int64_t& unixTime) {
  TLeReader r(data);
  const uint8_t flags = r.U8();
  const uint32_t seconds = r.U32();
  if (!r.Ok() || !(flags & 1)) return false;
  // Past the sign bit: before 1970 when the DOS time is at its lower bound, else after 2038.
  unixTime = dosTime <= kZipDosTimeMin ? int64_t(int32_t(seconds)) : int64_t(seconds);
  return true;
}

QByteArray TZipLocalHeader::Bytes() const {
  QByteArray b;
  b.reserve(int(Length()));
  TLeWriter(b)
      .U32(kZipLocalSignature)
      .U16(Version)
      .U16(Flags)
      .U16(Method)
      .U32(TimeStamp)
      .U32(Crc)
      .U32(CSize)
      .U32(USize)
      .U16(uint16_t(Name.size()))
      .U16(uint16_t(Extra.size()))
      .Bytes(Name)
      .Bytes(Extra);
  return b;
}

bool ReadZipLocalRecord(TStream& source, TZipLocalHeader& header) {
  QByteArray fixed(TZipLocalHeader::kSize, 0);
  if (source.Read(fixed.data(), fixed.size()) != fixed.size()) return false;
  TLeReader r(fixed);
  if (r.U32() != kZipLocalSignature) return false;
  header.Version = r.U16();
  header.Flags = r.U16();
  header.Method = r.U16();
  header.TimeStamp = r.U32();
  header.Crc = r.U32();
  header.CSize = r.U32();
  header.USize = r.U32();
  uint16_t nameLength = r.U16(), extraLength = r.U16();
  header.Name = QByteArray(nameLength, 0);
  header.Extra = QByteArray(extraLength, 0);
  return source.Read(header.Name.data(), nameLength) == nameLength &&
         source.Read(header.Extra.data(), extraLength) == extraLength;
}

QByteArray TZipCentralRecord::Bytes() const {
  QByteArray b;
  b.reserve(int(Length()));
  TLeWriter(b)
      .U32(kZipCentralSignature)
      .U16(VersionMadeBy)
      .U16(VersionNeeded)
      .U16(Flags)
      .U16(Method)
      .U32(TimeStamp)
      .U32(Crc)
      .U32(CSize)
      .U32(USize)
      .U16(uint16_t(Name.size()))
      .U16(uint16_t(Extra.size()))
      .U16(uint16_t(Comment.size()))
      .U16(DiskStart)
      .U16(InternalAttr)
      .U32(ExternalAttr)
      .U32(Offset)
      .Bytes(Name)
      .Bytes(Extra)
      .Bytes(Comment);
  return b;
}

int ReadZipCentralRecord(TStream& source, TZipCentralRecord& record) {
  QByteArray fixed(TZipCentralRecord::kSize, 0);
  if (source.Read(fixed.data(), fixed.size()) != fixed.size()) return errRead;
  TLeReader r(fixed);
  if (r.U32() != kZipCentralSignature) return errZipSignature;
  record.VersionMadeBy = r.U16();
  record.VersionNeeded = r.U16();
  record.Flags = r.U16();
  record.Method = r.U16();
  record.TimeStamp = r.U32();
  record.Crc = r.U32();
  record.CSize = r.U32();
  record.USize = r.U32();
  uint16_t nameLength = r.U16(), extraLength = r.U16(), commentLength = r.U16();
  record.DiskStart = r.U16();
  record.InternalAttr = r.U16();
  record.ExternalAttr = r.U32();
  record.Offset = r.U32();
  record.Name = QByteArray(nameLength, 0);
  record.Extra = QByteArray(extraLength, 0);
  record.Comment = QByteArray(commentLength, 0);
  if (source.Read(record.Name.data(), nameLength) != nameLength ||
      source.Read(record.Extra.data(), extraLength) != extraLength ||
      source.Read(record.Comment.data(), commentLength) != commentLength)
    return errRead;
  return 0;
}

QByteArray TZipEndRecord::Bytes() const {
  QByteArray b;
  TLeWriter(b)
      .U32(kZipEndSignature)
      .U16(ThisDisk)
      .U16(DirDisk)
      .U16(DiskEntries)
      .U16(TotalEntries)
      .U32(DirSize)
      .U32(DirOffset)
      .U16(CommentLength);
  return b;
}

bool TZipEndRecord::Parse(const QByteArray& bytes, TZipEndRecord& record) {
  if (bytes.size() != kSize) return false;
  TLeReader r(bytes);
  if (r.U32() != kZipEndSignature) return false;
  record.ThisDisk = r.U16();
  record.DirDisk = r.U16();
  record.DiskEntries = r.U16();
  record.TotalEntries = r.U16();
  record.DirSize = r.U32();
  record.DirOffset = r.U32();
  record.CommentLength = r.U16();
  return r.Ok();
}

QByteArray TZip64EndRecord::Bytes() const {
  QByteArray b;
  TLeWriter(b)
      .U32(kZip64EndSignature)
      .U64(RecordSize)
      .U16(VersionMadeBy)
      .U16(VersionNeeded)
      .U32(ThisDisk)
      .U32(DirDisk)
      .U64(DiskEntries)
      .U64(TotalEntries)
      .U64(DirSize)
      .U64(DirOffset);
  return b;
}

bool TZip64EndRecord::Parse(const QByteArray& bytes, TZip64EndRecord& record) {
  if (bytes.size() < kSize) return false;
  TLeReader r(bytes);
  if (r.U32() != kZip64EndSignature) return false;
  record.RecordSize = r.U64();
  record.VersionMadeBy = r.U16();
  record.VersionNeeded = r.U16();
  record.ThisDisk = r.U32();
  record.DirDisk = r.U32();
  record.DiskEntries = r.U64();
  record.TotalEntries = r.U64();
  record.DirSize = r.U64();
  record.DirOffset = r.U64();
  return r.Ok();
}

QByteArray TZip64Locator::Bytes() const {
  QByteArray b;
  TLeWriter(b).U32(kZip64LocatorSignature).U32(Zip64Disk).U64(Zip64Offset).U32(TotalDisks);
  return b;
}

bool TZip64Locator::Parse(const QByteArray& bytes, TZip64Locator& locator) {
  if (bytes.size() != kSize) return false;
  TLeReader r(bytes);
  if (r.U32() != kZip64LocatorSignature) return false;
  locator.Zip64Disk = r.U32();
  locator.Zip64Offset = r.U64();
  locator.TotalDisks = r.U32();
  return r.Ok();
}

QByteArray ZipExtraFieldBytes(uint16_t tag, const QByteArray& data) {
  QByteArray b;
  TLeWriter(b).U16(tag).U16(uint16_t(data.size())).Bytes(data);
  return b;
}

QList<TZipExtraField> ParseZipExtraFields(const QByteArray& extra) {
  QList<TZipExtraField> fields;
  TLeReader r(extra);
  while (r.Left() >= 4) {
    TZipExtraField f;
    f.Tag = r.U16();
    uint16_t size = r.U16();
    f.Data = r.Bytes(size);
    if (!r.Ok()) break;
    fields.append(f);
  }
  return fields;
}

namespace {
const QByteArray kOwnMarkData("\x01\x00", 2);  // format 1
}  // namespace

QByteArray ZipOwnMarkField() { return ZipExtraFieldBytes(kZipOwnMarkTag, kOwnMarkData); }

bool IsZipOwnMark(const TZipExtraField& field) { return field.Tag == kZipOwnMarkTag && field.Data == kOwnMarkData; }

QByteArray LocalZip64Field(uint64_t uSize, uint64_t cSize) {
  QByteArray b;
  TLeWriter(b).U16(kZip64Tag).U16(16).U64(uSize).U64(cSize);
  return b;
}

QByteArray CentralZip64Field(uint64_t uSize, uint64_t cSize, uint64_t offset) {
  QByteArray data;
  TLeWriter w(data);
  for (uint64_t v : {uSize, cSize, offset})
    if (v >= kZipMax32) w.U64(v);
  return data.isEmpty() ? QByteArray() : ZipExtraFieldBytes(kZip64Tag, data);
}

void ApplyZip64Field(const QByteArray& data, uint64_t& uSize, uint64_t& cSize, uint64_t* offset) {
  TLeReader r(data);
  if (!offset && data.size() >= 16) {
    // A local field holds both sizes whichever of them is saturated.
    uint64_t u = r.U64(), c = r.U64();
    if (uSize == kZipMax32) uSize = u;
    if (cSize == kZipMax32) cSize = c;
    return;
  }
  for (uint64_t* v : {&uSize, &cSize, offset}) {
    if (v && *v == kZipMax32 && r.Left() >= 8) *v = r.U64();
  }
}

QByteArray TPKExtraEncField::Bytes() const {
  QByteArray b;
  TLeWriter(b).U16(Tag).U16(ESize).U16(Version).U16(Vendor).U8(Mode).U16(Method);
  return b;
}

bool TPKExtraEncField::FromData(const QByteArray& data, TPKExtraEncField& field) {
  TLeReader r(data);
  field.Version = r.U16();
  field.Vendor = r.U16();
  field.Mode = r.U8();
  field.Method = r.U16();
  return r.Ok();
}
