/*
 * Answers questions about folders and counts or deletes whole trees, on top of the
 * FindFirst/FindNext listing. The yes/no tests stop at the first entry that decides them, while
 * the walks collect a folder's listing into lists before they go down or delete. Both walks keep
 * the root fixed and pass the path below it as a second argument, empty at the root itself.
 * Deletion goes depth first and adds to one set of counts shared by the whole recursion.
 */
#include "foundation/directory_walk.h"

#include <QStringList>

#include "foundation/path_utils.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"
#include "platform/symbolic_links.h"

namespace {

// A link to a folder can carry both bits, so the masked value must equal the folder bit alone.
bool IsRealFolder(const TSearchRec& sr) { return (sr.Attr & (faDirectory | faSymLink)) == faDirectory; }

// True when the listing of Dir holds an entry (not a dot entry) that Accept takes.
template <typename TAccept>
bool ListingHas(const QString& dir, TAccept accept) {
  TSearchRec sr;
  if (FindFirst(AddTrailingDelimiter(dir) + QStringLiteral("*.*"), faAnyFile, sr) != 0) return false;
  do
    if (IsNotDotDir(sr.Name) && accept(sr)) return true;
  while (FindNext(sr) == 0);
  return false;
}

// Names of the entries of Pattern with Attr, dot entries left out, split into real
// folders and everything else (files and links).
void ListEntries(const QString& pattern, int attr, QStringList* folders, QStringList& others) {
  TSearchRec sr;
  if (FindFirst(pattern, attr, sr) != 0) return;
  do {
    if (!IsNotDotDir(sr.Name)) continue;
    if (!IsRealFolder(sr))
      others.append(sr.Name);
    else if (folders)
      folders->append(sr.Name);
  } while (FindNext(sr) == 0);
}

int CountIn(const QString& dir, const QString& subDir, bool recursive, const QString& ext) {
  QString folder = IncludeTrailingPathDelimiter(AddTrailingDelimiter(dir) + subDir);
  int count = 0;
  if (recursive) {
    // Subfolders come from a listing of their own without Ext: a folder named src would not match
    // a pattern for txt.
    QStringList folders, others;
    ListEntries(folder + QStringLiteral("*.*"), faAnyFile, &folders, others);
    for (const QString& name : folders) count += CountIn(dir, AddTrailingDelimiter(subDir) + name, recursive, ext);
  }
  QStringList files;
  ListEntries(ExpandToDir(folder, QStringLiteral("*"), ext), faAnyFileNoDirs, nullptr, files);
  return count + int(files.size());
}

// The subfolders go first, since a folder can be removed only when empty. DeleteRoot matters only
// at the root, where SubDir is empty; a deeper folder is tried whenever its own files are gone.
void DeleteIn(const QString& dir, const QString& subDir, bool deleteRoot, TDeleteCounts& c) {
  QString folder = subDir.isEmpty() ? dir : AddTrailingDelimiter(dir) + subDir;
  if (!DirectoryExists(folder)) return;
  QStringList folders, others;
  ListEntries(AddTrailingDelimiter(folder) + QStringLiteral("*.*"), faAnyFile, &folders, others);
  for (const QString& name : folders) DeleteIn(dir, AddTrailingDelimiter(subDir) + name, deleteRoot, c);

  // Read-only does not keep a name from being removed here, so no attribute is changed.
  bool allDeleted = true;
  for (const QString& name : others) {
    if (DeleteFilePath(AddTrailingDelimiter(folder) + name) == 0) {
      ++c.Files;
    } else {
      ++c.Errors;
      allDeleted = false;
    }
  }
  // A file that stayed spares this folder a hopeless removal, but the parent is not told and still
  // tries its own. With a/b/f undeletable and DeleteRoot set, f counts one error, b is not tried,
  // and a and the root add one each: 3.
  if (!allDeleted || (subDir.isEmpty() && !deleteRoot)) return;
  // A root given as a link was emptied through it; the link itself goes, not its target.
  QString last = ExcludeTrailingPathDelimiter(folder);
  int code = subDir.isEmpty() && IsSymbolicLink(last) ? DeleteFilePath(last) : RemoveDirectoryPath(last);
  code == 0 ? ++c.Folders : ++c.Errors;
}

}  // namespace

bool IsEmptyDirectory(const QString& dir) {
  return !ListingHas(dir, [](const TSearchRec&) { return true; });
}

bool HasNoSubDirs(const QString& dir) {
  return !ListingHas(dir, [](const TSearchRec& sr) { return (sr.Attr & faDirectory) != 0; });
}

bool CheckDirectory(const QString& dir, int& errorCode) {
  if (!DirectoryExists(dir)) {
    errorCode = 3;
    return false;
  }
  TSearchRec sr;
  errorCode = FindFirst(AddTrailingDelimiter(dir) + QStringLiteral("*.*"), faAnyFile, sr);
  FindClose(sr);
  return errorCode == 0;
}

bool CanListDirectory(const QString& dir) {
  int code;
  return CheckDirectory(dir, code);
}

int CountFiles(const QString& dir, bool recursive, const QString& ext) {
  return CountIn(dir, QString(), recursive, ext.isEmpty() ? QStringLiteral("*") : ext);
}

bool DeleteDirectoryTree(const QString& dir, bool deleteRoot) {
  TDeleteCounts c;
  return DeleteDirectoryTree(dir, deleteRoot, c);
}

bool DeleteDirectoryTree(const QString& dir, bool deleteRoot, TDeleteCounts& counts) {
  // Errors left from an earlier call would otherwise make a successful run return false.
  counts = TDeleteCounts{};
  DeleteIn(dir, QString(), deleteRoot, counts);
  return counts.Errors == 0;
}
