#include "foundation/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "foundation/file_attribute_data.h"
#include "foundation/file_copy.h"
#include "foundation/path_utils.h"
#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"

namespace {

[[noreturn]] void Raise(const char* fmt, const QString& name, int code) {
  throw ECopyError(TryFormat(QString::fromLatin1(fmt), {DisplayFileName(name)}), code);
}

}  // namespace

void CopyFileChecked(const QString& source, const QString& dest, int attr, int bufSize) {
  if (source == dest || SameFile(source, dest)) return;
  if (!FileExists(source) || dest.isEmpty()) Raise("File not found: \"%s\"", source, ERROR_FILE_NOT_FOUND);
  if (bufSize <= 0) bufSize = 65536;
  std::vector<char> buf(static_cast<size_t>(bufSize));

  FILETIME writeTime;
  GetFileWriteTime(source, writeTime);
  int attrs = attr >= 0 ? attr : FileGetAttr(source, true);
  struct stat srcStat;
  mode_t mode = StatPath(source, srcStat) == 0 ? (srcStat.st_mode & 0777) : 0644;

  std::unique_ptr<TExtFileStream> in;
  try {
    in = std::make_unique<TExtFileStream>(source, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    Raise("Error opening \"%s\"", source, e.ErrorCode);
  }
  if (DirectoryExists(dest)) Raise("Error creating \"%s\"", dest, ERROR_ACCESS_DENIED);

  // The old destination stays until the copy is complete.
  TReplaceFile file;
  if (int c = file.Open(dest, true)) Raise("Error creating \"%s\"", dest, c);
  int64_t n = 0;
  {
    const int fd = file.DupHandle();
    if (fd < 0) Raise("Error creating \"%s\"", dest, GetLastWinError());
    THandleStream out(fd);
    do {
      n = in->Read(buf.data(), bufSize);
      if (n < 0) Raise("Error reading from \"%s\"", source, WinErrorFromErrno(in->LastErrno()));
      int64_t written = out.Write(buf.data(), n);
      if (written < 0) Raise("Error writing to \"%s\"", dest, WinErrorFromErrno(out.LastErrno()));
      if (written < n) Raise("Error writing to \"%s\"", dest, ERROR_DISK_FULL);
    } while (n == bufSize);
    if (int c = out.Close()) Raise("Error writing to \"%s\"", dest, c);
  }
  in.reset();
  // The owner keeps write access until the time is set; FileSetAttr applies read-only.
  if (::fchmod(file.Handle(), mode | S_IWUSR) != 0)
    Raise("Error setting attributes of \"%s\"", dest, WinErrorFromErrno(errno));
  // The mode comes from the source; owner and attributes stay those of a file replaced.
  if (int c = file.Commit(rkOwner | rkXattrs)) Raise("Error writing to \"%s\"", dest, c);
  if (int c = SetFileWriteTimeChecked(dest, writeTime, true)) Raise("Error setting timestamps of \"%s\"", dest, c);
  if (int c = FileSetAttr(dest, attrs, true)) Raise("Error setting attributes of \"%s\"", dest, c);
}

QString FileAttrToStr(uint16_t attr) {
  QString s;
  s += (attr & faReadOnly) ? QLatin1Char('r') : QLatin1Char('-');
  s += (attr & faArchive) ? QLatin1Char('a') : QLatin1Char('-');
  s += (attr & faHidden) ? QLatin1Char('h') : QLatin1Char('-');
  s += (attr & faSysFile) ? QLatin1Char('s') : QLatin1Char('-');
  if (attr & faSymLink) s += QLatin1Char('L');
  return s;
}

bool EraseFile(const QString& name) {
  if (!FileExists(name) && !PathExists(name)) return true;
  // Read-only does not keep a file from being deleted here; unlink needs only the folder.
  int code = DeleteFilePath(name);
  return code == 0 || code == ERROR_FILE_NOT_FOUND;
}

bool DeleteFileIfExists(const QString& name) {
  if (!FileExists(name)) return true;
  return DeleteFilePath(name) == 0;
}

namespace {
template <typename Pred>
int DeleteMatching(const QString& dir, const QString& mask, Pred wanted) {
  QString base = AddTrailingDelimiter(dir);
  TSearchRec sr;
  int count = 0;
  if (FindFirst(base + mask, faAnyFileNoDirs, sr) != 0) return 0;
  do {
    if (sr.Attr & faDirectory) continue;
    if (wanted(sr) && EraseFile(base + sr.Name)) ++count;
  } while (FindNext(sr) == 0);
  FindClose(sr);
  return count;
}
}  // namespace

int DeleteFilesByMask(const QString& dir, const QString& mask) {
  return DeleteMatching(dir, mask, [](const TSearchRec&) { return true; });
}

int DeleteFilesOlder(const QString& dir, const QString& mask, TDateTime date) {
  return DeleteMatching(dir, mask, [&](const TSearchRec& sr) {
    TDateTime local;
    return FileTimeToLocalDateTime(sr.FindData.ftLastWriteTime, local) && local < date;
  });
}
