#pragma once
// New files that their workers left without their names (TCopyThread's
// SetNameLater), named in batches: one write-out of the file system
// (WriteOutTogether) brings a full batch's data to the disk in merged
// transfers, on a helper thread while the next batch fills, before the
// batch's files take their names. A file is named (Commit) only after its
// data was written out, with its batch or, in a batch too small to be worth
// a write-out of the whole file system, by itself. Each batch holds an open
// file per file, so two of them stay well below the descriptor limit.
//
// Every entry carries the caller's Item; an entry without a file keeps its
// place among the others (something the caller does once the files before
// it have their names). Named hands each batch back in the order its entries
// came, once its files are named. Main thread.
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "platform/open_file_room.h"
#include "platform/replace_file.h"
#include "platform/write_out_together.h"

// How many files a batch holds at most, by the descriptors the process has left.
size_t NameBatchFiles();
// The open files two full batches need, with room for everything else the
// run opens: how far a TNameBatches raises the process's limit while it lives
// (TOpenFileRoom), so that a desktop's soft limit of 1,024 does not keep
// batches small.
size_t NameBatchOpenFiles();

template <class TItem>
class TNameBatches {
 public:
  struct TEntry {
    std::unique_ptr<TReplaceFile> File;  // null: an entry without a file
    unsigned Keep = 0;                   // for its Commit
    int Code = 0;                        // Commit's Windows code, once named
    TItem Item;
  };
  using TNamed = std::function<void(std::vector<TEntry>&)>;

  static constexpr int64_t kMaxBytes = int64_t(64) << 20;
  // A smaller batch is written out file by file.
  static constexpr size_t kMinWrittenTogether = 32;

  explicit TNameBatches(TNamed named) : named_(std::move(named)), maxFiles_(NameBatchFiles()) {}
  // Waits for a write-out under way; files not yet named go (their guards
  // remove them) and Named is not called.
  ~TNameBatches() {
    if (writeOut_.valid()) writeOut_.wait();
  }
  TNameBatches(const TNameBatches&) = delete;
  TNameBatches& operator=(const TNameBatches&) = delete;

  // Adds an entry whose file holds Bytes; a full batch is passed on.
  void Add(TEntry entry, int64_t bytes = 0) {
    if (entry.File) ++files_;
    bytes_ += bytes;
    names_.push_back(std::move(entry));
    if (files_ >= maxFiles_ || bytes_ >= kMaxBytes) PassOn();
  }
  // Names every file added so far.
  void NameAll() {
    NameWritten();
    const int fd = FirstHandle(names_);
    if (files_ >= kMinWrittenTogether && fd >= 0 && WriteOutTogether(fd) == 0) WrittenTogether(names_);
    Name(names_);
    files_ = 0;
    bytes_ = 0;
  }
  bool Empty() const { return names_.empty() && written_.empty(); }

 private:
  static int FirstHandle(const std::vector<TEntry>& batch) {
    const auto file = std::find_if(batch.begin(), batch.end(), [](const TEntry& e) { return e.File != nullptr; });
    return file != batch.end() ? file->File->Handle() : -1;
  }
  // Starts the write-out of the filled batch on a helper thread, after
  // naming the one before.
  void PassOn() {
    NameWritten();
    written_ = std::move(names_);
    names_.clear();
    const bool together = files_ >= kMinWrittenTogether;
    files_ = 0;
    bytes_ = 0;
    const int fd = FirstHandle(written_);
    if (together && fd >= 0) writeOut_ = std::async(std::launch::async, [fd] { return WriteOutTogether(fd); });
  }
  // Waits for the write-out of the batch passed on and names its files.
  void NameWritten() {
    if (writeOut_.valid() && writeOut_.get() == 0) WrittenTogether(written_);
    Name(written_);
  }
  // Every file of Batch was complete before the write-out began.
  static void WrittenTogether(std::vector<TEntry>& batch) {
    for (TEntry& e : batch)
      if (e.File) e.File->SetWrittenTogether();
  }
  // Each Commit checks its own file's data: written out with the batch, or
  // now by itself.
  void Name(std::vector<TEntry>& batch) {
    if (batch.empty()) return;
    for (TEntry& e : batch) {
      if (!e.File) continue;
      e.Code = e.File->Commit(e.Keep);
      e.File.reset();
    }
    std::vector<TEntry> named = std::move(batch);
    batch.clear();
    named_(named);
  }

  TOpenFileRoom room_{NameBatchOpenFiles()};  // before maxFiles_, which depends on it
  TNamed named_;
  size_t maxFiles_;
  std::vector<TEntry> names_;
  size_t files_ = 0;   // of names_ with a file
  int64_t bytes_ = 0;  // their bytes
  std::vector<TEntry> written_;  // the batch passed on, its data on the way
  std::future<int> writeOut_;    // its write-out, a Windows code (waited for before written_ goes)
};
