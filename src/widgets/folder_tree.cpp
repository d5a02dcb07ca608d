#include "widgets/folder_tree.h"

#include "foundation/directory_walk.h"
#include "foundation/path_utils.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;

bool Below(const QString& folder, const QString& path) {
  return path == folder || folder == QLatin1String("/") || path.startsWith(folder + QLatin1Char('/'));
}

QTreeWidgetItem* NewFolderItem(const QString& name, const QString& path) {
  auto* item = new QTreeWidgetItem(QStringList{name});
  item->setData(0, kPathRole, path);
  item->setData(0, kFilledRole, false);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

}  // namespace

QStringList ListFolderEntries(const QString& dir, bool folders, bool hidden) {
  QStringList names;
  TSearchRec sr;
  const int attr = (folders ? faDirectory : 0) | (hidden ? faHidden | faSysFile : 0);
  if (FindFirst(AddTrailingDelimiter(dir) + QStringLiteral("*"), attr, sr) != 0) return names;
  do {
    if (!IsNotDotDir(sr.Name)) continue;
    if (((sr.Attr & faDirectory) != 0) == folders) names << sr.Name;
  } while (FindNext(sr) == 0);
  FindClose(sr);
  names.sort(Qt::CaseInsensitive);
  return names;
}

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  connect(this, &QTreeWidget::itemExpanded, this, &TFolderTree::FillChildren);
}

void TFolderTree::SetRoots(const std::vector<std::pair<QString, QString>>& roots) {
  clear();
  for (const auto& [caption, path] : roots) {
    if (path.isEmpty()) continue;
    QTreeWidgetItem* item = NewFolderItem(caption, path);
    addTopLevelItem(item);
    item->setExpanded(true);
  }
}

QString TFolderTree::PathOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kPathRole).toString() : QString();
}

QString TFolderTree::CurrentPath() const { return PathOf(currentItem()); }

QStringList TFolderTree::SelectedPaths() const {
  QStringList paths;
  for (QTreeWidgetItemIterator it(const_cast<TFolderTree*>(this), QTreeWidgetItemIterator::Selected); *it; ++it)
    paths << PathOf(*it);
  return paths;
}

void TFolderTree::FillChildren(QTreeWidgetItem* item) {
  if (!item || item->data(0, kFilledRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  const QString path = PathOf(item);
  for (const QString& name : ListFolderEntries(path, true, Hidden))
    item->addChild(NewFolderItem(name, AddTrailingDelimiter(path) + name));
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TFolderTree::Refresh(QTreeWidgetItem* item) {
  if (!item) return;
  const bool expanded = item->isExpanded();
  qDeleteAll(item->takeChildren());
  item->setData(0, kFilledRole, false);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (expanded) FillChildren(item);
}

bool TFolderTree::GoTo(const QString& path) {
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < topLevelItemCount() && !item; ++i)
    if (Below(PathOf(topLevelItem(i)), path)) item = topLevelItem(i);
  if (!item) return false;
  while (PathOf(item) != path) {
    FillChildren(item);
    item->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i)
      if (Below(PathOf(item->child(i)), path)) next = item->child(i);
    if (!next) {
      // A folder the listing leaves out (hidden, or a new one): it is there all the same.
      const QString rest = path.mid(PathOf(item).size() + (PathOf(item) == QLatin1String("/") ? 0 : 1));
      const QString name = rest.section(QLatin1Char('/'), 0, 0);
      if (name.isEmpty() || !DirectoryExists(AddTrailingDelimiter(PathOf(item)) + name)) break;
      next = NewFolderItem(name, AddTrailingDelimiter(PathOf(item)) + name);
      item->addChild(next);
    }
    item = next;
  }
  setCurrentItem(item);
  FillChildren(item);
  item->setExpanded(true);
  scrollToItem(item);
  return PathOf(item) == path;
}
