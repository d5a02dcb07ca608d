#pragma once
// Deletions that a run reports reach the disk before its result, as its new
// files do. While a TDurableDeletions lives, every file and folder deleted
// through RemoveEntryDurably (and DeleteFilePath, RemoveDirectoryPath and
// MoveToTrash, which use it or NoteDeletion) keeps its file system for the
// scope's Flush: one flush per file system, however many entries went.
//
// On ext without a journal the kernel writes a folder's entries and the
// inodes they name in any order, and a cut that leaves an inode with data
// but without a name stops the boot's check for a hand ("Unattached
// inode"). There the inode of the deleted file goes to the disk emptied and
// without links (one flush per file) before anything else of its deletion
// does, so that a check removes it by itself; its name is never seen on an
// emptied file. Thread-safe.
#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// Deletes the entry Name of the open folder Dir: a file, a link or anything
// that is no folder, or with Folder an empty folder (never a link to one).
// Returns an errno (0 once gone, ENOENT when it was missing).
int RemoveEntryDurably(int dir, const char* name, bool folder);

// An entry of the folder Dir (any descriptor of it, O_PATH too) was deleted
// or moved away by other means: its file system is flushed with the rest.
void NoteDeletion(int dir);
// The same for the folder Path.
void NoteDeletionAt(const QString& path);

// Deletes many files as RemoveEntryDurably does one, with shared flushes.
// Where deleted inodes go to the disk first (ext without a journal) a
// regular file of one name first takes a second name of the guard's form
// beside its own, and the batch then drops the first names, empties the
// files and drops the second names, with one flush of the file system after
// each step for all its files: at every flush point each file's data has a
// name, no name shows an emptied file but one of that form, and a file the
// check meets without a name is empty. Elsewhere, or outside a
// TDurableDeletions scope, each file goes at once. A name is gone once its
// Done was called, at the latest by Finish. One thread.
class TDeletionBatch {
 public:
  using TDone = std::function<void(int error)>;  // an errno, 0 once gone
  TDeletionBatch() = default;
  ~TDeletionBatch();  // finishes
  TDeletionBatch(const TDeletionBatch&) = delete;
  TDeletionBatch& operator=(const TDeletionBatch&) = delete;
  // Deletes the entry Name of the open folder Dir (anything but a folder;
  // a link goes itself); Done gets the result, at once or later.
  void Remove(int dir, const char* name, TDone done);
  // Completes every deletion taken.
  void Finish();

 private:
  struct TEntry {
    int dir;          // of folders_
    QByteArray name;  // its name in Dir
    QByteArray temp;  // its second name there
    int fd;           // the file, held open
    TDone done;
  };
  std::vector<TEntry> entries_;
  std::map<std::pair<dev_t, ino_t>, int> folders_;  // the folders of Entries, held open
  int flushFd_ = -1;                                // a folder of their file system
  dev_t dev_ = 0;
  size_t room_ = 0;  // the files a batch may hold open
};

// A run whose deletions are durable before its result: from its start to
// its Flush. Scopes may nest and live in several threads; they share one
// list of file systems to flush.
class TDurableDeletions {
 public:
  TDurableDeletions();
  ~TDurableDeletions();  // forgets what no scope flushed once the last one ends
  TDurableDeletions(const TDurableDeletions&) = delete;
  TDurableDeletions& operator=(const TDurableDeletions&) = delete;
  // Brings the deletions made so far onto the disk (one sync of each file
  // system a deletion was made on) and returns 0, or the Windows code of the
  // first failure.
  int Flush();
};
