#pragma once
// The rows of the selection preview: which listing lines the folder filter
// shows, and the search over them. No widget; main thread.
#include <QString>
#include <initializer_list>
#include <vector>

#include "task/backup_task.h"

// The folder filter of the preview ("All", "Only selected", "Only not empty").
enum TPreviewDirs { pdAll, pdSelected, pdNotEmpty };

// The lines shown under Dirs, by their position in Lines: "#" lines only
// under "All", "*" lines without files not under "Only not empty".
std::vector<int> PreviewRows(const std::vector<TSelectionLine>& lines, TPreviewDirs dirs);

// The mask of a search text: wrapped in "*" when it has neither "*" nor "?".
QString PreviewSearchMask(const QString& text);
// The parts of a listing line without its marker: a file's name, date and
// size text; a folder's path with empty date and size.
void SplitPreviewLine(const QString& line, QString& name, QString& date, QString& size);
// A listing line matches Mask without regard to case as a whole (marker,
// name and, for a file, date and size), or, for a file, by its name alone.
bool PreviewLineMatches(const QString& line, const QString& mask);
// The first of Rows from FindIndex on whose line matches Mask; -1 when none.
// FindIndex moves past every row looked at.
int FindNextPreviewRow(const std::vector<TSelectionLine>& lines, const std::vector<int>& rows, const QString& mask,
                       int& findIndex);

// Options of the preview: poExclude (the "#" folders are those "not
// excluded"), poNotEmpty (start with "Only not empty"), poNoDirSel (no folder
// filter, "Only not empty"), poShowCrTm (the time column is "Created").
enum TPreviewOption { poExclude, poNotEmpty, poNoDirSel, poShowCrTm };
using TPreviewOptions = unsigned;  // bit N for the option N
constexpr TPreviewOptions PreviewOptions(std::initializer_list<TPreviewOption> options) {
  TPreviewOptions set = 0;
  for (TPreviewOption o : options) set |= 1u << o;
  return set;
}
constexpr bool HasPreviewOption(TPreviewOptions set, TPreviewOption o) { return (set >> o) & 1u; }
