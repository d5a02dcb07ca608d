#pragma once
// The working list of the restore and clean-up scans: one entry per root,
// folder, archive and file, in scan order. A folder's files follow its folder
// entry up to the next folder entry; nothing re-orders the list but the two
// sorts. Not thread-safe; one owner at a time.
#include "foundation/date_time.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

enum TFileType : std::uint8_t {
  ftRoot,     // root folder of a scan; its source is the root path
  ftZipName,  // a zip archive; the entries read from it follow
  ftDir,
  ftFile,     // a file, also one read from a zip directory (FromZip)
  ftZipFile,  // only given to the constructors: stored as ftFile with FromZip
  ftDirUp,    // the return from a subfolder in a recursive FTP scan
  ftEmpty,    // a folder entry that turned out to hold no files
  ftTarget,   // the folder the following entries refer to
  ftLink,     // a link file standing for a symbolic link
  ftSubRoot,  // the root of a further source folder inside the same backup
  ftError,    // an unreadable entry; its display text is the message
  ftNone      // the answer for an index that does not exist
};

bool IsFileEntry(TFileType type);
// ftEmpty counts as a folder only while empty folders are shown or restored.
bool IsDirEntry(TFileType type, bool emptyDirs);

// The last part of a list path: one counted block, shared by the paths that
// read the same, its characters kept one byte each while they fit in
// Latin-1. One pointer wide; empty without a block.
class TListName {
 public:
  TListName() = default;
  explicit TListName(QStringView text);
  TListName(const TListName& other) noexcept : block_(other.block_) { Ref(); }
  TListName(TListName&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  TListName& operator=(TListName other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~TListName() { Unref(); }

  qsizetype size() const { return block_ ? qsizetype(block_->Size & kSizeMask) : 0; }
  bool isEmpty() const { return size() == 0; }
  QString ToString() const;
  void AppendTo(QString& out) const;
  bool Equals(QStringView text) const;
  // HashOfPath of the name, going on from Seed.
  size_t Hash(size_t seed) const;
  friend bool operator==(const TListName& a, const TListName& b);

 private:
  struct Block {
    std::atomic<int> Refs;
    std::uint32_t Size;  // kLatin1 set: one byte a character
  };
  static constexpr std::uint32_t kLatin1 = 0x80000000u, kSizeMask = 0x7fffffffu;
  bool Latin1() const { return block_->Size & kLatin1; }
  const char* Bytes() const { return reinterpret_cast<const char*>(block_ + 1); }
  const char16_t* Units() const { return reinterpret_cast<const char16_t*>(block_ + 1); }
  void Ref() const {
    if (block_) block_->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  void Unref() {
    if (block_ && block_->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) ::operator delete(block_);
  }
  Block* block_ = nullptr;
};

// A path of the list kept as its folder, which the entries of that folder
// share, and its last part: a folder's name is held once however many
// entries lie below it, so a list grows with the length of the names, not
// with the depth times the length of a path. The full path is built where a
// caller asks for it.
class TListPath {
 public:
  // A folder: its own part (ending with "/") and the folder it lies in.
  struct TFolder : QSharedData {
    QExplicitlySharedDataPointer<const TFolder> Parent;
    QString Part;
    size_t Hash = 0;  // HashOfPath of the folder's whole path
  };
  // One pointer wide: a list holds three paths an entry.
  using TFolderRef = QExplicitlySharedDataPointer<const TFolder>;

  TListPath() = default;
  // A path that shares no folder.
  TListPath(const QString& path) : name_(path) {}  // NOLINT(google-explicit-constructor)
  TListPath(TFolderRef folder, QStringView name) : folder_(std::move(folder)), name_(name) {}

  QString Path() const;
  // HashOfPath(Path()), without building the path.
  size_t Hash() const;
  // A hash of a path that goes on from the hash of the text before it (Seed).
  static constexpr size_t kHashSeed = 14695981039346656037ull, kHashPrime = 1099511628211ull;
  static size_t HashOfPath(QStringView path, size_t seed = kHashSeed);
  operator QString() const { return Path(); }  // NOLINT(google-explicit-constructor)
  bool isEmpty() const { return !folder_ && name_.isEmpty(); }
  // The last part (the whole path when it shares no folder).
  QString Name() const { return name_.ToString(); }
  // Takes Other's block for the last part when both read the same, so
  // that one copy of a name serves several paths.
  void ShareName(const TListPath& other) {
    if (name_ == other.name_) name_ = other.name_;
  }
  // Appends to the last part.
  TListPath& operator+=(const QString& tail) {
    name_ = TListName(Name() + tail);
    return *this;
  }
  friend bool operator==(const TListPath& a, const QString& b);

 private:
  TFolderRef folder_;
  TListName name_;
};

// Makes the list paths of one column, sharing the folders of the path made
// before: paths that come folder by folder (as a walk lists them) share
// every folder they have in common.
class TListPathMaker {
 public:
  TListPath Make(const QString& path);
  void Clear();

 private:
  std::vector<TListPath::TFolderRef> way_;  // outermost first
  std::vector<qsizetype> ends_;  // where each folder of way_ ends in wayPath_
  QString wayPath_;
};

struct TFileTransferInfo {
  TFileTransferInfo(TFileType aType, const QString& aSource, const QString& aDest, TDateTime aTmSt,
                    int aAttr, int aIndex, std::int64_t aUSize, std::int64_t aFSize, bool aComp,
                    bool aZip, bool aEnc, bool aSel);
  // Not selected, no flags, DirIndex and USize 0.
  TFileTransferInfo(TFileType aType, const QString& aSource, const QString& aDest, TDateTime aTmSt,
                    std::int64_t aFSize, int aAttr);
  static TFileTransferInfo CreateAndSelect(TFileType aType, const QString& aSource,
                                           const QString& aDest, TDateTime aTmSt, int aAttr,
                                           bool aComp = false);

  TFileType FType;
  bool IsSelected;
  bool Compressed;     // a gzip file or a deflated zip entry
  bool ZipCompressed;  // stored as a zip archive of its own
  bool Encrypted;
  bool FromZip;        // lies inside a zip archive
  TListPath FSource;   // a path in the backup, or the entry's name in its archive
  TListPath FDest;     // the restore target; empty for clean-up entries
  TDateTime FTimeStamp;
  int DirIndex;        // a zip entry's index in its directory, or an index into another list
  int FAttr;
  std::int64_t USize;  // size before compression
  std::int64_t FSize;  // stored size

  // The name part of FDest.
  QString FName() const { return FDest.Name(); }
};

class TFileTransferList {
 public:
  TFileTransferList();
  TFileTransferList(const TFileTransferList&) = delete;
  TFileTransferList& operator=(const TFileTransferList&) = delete;

  int Count() const { return static_cast<int>(lines_.size()); }
  // The display text of line index; the index must be valid.
  QString Strings(int index) const { return lines_.at(index).Text.Path(); }
  void SetStrings(int index, const QString& text) { lines_.at(index).Text = TListPath(text); }
  void Clear();

  // Every adder returns the index of the new line.
  int AddItem(const QString& aName, TFileType aType, const QString& aSource, const QString& aDest,
              TDateTime aTmSt, int aAttr, int aIndex, std::int64_t aUSize, std::int64_t aFSize,
              bool aComp, bool aZip, bool aEnc, bool aSel);
  int AddItem(const QString& aName, TFileType aType, const QString& aSource, const QString& aDest,
              TDateTime aTmSt, int aAttr);
  // Without destination, with the stored size.
  int AddItem(const QString& aName, TFileType aType, const QString& aSource, TDateTime aTmSt,
              std::int64_t aFSize, int aAttr);
  int AddAndSelectItem(const QString& aName, TFileType aType, const QString& aSource,
                       const QString& aDest, TDateTime aTmSt, int aAttr, bool aComp = false);
  int AddError(const QString& aMsg);

  // Keeps the newest version: only a strictly later aTmSt replaces source,
  // time, attributes, index, sizes and storage flags. These three do nothing
  // for an index out of range.
  void UpdateItem(int fIndex, const QString& aSource, TDateTime aTmSt, int aAttr, int aIndex,
                  std::int64_t aUSize, std::int64_t aFSize, bool aComp, bool aZip, bool aEnc);
  void SetError(int fIndex, const QString& aMsg);
  // Gives entry fIndex another source and destination (nothing for an index out of range).
  void SetPaths(int fIndex, const QString& aSource, const QString& aDest);
  void UpdateIndex(int fIndex, int aIndex);

  // The first index whose destination is FileName, -1 when none; paths
  // compare with case (byte for byte). Looked up in an index of the
  // destinations as they were added: one changed in place afterwards
  // (through GetFileTransferInfo or SetPaths) is not found under its new name.
  int IndexOfDestFile(const QString& fileName) const;
  // A linear search of the first maxCount entries only, all when maxCount < 0.
  int IndexOfSourceFile(const QString& fileName, int maxCount) const;

  void SortByDate();  // oldest first
  void SortBySize();  // largest stored size first

  void RemoveEntry(int index);
  // NoItem for an index out of range; writing into it changes only NoItem.
  TFileTransferInfo& GetFileTransferInfo(int index);
  const TFileTransferInfo& GetFileTransferInfo(int index) const;
  TFileType GetFileType(int index) const;
  void SetFileType(int index, TFileType ft);
  bool GetSelected(int index) const;
  // Selected entries of type ftFile.
  int SelectedFileCount() const;
  void SetSelected(int index, bool sel);

  TFileTransferInfo NoItem;

 private:
  // The entries are held by value: a list of small files holds many.
  struct Line {
    TListPath Text;
    TFileTransferInfo Info;
  };
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  // The indexed line of hash Key whose destination Same accepts, or -1.
  template <typename Same>
  int Find(size_t key, Same same) const;
  void AddToIndex(size_t key, int line) const;
  int Append(const QString& text, TFileTransferInfo info);
  TListPathMaker textPaths_, sourcePaths_, destPaths_;
  // Lines move: the destination index is built again at the next lookup.
  void Reindex() {
    destIndex_ = {};
    indexed_ = 0;
  }

  // A deque: growing never holds the old lines and a larger copy at once.
  std::deque<Line> lines_;
  // The first line holding each destination among the first indexed_ lines:
  // open addressing, a slot the low half of the hash and the line (-1 for
  // none), at most seven eighths full; the paths are not kept twice.
  struct Slot {
    std::uint32_t Hash;
    std::int32_t Line;
  };
  mutable std::vector<Slot> destIndex_;
  mutable int indexed_ = 0;
};
