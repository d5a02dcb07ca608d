#pragma once
// The list "My backup tasks" of the main window without widgets: task file
// names (relative to the task folder when below it) and comment lines, with
// a multiple selection and a caret entry. A task name is never listed twice
// (names compare with case, as paths do). Main thread.
#include <QList>
#include <QString>
#include <vector>

struct TTaskList;

struct TBackupListEntry {
  QString Text;
  bool Comment = false;
  bool Selected = false;
};

class TBackupTaskList {
 public:
  const std::vector<TBackupListEntry>& Items() const { return items_; }
  int Count() const { return int(items_.size()); }
  bool IsComment(int index) const { return items_[size_t(index)].Comment; }
  const QString& Text(int index) const { return items_[size_t(index)].Text; }
  // Index of the task entry Name (already relative), -1 when absent.
  int IndexOfTask(const QString& name) const;
  // The task file of entry Index: placeholders expanded, absolute against
  // the task folder, ".buj" added. Empty for a comment line.
  QString Expand(int index) const;
  // FileName relative to the task folder when it lies below it.
  static QString TaskEntryName(const QString& fileName);

  // The caret entry, -1 when none.
  int Current() const { return current_; }
  void SetCurrent(int index) { current_ = index >= 0 && index < Count() ? index : -1; }
  QList<int> Selected() const;
  bool IsSelected(int index) const { return items_[size_t(index)].Selected; }
  void Select(int index, bool selected = true) { items_[size_t(index)].Selected = selected; }
  void ClearSelection();
  // Only entry Index selected, and it is the caret entry.
  void SelectOnly(int index);

  // FileName into the list: when its name is not listed it is inserted at
  // Pos (0 when negative); when listed below the top and Pos is negative it
  // moves to the top; otherwise nothing changes. Returns its index.
  int AddTask(const QString& fileName, int pos);
  // The files of an open dialog, the dialog's last file first. Several: each
  // goes to the top in turn, so the dialog's first file ends on top. One: it
  // is inserted before the caret entry unless listed (nothing moves then);
  // without a caret entry it goes to the top. Returns the file taken last.
  QString OpenFiles(const QStringList& filesLastFirst);
  // A comment line before the first selected entry, at the end when none.
  int InsertComment(const QString& text);
  void SetComment(int index, const QString& text) { items_[size_t(index)].Text = text; }
  // Deletes the selected entries; returns the index of the entry now at the
  // place of the first deleted one (the last entry when past the end), -1
  // when the list is empty or nothing was selected.
  int RemoveSelected();
  void Clear();
  // Each run of task entries between comment lines is sorted on its own
  // (without regard to case, in the user's locale); comment lines keep their
  // places. Only the former caret entry is selected afterwards.
  void Sort();
  // Each selected entry changes place with its neighbour towards that end,
  // the entry nearest that end first; one at that end, or directly behind a
  // selected one that stays, stays. The one nearest that end becomes the caret.
  void MoveUp();
  void MoveDown();

  // From and into the program INI's list (repeated task names are dropped).
  void Load(const TTaskList& list);
  void Store(TTaskList& list) const;

 private:
  std::vector<TBackupListEntry> items_;
  int current_ = -1;
};
