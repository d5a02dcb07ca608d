#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "backup/backup_directory.h"
#include "foundation/file_info.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/file_find.h"
#include "platform/file_system_type.h"
#include "platform/leftover_temps.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/temp_names.h"
#include "platform/volumes.h"

// The destination folder of the files being handled: opened and listed once,
// so that a file that is not there costs no call, and one that is there one
// status call. The list follows what the walk puts there; after anything
// else it does there (a security copy, a replacement name) it asks the disk
// again. It keeps a digest of each name, not the name: a few bytes a file
// in a folder of a hundred thousand. A digest that two names share only
// costs a status call, so a name taken away keeps its digest. Its free space
// is asked once and counted down by the copies, and asked again before every
// copy once little is left. While it lives, the calls on its files (a copy's
// attributes and times, a replaced copy's names) resolve through the folder
// opened here.
class TDirBackup::TDestFolder {
 public:
  // Below this much free space left the destination's free space is asked
  // before every copy; above it, once per folder and then counted down.
  static constexpr int64_t kFreeSpaceMargin = int64_t(64) << 20;

  // Held: the scope the walk holds open on Folder, or null.
  TDestFolder(const QString& folder, const TFolderScope* held)
      : folder_(ExcludeTrailingPathDelimiter(folder)), prefix_(AddTrailingDelimiter(folder)) {
    if (held && held->IsOpen()) {
      shared_ = held->Shared();
      open_.emplace(shared_);
    } else {
      open_.emplace(folder_);
      scope_.emplace(folder_);
      shared_ = scope_->Shared();
    }
    std::vector<QByteArray> leftovers;
    listed_ = open_->Error() == 0 && open_->ListNames([&](QByteArrayView name) {
      if (name.startsWith(".vaultkeep-") && IsTempFileName(name.toByteArray())) leftovers.push_back(name.toByteArray());
      names_.insert(Digest(name));
    }) == 0;
    // What a run cut off left on its way to a name goes before anything is compared.
    for (const QByteArray& name : leftovers) (void)RemoveLeftoverTemp(prefix_ + DecodeFileName(name));
  }

  // The destination file Path, when it is there.
  bool Find(const QString& path, TFileInfo& info) {
    QByteArray name;
    if (!Mine(path, name)) return GetFileInfoXL(path, info);
    if (listed_ && !names_.contains(Digest(name))) return false;
    TSearchRec sr;
    if (open_->Error() != 0) return GetFileInfoXL(path, info);
    if (open_->Entry(path.mid(prefix_.size()), sr) != 0) return false;
    SearchRecToFileInfo(sr, info);
    return true;
  }
  // False only when the list says Path is not there.
  bool MayExist(const QString& path) const {
    QByteArray name;
    return !listed_ || !Mine(path, name) || names_.contains(Digest(name));
  }
  void Added(const QString& path) {
    QByteArray name;
    if (Mine(path, name)) names_.insert(Digest(name));
  }
  // Whether the list says the folder holds nothing.
  bool Empty() const { return listed_ && names_.isEmpty(); }
  // Something else changed the folder: ask the disk from now on.
  void Forget() { listed_ = false; }
  // The folder opened here, for the workers that make their files in it.
  std::shared_ptr<const TSharedFolder> Shared() const { return shared_; }
  // Whether several workers may make files in the folder at once.
  bool Parallel() {
    if (parallel_ < 0) parallel_ = shared_ && TakesParallelWrites(shared_->Dir());
    return parallel_ > 0;
  }

  // Room for Size more bytes.
  bool Fits(int64_t size) {
    if (freeLeft_ < 0 || freeLeft_ - size < kFreeSpaceMargin) freeLeft_ = GetDiskFree(folder_);
    return freeLeft_ > size;
  }
  void Used(int64_t size) {
    if (freeLeft_ >= 0) freeLeft_ -= size;
  }

 private:
  // Seeded per process: names made to share a digest cannot be planted.
  static size_t Digest(QByteArrayView name) { return qHash(name, QHashSeed::globalSeed()); }
  bool Mine(const QString& path, QByteArray& name) const {
    if (!path.startsWith(prefix_) || path.indexOf(QLatin1Char('/'), prefix_.size()) >= 0 || path.size() == prefix_.size())
      return false;
    name = EncodeFileName(path.mid(prefix_.size()));
    return true;
  }

  const QString folder_, prefix_;
  std::optional<TOpenFolder> open_;
  std::optional<TFolderScope> scope_;  // when the walk holds none
  std::shared_ptr<const TSharedFolder> shared_;
  QSet<size_t> names_;
  bool listed_ = false;
  int parallel_ = -1;  // not asked yet
  int64_t freeLeft_ = -1;
};

