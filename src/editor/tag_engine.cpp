/*
 * Keeps a folder tree, read level by level, in step with a flat list of tagged paths that it does
 * not own. Build creates the root and its first level, and Expand reads the next level under a
 * node, with states taken from the list. ToggleNodeTag changes the list first, then hands the new
 * state down to the nodes already read and up to the ancestors. The list may hold one path for a
 * whole branch, so untagging inside that branch splits the path into tags on the remaining
 * folders.
 */
#include "editor/tag_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "foundation/path_utils.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"
#include "platform/symbolic_links.h"
#include "task/extension_list.h"

namespace {

using TFolderId = std::pair<dev_t, ino_t>;

// Device and inode number identify the folder itself, so two different paths to one place compare
// equal.
bool FolderId(const QString& path, TFolderId& id) {
  struct stat st;
  if (StatPath(path, st, true) != 0 || !S_ISDIR(st.st_mode)) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// The exact comparison breaks ties between names that differ only in case, which gives "Doc" and
// "doc" a fixed order.
bool TextLess(const std::unique_ptr<TTagNode>& a, const std::unique_ptr<TTagNode>& b) {
  const int c = a->Text.compare(b->Text, Qt::CaseInsensitive);
  return c != 0 ? c < 0 : a->Text < b->Text;
}

}  // namespace

void TTagTree::Build(const QString& root, TSubDirList* tagged, bool filesOnly, bool includeMode, bool useLinks) {
  root_.reset();
  tagged_ = tagged;
  includeMode_ = includeMode;
  useLinks_ = useLinks;
  if (root.isEmpty()) return;
  root_ = std::make_unique<TTagNode>();
  // A root that consists only of its delimiter would lose its whole text, so it is then shown as
  // given.
  root_->Text = ExcludeTrailingPathDelimiter(root).isEmpty() ? root : ExcludeTrailingPathDelimiter(root);
  root_->Directory = root_->LinkName = AddTrailingDelimiter(root);
  root_->Locked = filesOnly;
  if (tagged_ && !tagged_->IsEmpty()) root_->State = filesOnly ? tgTagged : tgPartial;
  if (filesOnly) {
    // Set although nothing was read, so that the locked root does not look as if it might have
    // subfolders.
    root_->Read = true;
    return;
  }
  AddSubDirNodes(*root_);
}

void TTagTree::Expand(TTagNode& node) {
  if (node.Locked) return;
  AddSubDirNodes(node);
  // The list may name only this folder and not those below it, so the states just read from it are
  // overwritten.
  if (node.State == tgTagged) SetDescendantStates(node, tgTagged);
}

bool TTagTree::LeadsBack(const TTagNode& node, const QString& target) const {
  TFolderId to;
  if (!FolderId(target, to)) return true;  // a link to nothing leads nowhere to show
  TFolderId id;
  // This walk compares against the folders really entered on the way down, links included. The
  // second walk follows the resolved path on disk and so also finds folders above the tree's root.
  for (const TTagNode* n = &node; n; n = n->Parent)
    if (FolderId(n->LinkName, id) && id == to) return true;
  QString real;
  if (ResolvePath(node.LinkName, real) != 0) return false;
  for (QString dir = ExcludeTrailingPathDelimiter(real);; dir = ExtractFileDir(dir)) {
    if (FolderId(dir.isEmpty() ? QStringLiteral("/") : dir, id) && id == to) return true;
    if (dir.isEmpty() || dir == QLatin1String("/")) break;
  }
  return false;
}

void TTagTree::AddSubDirNodes(TTagNode& node) {
  // Destroys the old child nodes with everything below them; pointers to them are invalid after
  // this.
  node.Children.clear();
  node.Read = true;
  TSearchRec sr;
  if (FindFirst(node.Directory + QStringLiteral("*"), faAnyFile | faFoldersOnly, sr) == 0) {
    do {
      if (!IsNotDotDir(sr.Name)) continue;
      auto child = std::make_unique<TTagNode>();
      child->Text = sr.Name;
      child->Directory = node.Directory + sr.Name + u'/';
      child->LinkName = child->Directory;
      QString target;
      TReparseType kind = rtNone;
      if (GetLinkInfo(child->Directory, sr.Attr, target, kind)) {
        // Skipped links get no node at all. For a link that is shown, Directory stays the path
        // through the tree, which is what the tagged list is matched against, and LinkName becomes
        // the target.
        if (!useLinks_ || target.isEmpty() || LeadsBack(node, target)) continue;
        child->RepType = kind;
        child->LinkName = AddTrailingDelimiter(target);
      }
      child->Parent = &node;
      if (tagged_ && tagged_->Contains(child->Directory))
        child->State = tgTagged;
      else if (tagged_ && tagged_->HasBelow(child->Directory))
        child->State = tgPartial;
      node.Children.push_back(std::move(child));
    } while (FindNext(sr) == 0);
  }
  FindClose(sr);
  std::sort(node.Children.begin(), node.Children.end(), TextLess);
}

void TTagTree::SetDescendantStates(TTagNode& node, TTagState state) {
  for (auto& child : node.Children) {
    child->State = state;
    SetDescendantStates(*child, state);
  }
}

void TTagTree::UpdateAncestorStates(TTagNode& node, TTagState state) {
  if (!tagged_) return;
  // Climbs from the bottom because each level reads the states set one level below. With "/s/a/"
  // tagged and "/s/a/b/c/" untagged, the round for b removes "/s/a/" from the list and adds the
  // other children of b; the round for a adds its other children and leaves a partial.
  for (TTagNode* a = node.Parent; a; a = a->Parent) {
    // A tag on the parent dissolves into tags on its children one level up.
    if (a->Parent) tagged_->Remove(a->Parent->Directory);
    bool marked = false;
    for (auto& child : a->Children) {
      // These children were covered by a tag further up that is now gone, so each needs its own
      // entry; the Contains test avoids duplicates.
      if (child->State == tgTagged && !tagged_->Contains(child->Directory)) tagged_->Add(child->Directory, false);
      marked = marked || child->State != tgUntagged;
    }
    a->State = marked ? tgPartial : state;
    state = a->State;
  }
}

bool TTagTree::ToggleNodeTag(TTagNode& node) {
  if (node.Locked || !tagged_) return false;
  // An untagged root is not entered in the list itself. The children already read are tagged in
  // its place, and the root shows partial.
  if (&node == root_.get() && node.State == tgUntagged) {
    for (auto& child : node.Children) tagged_->Add(child->Directory, false);
    node.State = tgPartial;
    SetDescendantStates(node, tgTagged);
    return true;
  }
  TTagState next = tgUntagged;
  switch (node.State) {
    case tgUntagged:
      tagged_->Add(node.Directory, false);
      next = tgTagged;
      break;
    case tgTagged:
      // A successful Remove means the parent's tag covered this folder. All children of the
      // parent, this one included, then get their own tags, and the next Remove takes this one out
      // again.
      if (node.Parent && tagged_->Remove(node.Parent->Directory))
        for (auto& sibling : node.Parent->Children) tagged_->Add(sibling->Directory, false);
      tagged_->Remove(node.Directory);
      break;
    case tgPartial: break;  // everything at or below goes below
  }
  node.State = next;
  SetDescendantStates(node, next);
  if (next == tgUntagged) tagged_->RemoveAtOrBelow(node.Directory);
  // Comes last because it reads the new state of this node among its siblings.
  UpdateAncestorStates(node, next);
  return true;
}

int TTagTree::Image(const TTagNode& node) const {
  int image = 0;
  if (node.State == tgTagged) image = includeMode_ ? 3 : 1;
  if (node.State == tgPartial) image = includeMode_ ? 4 : 2;
  // A tagged link in include mode gives 3 + 8 = 11.
  return node.IsLink() ? image + 8 : image;
}

TTagNode* TTagTree::Find(const QString& path) const {
  TTagNode* node = root_.get();
  while (node && node->Directory != path) {
    TTagNode* next = nullptr;
    // The trailing delimiter keeps "/s/a/" from matching "/s/ab/". Nothing is read from the disk,
    // so a path below an unread node gives null.
    for (auto& child : node->Children)
      if (path.startsWith(child->Directory)) next = child.get();
    node = next;
  }
  return node;
}

void MakeTagsManual(TExtensionList& entry) {
  entry.SubDirList.MakeAllByHand();
  entry.DirMask.clear();
}
