/*
 * Tests files and folders against the rules of a source entry without changing the entry. A file
 * needs a yes from both MatchesTypeList, which also hands back its type key, and MatchesFilters,
 * which joins the name, attribute, size and time tests. For folders, a walk passes the HandDown of
 * one ApplyFolderRule call as parentSelected to the calls for the subfolders. TFolderMasks builds
 * its filters once in the constructor and then only matches names or paths.
 */
#include "task/file_selection.h"

#include <algorithm>
#include <cmath>

#include "foundation/path_utils.h"
#include "foundation/text_filter.h"
#include "platform/file_find.h"
#include "program/value_texts.h"

QString ExtensionKey(const QString& fileName) { return ExtToTypeKey(ExtractFileExt(fileName).toUpper()); }

bool MatchesTypeList(const QString& fileName, const TExtensionList& entry, QString& extKey) {
  // Set before the mode is looked at, so the caller gets the key for rejected files too.
  extKey = ExtensionKey(fileName);
  if (entry.InclMode == buInclude) return FindTypeKey(entry.Include, extKey) >= 0;
  return FindTypeKey(entry.Exclude, extKey) < 0;
}

bool MatchesAttributes(const TAttributes& attributes, uint32_t fileAttr) {
  const struct {
    TAttrMode mode;
    uint32_t bit;
  } rules[] = {{attributes.Archive, faArchive},
               {attributes.ReadOnly, faReadOnly},
               {attributes.Hidden, faHidden},
               {attributes.System, faSysFile}};
  for (const auto& r : rules) {
    const bool has = (fileAttr & r.bit) != 0;
    if ((r.mode == amInclude && !has) || (r.mode == amExclude && has)) return false;
  }
  return true;
}

bool MatchesSizeLimits(const TSizeLimits& limits, int64_t size) {
  switch (limits.Mode) {
    case szAll: return true;
    case szSmaller: return size < limits.MaxSize;
    case szLarger: return size > limits.MinSize;
    case szBetween: return limits.MinSize <= size && size <= limits.MaxSize;
  }
  return true;
}

bool TimeInPeriod(const TTimePeriod& period, TDateTime t, const TSelectionTimes& times) {
  // The date part as the class library takes it: the fraction removed toward zero
  // (days before 1899-12-30 are negative with a positive time fraction).
  const TDateTime day = std::trunc(t);
  // Times count in days. tmSpan adds 1 to Dat2 so that the whole last day belongs to the slot:
  // with Dat2 = 12, a time of 12.9 passes and 13.0 does not. tmLastDays and tmPrevDays split at
  // the same day: with Today = 100 and Days = 2, day 98 falls to the first and day 97 to the
  // second.
  switch (period.Mode) {
    case tmAll: return true;
    case tmNewer: return t >= period.Dat1;
    case tmOlder: return t < period.Dat2;
    case tmSpan: return period.Dat1 <= t && t < period.Dat2 + 1;
    case tmToday: return t >= times.Today + period.DayTime;
    case tmLastDays: return day >= times.Today - period.Days;
    case tmPrevDays: return day < times.Today - period.Days;
    case tmUpdate: return t > times.LastBackup;
    case tmOff:
    case tmError:
    case tmPrompt: return false;
  }
  return false;
}

bool InTimePeriod(const TTimePeriod& period, const TFileInfo& info, const TSelectionTimes& times) {
  switch (period.TmRef) {
    case trModify: return TimeInPeriod(period, info.DateTime, times);
    case trCreate: return TimeInPeriod(period, info.CreationTime, times);
    case trBoth:
      return TimeInPeriod(period, info.DateTime, times) || TimeInPeriod(period, info.CreationTime, times);
  }
  return false;
}

bool MatchesFilters(const QString& name, const TFileInfo& info, const TExtensionList& entry,
                    const TTimePeriod& cmdPeriod, const TSelectionTimes& times) {
  if (!entry.FFilter->MatchesFilter(name)) return false;
  if (!MatchesAttributes(entry.Attributes, info.Attr)) return false;
  if (!MatchesSizeLimits(entry.SizeLimits, info.Size)) return false;
  const TTimePeriod& period = cmdPeriod.Mode == tmOff ? entry.TmPeriod : cmdPeriod;
  return InTimePeriod(period, info, times);
}

TFolderRule ApplyFolderRule(const TExtensionList& entry, const QString& dir, bool parentSelected) {
  TFolderRule rule;
  const bool listed = entry.SubDirList.Contains(AddTrailingDelimiter(dir));
  if (entry.IncludeDirs) {
    rule.Take = parentSelected || listed;
    // Handing down Take makes a tag cover the whole tree below it: untagged subfolders of a tagged
    // folder are taken as well.
    rule.HandDown = rule.Take;
    rule.Descend = true;
  } else {
    rule.Take = !listed;
    rule.HandDown = parentSelected;
    rule.Descend = rule.Take;
  }
  // Comes after both branches because the IncludeDirs branch sets Descend to true whatever the
  // kind of entry.
  rule.Descend = rule.Descend && entry.SubDirMode == sdmNormal;
  return rule;
}

TFolderMasks::TFolderMasks(const QStringList& masks) {
  for (const QString& mask : masks) {
    const bool regular = mask.startsWith(QLatin1Char('#')) && !mask.startsWith(QLatin1String("##"));
    // One "#" is cut in either case: "#^tmp" gives the regular expression "^tmp", "##tmp*" the
    // wildcard "#tmp*", and a lone "#" ends up empty and is skipped.
    const QString text = mask.startsWith(QLatin1Char('#')) ? mask.mid(1) : mask;
    if (text.isEmpty()) continue;
    auto filter = std::make_unique<TTextFilter>(false, true);
    filter->SetRegular(regular);
    try {
      filter->SetFilter(text);
    } catch (const EFilterError&) {
      continue;
    }
    filter->SetMode(fmInclude);
    masks_.push_back({std::move(filter), text.contains(QLatin1Char('/'))});
  }
}

TFolderMasks::~TFolderMasks() = default;

bool TFolderMasks::Matches(const QString& name, const QString& path) const {
  return std::any_of(masks_.begin(), masks_.end(),
                     [&](const TMask& m) { return m.Filter->MatchesFilter(m.OverPath ? path : name); });
}
