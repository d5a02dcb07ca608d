#include "engine/formats/split_archive.h"

#include <QList>
#include <functional>

#include "engine/formats/zip_directory_end.h"
#include "engine/core/run_host.h"
#include "engine/formats/zip_records.h"
#include "foundation/ext_file_stream.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"

namespace {
constexpr int kCopyBufferSize = 256 * 1024;
constexpr int kRenameAttempts = 26;

// The part names followed by the archive's own name.
QList<QString> ArchiveFiles(const QString& zipName, int count) {
  QList<QString> files;
  for (int i = 0; i < count; ++i) files.append(GetZipSegmentName(zipName, i));
  files.append(ExtendedLengthPath(zipName));
  return files;
}

// The parts and the last file of an existing archive; a Windows code.
int ExistingArchiveFiles(const QString& zipName, QList<QString>& files) {
  if (!FileExistsXL(zipName)) return ERROR_FILE_NOT_FOUND;
  try {
    files = ArchiveFiles(zipName, GetZipSegmentCount(zipName));
  } catch (const EExtFileStreamError& e) {
    return e.ErrorCode;
  }
  return 0;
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
  QList<QString> files;
  if (ExistingArchiveFiles(zipName, files) != 0) return FileSizeXL(zipName);
  int64_t size = 0;
  for (const QString& f : files) size += FileSizeXL(f);
  return size;
}

int DeleteZipArchive(const QString& zipName, int count) {
  if (!FileExistsXL(zipName)) return 0;
  QList<QString> files = ArchiveFiles(zipName, count);
  if (count < 0) {
    if (int e = ExistingArchiveFiles(zipName, files)) return e;
  }
  for (const QString& f : files)
    if (int e = DeleteExistingFileXL(f, false)) return e;
  return 0;
}

int CopyZipArchive(const QString& sourceName, const QString& destName) {
  QList<QString> from;
  if (int e = ExistingArchiveFiles(sourceName, from)) return e;
  const QList<QString> to = ArchiveFiles(destName, int(from.size()) - 1);
  try {
    for (qsizetype i = 0; i < from.size(); ++i) CopyFileCheckedXL(from[i], to[i], -1, kCopyBufferSize);
  } catch (const ECopyError& e) {
    return e.ErrorCode;
  }
  return 0;
}

namespace {
// Rename, retried after WaitSeconds * 40 ms while Attempts (for the whole
// archive) last.
int RenameWithRetries(const std::function<int()>& rename, int waitSeconds, int& attempts) {
  int e = rename();
  while (e != 0 && waitSeconds > 0 && attempts < kRenameAttempts) {
    ++attempts;
    RunHost::current().sleepMs(waitSeconds * 1000 / 25);
    e = rename();
  }
  return e;
}
}  // namespace

int RenameZipArchive(const QString& oldName, const QString& newName, int waitSeconds) {
  QList<QString> from;
  if (int e = ExistingArchiveFiles(oldName, from)) return e;
  const QList<QString> to = ArchiveFiles(newName, int(from.size()) - 1);
  int attempts = 0;
  for (qsizetype i = 0; i < from.size(); ++i) {
    const int e = RenameWithRetries([&] { return RenameFileXL(from[i], to[i]); }, waitSeconds, attempts);
    if (e != 0) {
      // Put back what was moved so that the archive keeps one set of names.
      for (qsizetype j = i - 1; j >= 0; --j) RenameFileXL(to[j], from[j]);
      return e;
    }
  }
  return 0;
}

int ReplaceZipArchive(const QString& oldName, const QString& newName, int waitSeconds) {
  QList<QString> from;
  if (int e = ExistingArchiveFiles(oldName, from)) return e;
  const int newParts = int(from.size()) - 1;
  const QList<QString> to = ArchiveFiles(newName, newParts);
  int attempts = 0;
  for (qsizetype i = 0; i < from.size(); ++i) {
    if (int e = RenameWithRetries([&] { return ReplaceFileName(from[i], to[i]); }, waitSeconds, attempts)) return e;
  }
  // The replaced archive's further parts, up to the first that is not there.
  for (int i = newParts;; ++i) {
    const QString part = GetZipSegmentName(newName, i);
    if (!FileExistsXL(part, false)) break;
    if (int e = DeleteExistingFileXL(part, true)) return e;
  }
  return 0;
}
