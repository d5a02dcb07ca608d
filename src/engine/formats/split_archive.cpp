#include "engine/formats/split_archive.h"

#include <sys/stat.h>

#include <QList>
#include <chrono>
#include <thread>

#include "engine/formats/zip_directory_end.h"
#include "engine/formats/zip_records.h"
#include "foundation/file_info.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_copy.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {
constexpr int kCopyBufferSize = 256 * 1024;
constexpr int kRenameAttempts = 26;

int DeleteExistingFile(const QString& name) { return FileExistsXL(name) ? DeleteFileXL(name, false) : 0; }

// A checked copy: the data, then the last-write time and the attributes.
int CopyPartFile(const QString& source, const QString& dest) {
  TFileData data;
  if (!GetFileData(source, data)) return ERROR_FILE_NOT_FOUND;
  if (int e = CopyStreamFile(source, dest, kCopyBufferSize)) return e;
  if (int e = SetFileTimestampsXL(dest, data.TimeStamps, true, false, true)) return e;
  return FileSetAttrXL(dest, int(data.FileAttr), true);
}

// The part names followed by the archive's own name.
QList<QString> ArchiveFiles(const QString& zipName, int count) {
  QList<QString> files;
  for (int i = 0; i < count; ++i) files.append(GetZipSegmentName(zipName, i));
  files.append(ExtendedLengthPath(zipName));
  return files;
}
}  // namespace

int GetZipSegmentCount(const QString& zipName) {
  TExtFileStream file(ExtendedLengthPath(zipName), fmOpenRead | fmShareDenyNone);
  QByteArray bytes;
  TZipEndRecord end;
  int64_t endPos = file.Size() - TZipEndRecord::kSize;
  if (!ReadZipBytesAt(file, endPos, bytes, TZipEndRecord::kSize) || !TZipEndRecord::Parse(bytes, end)) return 0;
  if (!end.PointsToZip64()) return end.ThisDisk;
  TZip64Locator locator;
  if (!ReadZipBytesAt(file, endPos - TZip64Locator::kSize, bytes, TZip64Locator::kSize) ||
      !TZip64Locator::Parse(bytes, locator) || locator.TotalDisks == 0)
    return 0;
  return int(locator.TotalDisks - 1);
}

QString GetZipSegmentName(const QString& zipName, int index) {
  return ExtendedLengthPath(ReplaceFileExt(zipName, QStringLiteral("z%1").arg(index + 1, 2, 10, QLatin1Char('0'))));
}

int64_t GetZipArchiveSize(const QString& zipName) {
  struct stat st;
  if (StatPath(ExtendedLengthPath(zipName), st) != 0 || S_ISDIR(st.st_mode)) return 0;
  int count = 0;
  try {
    count = GetZipSegmentCount(zipName);
  } catch (const EExtFileStreamError&) {
  }
  int64_t size = 0;
  for (const QString& f : ArchiveFiles(zipName, count))
    if (StatPath(f, st) == 0) size += st.st_size;
  return size;
}

int DeleteZipArchive(const QString& zipName, int count) {
  if (!FileExistsXL(zipName)) return 0;
  if (count < 0) {
    try {
      count = GetZipSegmentCount(zipName);
    } catch (const EExtFileStreamError& e) {
      return e.ErrorCode;
    }
  }
  for (const QString& f : ArchiveFiles(zipName, count))
    if (int e = DeleteExistingFile(f)) return e;
  return 0;
}

int CopyZipArchive(const QString& sourceName, const QString& destName) {
  if (!FileExistsXL(sourceName)) return ERROR_FILE_NOT_FOUND;
  int count = 0;
  try {
    count = GetZipSegmentCount(sourceName);
  } catch (const EExtFileStreamError& e) {
    return e.ErrorCode;
  }
  QList<QString> from = ArchiveFiles(sourceName, count), to = ArchiveFiles(destName, count);
  for (qsizetype i = 0; i < from.size(); ++i)
    if (int e = CopyPartFile(from[i], to[i])) return e;
  return 0;
}

int RenameZipArchive(const QString& oldName, const QString& newName, int waitSeconds) {
  if (!FileExistsXL(oldName)) return ERROR_FILE_NOT_FOUND;
  int count = 0;
  try {
    count = GetZipSegmentCount(oldName);
  } catch (const EExtFileStreamError& e) {
    return e.ErrorCode;
  }
  QList<QString> from = ArchiveFiles(oldName, count), to = ArchiveFiles(newName, count);
  const auto delay = std::chrono::milliseconds(waitSeconds * 1000 / 25);
  int attempts = 0;
  for (qsizetype i = 0; i < from.size(); ++i) {
    int e = RenameFileXL(from[i], to[i]);
    while (e != 0 && waitSeconds > 0 && attempts < kRenameAttempts) {
      ++attempts;
      std::this_thread::sleep_for(delay);
      e = RenameFileXL(from[i], to[i]);
    }
    if (e != 0) {
      // Put back what was moved so that the archive keeps one set of names.
      for (qsizetype j = i - 1; j >= 0; --j) RenameFileXL(to[j], from[j]);
      return e;
    }
  }
  return 0;
}
