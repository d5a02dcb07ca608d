#pragma once
// One entry of a folder held open from the check of what it is to the change
// of its properties: opened without following a link at it (O_PATH |
// O_NOFOLLOW), described by that descriptor, and changed through it. A name
// swapped for a link or for another file after the open changes nothing but
// the entry that was checked. For the calls that take no O_PATH descriptor
// (chmod, extended attributes) Path() names the entry through /proc, which
// leads to this file and never on through a link. Thread-safe per object;
// errno codes.
#include <sys/stat.h>
#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <ctime>

// What a TOpenEntry opened by path does with a link at the path's last part.
enum class TLinkAtEntry {
  Own,     // the link is the entry
  Follow,  // followed, except below a confined tree (a source named through a link)
};

class TOpenEntry {
 public:
  // Name in the open folder Dir (AT_FDCWD: Name is a path); a link there is the entry.
  TOpenEntry(int dir, const char* name);
  // Path, resolved as TPathAt resolves it (platform/path_at.h).
  explicit TOpenEntry(const QString& path, TLinkAtEntry link = TLinkAtEntry::Own);
  ~TOpenEntry();
  TOpenEntry(const TOpenEntry&) = delete;
  TOpenEntry& operator=(const TOpenEntry&) = delete;

  // 0 when the entry is open and described; else an errno (ENOENT: no entry).
  int Errno() const { return errno_; }
  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor (O_PATH), or -1.
  int Fd() const { return fd_; }
  // The entry as it was opened (lstat of the entry itself).
  const struct stat& Stat() const { return st_; }
  // "/proc/self/fd/N": the entry for path calls.
  const char* Path() const { return path_.constData(); }

  // The changes, each an errno. A link (which cannot be changed so) gives ELOOP.
  int SetMode(mode_t mode);
  // Owner and group; -1 leaves one as it is.
  int SetOwner(uid_t uid, gid_t gid);
  // Last-access and last-write time (UTIME_OMIT leaves one).
  int SetTimes(const struct timespec times[2]);
  int SetXattr(const char* name, const void* value, size_t size);
  // ENODATA when it has none.
  int RemoveXattr(const char* name);
  // Reads Stat() again (after a change that moved its ctime).
  int Restat();

 private:
  void Open(int dir, const char* name, bool follow);
  int Changing();

  int fd_ = -1;
  int errno_ = 0;
  struct stat st_ {};
  QByteArray path_;
};

// For tests: called with the entry's path before each change of a
// TOpenEntry, between the check of what it is and the change.
void SetEntryChangeHook(void (*hook)(const char* path));
