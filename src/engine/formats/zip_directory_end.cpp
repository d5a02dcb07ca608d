#include "engine/formats/zip_directory_end.h"

#include "engine/file_errors.h"
#include "engine/formats/zip_records.h"

bool NeedsZip64End(const TZipDirectoryEnd& end, uint64_t position) {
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
    loc.TotalDisks = end.ThisDisk + 1;
    out = z.Bytes() + loc.Bytes();
    rec.ThisDisk = rec.DirDisk = kZipMax16;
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

int ReadZipDirectoryEnd(TStream& last, TZipDirectoryEnd& end) {
  try {
    int64_t size = last.Size();
    int64_t endPos = size - TZipEndRecord::kSize;
    QByteArray bytes;
    if (endPos < 0) return errZipSignature;
    if (!ReadZipBytesAt(last, endPos, bytes, TZipEndRecord::kSize)) return errRead;
    TZipEndRecord rec;
    if (!TZipEndRecord::Parse(bytes, rec)) return errZipSignature;
    if (!rec.PointsToZip64()) {
      end.ThisDisk = rec.ThisDisk;
      end.DirDisk = rec.DirDisk;
      end.DiskEntries = rec.DiskEntries;
      end.TotalEntries = rec.TotalEntries;
      end.DirSize = rec.DirSize;
      end.DirOffset = rec.DirOffset;
      if (end.DirDisk == end.ThisDisk && int64_t(end.DirOffset + end.DirSize) != endPos) return errZipFormat;
      return 0;
    }
    TZip64Locator loc;
    if (endPos < TZip64Locator::kSize) return errZipSignature;
    if (!ReadZipBytesAt(last, endPos - TZip64Locator::kSize, bytes, TZip64Locator::kSize)) return errRead;
    if (!TZip64Locator::Parse(bytes, loc)) return errZipSignature;
    if (size < TZip64EndRecord::kSize || loc.Zip64Offset > uint64_t(size - TZip64EndRecord::kSize))
      return errZipSignature;
    if (!ReadZipBytesAt(last, int64_t(loc.Zip64Offset), bytes, TZip64EndRecord::kSize)) return errRead;
    TZip64EndRecord z;
    if (!TZip64EndRecord::Parse(bytes, z)) return errZipSignature;
    end.ThisDisk = uint16_t(z.ThisDisk);
    end.DirDisk = uint16_t(z.DirDisk);
    end.DiskEntries = z.DiskEntries;
    end.TotalEntries = uint32_t(z.TotalEntries);
    end.DirSize = z.DirSize;
    end.DirOffset = z.DirOffset;
    return 0;
  } catch (const EStreamError&) {
    return errRead;
  }
}
