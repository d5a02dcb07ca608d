#pragma once
// Folder listings of a local backup for the tools' scans: entries with their
// last write times, and the folder itself as its parent lists it. Links
// describe themselves (faSymLink). Any thread; nothing raises.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/date_time.h"

struct TListed {
  QString Name;
  int Attr = 0;
  int64_t Size = 0;
  int64_t Time = 0;  // last write, Unix seconds
};

bool IsDots(const QString& name);
bool IsFolder(const TListed& e);
bool IsLink(const TListed& e);

// Hands Each the entries of Dir matching Pattern one at a time, in the
// folder's order, "." and ".." left out, holding no listing: a folder of many
// files costs no memory per file. Each returns false to stop. 0, or
// FindFirst's code.
int EachListed(const QString& dir, const QString& pattern, int attr, const std::function<bool(const TListed&)>& each);
// The entries of Dir matching Pattern in the folder's order, "." and ".." left out.
std::vector<TListed> ListFolder(const QString& dir, const QString& pattern, int attr);
// The same for every entry; false when Dir cannot be listed.
bool ListEntries(const QString& dir, std::vector<TListed>& out);
// The same with the listing's filter and request bits Attr (platform/file_find.h).
bool ListEntries(const QString& dir, std::vector<TListed>& out, int attr);
// Every entry of Dir one at a time (EachListed), with ListEntries' result.
bool EachEntry(const QString& dir, int attr, const std::function<bool(const TListed&)>& each);
// An entry's name and kind as the folder's listing tells them: a status call
// only where the file system does not give the kind.
struct TKindListed {
  enum TKind : uint8_t { kFile, kFolder, kLink, kOther };
  QString Name;
  TKind Kind = kFile;
};
// Every entry of Dir in the folder's order, "." and ".." left out, without
// a status call per entry; false when Dir cannot be listed.
bool ListKinds(const QString& dir, std::vector<TKindListed>& out);
// The same one entry at a time, holding no listing; Each may take the name
// and returns false to stop. False when Dir cannot be read.
bool EachKind(const QString& dir, const std::function<bool(TKindListed&)>& each);
// The folder itself as its parent lists it; false when it is missing.
bool FolderEntry(const QString& dir, TListed& e);
// The archive names a zip name pattern stands for: the text before its
// first placeholder followed by "*", or the name itself without one.
QString ZipNameMask(const QString& zipName);
// The single archive in Dir the backup wrote: Name itself, or for a name
// holding a mask the newest archive matching it (the mask when none does).
QString NewestArchive(const QString& dir, const QString& name);
// The archive the backup wrote in Dir for the root folder Root: Root and the
// part of ZipName from its first "-" on, expanded with Volume and Count; with
// a placeholder there, the newest archive of that name.
QString RootFolderArchive(const QString& dir, const QString& root, const QString& zipName, const QString& volume,
                          int count);

// Unix seconds as a local date and time.
TDateTime UnixToLocalTime(int64_t unixTime);

// Walks the folder Rel (empty, or ending with "/") and the folders below it,
// depth first, without recursion: Visit handles one folder and appends the
// names of its subfolders to enter, in the order they are to be walked.
// What waits is the names still to walk, never a path per level, so memory
// grows with the folders, not with the depth times a path's length. Stopped
// is asked before every folder; Between runs after each folder.
void WalkFolderTree(const QString& rel, const std::function<void(const QString& rel, QStringList& subfolders)>& visit,
                    const std::function<bool()>& stopped, const std::function<void()>& between = {});

// Completes or undoes the switches of split archives that killed backups left
// half done in Dir, and with Tree in every folder below it (links are not
// followed), so that every archive there is whole. 0, or the Windows code of
// the first failure (its journal stays).
int FinishArchiveSwitches(const QString& dir, bool tree);
