/*
 * Builds the records that close a zip archive and reads them back. Writing picks the plain or the
 * Zip64 layout from the totals and the position, which must be where the returned bytes are then
 * written. Reading works from the end of the file: the end record is found first and, if it points
 * to Zip64, the locator before it leads to the Zip64 record. The totals are then checked against
 * each other and, where possible, against the positions found.
 */
#include "engine/formats/zip_directory_end.h"

#include <algorithm>

#include "engine/core/file_errors.h"
#include "engine/formats/le_bytes.h"
#include "engine/formats/zip_records.h"

bool NeedsZip64End(const TZipDirectoryEnd& end, uint64_t position) {
  // 0xFFFF and 0xFFFFFFFF mark a value as held in the Zip64 record, so neither can be stored as a
  // plain value: 65534 entries still fit, 65535 do not.
  return position >= 0x100000000ull || end.TotalEntries >= kZipMax16 || end.DirSize >= kZipMax32 ||
         end.DirOffset >= kZipMax32;
}

QByteArray ZipDirectoryEndBytes(const TZipDirectoryEnd& end, uint64_t position) {
  QByteArray out;
  TZipEndRecord rec;
  if (NeedsZip64End(end, position)) {
    TZip64EndRecord z;
    z.ThisDisk = end.ThisDisk;
    z.DirDisk = end.DirDisk;
    z.DiskEntries = end.DiskEntries;
    z.TotalEntries = end.TotalEntries;
    z.DirSize = end.DirSize;
    z.DirOffset = end.DirOffset;
    TZip64Locator loc;
    loc.Zip64Disk = end.ThisDisk;
    loc.Zip64Offset = position;
    // ThisDisk counts from 0: with parts z01 and z02 it is 2, and the archive has 3 files.
    loc.TotalDisks = end.ThisDisk + 1;
    out = z.Bytes() + loc.Bytes();
    rec.ThisDisk = rec.DirDisk = kZipMax16;
    // The total decides for both counts: 70000 entries with 10 of them in the last file saturate
    // both fields.
    bool manyEntries = end.TotalEntries >= kZipMax16;
    rec.DiskEntries = manyEntries ? kZipMax16 : uint16_t(end.DiskEntries);
    rec.TotalEntries = manyEntries ? kZipMax16 : uint16_t(end.TotalEntries);
    rec.DirSize = end.DirSize >= kZipMax32 ? kZipMax32 : uint32_t(end.DirSize);
    rec.DirOffset = kZipMax32;
  } else {
    rec.ThisDisk = uint16_t(end.ThisDisk);
    rec.DirDisk = uint16_t(end.DirDisk);
    rec.DiskEntries = uint16_t(end.DiskEntries);
    rec.TotalEntries = uint16_t(end.TotalEntries);
    rec.DirSize = uint32_t(end.DirSize);
    rec.DirOffset = uint32_t(end.DirOffset);
  }
  return out + rec.Bytes();
}

bool ReadZipBytesAt(TStream& source, int64_t pos, QByteArray& bytes, int count) {
  bytes = QByteArray(count, 0);
  return pos >= 0 && source.Seek(pos, TSeekOrigin::soBeginning) == pos && source.Read(bytes.data(), count) == count;
}

int64_t FindZipEndRecord(TStream& last, TZipEndRecord& record) {
  constexpr int kMaxComment = 0xFFFF;
  const int64_t size = last.Size();
  if (size < TZipEndRecord::kSize) return -1;
  QByteArray bytes;
  if (!ReadZipBytesAt(last, size - TZipEndRecord::kSize, bytes, TZipEndRecord::kSize)) return -2;
  if (TZipEndRecord::Parse(bytes, record) && record.CommentLength == 0) return size - TZipEndRecord::kSize;
  const int64_t tailStart = std::max<int64_t>(0, size - TZipEndRecord::kSize - kMaxComment);
  QByteArray tail;
  if (!ReadZipBytesAt(last, tailStart, tail, int(size - tailStart))) return -2;
  // Signature bytes inside a comment are passed over unless their length fits too. In a 1000-byte
  // file with a 10-byte comment, i = 968 matches, as 968 + 22 + 10 = 1000.
  for (qsizetype i = tail.size() - TZipEndRecord::kSize; i >= 0; --i) {
    if (tail[i] != 'P' || GetLe32(reinterpret_cast<const uint8_t*>(tail.constData()) + i) != kZipEndSignature)
      continue;
    if (TZipEndRecord::Parse(tail.mid(i, TZipEndRecord::kSize), record) &&
        i + TZipEndRecord::kSize + record.CommentLength == tail.size())
      return tailStart + i;
  }
  return -1;
}

namespace {

// A directory whose records cannot fit its claimed size, or a count the
// reader cannot hold, is no directory to trust: reading it would list
// nothing, or a part of what the archive holds, as if that were all.
bool PlausibleDirectory(const TZipDirectoryEnd& end) {
  if (end.TotalEntries > kZipMax32) return false;
  if (end.TotalEntries == 0) return end.DirSize == 0;
  // A central record takes at least its 46 fixed bytes, so a directory of 100 bytes can hold 2
  // entries at most.
  return end.TotalEntries <= end.DirSize / TZipCentralRecord::kSize;
}

}  // namespace

int ReadZipDirectoryEnd(TStream& last, TZipDirectoryEnd& end) {
  try {
    TZipEndRecord rec;
    const int64_t endPos = FindZipEndRecord(last, rec);
    if (endPos == -2) return errRead;
    if (endPos < 0) return errZipSignature;
    const int64_t size = last.Size();
    QByteArray bytes;
    if (!rec.PointsToZip64()) {
      end.ThisDisk = rec.ThisDisk;
      end.DirDisk = rec.DirDisk;
      end.DiskEntries = rec.DiskEntries;
      end.TotalEntries = rec.TotalEntries;
      end.DirSize = rec.DirSize;
      end.DirOffset = rec.DirOffset;
      // An offset into an earlier part says nothing about positions in this file, so the check
      // needs both disks equal: offset 500 and size 200 require the end record at 700.
      if (end.DirDisk == end.ThisDisk && int64_t(end.DirOffset + end.DirSize) != endPos) return errZipFormat;
      return PlausibleDirectory(end) ? 0 : errZipFormat;
    }
    TZip64Locator loc;
    if (endPos < TZip64Locator::kSize) return errZipSignature;
    if (!ReadZipBytesAt(last, endPos - TZip64Locator::kSize, bytes, TZip64Locator::kSize)) return errRead;
    if (!TZip64Locator::Parse(bytes, loc)) return errZipSignature;
    // The size is tested first, since a negative difference cast to unsigned would let almost any
    // offset pass.
    if (size < TZip64EndRecord::kSize || loc.Zip64Offset > uint64_t(size - TZip64EndRecord::kSize))
      return errZipSignature;
    if (!ReadZipBytesAt(last, int64_t(loc.Zip64Offset), bytes, TZip64EndRecord::kSize)) return errRead;
    TZip64EndRecord z;
    if (!TZip64EndRecord::Parse(bytes, z)) return errZipSignature;
    end.ThisDisk = uint16_t(z.ThisDisk);
    end.DirDisk = uint16_t(z.DirDisk);
    end.DiskEntries = z.DiskEntries;
    end.TotalEntries = z.TotalEntries;
    end.DirSize = z.DirSize;
    end.DirOffset = z.DirOffset;
    // Here the directory must end at the Zip64 record, not at the end record. Testing the offset
    // first keeps the unsigned subtraction from wrapping.
    if (end.DirDisk == end.ThisDisk &&
        (end.DirOffset > loc.Zip64Offset || end.DirSize != loc.Zip64Offset - end.DirOffset))
      return errZipFormat;
    return PlausibleDirectory(end) ? 0 : errZipFormat;
  } catch (const EStreamError&) {
    return errRead;
  }
}
