#pragma once
// The subfolder tree of a source entry as data: nodes read lazily from the
// disk, their tag states over the entry's tagged paths, and the rules by which
// a click tags or untags a folder. The page binds its tree view to these
// nodes. Main thread; the tagged list must outlive the tree (or the next Build).
#include <QString>
#include <memory>
#include <vector>

#include "foundation/reparse_points.h"

class TExtensionList;
class TSubDirList;

enum TTagState { tgUntagged, tgTagged, tgPartial };

struct TTagNode {
  QString Text;       // the folder's name; the root's is the source folder
  QString Directory;  // full path with a trailing delimiter
  QString LinkName;   // the real folder: a link's target, else Directory
  TReparseType RepType = rtNone;
  bool Locked = false;  // cannot be tagged (root of a files-only entry)
  TTagState State = tgUntagged;
  bool Read = false;  // the subfolders were read; until then it may have some
  TTagNode* Parent = nullptr;
  std::vector<std::unique_ptr<TTagNode>> Children;
  bool IsLink() const { return RepType != rtNone; }
};

class TTagTree {
 public:
  // Rebuilds the tree: no root when Root is empty. FilesOnly locks the root
  // and reads no subfolders. UseLinks: folders reached through symbolic links
  // are shown (never one leading back to a folder on the way down).
  void Build(const QString& root, TSubDirList* tagged, bool filesOnly, bool includeMode, bool useLinks);
  void Clear() { Build(QString(), nullptr, false, false, false); }
  TTagNode* Root() const { return root_.get(); }
  const TSubDirList* Tagged() const { return tagged_; }
  bool IncludeMode() const { return includeMode_; }

  // Re-reads the subfolders of Node from the disk; a node that shows tagged
  // hands its state to them.
  void Expand(TTagNode& node);
  // Tags or untags Node and updates the tagged list and every state; false
  // (nothing changed) for a locked node or without a tagged list.
  bool ToggleNodeTag(TTagNode& node);
  void SetDescendantStates(TTagNode& node, TTagState state);
  void UpdateAncestorStates(TTagNode& node, TTagState state);

  // The image of Node: 0 untagged; 1 tagged and 2 partial for "All except
  // tagged", 3 and 4 for "Tagged only"; links 8 more.
  int Image(const TTagNode& node) const;
  // The node of Path (with trailing delimiter) among those read; null when none.
  TTagNode* Find(const QString& path) const;

 private:
  void AddSubDirNodes(TTagNode& node);
  // The link's Target leads to a folder at or above the one being read.
  bool LeadsBack(const TTagNode& node, const QString& target) const;

  std::unique_ptr<TTagNode> root_;
  TSubDirList* tagged_ = nullptr;
  bool includeMode_ = false;
  bool useLinks_ = false;
};

// After a change by hand: every tag of Entry counts as the user's and the
// entry keeps no folder masks.
void MakeTagsManual(TExtensionList& entry);
