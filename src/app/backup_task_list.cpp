/*
 * Keeps the list as one vector in which each entry carries its own selection flag, while the caret
 * is a separate index. A method that inserts, removes or reorders entries must therefore put
 * current_ right itself. Paths come in through AddTask, which shortens them with TaskEntryName and
 * looks them up with IndexOfTask so that names stay unique; Expand leads back to a full path. Load
 * and Store exchange only text and kind with the INI's list, so selection and caret start empty
 * after a load.
 */
#include "app/backup_task_list.h"

#include <algorithm>

#include "foundation/path_utils.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "task/task_kinds.h"

namespace {
const QString kTaskExt = QLatin1String(TaskKindInfo(tkBackup).Extension);
}

int TBackupTaskList::IndexOfTask(const QString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (!items_[size_t(i)].Comment && items_[size_t(i)].Text == name) return i;
  return -1;
}

QString TBackupTaskList::Expand(int index) const {
  // The range test must come first, since IsComment and Text index the vector unchecked.
  if (index < 0 || index >= Count() || IsComment(index)) return QString();
  QString path;
  ExpandTaskPath(Text(index), kTaskExt, path);
  return path;
}

QString TBackupTaskList::TaskEntryName(const QString& fileName) { return TaskNameInFolder(fileName); }

QList<int> TBackupTaskList::Selected() const {
  QList<int> result;
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].Selected) result << i;
  return result;
}

void TBackupTaskList::ClearSelection() {
  for (TBackupListEntry& item : items_) item.Selected = false;
}

void TBackupTaskList::SelectOnly(int index) {
  ClearSelection();
  SetCurrent(index);
  if (current_ >= 0) Select(current_);
}

int TBackupTaskList::AddTask(const QString& fileName, int pos) {
  const QString name = TaskEntryName(fileName);
  if (name.isEmpty()) return -1;
  int i = IndexOfTask(name);
  if (i < 0) {
    // A negative Pos becomes 0 and one past the end becomes Count(), so the insert position is
    // valid.
    i = std::clamp(pos, 0, Count());
    items_.insert(items_.begin() + i, {name, false, false});
    if (current_ >= i) ++current_;
  } else if (i > 0 && pos < 0) {
    // The caret stays on its entry: with A, B, C and the caret on B (1), adding C at -1 gives C,
    // A, B and the caret 2.
    const TBackupListEntry entry = items_[size_t(i)];
    items_.erase(items_.begin() + i);
    items_.insert(items_.begin(), entry);
    if (current_ == i)
      current_ = 0;
    else if (current_ >= 0 && current_ < i)
      ++current_;
    i = 0;
  }
  return i;
}

QString TBackupTaskList::OpenFiles(const QStringList& filesLastFirst) {
  if (filesLastFirst.size() == 1) {
    AddTask(filesLastFirst.first(), current_ >= 0 ? current_ : -1);
  } else {
    for (const QString& file : filesLastFirst) AddTask(file, -1);
  }
  return filesLastFirst.isEmpty() ? QString() : filesLastFirst.last();
}

int TBackupTaskList::InsertComment(const QString& text) {
  const QList<int> selected = Selected();
  const int at = selected.isEmpty() ? Count() : selected.first();
  items_.insert(items_.begin() + at, {text, true, false});
  if (current_ >= at) ++current_;
  return at;
}

int TBackupTaskList::RemoveSelected() {
  const QList<int> selected = Selected();
  if (selected.isEmpty()) return -1;
  std::erase_if(items_, [](const TBackupListEntry& e) { return e.Selected; });
  current_ = -1;
  if (items_.empty()) return -1;
  // Nothing before the first selected entry was deleted, so its index still fits: with 3 and 4 of
  // five entries deleted, min(3, 2) gives the new last entry.
  return std::min(selected.first(), Count() - 1);
}

void TBackupTaskList::Clear() {
  items_.clear();
  current_ = -1;
}

void TBackupTaskList::Sort() {
  const int caret = current_;
  // The selection flag marks the caret entry while sorting, as its index is lost once entries
  // move.
  for (size_t i = 0; i < items_.size(); ++i) items_[i].Selected = (int(i) == caret);
  auto less = [](const TBackupListEntry& a, const TBackupListEntry& b) {
    return QString::localeAwareCompare(a.Text.toLower(), b.Text.toLower()) < 0;
  };
  auto begin = items_.begin();
  while (begin != items_.end()) {
    begin = std::find_if(begin, items_.end(), [](const TBackupListEntry& e) { return !e.Comment; });
    auto end = std::find_if(begin, items_.end(), [](const TBackupListEntry& e) { return e.Comment; });
    std::stable_sort(begin, end, less);
    // End is at a comment line or the list's end; the next search skips the comment.
    begin = end;
  }
  current_ = -1;
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].Selected) current_ = i;
}

void TBackupTaskList::MoveUp() {
  int first = -1;
  for (int i = 0; i < Count(); ++i) {
    if (!items_[size_t(i)].Selected) continue;
    if (i > 0 && !items_[size_t(i - 1)].Selected) std::swap(items_[size_t(i)], items_[size_t(i - 1)]);
    // After a swap the unselected neighbour stands at i, so a flag still set there means that the
    // entry did not move.
    if (first < 0) first = items_[size_t(i)].Selected ? i : i - 1;
  }
  if (first >= 0) current_ = first;
}

void TBackupTaskList::MoveDown() {
  int last = -1;
  // Going from the end lets the lower entry of a selected block make room first, so the block
  // moves as a whole.
  for (int i = Count() - 1; i >= 0; --i) {
    if (!items_[size_t(i)].Selected) continue;
    if (i + 1 < Count() && !items_[size_t(i + 1)].Selected) std::swap(items_[size_t(i)], items_[size_t(i + 1)]);
    if (last < 0) last = items_[size_t(i)].Selected ? i : i + 1;
  }
  if (last >= 0) current_ = last;
}

void TBackupTaskList::Load(const TTaskList& list) {
  Clear();
  // Names are compared with the entries loaded so far, so the first of several equal names stays.
  for (const TTaskListItem& item : list.Items)
    if (item.Comment || IndexOfTask(item.Text) < 0) items_.push_back({item.Text, item.Comment, false});
}

void TBackupTaskList::Store(TTaskList& list) const {
  list.Items.clear();
  for (const TBackupListEntry& item : items_) list.Items.push_back({item.Text, item.Comment});
}
