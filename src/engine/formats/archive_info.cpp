#include "engine/formats/archive_info.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#include "engine/formats/split_archive.h"
#include "engine/formats/zip_directory_end.h"
#include "engine/formats/zip_names.h"
#include "engine/formats/zip_records.h"
#include "foundation/date_time.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_time.h"
#include "foundation/long_path.h"

namespace {
// The first central record of an archive of one file without Zip64 records;
// false when there is none or it cannot be read.
bool ReadFirstCentralRecord(TStream& source, TZipCentralRecord& record) {
  try {
    TZipEndRecord end;
    if (FindZipEndRecord(source, end) < 0 || end.PointsToZip64() || end.ThisDisk != 0 || end.TotalEntries == 0)
      return false;
    return source.Seek(end.DirOffset, TSeekOrigin::soBeginning) == int64_t(end.DirOffset) &&
           ReadZipCentralRecord(source, record) == 0;
  } catch (const EStreamError&) {
    return false;
  }
}
}  // namespace

bool ReadZipLocalHeader(TStream& source, TZipFileInfo& info) {
  try {
    TZipLocalHeader h;
    if (!ReadZipLocalRecord(source, h)) return false;
    uint64_t uSize = h.USize, cSize = h.CSize;
    info.TimeStamp = h.TimeStamp;
    info.Crc = h.Crc;
    info.Flag = h.Flags;
    info.Method = h.Method;
    info.KeyMode = 0;
    info.AesMethod = zmDeflate;
    info.OwnMark = false;
    info.Filename = DecodeZipName(h.Name, h.Flags, kZipHostFat, h.Extra);
    for (const TZipExtraField& f : ParseZipExtraFields(h.Extra)) {
      if (f.Tag == kZip64Tag) {
        ApplyZip64Field(f.Data, uSize, cSize, nullptr);
      } else if (f.Tag == kZipAesTag) {
        TPKExtraEncField aes;
        if (TPKExtraEncField::FromData(f.Data, aes)) {
          info.KeyMode = aes.Mode;
          info.AesMethod = aes.Method;
        }
      } else if (IsZipOwnMark(f)) {
        info.OwnMark = true;
      }
    }
    info.CSize = int64_t(cSize);
    info.USize = int64_t(uSize);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

int64_t ReadZipEntryCount(TStream& source) {
  try {
    QByteArray bytes;
    TZipEndRecord end;
    const int64_t endPos = FindZipEndRecord(source, end);
    if (endPos < 0) return -1;
    int64_t count = end.TotalEntries;
    if (end.PointsToZip64()) {
      TZip64Locator locator;
      TZip64EndRecord z64;
      if (!ReadZipBytesAt(source, endPos - TZip64Locator::kSize, bytes, TZip64Locator::kSize) ||
          !TZip64Locator::Parse(bytes, locator) ||
          !ReadZipBytesAt(source, int64_t(locator.Zip64Offset), bytes, TZip64EndRecord::kSize) ||
          !TZip64EndRecord::Parse(bytes, z64))
        return -1;
      count = int64_t(z64.TotalEntries);
    }
    source.Seek(0, TSeekOrigin::soBeginning);
    return count;
  } catch (const EStreamError&) {
    return -1;
  }
}

int64_t ZipDirectoryStart(TStream& last) {
  try {
    TZipDirectoryEnd end;
    if (ReadZipDirectoryEnd(last, end) != 0 || end.DirDisk != end.ThisDisk || end.DiskEntries != end.TotalEntries)
      return -1;
    return int64_t(end.DirOffset);
  } catch (const EStreamError&) {
    return -1;
  }
}

bool ReadZipFileNames(TStream& last, QStringList& names) {
  names.clear();
  try {
    TZipDirectoryEnd end;
    if (ReadZipDirectoryEnd(last, end) != 0 || end.DirDisk != end.ThisDisk || end.DiskEntries != end.TotalEntries)
      return false;
    const int64_t start = int64_t(end.DirOffset);
    if (start < 0 || last.Seek(start, TSeekOrigin::soBeginning) != start) return false;
    // Every record takes bytes of the directory: a count that lies ends at its end.
    for (uint64_t i = 0; i < end.TotalEntries; ++i) {
      TZipCentralRecord record;
      if (ReadZipCentralRecord(last, record) != 0 || (record.Flags & zfEncryptedName)) return false;
      const QString name = DecodeZipName(record.Name, record.Flags, uint8_t(record.VersionMadeBy >> 8), record.Extra);
      if (!name.endsWith(QLatin1Char('/'))) names << name;
    }
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

int64_t TFileTailStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= size_) return 0;
  if (pos_ < start_) throw EReadError("The bytes before the end of the file are not at hand");
  const int64_t n = std::min(count, size_ - pos_);
  std::memcpy(buffer, bytes_.constData() + (pos_ - start_), size_t(n));
  pos_ += n;
  return n;
}

int64_t TFileTailStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
  if (base + offset < 0) return -1;
  pos_ = base + offset;
  return pos_;
}

int GetZipFileInfo(const QString& fileName, TGzFileInfo& info) {
  int result = 2;
  info.Origin = poForeign;
  try {
    if (!FileExistsXL(fileName)) return result;
    TExtFileStream file(ExtendedLengthPath(fileName), fmOpenRead | fmShareDenyNone);
    info.UnixTime = uint32_t(DateTimeToUnixTime(Now()));
    info.Count = ReadZipEntryCount(file);
    TZipFileInfo first;
    if (info.Count > 0 && ReadZipLocalHeader(file, first)) {
      info.Filename = first.Filename;
      info.UnixTime = uint32_t(DosTimeToUnixTime(int(first.TimeStamp)));
      info.Encrypted = first.Flag & zfEncrypted;
      info.CSize = first.CSize;
      info.USize = first.USize;
      info.EncMode = first.KeyMode;
      result = info.Count == 1 && (first.Flag & zfSingleFile) ? 0 : 1;
      info.Origin = result != 0 ? poForeign : first.OwnMark ? poOwn : poEarlier;
      // Only the central record says which system made the entry, and so
      // how a name without the UTF-8 flag reads.
      TZipCentralRecord central;
      if (ReadFirstCentralRecord(file, central) && central.Offset == 0)
        info.Filename = DecodeZipName(central.Name, central.Flags, uint8_t(central.VersionMadeBy >> 8), central.Extra);
    }
  } catch (const EInOutError&) {
    return 2;
  }
  if (result != 2) info.Attr = uint16_t(FileGetAttrXL(ExtendedLengthPath(fileName), true));
  return result;
}

bool IsSingleFileZip(const QString& name) {
  TGzFileInfo info;
  return GetZipFileInfo(name + QStringLiteral(".zip"), info) == 0;
}

bool IsZipEncrypted(const QString& zipName, int& keyMode) {
  keyMode = -1;
  int count = GetZipSegmentCount(zipName);
  TExtFileStream file(count > 0 ? GetZipSegmentName(zipName, 0) : ExtendedLengthPath(zipName),
                      fmOpenRead | fmShareDenyNone);
  try {
    uint32_t marker = 0;
    if (file.Read(&marker, 4) != 4 || qFromLittleEndian(marker) != kZipSplitMarker)
      file.Seek(0, TSeekOrigin::soBeginning);
  } catch (const EStreamError&) {
    return false;
  }
  TZipFileInfo info;
  if (!ReadZipLocalHeader(file, info)) return false;
  keyMode = info.KeyMode;
  return info.Flag & zfEncrypted;
}

bool IsZipFile(const QString& fileName) { return fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive); }
