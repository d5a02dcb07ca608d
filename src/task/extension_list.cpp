/*
 * Holds what a source entry selects: its type lists, its tagged subfolders and its filters,
 * together with the counters of scans and runs. Type lists are searched from the front without
 * regard to case and keep the order of insertion. TSubDirList is kept sorted by path and compares
 * case-sensitively, which its binary searches rely on. An entry gets its filter objects in Init,
 * and Clear, Reset, Assign and CopyFilter differ in how much of it they replace.
 */
#include "task/extension_list.h"

#include <algorithm>

int FindTypeKey(const TTypeList& list, const QString& key) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Key.compare(key, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// A key that differs only in case counts as present, and its first spelling stays. The number
// stored with a new key is the list's size before the insertion: in a list of two, the new item
// gets 2, which is also the index returned.
int AddTypeKey(TTypeList& list, const QString& key) {
  const int at = FindTypeKey(list, key);
  if (at >= 0) return at;
  list.push_back({key, {int32_t(list.size()), 0, 0}});
  return int(list.size()) - 1;
}

// Takes over the keys but not the counters, and adds to what Dest already holds.
void CopyTypeList(const TTypeList& source, TTypeList& dest) {
  for (const TTypeItem& item : source) AddTypeKey(dest, item.Key);
}

QStringList TypeKeys(const TTypeList& list) {
  QStringList keys;
  for (const TTypeItem& item : list) keys << item.Key;
  return keys;
}

TTypeList MakeTypeList(const QStringList& keys) {
  TTypeList list;
  for (const QString& key : keys) AddTypeKey(list, key);
  return list;
}

// Inserts at the sorted position. A path already listed keeps its ByMask flag, so a mask that
// matches a folder tagged by hand does not turn it into a mask-made tag.
bool TSubDirList::Add(const QString& path, bool byMask) {
  auto at = std::lower_bound(items_.begin(), items_.end(), path,
                             [](const TSubDirItem& item, const QString& p) { return item.Path < p; });
  if (at != items_.end() && at->Path == path) return false;
  items_.insert(at, TSubDirItem{path, byMask});
  return true;
}

bool TSubDirList::Remove(const QString& path) {
  auto at = std::lower_bound(items_.begin(), items_.end(), path,
                             [](const TSubDirItem& item, const QString& p) { return item.Path < p; });
  if (at == items_.end() || at->Path != path) return false;
  items_.erase(at);
  return true;
}

// A plain comparison of text beginnings, so Path must end in a delimiter: "/a/b" would also drop
// "/a/bc/".
void TSubDirList::RemoveAtOrBelow(const QString& path) {
  std::erase_if(items_, [&](const TSubDirItem& item) { return item.Path.startsWith(path); });
}

// Path itself does not count. With "/a/", "/a/b/" and "/c/", asking for "/a/" finds "/a/b/" next
// and gives true; asking for "/a/b/" finds "/c/" and gives false.
bool TSubDirList::HasBelow(const QString& path) const {
  // Sorted: the items below Path follow it directly.
  auto at = std::upper_bound(items_.begin(), items_.end(), path,
                             [](const QString& p, const TSubDirItem& item) { return p < item.Path; });
  return at != items_.end() && at->Path.startsWith(path);
}

// Afterwards RemoveByMask spares all tags present now.
void TSubDirList::MakeAllByHand() {
  for (TSubDirItem& item : items_) item.ByMask = false;
}

void TSubDirList::RemoveByMask() {
  std::erase_if(items_, [](const TSubDirItem& item) { return item.ByMask; });
}

bool TSubDirList::Contains(const QString& path) const {
  auto at = std::lower_bound(items_.begin(), items_.end(), path,
                             [](const TSubDirItem& item, const QString& p) { return item.Path < p; });
  return at != items_.end() && at->Path == path;
}

TExtensionList::TExtensionList(const TTimePeriod& newPeriod, TSubDirMode subDirMode) : SubDirMode(subDirMode) {
  Init(newPeriod, subDirMode);
}

// The constructor runs first because Assign writes into FFilter and EFilter, which Init creates.
std::unique_ptr<TExtensionList> TExtensionList::CreateAssign(const TExtensionList& other) {
  auto copy = std::make_unique<TExtensionList>(other.TmPeriod, other.SubDirMode);
  copy->Assign(other);
  return copy;
}

// Leaves Selected, IsAvailable and SubDirMode alone; the mode passed in affects just the
// construction of FFilter.
void TExtensionList::Init(const TTimePeriod& newPeriod, TSubDirMode subDirMode) {
  Include.clear();
  Exclude.clear();
  InclMode = buExclude;
  ICount = SCount = ECount = TCount = 0;
  IBytes = SBytes = EBytes = 0;
  SyncCount = SSyncCount = 0;
  SPath.clear();
  VPath.clear();
  VName.clear();
  DoUpdate = false;
  FFilter = std::make_unique<TTextFilter>(subDirMode == sdmNormal, true);
  EFilter = std::make_unique<TTextFilter>(false, true);
  // The new entry takes the reference, time of day and dates of NewPeriod but not its mode, which
  // starts as tmAll.
  TmPeriod = TTimePeriod();
  TmPeriod.Mode = tmAll;
  TmPeriod.Days = 1;
  TmPeriod.TmRef = newPeriod.TmRef;
  TmPeriod.DayTime = newPeriod.DayTime;
  TmPeriod.Dat1 = newPeriod.Dat1;
  TmPeriod.Dat2 = newPeriod.Dat2;
  SizeLimits = TSizeLimits();
  Attributes = TAttributes();
  IncludeDirs = false;
  SubDirList.Clear();
  DirMask.clear();
}

void TExtensionList::Assign(const TExtensionList& other) {
  // Without this test Clear would empty the lists before they are copied.
  if (&other == this) return;
  Clear();
  Include = other.Include;
  Exclude = other.Exclude;
  Selected = other.Selected;
  IsAvailable = other.IsAvailable;
  SubDirMode = other.SubDirMode;
  InclMode = other.InclMode;
  SCount = other.SCount;
  TCount = other.TCount;
  ICount = other.ICount;
  ECount = other.ECount;
  SBytes = other.SBytes;
  IBytes = other.IBytes;
  EBytes = other.EBytes;
  SSyncCount = other.SSyncCount;
  SyncCount = other.SyncCount;
  IncludeDirs = other.IncludeDirs;
  DoUpdate = other.DoUpdate;
  VName = other.VName;
  VPath = other.VPath;
  SPath = other.SPath;
  // Copies the contents, so each entry keeps filter objects of its own. A field added to the class
  // needs a line in this method too.
  FFilter->Assign(*other.FFilter);
  EFilter->Assign(*other.EFilter);
  TmPeriod = other.TmPeriod;
  SizeLimits = other.SizeLimits;
  Attributes = other.Attributes;
  DirMask = other.DirMask;
  SubDirList = other.SubDirList;
}

// The saved counters (SCount, SBytes) and both sync counters survive, as do paths and filters.
void TExtensionList::Clear() {
  InclMode = buExclude;
  Include.clear();
  Exclude.clear();
  ICount = ECount = TCount = 0;
  IBytes = EBytes = 0;
}

// Unlike Clear, keeps the keys and InclMode and zeroes just the statistics.
void TExtensionList::Reset() {
  for (TTypeItem& item : Include) item.Data.Reset();
  for (TTypeItem& item : Exclude) item.Data.Reset();
  ICount = ECount = TCount = 0;
  IBytes = EBytes = 0;
}

// Copies the list that InclMode makes active and leaves the opposite one empty; the keys start
// with zero counters. FFilter is switched off, while EFilter, size limits and attributes stay as
// they are.
void TExtensionList::CopyFilter(const TExtensionList& other) {
  const TIncludeMode mode = other.InclMode;
  const TTypeList source = mode == buExclude ? other.Exclude : other.Include;  // Other may be this entry
  Clear();
  InclMode = mode;
  CopyTypeList(source, mode == buExclude ? Exclude : Include);
  FFilter->SetMode(fmOff);
}
