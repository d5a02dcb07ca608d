#pragma once
// A source entry of a backup task: one folder with the rules that select files
// in it (file-type lists, name and type filters, time slot, size limits,
// attribute rules, folder masks, tagged subfolders) and the counters of its last
// scan and run. Used by the main thread only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/text_filter.h"
#include "task/time_period.h"

enum TIncludeMode { buInclude, buExclude };
// sdmNormal: a folder with its subfolders; sdmFiles: chosen files of one folder;
// sdmPortable: one folder without subfolders.
enum TSubDirMode { sdmNormal, sdmFiles, sdmPortable };
enum TSizeMode { szAll, szSmaller, szLarger, szBetween };
enum TAttrMode { amIgnore, amInclude, amExclude };

inline constexpr int64_t kDefaultMaxSize = int64_t(16) << 30;  // 16 GiB

struct TSizeLimits {
  TSizeMode Mode = szAll;
  int64_t MinSize = 0;
  int64_t MaxSize = kDefaultMaxSize;
};

struct TAttributes {
  TAttrMode Archive = amIgnore;
  TAttrMode ReadOnly = amIgnore;
  TAttrMode Hidden = amIgnore;
  TAttrMode System = amIgnore;
};

// Statistics of one file type.
struct TExtListData {
  int32_t Index = 0;  // position of the item when it was added
  int32_t FileCount = 0;
  int64_t SizeCount = 0;
  void Reset() { FileCount = 0, SizeCount = 0; }
};

// A file-type key (the extension without dot, upper case; "<ohne>" for none)
// with its statistics. Lists keep their order and hold each key once (keys
// compare without regard to case).
struct TTypeItem {
  QString Key;
  TExtListData Data;
};
using TTypeList = std::vector<TTypeItem>;

// The position of Key in List, -1 when it is not there.
int FindTypeKey(const TTypeList& list, const QString& key);
// Appends Key with zero statistics and its position as Index, unless the list
// holds it already; returns its position either way.
int AddTypeKey(TTypeList& list, const QString& key);
// Appends every key of Source to Dest with zero statistics and its position in
// Dest; keys Dest holds already are left out.
void CopyTypeList(const TTypeList& source, TTypeList& dest);
QStringList TypeKeys(const TTypeList& list);
// A list of the keys, each with zero statistics and its position as Index;
// repeated keys are left out.
TTypeList MakeTypeList(const QStringList& keys);

// A tagged subfolder: its full path, and whether a folder mask tagged it (such
// items are recomputed from the masks and never stored) or the user did.
struct TSubDirItem {
  QString Path;
  bool ByMask = false;
};

// Tagged subfolders sorted by path (compared case-sensitively, as paths are);
// adding a path that is there already keeps the existing item.
class TSubDirList {
 public:
  bool Add(const QString& path, bool byMask);  // false when already there
  bool Contains(const QString& path) const;
  bool Remove(const QString& path);  // false when it was not there
  // Drops Path and every item below it (Path ends in a delimiter).
  void RemoveAtOrBelow(const QString& path);
  // Some item lies strictly below Path (Path ends in a delimiter).
  bool HasBelow(const QString& path) const;
  void Clear() { items_.clear(); }
  void RemoveByMask();  // drops the items a folder mask tagged
  void MakeAllByHand();  // every item counts as tagged by the user
  bool IsEmpty() const { return items_.empty(); }
  size_t Size() const { return items_.size(); }
  const std::vector<TSubDirItem>& Items() const { return items_; }

 private:
  std::vector<TSubDirItem> items_;
};

class TExtensionList {
 public:
  // Selected, not yet available; then Init.
  TExtensionList(const TTimePeriod& newPeriod, TSubDirMode subDirMode);
  // A deep copy: Init with the other's time slot and kind, then Assign.
  static std::unique_ptr<TExtensionList> CreateAssign(const TExtensionList& other);
  TExtensionList(const TExtensionList&) = delete;
  TExtensionList& operator=(const TExtensionList&) = delete;

  // The initial state: empty type lists in exclude mode, zero counters, fresh
  // filters (the name filter is a file filter for sdmNormal), all files of any
  // size up to 16 GiB and any attributes; the time slot's reference, day time
  // and dates from NewPeriod. Leaves Selected, IsAvailable and SubDirMode.
  void Init(const TTimePeriod& newPeriod, TSubDirMode subDirMode);
  // Copies every setting, list and counter; the filters keep their own
  // file-filter and case options.
  void Assign(const TExtensionList& other);
  // Exclude mode, empty type lists, scan counters 0; saved counters and
  // SyncCount stay.
  void Clear();
  // Keeps the type keys; zeroes their statistics and the scan counters.
  void Reset();
  // Clear, then take Other's mode and active type list with zero statistics;
  // the name filter is switched off.
  void CopyFilter(const TExtensionList& other);

  TTypeList Include;
  TTypeList Exclude;
  TIncludeMode InclMode = buExclude;
  TSubDirMode SubDirMode = sdmNormal;
  int32_t SCount = 0;  // saved ICount
  int32_t TCount = 0;  // files of the last scan, all types
  int32_t ICount = 0;  // selected files of the last scan; -1 = not counted
  int32_t ECount = 0;  // selected by the rules but of an excluded type
  int64_t SBytes = 0;  // saved IBytes
  int64_t IBytes = 0;  // size of the selected files; negative = not counted
  int64_t EBytes = 0;
  uint32_t SSyncCount = 0;  // saved SyncCount
  uint32_t SyncCount = 0;   // destination files the last synchronisation examined
  bool IsAvailable = false;  // reachable when the task was loaded
  bool Selected = true;      // takes part in runs
  bool IncludeDirs = false;  // SubDirList: true = only these, false = all but these
  bool DoUpdate = false;     // rescan before the next run
  QString VName;  // volume label, kept for removable drives only
  QString VPath;  // the folder as entered, placeholders unexpanded
  QString SPath;  // VPath expanded: the path every file operation uses
  std::unique_ptr<TTextFilter> EFilter;  // over file-type keys
  std::unique_ptr<TTextFilter> FFilter;  // over file names
  TTimePeriod TmPeriod;
  TSizeLimits SizeLimits;
  TAttributes Attributes;
  QStringList DirMask;  // folder masks; "#" at the start = regular expression
  TSubDirList SubDirList;
};
