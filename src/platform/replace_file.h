#pragma once
// The replace guard: the one way a file of user data is created or replaced.
// The new content is written to a private temporary file beside the target
// and put in place by Commit (flush to disk, rename, flush the folder) only
// when complete. A guard destroyed without Commit leaves nothing behind, and
// the target keeps what it had. Used by one thread at a time.
//
// A run that writes many new files may defer the flushes (SetDeferredFlush):
// on a file system that orders a new file's data before its name
// (OrdersNamesAfterData, platform/file_system_type.h) the data is then
// written out before the name appears, so a name never shows part of a
// file, and FlushDeferredCommits (platform/deferred_flush.h) brings all of
// it onto the disk at once before the run counts it as saved. Everywhere else
// each file is whole on the disk under a temporary name before it is renamed;
// the rename is flushed before Commit returns, or with a deferred flush on a
// local file system by FlushDeferredCommits.
// A run that names files in batches keeps the guards open, writes their data
// out together (WriteOutTogether, platform/write_out_together.h) and commits
// them after, so that it waits for the disk once a batch and not once a file.
//
// Open resolves the target's folder once (platform/path_at.h: never through a
// link in a confined tree) and every later step works in that open folder.
//
// The temporary file is anonymous (O_TMPFILE) where the file system allows
// and orders names after data; elsewhere it is named ".vaultkeep-XXXXXX.tmp",
// locked while in use and recorded in a journal of the process
// (platform/temp_files.h, platform/leftover_temps.h; on ext without a
// journal, empty and with its name on the disk before any data is written).
// The first guard of a process removes the files that the journals of killed
// runs name; a file that only has a name of that form is never touched.
//
// A file that the new one replaces passes on its owner, mode and ACL only by
// the rule of platform/carried_properties.h. On ext2 and ext4 without a
// journal a replaced file that has no other name keeps a second name of the
// guard's form until the rename is on the disk, and is then emptied before it
// loses it (platform/delete_emptied.h).
#include <sys/types.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>

#include "platform/carried_properties.h"
#include "platform/path_at.h"

class TReplaceFile {
 public:
  TReplaceFile() = default;
  ~TReplaceFile();  // removes the temporary file unless committed
  TReplaceFile(const TReplaceFile&) = delete;
  TReplaceFile& operator=(const TReplaceFile&) = delete;
  // Takes over Other's file as it stands (open, flushed or started); Other
  // is left as a guard before Open.
  TReplaceFile(TReplaceFile&& other) noexcept;

  // Starts the new content of Target. A symbolic link at Target is replaced
  // by the file, or with FollowLink followed, so that the file it points to
  // is replaced and the link stays; a link that another user owns, or that
  // sits in a folder another user may change, is never followed and fails
  // with ERROR_STOPPED_ON_SYMLINK. Without Replace an existing Target fails
  // with 80 here and Commit never replaces one. A pipe, socket or device at
  // Target is never opened: Commit replaces it as it replaces a file.
  // WriteThrough makes data writes synchronous. Returns a Windows code.
  // With SetAbsent, Open does not look for Target.
  int Open(const QString& target, bool replace, bool writeThrough = false, bool followLink = false);
  // The new file is a copy of data with the permission bits Mode, owned by
  // Uid and Gid (-1: not known). It gets those bits, never wider: set-id
  // bits dropped, group bits too when it cannot take Gid, read and write
  // for its owner added. Owner and group follow where the process may set
  // them (as root). Before Open the temporary file is private from its
  // creation; after Open it applies at once (an archive learns its mode at
  // its end). A mode taken over from a replaced file is narrowed to these
  // bits. Returns a Windows code; a file system that keeps no owners or
  // modes leaves the private mode and is no error.
  int SetOrigin(unsigned mode, long long uid = -1, long long gid = -1);
  // After Open: the new file takes exactly the permission bits Mode (those a
  // backup recorded for it), or with Narrow keeps only those of its own that
  // Mode has; a file that Commit replaces passes on none wider. Returns a
  // Windows code; a file system that keeps no modes is no error.
  int SetMode(unsigned mode, bool narrow = false);
  // The temporary file, open for reading and writing; -1 before Open.
  int Handle() const { return fd_; }
  // A second descriptor of the temporary file for a stream that closes its
  // own; -1 with the last Windows error set on failure.
  int DupHandle() const;
  // Flushes the data to disk now, so that Commit does not flush it again;
  // nothing may be written after. Returns a Windows code (the temporary file
  // stays, for Commit or Discard).
  int FlushData();
  // Flushes the data to disk (unless FlushData did), carries Keep over from a
  // file it replaces, puts the file in place and flushes the folder. Returns
  // a Windows code; on failure the target is untouched and the temporary
  // file is gone, except that a flush failing after the rename is reported
  // with the new file in place.
  int Commit(unsigned keep = rkKeepAll);
  // Removes the temporary file now (also done by the destructor).
  void Discard();
  // Commit puts the file at Target instead (in the same folder), replacing a
  // file there as Open's Replace said.
  void SetTarget(const QString& target);

  // With Defer, a Commit that replaces nothing, on a file system that
  // orders names after data, writes the data out and names the file without
  // waiting for the disk; on another local file system it flushes the file
  // and names it without flushing the name. FlushDeferredCommits does the
  // rest later. Replacing a file, and file systems in user space or of a
  // server, flush as always. Set before FlushData.
  void SetDeferredFlush(bool defer) { defer_ = defer; }

  // The caller ran WriteOutTogether after the file was complete (written,
  // its times and mode set), so that Commit's own flush of a new file finds
  // it on the disk and asks for no other write-out (nor, with a deferred
  // flush, the disk's). Set before Commit.
  void SetWrittenTogether() { settled_ = true; }

  // Without Replace: the caller knows Target to be absent (its own listing
  // of the folder), so Open does not look for it; Commit still refuses a
  // name that appeared meanwhile. Set before Open.
  void SetAbsent(bool absent) { absent_ = absent; }

  // With Locked the temporary file holds a write lock (fcntl, on its open
  // file) from Open on, which a second descriptor (DupHandle) keeps after
  // Commit. A named temporary file is always locked. Set before Open.
  void SetLocked(bool locked) { locked_ = locked; }

  // Open makes a target directly in Folder there, without resolving the
  // target's folder again (a folder scope's, shared with this thread). Set
  // before Open.
  void SetFolder(std::shared_ptr<const TSharedFolder> folder) { folder_ = std::move(folder); }

  // The final name (symbolic links resolved), valid after Open.
  const QString& Target() const { return target_; }

 private:
  int PutInPlace();
  int LinkBeside(QByteArray& name);
  // Writes the data out, deferring the disk flush where that is allowed for
  // a target that Exists or not; an errno.
  int WriteOutData(bool exists);

  int fd_ = -1;
  bool replace_ = false;
  bool flushed_ = false;  // FlushData ran
  bool defer_ = false;  // SetDeferredFlush
  bool deferred_ = false;  // the data was written out, not yet flushed
  bool ordered_ = false;   // the file system writes no name before its data (OrdersNamesAfterData)
  bool hasOrigin_ = false;  // SetOrigin
  bool locked_ = false;     // SetLocked
  bool absent_ = false;     // SetAbsent
  bool btrfs_ = false;      // the file lies on btrfs
  bool settled_ = false;    // SetWrittenTogether
  dev_t dev_ = 0;           // the temporary file's device, where known
  ino_t ino_ = 0;           // and its inode
  unsigned originMode_ = 0;
  long long originUid_ = -1, originGid_ = -1;
  QString target_;
  int dir_ = -1;         // the target's folder, open from Open on
  bool ownDir_ = true;   // false: folder_'s
  std::shared_ptr<const TSharedFolder> folder_;
  QByteArray name_;      // the target's name in it
  QByteArray tempName_;  // empty for an anonymous file
};

// Replaces the contents of Path with Data in one step through a TReplaceFile
// (settings, task and link files). An existing file keeps its mode, owner,
// ACL and attributes, unless Mode (>= 0) gives the permission bits to set; a
// symbolic link is followed, so the link stays, but only one that the
// running user or root put in a folder of theirs (else
// ERROR_STOPPED_ON_SYMLINK and nothing is written). Without FollowLink a
// link at Path is replaced by the file, as anything else there but a folder.
// Returns a Windows code; on failure Path is left as it was.
int ReplaceFileBytes(const QString& path, const QByteArray& data, int mode = -1, bool followLink = true);

// Puts the complete file From in place of To in the same folder, as Commit
// does: Keep is carried over from a file that To names (by the rule above,
// a mode never wider than From's own), the data is flushed, one rename
// replaces To, and the folder is flushed (where names are not ordered after
// data, the file again too: the rename is on the disk when this returns).
// Returns a Windows code; on failure To is untouched, but for a flush that
// fails after the rename.
int ReplaceFileName(const QString& from, const QString& to, unsigned keep = rkKeepAll);
