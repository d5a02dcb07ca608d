#pragma once
// The logic of the confirmation list: the folder tree built from a file
// transfer list with its check states and "(n+m)" counts, the file rows of
// the chosen folder, selection and its propagation, the totals, sorting and
// searching. The window shows what this holds; a run without a window never
// needs it. Main thread; List must outlive the object's use of it.
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

#include "tools/file_confirmation.h"
#include "tools/file_transfer_list.h"

// Above this many folder entries the tree shows no counts, and a folder with
// subfolders cannot be switched as a whole.
inline constexpr int kMaxCountedDirs = 5000;

enum TNodeState { nsNone = 0, nsSelected = 1, nsPartly = 2 };

struct TConfirmNode {
  QString Name;  // the folder's name (a root: its display text)
  QString Text;  // Name, and the counts when shown
  int Data = 0;  // index of the folder entry + 1; 0 for a path component only
  int Parent = -1;
  std::vector<int> Children;
  int OwnFiles = 0;  // file entries that follow the folder entry
  int State = nsSelected;
};

enum TConfirmColumn { ccName, ccDate, ccSize };

class TConfirmList {
 public:
  // Starts a call: directory mode for cmCleanUpDirs (the rows are every
  // folder entry), else the tree is built and the first node listed.
  void Start(TFileTransferList& list, TConfMode mode, bool emptyDirs);
  // Forgets the list and the tree.
  void Clear();

  bool DirMode() const { return dirMode_; }
  bool CleanMode() const { return cleanMode_; }
  bool EmptyDirs() const { return emptyDirs_; }
  bool ShowCounts() const { return showCounts_; }
  bool HasList() const { return list_ != nullptr; }
  TFileTransferList& List() const { return *list_; }

  // The tree, nodes in the order they were made; a parent comes before its
  // children. Top holds the top-level nodes.
  const std::vector<TConfirmNode>& Nodes() const { return nodes_; }
  const std::vector<int>& Top() const { return top_; }
  int RootNode() const { return rootNode_; }
  // The nodes in tree order (each node before its children).
  std::vector<int> TreeOrder() const;

  // Lists the file entries of Node (nothing for a path component) and
  // returns to sorting by name, ascending.
  void ListFolder(int node);
  int ListedNode() const { return listedNode_; }
  // Row i shows entry Rows()[i].
  const std::vector<int>& Rows() const { return fileIndex_; }

  // A click on file row Row: toggles its entry (never an ftError one) and
  // brings the folder and its parents up to date.
  void ToggleRow(int row);
  // A click on the check picture of Node. False when the node was left as
  // it was because too many folders hide what it holds.
  bool ClickNode(int node);
  // "Select all" and "Deselect all".
  void SelectAll(bool select);

  // Selected file entries and their sizes (folder entries in directory mode).
  int SelectCount() const;
  int64_t SelectedSize() const;
  // "1 file selected", "%u files selected" and the directory forms; empty for none.
  QString CountText() const;
  // The size shown for an entry: the stored size in clean-up modes, else the size before compression.
  int64_t ShownSize(const TFileTransferInfo& entry) const;

  // Clicking the sorted column reverses it, another column sorts ascending.
  void SortBy(TConfirmColumn column);
  TConfirmColumn SortColumn() const { return column_; }
  bool Reverse() const { return reverse_; }

  // Searches file names from the search position on ("Find" restarts it):
  // Pattern without "*" or "?" is a part of the name. A hit lists its folder
  // and gives its row; false when nothing (or no folder before it) matches.
  bool FindFile(const QString& pattern, bool restart, int& row);
  // Searches the node texts in tree order; a hit lists that folder.
  bool FindDir(const QString& pattern, bool restart, int& node);

 private:
  void BuildTree();
  int FolderNode(const QString& path, int entry);
  int AddNode(int parent, const QString& name);
  void CompleteCounts(int node, int& below);
  // The file entries of a folder entry, and the files it shows.
  std::vector<int> FolderFiles(int dirEntry) const;
  void SetFolder(int node, bool select);
  void SetNodeState(int node, int state);
  void UpdateParents(int node);
  bool IsDir(TFileType type) const { return IsDirEntry(type, emptyDirs_); }
  void SortRows();

  TFileTransferList* list_ = nullptr;
  bool dirMode_ = false, cleanMode_ = false, emptyDirs_ = false, showCounts_ = true;
  std::vector<TConfirmNode> nodes_;
  std::vector<int> top_;
  QHash<QString, int> childOf_;  // parent node + "/" + name -> node
  int rootNode_ = -1;
  QString rootDir_;
  int listedNode_ = -1;
  std::vector<int> uFileIndex_;  // the listed entries in list order
  std::vector<int> fileIndex_;   // the same in the order shown
  TConfirmColumn column_ = ccName;
  bool reverse_ = false;
  int findIndex_ = 0;
};

// "*" + Text + "*" when Text holds neither "*" nor "?".
QString SearchMask(const QString& text);
