#pragma once
// What the walks over a source folder (the scan, the selection listing) share:
// whether they enter a folder reached through a link, and which folders they
// have open on their current path. Main thread; one object per walk.
#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <utility>
#include <vector>

// Whether a walk enters Dir, and the real folder it hands to Dir's subfolders
// (RealPath): Dir itself, or for a link below the entry's root (IsSub) its
// target. Such a link is followed only with AllowLinks, and not when
// RealParent, the real folder the walk came through, lies at or below the
// target (the link leads back up the walk).
bool EnterFolderLink(const QString& dir, bool isSub, bool allowLinks, const QString& realParent, QString& realPath);

// The folders open on a walk's current path, by identity, so that a walk that
// follows links (or crosses bind mounts) never enters one of them twice.
class TOpenFolders {
 public:
  // False when Dir is no folder (links followed) or is open already; else Dir
  // stays open until the matching Leave.
  bool Enter(const QString& dir);
  // The same for a folder the walk holds open, by its status St.
  bool Enter(const struct stat& st);
  void Leave() { open_.pop_back(); }

 private:
  std::vector<std::pair<dev_t, ino_t>> open_;
};
