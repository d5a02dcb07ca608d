/*
 * Keeps the entries of a scan in a compact form and finds them by path. The adders all go through
 * Append, where one TListPathMaker per column splits each path into shared folders and a last
 * part, and equal last parts then share one block. Full paths are put together again on request by
 * FolderPath, which remembers a few folders per thread. Lookups by destination use a hash table
 * that IndexOfDestFile fills as needed, so whatever moves lines must call Reindex. A path hashes
 * the same whole or split, and the table depends on that.
 */
#include "tools/file_transfer_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

// ftZipFile needs no case here: the TFileTransferInfo constructor stores it as ftFile.
bool IsFileEntry(TFileType type) { return type == ftFile || type == ftLink; }

bool IsDirEntry(TFileType type, bool emptyDirs) {
  return type == ftDir || (emptyDirs && type == ftEmpty);
}

namespace {

// The paths of the folders built last on this thread: an entry's paths are
// mostly asked for one after another, and the next entry lies in the same
// folder or one below it, so a deep chain of folders is not walked again.
struct TBuiltFolder {
  // The reference keeps the folder alive, so no new folder can get its address while the slot
  // holds it; FolderPath compares addresses only.
  TListPath::TFolderRef Folder;
  QString Path;
};
constexpr size_t kBuiltFolders = 4;
thread_local std::array<TBuiltFolder, kBuiltFolders> builtFolders;
thread_local size_t nextBuilt = 0;

// The result refers into a slot and is good only until a later call on this thread reuses that
// slot. Folder must not be null; Path and operator== test for that first.
const QString& FolderPath(const TListPath::TFolderRef& folder) {
  for (const TBuiltFolder& b : builtFolders)
    if (b.Folder == folder) return b.Path;
  QString path;
  const TBuiltFolder* parent = nullptr;
  // A top folder has a null Parent, which equals the Folder of an unused slot; the first test
  // keeps such a slot from passing for its parent.
  for (const TBuiltFolder& b : builtFolders)
    if (b.Folder && b.Folder == folder->Parent) parent = &b;
  if (parent) {
    path = parent->Path + folder->Part;
  } else {
    // No parent at hand: walk up to the top, adding up the sizes for a single reserve, then join
    // the parts in reverse. For "a/b/" the way holds "b/", "a/".
    std::vector<const TListPath::TFolder*> way;
    qsizetype size = 0;
    for (const TListPath::TFolder* f = folder.data(); f; f = f->Parent.data()) {
      way.push_back(f);
      size += f->Part.size();
    }
    path.reserve(size);
    for (auto it = way.rbegin(); it != way.rend(); ++it) path += (*it)->Part;
  }
  // Slots are reused in turn. The path is complete by now, so it does no harm when the slot taken
  // is the one parent points to.
  TBuiltFolder& slot = builtFolders[nextBuilt++ % kBuiltFolders];
  slot.Folder = folder;
  slot.Path = std::move(path);
  return slot.Path;
}

}  // namespace

TListName::TListName(QStringView text) {
  if (text.isEmpty()) return;
  // A single unit of 0x100 or above makes the whole name take two bytes a character: "é.txt" needs
  // 5 bytes after the header, "ł.txt" 10.
  const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
  const size_t n = size_t(text.size());
  // Header and characters are one raw allocation, which Unref frees with one operator delete; the
  // count starts at 1 for this object.
  block_ = static_cast<Block*>(::operator new(sizeof(Block) + (latin1 ? n : 2 * n)));
  new (&block_->Refs) std::atomic<int>(1);
  // The top bit is the Latin-1 flag, which leaves 31 bits for the length.
  block_->Size = std::uint32_t(n) | (latin1 ? kLatin1 : 0);
  if (latin1) {
    char* out = const_cast<char*>(Bytes());
    for (size_t i = 0; i < n; ++i) out[i] = char(text[qsizetype(i)].unicode());
  } else {
    std::memcpy(const_cast<char16_t*>(Units()), text.utf16(), 2 * n);
  }
}

QString TListName::ToString() const {
  QString out;
  AppendTo(out);
  return out;
}

void TListName::AppendTo(QString& out) const {
  if (!block_) return;
  if (Latin1())
    out += QLatin1StringView(Bytes(), size());
  else
    out += QStringView(Units(), size());
}

bool TListName::Equals(QStringView text) const {
  if (text.size() != size()) return false;
  if (!block_) return true;
  if (!Latin1()) return QStringView(Units(), size()) == text;
  const char* bytes = Bytes();
  // char may be signed: without the cast the byte 0xE9 could read as a negative number and not
  // match U+00E9.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i].unicode() != std::uint8_t(bytes[i])) return false;
  return true;
}

// Latin-1 bytes have the values of the UTF-16 units they stand for, so both ways of storing give
// the hash that HashOfPath gives for the text.
size_t TListName::Hash(size_t seed) const {
  if (!block_) return seed;
  if (!Latin1()) return TListPath::HashOfPath(QStringView(Units(), size()), seed);
  const char* bytes = Bytes();
  for (qsizetype i = 0; i < size(); ++i) seed = (seed ^ std::uint8_t(bytes[i])) * TListPath::kHashPrime;
  return seed;
}

// Two empty names are equal at the first test, both blocks being null. If just one is empty the
// sizes differ, so Latin1 and memcmp below never meet a null block.
bool operator==(const TListName& a, const TListName& b) {
  if (a.block_ == b.block_) return true;
  if (a.size() != b.size()) return false;
  if (a.Latin1() != b.Latin1()) return false;  // a name is stored one way only
  return std::memcmp(a.block_ + 1, b.block_ + 1, size_t(a.size()) * (a.Latin1() ? 1 : 2)) == 0;
}

QString TListPath::Path() const {
  if (!folder_) return name_.ToString();
  const QString& folder = FolderPath(folder_);
  QString path;
  path.reserve(folder.size() + name_.size());
  path += folder;
  name_.AppendTo(path);
  return path;
}

size_t TListPath::Hash() const { return name_.Hash(folder_ ? folder_->Hash : kHashSeed); }

bool operator==(const TListPath& a, const QString& b) {
  if (!a.folder_) return a.name_.Equals(b);
  const QString& folder = FolderPath(a.folder_);
  // The size test must come first: it guarantees that first and sliced stay within b.
  return b.size() == folder.size() + a.name_.size() && QStringView(b).first(folder.size()) == folder &&
         a.name_.Equals(QStringView(b).sliced(folder.size()));
}

size_t TListPath::HashOfPath(QStringView path, size_t seed) {
  // FNV-1a over the UTF-16 units: a path's hash goes on from its folder's.
  for (const QChar c : path) seed = (seed ^ c.unicode()) * kHashPrime;
  return seed;
}

// After "a/b/x" wayPath_ is "a/b/" and ends_ is 2, 4. For "a/bc/y" split is 5 and the texts agree
// in 3 characters, so the folder ending at 4 goes, "a/" stays, and only "bc/" is made anew, which
// leaves ends_ at 2, 5.
TListPath TListPathMaker::Make(const QString& path) {
  const qsizetype split = path.lastIndexOf(u'/') + 1;
  // A path without a folder leaves way_ as it is, so the next path can still share with the one
  // before.
  if (split == 0) return TListPath(path);
  // The folders this path shares with the one made before stay.
  qsizetype same = 0;
  const qsizetype common = std::min(split, wayPath_.size());
  while (same < common && path.at(same) == wayPath_.at(same)) ++same;
  while (!ends_.empty() && ends_.back() > same) {
    ends_.pop_back();
    way_.pop_back();
  }
  qsizetype from = ends_.empty() ? 0 : ends_.back();
  wayPath_.truncate(from);
  while (from < split) {
    // The character before split is a "/", so indexOf finds one on each turn and end never passes
    // split.
    const qsizetype end = path.indexOf(u'/', from) + 1;
    auto* folder = new TListPath::TFolder;
    if (!way_.empty()) folder->Parent = way_.back();
    folder->Part = path.mid(from, end - from);
    folder->Hash = TListPath::HashOfPath(folder->Part, folder->Parent ? folder->Parent->Hash : TListPath::kHashSeed);
    way_.emplace_back(folder);
    ends_.push_back(end);
    from = end;
  }
  wayPath_ = path.left(split);
  return TListPath(way_.back(), QStringView(path).sliced(split));
}

void TListPathMaker::Clear() {
  way_.clear();
  ends_.clear();
  wayPath_.clear();
}

TFileTransferInfo::TFileTransferInfo(TFileType aType, const QString& aSource, const QString& aDest,
                                     TDateTime aTmSt, int aAttr, int aIndex, std::int64_t aUSize,
                                     std::int64_t aFSize, bool aComp, bool aZip, bool aEnc,
                                     bool aSel)
    : FType(aType == ftZipFile ? ftFile : aType),
      IsSelected(aSel),
      Compressed(aComp),
      ZipCompressed(aZip),
      Encrypted(aEnc),
      FromZip(aType == ftZipFile),
      FSource(aSource),
      FDest(aDest),
      FTimeStamp(aTmSt),
      DirIndex(aIndex),
      FAttr(aAttr),
      USize(aUSize),
      FSize(aFSize) {}

// Here the size comes before the attributes, unlike in the full constructor; both are integers, so
// a swapped call would still compile.
TFileTransferInfo::TFileTransferInfo(TFileType aType, const QString& aSource, const QString& aDest,
                                     TDateTime aTmSt, std::int64_t aFSize, int aAttr)
    : TFileTransferInfo(aType, aSource, aDest, aTmSt, aAttr, 0, 0, aFSize, false, false, false,
                        false) {}

TFileTransferInfo TFileTransferInfo::CreateAndSelect(TFileType aType, const QString& aSource,
                                                     const QString& aDest, TDateTime aTmSt,
                                                     int aAttr, bool aComp) {
  return TFileTransferInfo(aType, aSource, aDest, aTmSt, aAttr, 0, 0, 0, aComp, false, false, true);
}

TFileTransferList::TFileTransferList() : NoItem(ftNone, QString(), QString(), Now(), 0, 0) {}

// The makers hold references to the folders of each column's last path; clearing them lets go of
// those too.
void TFileTransferList::Clear() {
  lines_.clear();
  textPaths_.Clear();
  sourcePaths_.Clear();
  destPaths_.Clear();
  Reindex();
}

// The constructors keep a path whole in its last part, so Name gives the full path here and Make
// can split it. An Info whose paths already had folders would lose them.
int TFileTransferList::Append(const QString& text, TFileTransferInfo info) {
  // The entries' paths share their folders with the entries before them.
  info.FSource = sourcePaths_.Make(info.FSource.Name());
  info.FDest = destPaths_.Make(info.FDest.Name());
  TListPath line = textPaths_.Make(text);
  // A file's name mostly reads the same in all of them: one copy serves all.
  info.FSource.ShareName(line);
  // FSource comes first: it may just have taken the block of the text, which FDest then takes as
  // well.
  info.FDest.ShareName(info.FSource);
  lines_.push_back(Line{std::move(line), std::move(info)});
  return Count() - 1;
}

int TFileTransferList::AddItem(const QString& aName, TFileType aType, const QString& aSource,
                               const QString& aDest, TDateTime aTmSt, int aAttr, int aIndex,
                               std::int64_t aUSize, std::int64_t aFSize, bool aComp, bool aZip,
                               bool aEnc, bool aSel) {
  return Append(aName, TFileTransferInfo(aType, aSource, aDest, aTmSt, aAttr, aIndex, aUSize, aFSize, aComp,
                                         aZip, aEnc, aSel));
}

int TFileTransferList::AddItem(const QString& aName, TFileType aType, const QString& aSource,
                               const QString& aDest, TDateTime aTmSt, int aAttr) {
  return Append(aName, TFileTransferInfo(aType, aSource, aDest, aTmSt, 0, aAttr));
}

int TFileTransferList::AddItem(const QString& aName, TFileType aType, const QString& aSource,
                               TDateTime aTmSt, std::int64_t aFSize, int aAttr) {
  return Append(aName, TFileTransferInfo(aType, aSource, QString(), aTmSt, aFSize, aAttr));
}

int TFileTransferList::AddAndSelectItem(const QString& aName, TFileType aType,
                                        const QString& aSource, const QString& aDest,
                                        TDateTime aTmSt, int aAttr, bool aComp) {
  return Append(aName, TFileTransferInfo::CreateAndSelect(aType, aSource, aDest, aTmSt, aAttr, aComp));
}

int TFileTransferList::AddError(const QString& aMsg) {
  return Append(aMsg, TFileTransferInfo(ftError, QString(), QString(), 0, 0, 0));
}

void TFileTransferList::UpdateItem(int fIndex, const QString& aSource, TDateTime aTmSt, int aAttr,
                                   int aIndex, std::int64_t aUSize, std::int64_t aFSize,
                                   bool aComp, bool aZip, bool aEnc) {
  if (!Valid(fIndex)) return;
  TFileTransferInfo& e = lines_[fIndex].Info;
  // An equal time keeps the entry that is there. Destination, type and selection never change
  // here, so no Reindex is needed.
  if (aTmSt <= e.FTimeStamp) return;
  e.FSource = sourcePaths_.Make(aSource);
  e.FTimeStamp = aTmSt;
  e.FAttr = aAttr;
  e.DirIndex = aIndex;
  e.USize = aUSize;
  e.FSize = aFSize;
  e.Compressed = aComp;
  e.ZipCompressed = aZip;
  e.Encrypted = aEnc;
}

// The message is stored whole, not split at a "/" it may contain. The destination stays, so the
// index remains right.
void TFileTransferList::SetError(int fIndex, const QString& aMsg) {
  if (!Valid(fIndex)) return;
  lines_[fIndex].Info.FType = ftError;
  lines_[fIndex].Text = TListPath(aMsg);
}

void TFileTransferList::SetPaths(int fIndex, const QString& aSource, const QString& aDest) {
  if (!Valid(fIndex)) return;
  TFileTransferInfo& e = lines_[fIndex].Info;
  e.FSource = sourcePaths_.Make(aSource);
  e.FDest = destPaths_.Make(aDest);
}

void TFileTransferList::UpdateIndex(int fIndex, int aIndex) {
  if (Valid(fIndex)) lines_[fIndex].Info.DirIndex = aIndex;
}

namespace {

std::uint32_t SlotHash(size_t key) { return std::uint32_t(key); }

}  // namespace

template <typename Same>
int TFileTransferList::Find(size_t key, Same same) const {
  if (destIndex_.empty()) return -1;
  const std::uint32_t hash = SlotHash(key);
  const size_t mask = destIndex_.size() - 1;
  // Linear probing that wraps at the end; the table size is a power of two, so the mask does the
  // modulo. The loop ends because AddToIndex keeps some slots empty, and as slots are never freed
  // singly, the first empty one proves the key absent.
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = destIndex_[at];
    if (slot.Line < 0) return -1;
    if (slot.Hash == hash && same(lines_[slot.Line].Info.FDest)) return slot.Line;
  }
}

void TFileTransferList::AddToIndex(size_t key, int line) const {
  // At most seven eighths full: a search soon meets an empty slot, and a
  // slot costs less than its probes (hashes are compared before paths).
  if (size_t(indexed_ + 1) * 8 > destIndex_.size() * 7) {
    std::vector<Slot> old(std::max<size_t>(64, destIndex_.size() * 2), Slot{0, -1});
    old.swap(destIndex_);
    const size_t mask = destIndex_.size() - 1;
    // The stored hashes suffice to place the old slots again: no path is read, and no test for
    // equals is needed, as a destination has one slot at most.
    for (const Slot& s : old) {
      if (s.Line < 0) continue;
      size_t at = s.Hash & mask;
      while (destIndex_[at].Line >= 0) at = (at + 1) & mask;
      destIndex_[at] = s;
    }
  }
  const std::uint32_t hash = SlotHash(key);
  const size_t mask = destIndex_.size() - 1;
  size_t at = hash & mask;
  while (destIndex_[at].Line >= 0) at = (at + 1) & mask;
  destIndex_[at] = Slot{hash, line};
}

// Const, yet it extends the mutable index, so even two lookups on one list must not run at the
// same time.
int TFileTransferList::IndexOfDestFile(const QString& fileName) const {
  // Lines added since the last lookup join the index; an earlier line keeps its place.
  for (; indexed_ < Count(); ++indexed_) {
    const TListPath& dest = lines_[indexed_].Info.FDest;
    const size_t key = dest.Hash();
    // Paths are built only for equal hashes: a destination met before (or a collision).
    QString path;
    const auto same = [&](const TListPath& other) {
      if (path.isNull()) path = dest.Path();
      return other == path;
    };
    if (Find(key, same) < 0) AddToIndex(key, indexed_);
  }
  return Find(TListPath::HashOfPath(fileName), [&](const TListPath& other) { return other == fileName; });
}

int TFileTransferList::IndexOfSourceFile(const QString& fileName, int maxCount) const {
  // A maxCount of 0 searches nothing and gives -1; one above Count is cut to it.
  const int n = maxCount < 0 ? Count() : std::min(maxCount, Count());
  for (int i = 0; i < n; ++i)
    if (lines_[i].Info.FSource == fileName) return i;
  return -1;
}

// std::sort is not stable: entries of equal time may end in any order, and files no longer need to
// follow their folder entry.
void TFileTransferList::SortByDate() {
  Reindex();
  std::sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) {
    return a.Info.FTimeStamp < b.Info.FTimeStamp;
  });
}

void TFileTransferList::SortBySize() {
  Reindex();
  std::sort(lines_.begin(), lines_.end(),
            [](const Line& a, const Line& b) { return a.Info.FSize > b.Info.FSize; });
}

// The entries behind move down by one, so a loop that removes while counting up must not advance
// after a removal.
void TFileTransferList::RemoveEntry(int index) {
  if (!Valid(index)) return;
  lines_.erase(lines_.begin() + index);
  Reindex();
}

// Adding lines leaves the reference good, since a deque's push_back moves no element; after a sort
// or RemoveEntry it may be invalid or show another entry.
TFileTransferInfo& TFileTransferList::GetFileTransferInfo(int index) {
  return Valid(index) ? lines_[index].Info : NoItem;
}

const TFileTransferInfo& TFileTransferList::GetFileTransferInfo(int index) const {
  return Valid(index) ? lines_[index].Info : NoItem;
}

TFileType TFileTransferList::GetFileType(int index) const {
  return Valid(index) ? lines_[index].Info.FType : ftNone;
}

void TFileTransferList::SetFileType(int index, TFileType ft) {
  if (Valid(index)) lines_[index].Info.FType = ft;
}

bool TFileTransferList::GetSelected(int index) const {
  return Valid(index) && lines_[index].Info.IsSelected;
}

void TFileTransferList::SetSelected(int index, bool sel) {
  if (Valid(index)) lines_[index].Info.IsSelected = sel;
}

// Zip entries count, being stored as ftFile; a selected ftLink does not, although IsFileEntry
// accepts it.
int TFileTransferList::SelectedFileCount() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i)
    if (GetFileType(i) == ftFile && GetSelected(i)) ++n;
  return n;
}
