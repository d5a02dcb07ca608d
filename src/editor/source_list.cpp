/*
 * Works on the source entries of a task and on the file names chosen for them. Availability is
 * read through the task's own callback and kept in each entry, while moving and sorting only
 * reorder the owning pointers. Chosen files pass through GroupFilesByFolder and then FilesFilter,
 * which turns the names of one folder into filter text; FilesFilterNames takes such text apart
 * again.
 */
#include "editor/source_list.h"

#include <QRegularExpression>
#include <algorithm>

#include "foundation/directory_walk.h"
#include "foundation/path_utils.h"
#include "task/backup_task.h"

bool NeedsManualScan(const TExtensionList& entry) { return entry.TCount > kAutoScanLimit; }

bool IsSourceAvailable(const TBackupTask& task, const TExtensionList& entry) {
  QString fullDir;
  // CheckSourceDir fills fullDir, so it must run before the listing test. A task without this
  // callback reports its sources as unavailable.
  return task.CheckSourceDir && task.CheckSourceDir(entry.SPath, entry.VName, false, fullDir) == 0 &&
         CanListDirectory(fullDir);
}

std::vector<int> UpdateSourceAvailability(TBackupTask& task) {
  std::vector<int> changed;
  for (int i = 0; i < int(task.SourceList.size()); ++i) {
    TExtensionList& entry = *task.SourceList[size_t(i)];
    const bool available = IsSourceAvailable(task, entry);
    // Compared before the new value overwrites the old one, or no change would be seen.
    if (available != entry.IsAvailable) changed.push_back(i);
    entry.IsAvailable = available;
  }
  return changed;
}

QString FitSourceText(QString path, const QString& info, const std::function<bool(const QString&)>& fits) {
  while (!fits(path + info)) {
    const QString shorter = ShortenPath(path, int(path.size()) - 2);
    // Ends the loop when ShortenPath gains nothing; the text returned may then still be refused by
    // fits.
    if (shorter.size() >= path.size()) break;
    path = shorter;
  }
  return path + info;
}

int MoveSource(TSourceEntries& entries, int index, int delta) {
  const int to = index + delta;
  if (index < 0 || index >= int(entries.size()) || to < 0 || to >= int(entries.size())) return -1;
  // Only the pointers change places, so references to the entries themselves stay valid.
  std::swap(entries[size_t(index)], entries[size_t(to)]);
  return to;
}

void SortSources(TSourceEntries& entries, const std::function<QString(const TExtensionList&)>& key) {
  // The key is computed anew for both sides of each comparison, so it must give the same text for
  // an entry throughout the sort.
  std::stable_sort(entries.begin(), entries.end(), [&key](const auto& a, const auto& b) {
    return key(*a).compare(key(*b), Qt::CaseInsensitive) < 0;
  });
}

std::vector<TFileGroup> GroupFilesByFolder(const QStringList& paths) {
  std::vector<TFileGroup> groups;
  for (const QString& path : paths) {
    QString dir = ExcludeTrailingPathDelimiter(ExtractFilePath(path));
    if (dir.isEmpty()) dir = QStringLiteral("/");
    const QString name = ExtractFileName(path);
    if (name.isEmpty()) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&dir](const TFileGroup& g) { return g.Dir == dir; });
    // The iterator is taken from insert because growing the vector invalidates older ones.
    if (group == groups.end()) group = groups.insert(groups.end(), TFileGroup{dir, {}});
    if (!group->Names.contains(name)) group->Names << name;
  }
  return groups;
}

TFilesFilter FilesFilter(const QStringList& names) {
  // Mask syntax: separators, wildcards, sets, and a leading negation or AND mark.
  static const QRegularExpression syntax(QStringLiteral(R"([|*?\[\]]|^[!+])"));
  // One name with mask syntax turns the whole list into an expression: "a.txt" and "b[1].txt" give
  // "^(a\.txt|b\[1\]\.txt)$".
  const bool plain = std::none_of(names.begin(), names.end(), [](const QString& n) { return n.contains(syntax); });
  if (plain) return {names.join(u'|'), false};
  QStringList escaped;
  for (const QString& name : names) escaped << QRegularExpression::escape(name);
  return {QStringLiteral("^(") + escaped.join(u'|') + QStringLiteral(")$"), true};
}

QStringList FilesFilterNames(const QString& text, bool regular) {
  if (!regular) return text.split(u'|', Qt::SkipEmptyParts);
  // An expression without this frame was not built by FilesFilter in this form and is returned
  // whole.
  if (!text.startsWith(QStringLiteral("^(")) || !text.endsWith(QStringLiteral(")$"))) return {text};
  QStringList names;
  QString name;
  const QString body = text.mid(2, text.size() - 4);
  for (qsizetype i = 0; i < body.size(); ++i) {
    // Escapes are handled before the bar, so "a\|b" stays one name.
    if (body[i] == u'\\' && i + 1 < body.size()) {
      // QRegularExpression::escape writes a NUL as "\\0".
      name += body[i + 1] == u'0' ? QChar(u'\0') : body[i + 1];
      ++i;
    } else if (body[i] == u'|') {
      names << name;
      name.clear();
    } else {
      name += body[i];
    }
  }
  names << name;
  return names;
}
