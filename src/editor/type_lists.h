#pragma once
// The rules of the editor's file-type pages: the size gauge drawn beside a
// type's total, the moves of types between an entry's two lists, the
// type-list presets (kept sorted by name, at most kMaxTypePresets) and the
// type-list files (".but", UTF-16 INI). No widget; main thread.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "editor/editor_settings.h"
#include "task/extension_list.h"

// The caption of a type: "<none>" for the key of files without extension.
QString TypeCaption(const QString& key);

enum TGaugeColor { gcLime, gcRed };

// The gauge of a type with Size bytes: the frame's colour, the level (0 to
// 10) and the rows of its yellow fill, from YellowTop up to YellowBottom
// (excluded), counted in unscaled pixels from the row's top; an empty span
// (YellowTop == YellowBottom) draws no yellow.
struct TTypeGauge {
  TGaugeColor Color = gcLime;
  int Level = 0;
  int YellowTop = 0, YellowBottom = 0;
};
TTypeGauge TypeGauge(int64_t size);
// The frame and the fill columns of the gauge, unscaled, from the column's start.
inline constexpr int kGaugeLeft = 2, kGaugeTop = 2, kGaugeRight = 8, kGaugeBottom = 14;
inline constexpr int kGaugeFillLeft = 3, kGaugeFillRight = 7;

// Deletes the type at Pos and lowers the Index of every later type by one.
void DeleteTypeAndRenumber(TTypeList& list, int pos);

// Moves the types whose Index values are Indices (the selected rows of the
// source view) from Include to Exclude (ToInclude false) or the other way,
// highest Index first, with their counts and byte totals. Returns the
// position in the target list of the last type moved (its select value);
// -1 when nothing moved.
int MoveTypes(TExtensionList& entry, bool toInclude, std::vector<int> indices);
// Moves every type of one list to the other, the last one first; the
// source's totals become zero.
void MoveAllTypes(TExtensionList& entry, bool toInclude);

// The row a view selects for a select value Which among Rows rows of which
// RowIndex gives each row's type Index: the row of that Index for Which >= 0,
// else row -Which-1 or the last; -1 for none.
int TypeRowToSelect(int which, const std::vector<int>& rowIndex);

// The presets are sorted by name without regard to case, as the combo box
// that shows them. The position of Name, -1 when no preset has it.
int FindTypePreset(const std::vector<TTypeListPreset>& presets, const QString& name);
// Inserts Preset at its sorted place; its position, -1 when kMaxTypePresets
// are there already (the store keeps no more).
int AddTypePreset(std::vector<TTypeListPreset>& presets, TTypeListPreset preset);
// Deletes the preset at Pos; the position to select afterwards: the one
// before it, none (-1) when it was the first of several, the new last one
// when it was the last.
int DeleteTypePreset(std::vector<TTypeListPreset>& presets, int pos);
void SortTypePresets(std::vector<TTypeListPreset>& presets);
// The entry's mode and deciding list, as a preset's.
void StoreTypePreset(const TExtensionList& entry, TTypeListPreset& preset);
// The entry takes the preset's mode and deciding list with zero counts (its
// name filter is switched off, as every copy of a type filter does).
void ApplyTypePreset(const TTypeListPreset& preset, TExtensionList& entry);
// The types a preset shows: its deciding list.
const QStringList& PresetTypes(const TTypeListPreset& preset);

// A type-list file as read: the keys that were present and their values.
// Empty and repeated type keys (without regard to case) are dropped; a mode
// other than 0 is 1.
struct TTypeListFile {
  QString Name;
  bool HasMode = false;
  int Mode = 1;
  QStringList Include, Exclude;
};
// Raises EReadError for a file that cannot be read; a file without the
// section "Filter" gives an empty name.
TTypeListFile ReadTypeListFile(const QString& fileName);
// The preset the file makes when no preset of its name exists (mode default 1).
TTypeListPreset TypeListFilePreset(const TTypeListFile& file);
// An existing preset overwritten by the file (mode default its own).
void ApplyTypeListFile(const TTypeListFile& file, TTypeListPreset& preset);
// Writes Preset to FileName, empty and new, with Version as the program's
// version text. Raises EWriteError; the old file then stays.
void WriteTypeListFile(const QString& fileName, const TTypeListPreset& preset, const QString& version);
