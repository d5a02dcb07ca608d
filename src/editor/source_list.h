#pragma once
// The editor's list of source entries as data: the availability of an entry,
// the list text of an entry shortened to a width, moving and sorting entries,
// and dropped or chosen files grouped by their folders. Main thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TBackupTask;
class TExtensionList;

using TSourceEntries = std::vector<std::unique_ptr<TExtensionList>>;

// An entry that counted more files than this is rescanned only on demand.
inline constexpr int kAutoScanLimit = 5000;
bool NeedsManualScan(const TExtensionList& entry);

// The entry's folder passes the task's source check without prompting and
// can be listed.
bool IsSourceAvailable(const TBackupTask& task, const TExtensionList& entry);
// Every entry's IsAvailable re-read in list order; the indexes whose state changed.
std::vector<int> UpdateSourceAvailability(TBackupTask& task);

// Path + Info, Path shortened by "..." in place of middle folders while Fits
// refuses the text and it can still be shortened.
QString FitSourceText(QString path, const QString& info, const std::function<bool(const QString&)>& fits);

// Swaps the entry at Index with its neighbour Delta (-1 or 1) away; the
// entry's new index, or -1 when there is no such neighbour.
int MoveSource(TSourceEntries& entries, int index, int delta);
// Orders the entries by Key (case-insensitively, equal keys keep their order).
void SortSources(TSourceEntries& entries, const std::function<QString(const TExtensionList&)>& key);

// Chosen files of one folder.
struct TFileGroup {
  QString Dir;
  QStringList Names;
};
// Paths grouped by their folder, in the order each folder first appears; a
// name given twice counts once.
std::vector<TFileGroup> GroupFilesByFolder(const QStringList& paths);
// The name filter that selects Names: a mask list, or an anchored regular
// expression when a name holds a character the masks would read as syntax.
struct TFilesFilter {
  QString Text;
  bool Regular = false;
};
TFilesFilter FilesFilter(const QStringList& names);
// The names a files filter of FilesFilter holds: its masks split at "|", or
// the names of its escaped expression.
QStringList FilesFilterNames(const QString& text, bool regular);
