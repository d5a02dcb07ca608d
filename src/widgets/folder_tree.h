#pragma once
// A tree of folders, each read when it is first expanded through the
// platform's listing, so that every name keeps its bytes. Items carry their
// full path. Interface thread only.
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <utility>
#include <vector>

class TFolderTree : public QTreeWidget {
 public:
  explicit TFolderTree(QWidget* parent = nullptr);

  // Folders whose names start with "." are listed too.
  bool Hidden = false;

  // Clears the tree and adds one expanded top item (caption, path) per root;
  // roots without a path are left out.
  void SetRoots(const std::vector<std::pair<QString, QString>>& roots);
  static QString PathOf(const QTreeWidgetItem* item);
  // The folder of the current item; empty when none.
  QString CurrentPath() const;
  // The folders of the selected items, in tree order.
  QStringList SelectedPaths() const;
  // Makes the folder Path (no trailing "/") below one of the roots the current
  // item, reading and expanding the folders on the way, and scrolls to it. A
  // folder the listing leaves out (a new one) is added. False when the tree
  // got no further than one of Path's parents, which is current then.
  bool GoTo(const QString& path);
  // Reads the subfolders of Item unless they were read.
  void FillChildren(QTreeWidgetItem* item);
  // Reads the subfolders of Item again.
  void Refresh(QTreeWidgetItem* item);
};

// The names of Dir's entries, sorted ignoring case: its folders (links to
// folders too) or its other entries; with Hidden also those starting with ".".
QStringList ListFolderEntries(const QString& dir, bool folders, bool hidden);
