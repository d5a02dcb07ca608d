#pragma once
// Which files and folders of a source entry belong to a backup: the file-type
// list, the name filter, the attribute rule, the size limits, the time slot
// (a slot given on the command line takes precedence) and the rule for tagged
// or excluded subfolders. Every walk over a source folder applies them in this
// order: MatchesTypeList, then MatchesFilters. Pure functions of the folder
// entry, the entry's rules and the run's times; any thread.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/file_info.h"
#include "task/extension_list.h"
#include "task/time_period.h"

// The name's extension without its dot in upper case; "<ohne>" when it has
// none or ends in a dot.
QString ExtensionKey(const QString& fileName);

// ExtKey receives the file's type key. buInclude: true when the key is in
// Include; buExclude: true when it is not in Exclude.
bool MatchesTypeList(const QString& fileName, const TExtensionList& entry, QString& extKey);

// Every amInclude attribute present, every amExclude attribute absent (archive
// 0x20, read-only 0x01, hidden 0x02, system 0x04); amIgnore ones not looked at.
bool MatchesAttributes(const TAttributes& attributes, uint32_t fileAttr);

// szSmaller: Size < MaxSize; szLarger: Size > MinSize; szBetween: MinSize <=
// Size <= MaxSize; szAll: every size.
bool MatchesSizeLimits(const TSizeLimits& limits, int64_t size);

// The values of the open task that time slots are measured against.
struct TSelectionTimes {
  TDateTime Today = 0;       // midnight of the day the run (or preview) started
  TDateTime LastBackup = 0;  // the task's last run; 0 when unknown
};

// One file time against a slot of the modes tmAll to tmUpdate; the modes
// that only the command line knows (tmOff, tmError, tmPrompt) pass nothing.
bool TimeInPeriod(const TTimePeriod& period, TDateTime t, const TSelectionTimes& times);
// The slot's file time (last write, creation, or either for trBoth).
bool InTimePeriod(const TTimePeriod& period, const TFileInfo& info, const TSelectionTimes& times);

// The rules of the entry besides the type list, in this order, each only when
// the ones before passed: name filter on Name, attributes, size, time slot.
// CmdPeriod replaces the entry's slot unless its mode is tmOff; tmError (and
// an unresolved tmPrompt) rejects every file.
bool MatchesFilters(const QString& name, const TFileInfo& info, const TExtensionList& entry,
                    const TTimePeriod& cmdPeriod, const TSelectionTimes& times);

// The folder rule for a folder Dir (full path with trailing delimiter) that a
// walk enters with the flag its parent hands down (false at the entry's root).
struct TFolderRule {
  bool Take = false;      // the folder's own files are candidates
  bool HandDown = false;  // the flag its subfolders get
  bool Descend = false;   // its subfolders are walked at all
};
// IncludeDirs: Take when the parent was taken or Dir is tagged; every subfolder
// is walked, since tagged folders may lie below untaken ones. Otherwise: Take
// unless Dir is excluded; an excluded folder is skipped with all below it.
// Entries of the kinds sdmFiles and sdmPortable never descend.
TFolderRule ApplyFolderRule(const TExtensionList& entry, const QString& dir, bool parentSelected);

// The folder masks of an entry: a wildcard mask, or after a leading "#" a
// regular expression found anywhere; "##" starts a wildcard mask beginning
// with "#". A mask that holds a "/" is matched against the folder's full path
// with its trailing "/", any other against its name; all ignore case. Empty
// masks and masks that are not legal are left out (they would otherwise match
// every folder).
class TFolderMasks {
 public:
  explicit TFolderMasks(const QStringList& masks);
  ~TFolderMasks();
  TFolderMasks(const TFolderMasks&) = delete;
  TFolderMasks& operator=(const TFolderMasks&) = delete;
  bool IsEmpty() const { return masks_.empty(); }
  // Name is the folder's name, Path its full path with a trailing "/".
  bool Matches(const QString& name, const QString& path) const;

 private:
  struct TMask {
    std::unique_ptr<TTextFilter> Filter;
    bool OverPath = false;
  };
  std::vector<TMask> masks_;
};
