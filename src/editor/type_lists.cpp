/*
 * Computes the size gauge, moves types between an entry's Include and Exclude lists, and carries a
 * type filter between entry, preset and file. An item's Data.Index is its number within its own
 * list; the moves keep it gapless, because views select by it and a new item takes the target's
 * size as its number. A preset's Mode, 0 for include and anything else for exclude, decides which
 * of its two lists counts. Files are read into a TTypeListFile first and then applied to a new or
 * an existing preset.
 */
#include "editor/type_lists.h"

#include <algorithm>

#include "foundation/comma_text.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "program/value_texts.h"

namespace {

const QString kFilter = QStringLiteral("Filter");

// N / D rounded to the nearest integer, halves to even.
int64_t RoundedQuotient(int64_t n, int64_t d) {
  const int64_t q = n / d, r = n % d;
  // Expects N >= 0 and D > 0. An exact half goes to the even neighbour: 51200 / 20480 = 2.5 gives
  // 2, 71680 / 20480 = 3.5 gives 4.
  return 2 * r > d || (2 * r == d && (q & 1)) ? q + 1 : q;
}

bool LessName(const TTypeListPreset& a, const QString& name) {
  return a.Name.compare(name, Qt::CaseInsensitive) < 0;
}

// Counters below zero stand for "not counted" and stay so.
void AddCount(int32_t& count, int64_t& bytes, int32_t files, int64_t size) {
  // A subtraction larger than the counter stops at 0, since a negative result would read as "not
  // counted" from then on.
  if (count >= 0) count = std::max(0, count + files);
  if (bytes >= 0) bytes = std::max<int64_t>(0, bytes + size);
}

QStringList CleanKeys(const QStringList& keys) {
  QStringList kept;
  for (const QString& key : keys)
    if (!key.isEmpty()) kept << key;
  // The loop drops only empty keys; the round trip through a TTypeList takes care of the repeated
  // ones.
  return TypeKeys(MakeTypeList(kept));
}

}  // namespace

QString TypeCaption(const QString& key) {
  return key.compare(ExtToTypeKey(QString()), Qt::CaseInsensitive) == 0 ? Tr("<none>") : key;
}

TTypeGauge TypeGauge(int64_t size) {
  TTypeGauge g;
  // Up to 1 KB the default gauge stays: lime, level 0, no yellow.
  if (size <= 1024) return g;
  const bool red = size > 1048576;
  int64_t level;
  // Two scales of two steps each, lime up to 1 MB and red above. The first step of a scale ends at
  // level 5 and the second goes on from there: 102400 / 20480 = 5, while 102401 / 204800 rounds to
  // 1 and gives 6. Above 10 MB the quotient has no upper bound, hence the cap at 10 below.
  if (size <= 102400)
    level = RoundedQuotient(size, 20480);
  else if (size <= 1048576)
    level = RoundedQuotient(size, 204800) + 5;
  else if (size <= 10485760)
    level = RoundedQuotient(size, 2097152);
  else
    level = RoundedQuotient(size, 20971520) + 5;
  g.Color = red ? gcRed : gcLime;
  g.Level = int(std::min<int64_t>(level, 10));
  const int bottom = kGaugeBottom - 1;  // the frame's lowest inner row is above its bottom line
  // The inner rows run from 3 to 12, with bottom = 13 excluded. Lime yellow grows upwards from the
  // bottom: level 4 fills rows 9 to 12. Red yellow is what remains at the top: level 4 fills rows
  // 3 to 8, and level 10 leaves none.
  if (red) {
    g.YellowTop = kGaugeTop + 1;
    g.YellowBottom = bottom - g.Level;
  } else {
    g.YellowTop = bottom - g.Level;
    g.YellowBottom = bottom;
  }
  return g;
}

void DeleteTypeAndRenumber(TTypeList& list, int pos) {
  if (pos < 0 || pos >= int(list.size())) return;
  // Read before the erase, which destroys the item. Renumbering goes by Index and not by position,
  // so the list may be in another order than its numbers.
  const int32_t gone = list[size_t(pos)].Data.Index;
  list.erase(list.begin() + pos);
  for (TTypeItem& item : list)
    if (item.Data.Index > gone) --item.Data.Index;
}

int MoveTypes(TExtensionList& entry, bool toInclude, std::vector<int> indices) {
  TTypeList& source = toInclude ? entry.Exclude : entry.Include;
  TTypeList& target = toInclude ? entry.Include : entry.Exclude;
  std::sort(indices.begin(), indices.end());
  // A repeated number would move a second type, because after the first move the next higher type
  // has taken that number.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  int select = -1;
  // Highest first, because each removal lowers the numbers above it. With 1 and 3 selected, moving
  // 1 first would turn 3 into 2, and the search for 3 would then find the former 4.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    const auto found = std::find_if(source.begin(), source.end(),
                                    [index = *it](const TTypeItem& item) { return item.Data.Index == index; });
    if (found == source.end()) continue;
    // A copy, because DeleteTypeAndRenumber still needs the old Index in the source item to know
    // which numbers to lower.
    TTypeItem item = *found;
    select = int(target.size());
    item.Data.Index = select;
    const int32_t files = item.Data.FileCount;
    const int64_t bytes = item.Data.SizeCount;
    AddCount(toInclude ? entry.ICount : entry.ECount, toInclude ? entry.IBytes : entry.EBytes, files, bytes);
    AddCount(toInclude ? entry.ECount : entry.ICount, toInclude ? entry.EBytes : entry.IBytes, -files, -bytes);
    target.push_back(std::move(item));
    DeleteTypeAndRenumber(source, int(found - source.begin()));
  }
  return select;
}

void MoveAllTypes(TExtensionList& entry, bool toInclude) {
  TTypeList& source = toInclude ? entry.Exclude : entry.Include;
  TTypeList& target = toInclude ? entry.Include : entry.Exclude;
  int32_t& count = toInclude ? entry.ICount : entry.ECount;
  int64_t& bytes = toInclude ? entry.IBytes : entry.EBytes;
  // Taking from the back needs no renumbering of the source, but it reverses the order: a, b, c
  // moved behind x gives x, c, b, a. The source's totals are set to 0 afterwards even if they were
  // not counted.
  while (!source.empty()) {
    TTypeItem item = std::move(source.back());
    source.pop_back();
    item.Data.Index = int32_t(target.size());
    AddCount(count, bytes, item.Data.FileCount, item.Data.SizeCount);
    target.push_back(std::move(item));
  }
  (toInclude ? entry.ECount : entry.ICount) = 0;
  (toInclude ? entry.EBytes : entry.IBytes) = 0;
}

int TypeRowToSelect(int which, const std::vector<int>& rowIndex) {
  if (which >= 0) {
    const auto found = std::find(rowIndex.begin(), rowIndex.end(), which);
    return found == rowIndex.end() ? -1 : int(found - rowIndex.begin());
  }
  if (rowIndex.empty()) return -1;
  // -1 means row 0 and -3 means row 2, or row 1 if there are only two rows. The 64-bit negation
  // keeps the lowest int from overflowing.
  return int(std::min<int64_t>(-int64_t(which) - 1, int64_t(rowIndex.size()) - 1));
}

int FindTypePreset(const std::vector<TTypeListPreset>& presets, const QString& name) {
  for (size_t i = 0; i < presets.size(); ++i)
    if (presets[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int AddTypePreset(std::vector<TTypeListPreset>& presets, TTypeListPreset preset) {
  if (int(presets.size()) >= kMaxTypePresets) return -1;
  // The binary search needs the presets already sorted by SortTypePresets' order. A name equal but
  // for case goes behind the existing one; duplicates are not refused here.
  const auto at = std::upper_bound(presets.begin(), presets.end(), preset.Name,
                                   [](const QString& name, const TTypeListPreset& p) {
                                     return name.compare(p.Name, Qt::CaseInsensitive) < 0;
                                   });
  const auto inserted = presets.insert(at, std::move(preset));
  return int(inserted - presets.begin());
}

// -1 answers both an invalid position and the deletion of the first preset, so it does not tell
// whether anything was deleted.
int DeleteTypePreset(std::vector<TTypeListPreset>& presets, int pos) {
  if (pos < 0 || pos >= int(presets.size())) return -1;
  const bool last = pos == int(presets.size()) - 1;
  presets.erase(presets.begin() + pos);
  return last ? int(presets.size()) - 1 : pos - 1;
}

void SortTypePresets(std::vector<TTypeListPreset>& presets) {
  std::stable_sort(presets.begin(), presets.end(), [](const TTypeListPreset& a, const TTypeListPreset& b) {
    return LessName(a, b.Name);
  });
}

// The list that does not decide is emptied, so a preset loses what it held there before. Its name
// is left as it is.
void StoreTypePreset(const TExtensionList& entry, TTypeListPreset& preset) {
  preset.Mode = entry.InclMode == buInclude ? 0 : 1;
  preset.Include = entry.InclMode == buInclude ? TypeKeys(entry.Include) : QStringList();
  preset.Exclude = entry.InclMode == buInclude ? QStringList() : TypeKeys(entry.Exclude);
}

void ApplyTypePreset(const TTypeListPreset& preset, TExtensionList& entry) {
  TExtensionList from(entry.TmPeriod, sdmNormal);
  from.InclMode = preset.Mode == 0 ? buInclude : buExclude;
  (preset.Mode == 0 ? from.Include : from.Exclude) = MakeTypeList(CleanKeys(PresetTypes(preset)));
  entry.CopyFilter(from);
  entry.Reset();
}

const QStringList& PresetTypes(const TTypeListPreset& preset) {
  return preset.Mode == 0 ? preset.Include : preset.Exclude;
}

TTypeListFile ReadTypeListFile(const QString& fileName) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
  TTypeListFile file;
  file.Name = ini.ReadString(kFilter, QStringLiteral("Name"), QString());
  // Kept apart from Mode, whose default 1 would hide that the key is absent; ApplyTypeListFile
  // then leaves the preset's own mode.
  file.HasMode = ini.ValueExists(kFilter, QStringLiteral("Mode"));
  file.Mode = ini.ReadInteger(kFilter, QStringLiteral("Mode"), 1) == 0 ? 0 : 1;
  file.Include = CleanKeys(CommaTextToList(ini.ReadString(kFilter, QStringLiteral("Include"), QString())));
  file.Exclude = CleanKeys(CommaTextToList(ini.ReadString(kFilter, QStringLiteral("Exclude"), QString())));
  return file;
}

TTypeListPreset TypeListFilePreset(const TTypeListFile& file) {
  TTypeListPreset preset;
  preset.Name = file.Name;
  // Must be set before ApplyTypeListFile, which picks the list by this mode when the file has
  // none.
  preset.Mode = 1;
  ApplyTypeListFile(file, preset);
  return preset;
}

// Only the deciding list is replaced; the preset's other list and its name stay. A file without a
// mode, applied to a preset of Mode 0, thus replaces Include and ignores the file's Exclude.
void ApplyTypeListFile(const TTypeListFile& file, TTypeListPreset& preset) {
  if (file.HasMode) preset.Mode = file.Mode;
  if (preset.Mode == 0)
    preset.Include = file.Include;
  else
    preset.Exclude = file.Exclude;
}

void WriteTypeListFile(const QString& fileName, const TTypeListPreset& preset, const QString& version) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
  ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Vaultkeep"));
  ini.WriteProgramInfo(QStringLiteral("Version"), version);
  ini.WriteString(kFilter, QStringLiteral("Name"), preset.Name);
  ini.WriteInteger(kFilter, QStringLiteral("Mode"), preset.Mode == 0 ? 0 : 1);
  // Only the deciding list is written, so the other one comes back empty when the file is read.
  if (preset.Mode == 0)
    ini.WriteString(kFilter, QStringLiteral("Include"), ListToCommaText(preset.Include));
  else
    ini.WriteString(kFilter, QStringLiteral("Exclude"), ListToCommaText(preset.Exclude));
  ini.Save();
}
