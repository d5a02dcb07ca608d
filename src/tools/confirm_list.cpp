/*
 * Builds a folder tree over a flat transfer list, where a folder entry is followed by its files,
 * and keeps the check states in step with the list's selection flags. Start must come first,
 * because the work goes through list_; it makes either plain folder rows or the tree with its
 * first top node listed. Nodes refer to each other by index and to the list by Data, the entry
 * index + 1. A click changes flags in the list, then the node's state, then the parents upward.
 * Both searches share findIndex_, so changing from one to the other needs a restart.
 */
#include "tools/confirm_list.h"

#include <algorithm>
#include <functional>

#include "foundation/path_utils.h"
#include "foundation/translation.h"

QString SearchMask(const QString& text) {
  if (text.contains(u'*') || text.contains(u'?')) return text;
  return u'*' + text + u'*';
}

// dirMode_, cleanMode_, emptyDirs_ and showCounts_ keep their values here; Start sets them for the
// next list.
void TConfirmList::Clear() {
  list_ = nullptr;
  nodes_.clear();
  top_.clear();
  childOf_.clear();
  rootNode_ = -1;
  rootDir_.clear();
  listedNode_ = -1;
  uFileIndex_.clear();
  fileIndex_.clear();
  column_ = ccName;
  reverse_ = false;
  findIndex_ = 0;
}

void TConfirmList::Start(TFileTransferList& list, TConfMode mode, bool emptyDirs) {
  Clear();
  list_ = &list;
  dirMode_ = mode == cmCleanUpDirs;
  cleanMode_ = mode == cmCleanupFiles || mode == cmCleanUpDirs;
  emptyDirs_ = emptyDirs;
  // Directory mode builds no tree: nodes_ stays empty and listedNode_ stays -1, so ToggleRow then
  // changes only the entry's flag.
  if (dirMode_) {
    showCounts_ = true;
    for (int i = 0; i < list.Count(); ++i)
      if (IsDir(list.GetFileType(i))) uFileIndex_.push_back(i);
    fileIndex_ = uFileIndex_;
    return;
  }
  BuildTree();
  if (!nodes_.empty()) ListFolder(top_.front());
}

// Files belong to the nearest folder entry before them: with folders at 4 and 7 and files at 5 and
// 6, FolderFiles(4) gives {5, 6}. An ftError entry straight after the folder is returned alone, so
// callers that count test the type again.
std::vector<int> TConfirmList::FolderFiles(int dirEntry) const {
  std::vector<int> files;
  const int n = list_->Count();
  if (dirEntry + 1 < n && list_->GetFileType(dirEntry + 1) == ftError) return {dirEntry + 1};
  for (int i = dirEntry + 1; i < n; ++i) {
    const TFileType t = list_->GetFileType(i);
    if (t == ftDir || t == ftEmpty || t == ftRoot) break;
    if (IsFileEntry(t)) files.push_back(i);
  }
  return files;
}

// nodes_ may move its elements when it grows, so no reference to a node may be held across this
// call; indexes stay valid.
int TConfirmList::AddNode(int parent, const QString& name) {
  const int n = int(nodes_.size());
  TConfirmNode node;
  node.Name = name;
  node.Text = name;
  node.Parent = parent;
  nodes_.push_back(node);
  if (parent < 0)
    top_.push_back(n);
  else
    nodes_[parent].Children.push_back(n);
  childOf_.insert(QString::number(parent) + u'/' + name, n);
  return n;
}

// Folder names compare with case: "Photos" and "photos" are two folders.
int TConfirmList::FolderNode(const QString& path, int entry) {
  // Walks down from rootNode_ and makes a node for each path part not met before. With the root
  // /data, the entry /data/a/b makes a and b; a keeps Data 0 until an entry of its own finds the
  // same node. Without a root the first part becomes a top-level node.
  const QString rel = MakeRelativePath(rootDir_, ExcludeTrailingPathDelimiter(path));
  const QStringList parts = rel.split(kPathDelim, Qt::SkipEmptyParts);
  if (parts.isEmpty() && rootNode_ >= 0) return rootNode_;
  if (parts.isEmpty()) return AddNode(-1, list_->Strings(entry));
  int node = rootNode_;
  for (const QString& part : parts) {
    const auto found = childOf_.constFind(QString::number(node) + u'/' + part);
    node = found != childOf_.constEnd() ? *found : AddNode(node, part);
  }
  return node;
}

void TConfirmList::BuildTree() {
  const int n = list_->Count();
  int dirs = 0;
  for (int i = 0; i < n; ++i)
    if (IsDir(list_->GetFileType(i))) ++dirs;
  showCounts_ = dirs <= kMaxCountedDirs;
  for (int i = 0; i < n; ++i) {
    const TFileType t = list_->GetFileType(i);
    // The root entry has to precede its folders, because FolderNode cuts their paths by rootDir_
    // and hangs them under rootNode_.
    if (t == ftRoot) {
      rootDir_ = list_->GetFileTransferInfo(i).FSource;
      rootNode_ = AddNode(-1, list_->Strings(i));
    } else if (IsDir(t)) {
      const int node = FolderNode(list_->GetFileTransferInfo(i).FSource, i);
      nodes_[node].Data = i + 1;
      int own = 0;
      for (int f : FolderFiles(i))
        if (IsFileEntry(list_->GetFileType(f))) ++own;
      nodes_[node].OwnFiles = own;
    }
  }
  if (!showCounts_) return;
  for (int node : top_) {
    int below = 0;
    CompleteCounts(node, below);
  }
}

// Gives in below the files under node without its own, which the caller adds. A folder with 2
// files, whose child has 3 and whose grandchild has 1, gets sub 1, mine 3 + 1 = 4 and the text
// "(2+4)".
void TConfirmList::CompleteCounts(int node, int& below) {
  int mine = 0;
  for (int child : std::vector<int>(nodes_[node].Children)) {
    int sub = 0;
    CompleteCounts(child, sub);
    mine += nodes_[child].OwnFiles + sub;
  }
  TConfirmNode& n = nodes_[node];
  n.Text = n.Children.empty() ? QStringLiteral("%1 (%2)").arg(n.Name).arg(n.OwnFiles)
                              : QStringLiteral("%1 (%2+%3)").arg(n.Name).arg(n.OwnFiles).arg(mine);
  below = mine;
}

std::vector<int> TConfirmList::TreeOrder() const {
  std::vector<int> order;
  std::function<void(int)> walk = [&](int node) {
    order.push_back(node);
    for (int child : nodes_[node].Children) walk(child);
  };
  for (int node : top_) walk(node);
  return order;
}

void TConfirmList::ListFolder(int node) {
  listedNode_ = node;
  uFileIndex_.clear();
  if (node >= 0 && node < int(nodes_.size()) && nodes_[node].Data > 0)
    uFileIndex_ = FolderFiles(nodes_[node].Data - 1);
  // The rows start in list order; the sort settings are only reset here, and sorting waits for
  // SortBy.
  fileIndex_ = uFileIndex_;
  column_ = ccName;
  reverse_ = false;
}

// A partly selected folder has its own entry selected too; only nsNone clears it. A path component
// has no entry to mark.
void TConfirmList::SetNodeState(int node, int state) {
  nodes_[node].State = state;
  if (nodes_[node].Data > 0) list_->SetSelected(nodes_[node].Data - 1, state != nsNone);
}

void TConfirmList::ToggleRow(int row) {
  if (row < 0 || row >= int(fileIndex_.size())) return;
  TFileTransferInfo& entry = list_->GetFileTransferInfo(fileIndex_[row]);
  if (entry.FType == ftError) return;
  entry.IsSelected = !entry.IsSelected;
  if (dirMode_ || listedNode_ < 0) return;
  // The state comes from the rows that are not errors: 2 of 3 selected gives nsPartly. With none
  // selected, nsNone is only for a folder without subfolders and with emptyDirs_ off; otherwise
  // the folder itself or something below it may still be chosen.
  int rows = 0, selected = 0;
  for (int i : uFileIndex_) {
    if (list_->GetFileType(i) == ftError) continue;
    ++rows;
    if (list_->GetSelected(i)) ++selected;
  }
  int state = nsPartly;
  if (rows > 0 && selected == rows)
    state = nsSelected;
  else if (selected == 0 && !emptyDirs_ && nodes_[listedNode_].Children.empty())
    state = nsNone;
  SetNodeState(listedNode_, state);
  UpdateParents(listedNode_);
}

// Goes down the whole subtree but leaves the parents stale, so the caller has to run UpdateParents
// afterwards.
void TConfirmList::SetFolder(int node, bool select) {
  if (nodes_[node].Data > 0)
    for (int f : FolderFiles(nodes_[node].Data - 1)) list_->SetSelected(f, select);
  SetNodeState(node, select ? nsSelected : nsNone);
  for (int child : nodes_[node].Children) SetFolder(child, select);
}

bool TConfirmList::ClickNode(int node) {
  if (node < 0 || node >= int(nodes_.size())) return true;
  if (!showCounts_ && !nodes_[node].Children.empty()) return false;
  // A partly selected folder becomes fully selected; only a fully selected one is cleared.
  SetFolder(node, nodes_[node].State != nsSelected);
  UpdateParents(node);
  return true;
}

// Works upward, so each level reads child states that are already settled. Only direct children
// and the parent's own files are looked at, since a child's state sums up what lies below it.
void TConfirmList::UpdateParents(int node) {
  for (int p = nodes_[node].Parent; p >= 0; p = nodes_[p].Parent) {
    bool allOne = true, allNone = true;
    for (int child : nodes_[p].Children) {
      allOne = allOne && nodes_[child].State == nsSelected;
      allNone = allNone && nodes_[child].State == nsNone;
    }
    int files = 0, selected = 0;
    if (nodes_[p].Data > 0)
      for (int f : FolderFiles(nodes_[p].Data - 1)) {
        if (list_->GetFileType(f) == ftError) continue;
        ++files;
        if (list_->GetSelected(f)) ++selected;
      }
    // A path component has files 0 and selected 0, so it is nsSelected as soon as all its children
    // are. A parent without files of its own stays nsPartly even when every child is nsNone.
    int state = nsPartly;
    if (allOne && selected == files)
      state = nsSelected;
    else if (allNone && files > 0 && selected == 0)
      state = emptyDirs_ ? nsPartly : nsNone;
    SetNodeState(p, state);
  }
}

void TConfirmList::SelectAll(bool select) {
  for (int i = 0; i < list_->Count(); ++i) {
    const TFileType t = list_->GetFileType(i);
    if (IsFileEntry(t) || IsDir(t)) list_->SetSelected(i, select);
  }
  // All nodes get the same state, so nothing has to be passed on to parents.
  for (TConfirmNode& node : nodes_) node.State = select ? nsSelected : nsNone;
}

int64_t TConfirmList::ShownSize(const TFileTransferInfo& entry) const {
  return cleanMode_ ? entry.FSize : entry.USize;
}

int TConfirmList::SelectCount() const {
  int n = 0;
  for (int i = 0; i < list_->Count(); ++i) {
    const TFileType t = list_->GetFileType(i);
    if ((dirMode_ ? IsDir(t) : IsFileEntry(t)) && list_->GetSelected(i)) ++n;
  }
  return n;
}

int64_t TConfirmList::SelectedSize() const {
  if (dirMode_) return 0;
  int64_t sum = 0;
  for (int i = 0; i < list_->Count(); ++i)
    if (IsFileEntry(list_->GetFileType(i)) && list_->GetSelected(i)) sum += ShownSize(list_->GetFileTransferInfo(i));
  return sum;
}

QString TConfirmList::CountText() const {
  const int n = SelectCount();
  if (n == 0) return QString();
  if (n == 1) return dirMode_ ? Tr("1 directory selected") : Tr("1 file selected");
  return QString::number(n) + u' ' + (dirMode_ ? Tr("directories selected") : Tr("files selected"));
}

void TConfirmList::SortBy(TConfirmColumn column) {
  if (column == column_) {
    reverse_ = !reverse_;
  } else {
    column_ = column;
    reverse_ = false;
  }
  SortRows();
}

void TConfirmList::SortRows() {
  // Each sort begins from list order, so the former order has no influence, and uFileIndex_ itself
  // stays unchanged.
  fileIndex_ = uFileIndex_;
  auto compare = [this](int a, int b) {
    const TFileTransferInfo& x = list_->GetFileTransferInfo(a);
    const TFileTransferInfo& y = list_->GetFileTransferInfo(b);
    int c = 0;
    switch (column_) {
      case ccName: c = QString::compare(list_->Strings(a), list_->Strings(b), Qt::CaseInsensitive); break;
      case ccDate: c = x.FTimeStamp < y.FTimeStamp ? -1 : (x.FTimeStamp > y.FTimeStamp ? 1 : 0); break;
      case ccSize: {
        const int64_t sx = ShownSize(x), sy = ShownSize(y);
        c = sx < sy ? -1 : (sx > sy ? 1 : 0);
        break;
      }
    }
    // Reversing tests c > 0 instead of negating c < 0: equal rows must compare false both ways, as
    // std::sort requires.
    return reverse_ ? c > 0 : c < 0;
  };
  std::sort(fileIndex_.begin(), fileIndex_.end(), compare);
}

bool TConfirmList::FindFile(const QString& pattern, bool restart, int& row) {
  row = -1;
  const int n = list_->Count();
  // A search that ran out leaves findIndex_ at n, so the next call begins at the top again.
  if (restart || findIndex_ >= n) findIndex_ = 0;
  const QString mask = SearchMask(pattern);
  for (int i = findIndex_; i < n; ++i) {
    if (!IsFileEntry(list_->GetFileType(i)) || !MatchesMask(list_->Strings(i), mask)) continue;
    // Moved on before the folder is looked up, so the next call continues behind this file even if
    // the lookup fails.
    findIndex_ = i + 1;
    int dir = i - 1;
    while (dir >= 0 && !IsDir(list_->GetFileType(dir))) --dir;
    if (dir < 0) return false;
    const auto node = std::find_if(nodes_.begin(), nodes_.end(),
                                   [dir](const TConfirmNode& nd) { return nd.Data == dir + 1; });
    if (node == nodes_.end()) return false;
    ListFolder(int(node - nodes_.begin()));
    const auto at = std::find(fileIndex_.begin(), fileIndex_.end(), i);
    // When FolderFiles gave only an ftError entry, the file is not among the rows; row then stays
    // -1 although the result is true.
    if (at != fileIndex_.end()) row = int(at - fileIndex_.begin());
    return true;
  }
  findIndex_ = n;
  return false;
}

bool TConfirmList::FindDir(const QString& pattern, bool restart, int& node) {
  node = -1;
  const std::vector<int> order = TreeOrder();
  // Here findIndex_ is a position in TreeOrder, not a list index.
  if (restart || findIndex_ >= int(order.size())) findIndex_ = 0;
  const QString mask = SearchMask(pattern);
  for (int k = findIndex_; k < int(order.size()); ++k) {
    // Text includes the counts when they are shown, so "12" also finds "Photos (12)".
    if (!MatchesMask(nodes_[order[k]].Text, mask)) continue;
    findIndex_ = k + 1;
    node = order[k];
    ListFolder(node);
    return true;
  }
  findIndex_ = int(order.size());
  return false;
}
