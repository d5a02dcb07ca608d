/*
 * Lists local folders and builds on those listings to find archives and finish archive switches.
 * EachListed is the base of the listings that carry size and time, while EachKind reads the
 * directory directly and gives names and kinds alone. Both pass one reused record to a callback,
 * and the collecting variants are callbacks that fill a vector. WalkFolderTree touches no disk
 * itself: its visitor supplies the subfolders.
 */
#include "tools/backup_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/formats/split_archive.h"
#include "foundation/file_time.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/win_errors.h"
#include "run/log_names.h"

bool IsDots(const QString& name) { return name == QLatin1String(".") || name == QLatin1String(".."); }
bool IsFolder(const TListed& e) { return e.Attr & faDirectory; }
bool IsLink(const TListed& e) { return e.Attr & faSymLink; }

int EachListed(const QString& dir, const QString& pattern, int attr, const std::function<bool(const TListed&)>& each) {
  TSearchRec sr;
  const int code = FindFirstXL(IncludeTrailingPathDelimiter(dir) + pattern, attr, sr);
  if (code != 0) return code;
  TListed e;
  do {
    if (IsDots(sr.Name)) continue;
    e.Name = sr.Name;
    e.Attr = sr.Attr;
    e.Size = sr.Size;
    e.Time = FileTimeToUnixTime(sr.FindData.ftLastWriteTime);
    // A stop still passes through FindClose and returns 0, like a listing read to its end.
    if (!each(e)) break;
  } while (FindNext(sr) == 0);
  FindClose(sr);
  return 0;
}

namespace {

// 0 with the entries, else FindFirst's code.
int ReadFolder(const QString& dir, const QString& pattern, int attr, std::vector<TListed>& out) {
  out.clear();
  return EachListed(dir, pattern, attr, [&out](const TListed& e) {
    out.push_back(e);
    return true;
  });
}

}  // namespace

std::vector<TListed> ListFolder(const QString& dir, const QString& pattern, int attr) {
  std::vector<TListed> out;
  ReadFolder(dir, pattern, attr, out);
  return out;
}

bool ListEntries(const QString& dir, std::vector<TListed>& out) { return ListEntries(dir, out, faAnyFile); }

bool ListEntries(const QString& dir, std::vector<TListed>& out, int attr) {
  const int code = ReadFolder(dir, QStringLiteral("*"), attr, out);
  // A folder without a match is a successful, empty listing; other codes mean it could not be
  // read.
  return code == 0 || code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES;
}

bool EachEntry(const QString& dir, int attr, const std::function<bool(const TListed&)>& each) {
  const int code = EachListed(dir, QStringLiteral("*"), attr, each);
  return code == 0 || code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES;
}

bool EachKind(const QString& dir, const std::function<bool(TKindListed&)>& each) {
  // The root "/" is passed as it is, since trimming could leave an empty path.
  const int fd = OpenFolderToList(dir.size() > 1 ? ExcludeTrailingPathDelimiter(dir) : dir);
  if (fd < 0) return false;
  // On success the stream owns fd and closedir closes it; on failure fd must be closed here.
  DIR* const folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return false;
  }
  TKindListed k;
  // readdir64 returns null both at the end and on an error, and errno alone tells them apart, so
  // it must be 0 before the call.
  errno = 0;
  while (const struct dirent64* e = ::readdir64(folder)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {  // gone meanwhile
        // Cleared so that a vanished entry does not make the whole listing count as failed.
        errno = 0;
        continue;
      }
      // Sockets, devices and pipes share DT_FIFO here, as all of them end as kOther.
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
    }
    k.Kind = type == DT_DIR   ? TKindListed::kFolder
             : type == DT_LNK ? TKindListed::kLink
             : type == DT_REG ? TKindListed::kFile
                              : TKindListed::kOther;
    k.Name = DecodeFileName(n);
    if (!each(k)) break;
    errno = 0;
  }
  // Read before closedir, which may change errno.
  const bool read = errno == 0;
  ::closedir(folder);
  return read;
}

bool ListKinds(const QString& dir, std::vector<TKindListed>& out) {
  out.clear();
  return EachKind(dir, [&out](TKindListed& k) {
    out.push_back(std::move(k));
    return true;
  });
}

bool FolderEntry(const QString& dir, TListed& e) {
  TSearchRec sr;
  if (FindEntry(ExcludeTrailingPathDelimiter(dir), faAnyFile, sr) != 0) return false;
  e = {sr.Name, sr.Attr, sr.Size, FileTimeToUnixTime(sr.FindData.ftLastWriteTime)};
  FindClose(sr);
  return true;
}

QString ZipNameMask(const QString& zipName) {
  const qsizetype percent = zipName.indexOf(QLatin1Char('%'));
  return percent < 0 ? zipName : zipName.left(percent) + QLatin1Char('*');
}

QString NewestArchive(const QString& dir, const QString& name) {
  if (!name.contains(QLatin1Char('*')) || dir.contains(QLatin1Char('%'))) return name;
  QString found = name;
  int64_t newest = 0;
  for (const TListed& e : ListFolder(AddTrailingDelimiter(dir), name, faAnyFileNoDirs)) {
    // The first match is taken whatever its time; a later one must be strictly newer, so equal
    // times keep the first listed.
    if (IsLink(e) || (found != name && e.Time <= newest)) continue;
    found = e.Name;
    newest = e.Time;
  }
  return found;
}

QString RootFolderArchive(const QString& dir, const QString& root, const QString& zipName, const QString& volume,
                          int count) {
  const qsizetype dash = zipName.indexOf(QLatin1Char('-'));
  QString rest;
  // With a zip name "x-b%c" the part "-b%c" becomes "-b*", and the root goes in front. Without a
  // dash the rest stays empty and the root alone gives the name.
  if (dash >= 0) ExpandDestPlaceholders(ZipNameMask(zipName.mid(dash)), volume, count, rest);
  return NewestArchive(dir, AddFileExt(root + rest, QStringLiteral(".zip"), 0));
}

TDateTime UnixToLocalTime(int64_t unixTime) {
  FILETIME ft;
  // Times before 1970 become 0 and those beyond 32 bits the largest value, instead of wrapping in
  // the cast.
  UnixTimeToFileTime(uint32_t(std::clamp<int64_t>(unixTime, 0, UINT32_MAX)), ft);
  return FileTimeToLocalDateTimeDef(ft);
}

void WalkFolderTree(const QString& rel, const std::function<void(const QString& rel, QStringList& subfolders)>& visit,
                    const std::function<bool()>& stopped, const std::function<void()>& between) {
  struct TLevel {
    QStringList names;  // the subfolders of the folder Rel held Length characters long
    qsizetype next = 0;
    qsizetype length = 0;
  };
  std::vector<TLevel> pending;
  QString current = rel;
  for (;;) {
    if (stopped && stopped()) return;
    QStringList subfolders;
    visit(current, subfolders);
    if (between) between();
    if (!subfolders.isEmpty()) pending.push_back({std::move(subfolders), 0, current.size()});
    while (!pending.empty() && pending.back().next >= pending.back().names.size()) pending.pop_back();
    if (pending.empty()) return;
    TLevel& level = pending.back();
    // Drops the path of the sibling walked before. With "a/" holding b and c, length is 2: "a/b/"
    // is cut to "a/" and becomes "a/c/".
    current.truncate(level.length);
    current += level.names[level.next++] + QLatin1Char('/');
  }
}

int FinishArchiveSwitches(const QString& dir, bool tree) {
  int result = 0;
  QStringList folders{dir};
  std::vector<TListed> entries;
  while (!folders.isEmpty()) {
    const QString folder = folders.takeLast();
    const int e = FinishZipSwitches(folder);
    // Keeps the first failure while the remaining folders are still handled.
    if (result == 0) result = e;
    // A folder that cannot be listed is skipped without changing the result.
    if (!tree || !ListEntries(folder, entries)) continue;
    for (const TListed& entry : entries)
      if (IsFolder(entry) && !IsLink(entry)) folders << IncludeTrailingPathDelimiter(folder) + entry.Name;
  }
  return result;
}
