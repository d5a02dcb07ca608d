// The page "Subdirectories": the folder tree of the current source entry with
// its tags, the mode of the tags and the task's folder masks.
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/source_list.h"
#include "editor/tag_engine.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/editor_controls.h"
#include "vk_version.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "widgets/form_placement.h"

namespace {

// Each row of the folder tree keeps the address of its TTagNode under this role, as a quintptr.
// The nodes belong to tagTree_ and not to the rows, so an address is good just as long as tagTree_
// keeps that node.
constexpr int kNodeRole = Qt::UserRole + 1;
// Added to a state of 0 to 4 to mark a link: 10 is state 2, partly left out, on a link.
// ShowTreeImages and ShowDirNodeHint rely on the same split.
constexpr int kLinkImage = 8;

// Gives null for a null row and also for a row without the role, because an empty QVariant
// converts to 0. Callers therefore test the result and not the row.
TTagNode* NodeOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<TTagNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

// The images of the tree: a folder, crossed out when left out and ticked when
// taken (small marks for partly), with a bent arrow for a link.
QIcon TreeImage(int image) {
  // The low three bits hold the state: 0 plain, 1 left out, 2 partly left out, 3 taken, 4 partly
  // taken.
  const int state = image & 7;
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x9a, 0x70, 0x10), 1.5));
  p.setBrush(QColor(0xf2, 0xc4, 0x4f));
  QPainterPath folder;
  folder.moveTo(2, 8);
  folder.lineTo(12, 8);
  folder.lineTo(15, 11);
  folder.lineTo(30, 11);
  folder.lineTo(30, 28);
  folder.lineTo(2, 28);
  folder.closeSubpath();
  p.drawPath(folder);
  const bool partial = state == 2 || state == 4;
  // The partial mark is smaller and sits in the lower right, from (17, 15) to (29, 27), so that
  // much of the folder stays visible. The full mark spans (9, 12) to (27, 30).
  const QRectF mark = partial ? QRectF(17, 15, 12, 12) : QRectF(9, 12, 18, 18);
  if (state == 1 || state == 2) {
    p.setPen(QPen(QColor(0xd0, 0x20, 0x20), partial ? 3 : 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(mark.topLeft(), mark.bottomRight());
    p.drawLine(mark.topRight(), mark.bottomLeft());
  } else if (state == 3 || state == 4) {
    p.setPen(QPen(QColor(0x10, 0x90, 0x30), partial ? 3 : 4, Qt::SolidLine, Qt::RoundCap));
    // Three points make the tick. For the full mark they are (9, 21), (17, 30) and (27, 12).
    p.drawPolyline(QPolygonF({QPointF(mark.left(), mark.center().y()), QPointF(mark.center().x() - 1, mark.bottom()),
                              QPointF(mark.right(), mark.top())}));
  }
  if (image & kLinkImage) {
    p.setPen(QPen(QColor(0x20, 0x50, 0xc0), 2.5, Qt::SolidLine, Qt::RoundCap));
    // The folder's yellow brush is still set here, and drawPath would fill the area under the
    // curve with it.
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(3, 27);
    arrow.quadTo(3, 18, 11, 18);
    p.drawPath(arrow);
    p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(11, 18), QPointF(8, 21)}));
  }
  return QIcon(pixmap);
}

// The tree view of the page: a left press or Space goes to the tag handler
// with whether it hit the node's icon; F11 asks for the node's hint.
class TDirTreeView : public QTreeWidget {
 public:
  TDirTreeView(QWidget* parent, std::function<void(QTreeWidgetItem*, bool)> toggle, std::function<void()> hint)
      : QTreeWidget(parent), toggle_(std::move(toggle)), hint_(std::move(hint)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The row and the icon hit are worked out before the base class gets the press, because that
    // press may expand a branch or scroll and so move the rows under the pointer.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    const bool onIcon = item && IconRect(item).contains(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
    // The handler runs after the base class has updated the current row, and for a press beside
    // the icon too. ToggleNodeTag then selects the row without changing its tag.
    if (item && event->button() == Qt::LeftButton) toggle_(item, onIcon);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                                   Qt::AltModifier))) {
      // The keyboard has no position to test, so Space counts as a hit on the icon. Together with
      // Shift, Ctrl or Alt it goes to the base class.
      if (currentItem()) toggle_(currentItem(), true);
      return;
    }
    if (event->key() == Qt::Key_F11 && currentItem()) {
      hint_();
      return;
    }
    QTreeWidget::keyPressEvent(event);
  }

 private:
  // Finds where the style puts the icon by filling in the option as for painting and asking for
  // the decoration rectangle. Icon, text and icon size have to match what the row shows, or the
  // clickable area would drift from the picture. The result is in viewport coordinates, like the
  // mouse position it is compared with.
  QRect IconRect(QTreeWidgetItem* item) {
    const QModelIndex index = indexFromItem(item);
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    opt.index = index;
    opt.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    opt.icon = item->icon(0);
    opt.text = item->text(0);
    opt.decorationSize = iconSize();
    return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, this);
  }

  std::function<void(QTreeWidgetItem*, bool)> toggle_;
  std::function<void()> hint_;
};

}  // namespace

// Builds the widgets and their layout without connecting them; ConnectSubDirControls does that and
// needs the pointers set here.
QWidget* TBackupEditor::BuildSubDirPage() {
  tsSubDir = Named(new QWidget, "tsSubDir");
  auto* sub = new QVBoxLayout(tsSubDir);
  auto* rows = new QHBoxLayout;
  // The view knows nothing of tags and reports through two callbacks, one for a press or Space and
  // one for F11.
  DirTreeView = Named(new TDirTreeView(
                          tsSubDir, [this](QTreeWidgetItem* item, bool onIcon) { ToggleNodeTag(item, onIcon); },
                          [this] { ShowDirNodeHint(); }),
                      "DirTreeView");
  DirTreeView->setHeaderHidden(true);
  DirTreeView->setToolTip(N_("Select subdirectories"));
  DirTreeView->setRootIsDecorated(false);
  DirTreeView->setIndentation(35);
  DirTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DirTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows stay in the order in which FillTreeItems reads the node's children.
  DirTreeView->setSortingEnabled(false);
  DirTreeView->setIconSize(QSize(20, 20));
  DirTreeView->setProperty("vkNoTranslate", true);
  gbDirFilter = Named(new QGroupBox(N_("Directory filters"), tsSubDir), "gbDirFilter");
  auto* masks = new QVBoxLayout(gbDirFilter);
  DirFilterList = Named(new QListWidget(gbDirFilter), "DirFilterList");
  // Several masks can be chosen by plain clicks, each of which toggles its row. The current row
  // can therefore be an unselected one, which EditDirFilterBtnClick has to allow for.
  DirFilterList->setSelectionMode(QAbstractItemView::MultiSelection);
  DirFilterList->setToolTip(N_("Predefined filters for subdirectories"));
  DirFilterList->setProperty("vkNoTranslate", true);
  EditDirFilterBtn = Button(gbDirFilter, "EditDirFilterBtn", N_("Edit"), N_("Edit directory filter"));
  ApplyDirFilterBtn = Button(gbDirFilter, "ApplyDirFilterBtn", N_("Apply"), N_("Apply selected filters to subdirectories"));
  RemDirFilterBtn = Button(gbDirFilter, "RemDirFilterBtn", N_("Remove"), N_("Remove selected filters"));
  masks->addWidget(DirFilterList, 1);
  for (QPushButton* b : {EditDirFilterBtn, ApplyDirFilterBtn, RemDirFilterBtn}) masks->addWidget(b);
  gbDirFilter->setMaximumWidth(220);
  rows->addWidget(DirTreeView, 1);
  rows->addWidget(gbDirFilter);
  rbExcludeDirs = Named(new QRadioButton(N_("All except tagged"), tsSubDir), "rbExcludeDirs");
  rbIncludeDirs = Named(new QRadioButton(N_("Tagged only"), tsSubDir), "rbIncludeDirs");
  rbExcludeDirs->setChecked(true);
  auto* dirModes = new QHBoxLayout;
  dirModes->addWidget(rbExcludeDirs);
  dirModes->addWidget(rbIncludeDirs);
  dirModes->addStretch(1);
  lblDirTotal = Named(new QLabel(tsSubDir), "lblDirTotal");
  lblDirTotal->setToolTip(N_("Number of files selected for backup"));
  lblDirTotal->setProperty("vkNoTranslate", true);
  dirModes->addWidget(lblDirTotal);
  btnUpdate = Button(tsSubDir, "btnUpdate", N_("Update view"));
  dirModes->addWidget(btnUpdate);
  sub->addLayout(rows, 1);
  sub->addLayout(dirModes);
  // The other methods of the page use tagTree_ without a null test, so the page must be built
  // before any of them runs.
  tagTree_ = std::make_unique<TTagTree>();
  return tsSubDir;
}

void TBackupEditor::ConnectSubDirControls() {
  connect(DirTreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { DirTreeViewExpanding(item); });
  // Connected to clicked and not to toggled, so the setChecked calls in ShowSubDirTree don't come
  // back as a change of mode.
  for (QRadioButton* b : {rbExcludeDirs, rbIncludeDirs})
    connect(b, &QRadioButton::clicked, this, [this] { rbExcludeDirsClick(); });
  connect(EditDirFilterBtn, &QPushButton::clicked, this, [this] { EditDirFilterBtnClick(); });
  connect(ApplyDirFilterBtn, &QPushButton::clicked, this, [this] { ApplyDirFilterBtnClick(); });
  connect(RemDirFilterBtn, &QPushButton::clicked, this, [this] { RemDirFilterBtnClick(); });
  connect(DirFilterList, &QListWidget::itemDoubleClicked, this, [this] { DirFilterListDblClick(); });
}

// Brings the page in line with an entry: first the mask list and its selection, then the mode
// buttons, then the tags and the tree. A null entry empties the tree and leaves the rest as it
// was. With rebuildTree false the masks are still applied, but the tree on show stays.
void TBackupEditor::ShowSubDirTree(TExtensionList* entry, bool rebuildTree) {
  if (!entry) {
    ClearSubDirTree();
    return;
  }
  const bool exists = DirectoryExists(entry->SPath);
  // While this is set, rbExcludeDirsClick just puts the buttons back to the entry's own mode.
  showingSubDirs_ = true;
  // The list shows the task's masks, also after the task was read.
  QStringList shown;
  // The rows are compared with the task's masks first, so the list is refilled when the two differ
  // and is otherwise left alone.
  for (int i = 0; i < DirFilterList->count(); ++i) shown << DirFilterList->item(i)->text();
  if (shown != task_.MaskExprs) {
    DirFilterList->clear();
    DirFilterList->addItems(task_.MaskExprs);
  }
  DirFilterList->clearSelection();
  // Selects the entry's masks and drops those the task no longer has. Going from the end keeps
  // removeAt from shifting an index still to come: removing index 1 of three moves index 2, which
  // has been handled.
  for (qsizetype i = entry->DirMask.size() - 1; i >= 0; --i) {
    const QList<QListWidgetItem*> found = DirFilterList->findItems(entry->DirMask[i], Qt::MatchExactly);
    if (found.isEmpty())
      entry->DirMask.removeAt(i);
    else
      found.front()->setSelected(true);
  }
  // The choice between the two tag modes applies to sdmNormal alone. In other modes the buttons
  // are hidden and BuildSubDirTree gets filesOnly set.
  const bool normal = entry->SubDirMode == sdmNormal;
  rbIncludeDirs->setVisible(normal);
  rbExcludeDirs->setVisible(normal);
  (entry->IncludeDirs ? rbIncludeDirs : rbExcludeDirs)->setChecked(true);
  showingSubDirs_ = false;
  ApplyDirMasks(*entry, true, exists && rebuildTree);
  // The folder is missing, so the tree of the entry shown before has to go instead of standing in
  // for this one.
  if (rebuildTree && !exists) ClearSubDirTree();
}

// Passes the entry's current DirMask to the task. Callers that change the mask list call this with
// tag false while the old list is still in place, and with tag true once the new one is.
void TBackupEditor::ApplyDirMasks(TExtensionList& entry, bool tag, bool showTree) {
  task_.ApplyDirMasks(entry, tag);
  if (showTree) BuildSubDirTree(entry.SPath, &entry.SubDirList, entry.SubDirMode != sdmNormal, entry.IncludeDirs);
}

// Makes the tag tree for a folder and shows its top level. The tree works on the caller's own list
// through the pointer tagged, and later calls compare that address with the current entry's list
// to see whether the tree still belongs to it.
void TBackupEditor::BuildSubDirTree(const QString& root, TSubDirList* tagged, bool filesOnly, bool includeMode) {
  task_.ExDirChanged = false;
  // The rows go before Build, since they hold raw addresses of nodes in the tree about to be
  // replaced.
  DirTreeView->clear();
  tagTree_->Build(root, tagged, filesOnly, includeMode, task_.Task.Scanning.UseJunctions);
  TTagNode* top = tagTree_->Root();
  if (!top) return;
  auto* item = new QTreeWidgetItem(DirTreeView, QStringList(top->Text));
  item->setData(0, kNodeRole, QVariant::fromValue(quintptr(top)));
  FillTreeItems(item);
  ShowTreeImages(item);
  // Expanding emits itemExpanded, so once the controls are connected DirTreeViewExpanding runs for
  // the top row as well. It replaces the rows below and leaves this item valid.
  item->setExpanded(true);
}

// Building from an empty root with no tag list also detaches the tag tree from the entry it worked
// on.
void TBackupEditor::ClearSubDirTree() { BuildSubDirTree(QString(), nullptr, false, false); }

// Replaces the rows below an item with one for each child of its node. The old rows are deleted,
// so pointers to them must not be kept across this call.
void TBackupEditor::FillTreeItems(QTreeWidgetItem* item) {
  TTagNode* node = NodeOf(item);
  qDeleteAll(item->takeChildren());
  if (!node) return;
  for (const auto& child : node->Children) {
    auto* sub = new QTreeWidgetItem(item, QStringList(child->Text));
    sub->setData(0, kNodeRole, QVariant::fromValue(quintptr(child.get())));
    // Read when expanded: until then every folder may have subfolders.
    sub->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  // The children of this node are now known, so a folder that turned out to have none loses its
  // expand sign.
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Sets the icon of this row and of the rows below it that exist so far; folders not yet expanded
// get theirs in DirTreeViewExpanding. The ten images are drawn once, on the first call.
void TBackupEditor::ShowTreeImages(QTreeWidgetItem* item) {
  static const QIcon images[] = {TreeImage(0), TreeImage(1), TreeImage(2), TreeImage(3), TreeImage(4),
                                 TreeImage(8), TreeImage(9), TreeImage(10), TreeImage(11), TreeImage(12)};
  const int image = NodeImage(item);
  // The array has no gap between the plain and the link images: 8 to 12 are stored at 5 to 9, so
  // image 10 is found at 10 - 8 + 5 = 7.
  if (image >= 0) item->setIcon(0, images[image >= kLinkImage ? image - kLinkImage + 5 : image]);
  for (int i = 0; i < item->childCount(); ++i) ShowTreeImages(item->child(i));
}

// Returns -1 for a row without a node. ShowTreeImages then leaves the icon alone.
int TBackupEditor::NodeImage(const QTreeWidgetItem* item) const {
  const TTagNode* node = NodeOf(item);
  return node ? tagTree_->Image(*node) : -1;
}

QString TBackupEditor::GetNodePath(const QTreeWidgetItem* item) const {
  const TTagNode* node = NodeOf(item);
  return node ? node->Directory : QString();
}

// Reads a folder's children when its row is opened. The rows below are made anew at each
// expansion, so deeper branches come back collapsed.
void TBackupEditor::DirTreeViewExpanding(QTreeWidgetItem* item) {
  TTagNode* node = NodeOf(item);
  const TExtensionList* entry = CurrentEntry();
  // The node is expanded just when the tree was built on the current entry's own tag list, which
  // is told by the address of that list.
  if (!node || node->Locked || !entry || tagTree_->Tagged() != &entry->SubDirList) return;
  tagTree_->Expand(*node);
  FillTreeItems(item);
  ShowTreeImages(item);
}

// A hit on the icon changes the tag; a press elsewhere on the row merely makes it current and
// scrolls to it.
void TBackupEditor::ToggleNodeTag(QTreeWidgetItem* item, bool onIcon) {
  TTagNode* node = NodeOf(item);
  if (!node) return;
  TExtensionList* entry = CurrentEntry();
  // A tree left from an entry that is gone is not touched.
  if (onIcon && entry && tagTree_->Tagged() == &entry->SubDirList && tagTree_->ToggleNodeTag(*node)) {
    // One toggle can change the marks of folders above and below, so the images are refreshed from
    // the top row down.
    ShowTreeImages(DirTreeView->topLevelItem(0));
    SelectedDirBox->currentItem()->setText(GetSourceItemText(*entry, true, false));
    task_.ExDirChanged = true;
    MakeTagsManual(*entry);
    SetEditStatus(esChanged);
    if (!NoAutoUpdate) RefreshCurrentSource(false, true, false);
  }
  DirTreeView->scrollToItem(item);
  DirTreeView->setCurrentItem(item);
}

void TBackupEditor::ShowDirNodeHint() {
  const QTreeWidgetItem* item = DirTreeView->currentItem();
  if (!item) return;
  // The order follows the states 1 to 4 of the images. N_ marks the texts here, and Tr translates
  // them when the hint is shown.
  static const char* const kStates[] = {N_("excluded"), N_("partially excluded"), N_("included"),
                                        N_("partially included")};
  // A row without a node gives -1, and -1 & 7 is 7. That falls outside 1 to 4, so the hint then
  // names no state.
  const int state = NodeImage(item) & 7;
  QString text = Tr("Select subdirectories") + u'\n' + Tr("Subdirectory") + QStringLiteral(": ") + item->text(0);
  if (state >= 1 && state <= 4) text += QStringLiteral(" - ") + Tr(kStates[state - 1]);
  const QPoint pos = ScreenBottomLeft(DirTreeView);
  dialogs_.ShowHint(pos, text, true);
}

// Serves both buttons. The new mode is stored and the tree is built again over the same
// SubDirList.
void TBackupEditor::rbExcludeDirsClick() {
  TExtensionList* entry = CurrentEntry();
  if (!entry || pcSelection->currentWidget() != tsSubDir) return;
  // The click has already moved the mark, so a refused change has to set it back to what the entry
  // holds.
  if (showingSubDirs_ || UpdateBusy || entry->SubDirMode != sdmNormal) {
    (entry->IncludeDirs ? rbIncludeDirs : rbExcludeDirs)->setChecked(true);
    return;
  }
  const bool include = rbIncludeDirs->isChecked();
  // A click on the button already checked also arrives here and must not mark the editor as
  // changed.
  if (include == entry->IncludeDirs) return;
  entry->IncludeDirs = include;
  BuildSubDirTree(entry->SPath, &entry->SubDirList, false, include);
  SelectedDirBox->currentItem()->setText(GetSourceItemText(*entry, true, false));
  SetEditStatus(esChanged);
  RefreshCurrentSource(true, true, false);
}

void TBackupEditor::EditDirFilterBtnClick() {
  const QListWidgetItem* current = DirFilterList->currentItem();
  // The dialog starts with the current mask, provided its row is selected too.
  QString text = current && current->isSelected() ? current->text() : QString();
  QStringList list = task_.MaskExprs;
  if (!dialogs_.EditMaskList(ScreenTopRight(RemDirFilterBtn, QPoint(20, 0)), list, text)) return;
  task_.MaskExprs = list;
  DirFilterList->clear();
  DirFilterList->addItems(task_.MaskExprs);
  // Refilling the list has dropped the selection, so the row that matches the text is selected
  // here.
  for (QListWidgetItem* item : DirFilterList->findItems(text, Qt::MatchExactly)) item->setSelected(true);
  SetEditStatus(esChanged);
}

void TBackupEditor::DirFilterListDblClick() {
  QListWidgetItem* item = DirFilterList->currentItem();
  if (!item) return;
  const QString old = item->text();
  QString mask = old;
  // Cancelling, or confirming the mask unchanged, leaves list, task and edit status as they are.
  if (!dialogs_.EditMask(DirFilterList->mapToGlobal(EditDirFilterBtn->geometry().topLeft()), mask) || mask == old) return;
  // The task's list and the visible row get the same text. If they differed, ShowSubDirTree would
  // refill the list.
  const qsizetype at = task_.MaskExprs.indexOf(old);
  if (at >= 0) task_.MaskExprs[at] = mask;
  item->setText(mask);
  // In this selection mode a click toggles the row, so the double click may have left it
  // unselected.
  item->setSelected(true);
  SetEditStatus(esChanged);
}

void TBackupEditor::ApplyDirFilterBtnClick() {
  TExtensionList* entry = CurrentEntry();
  if (!entry) return;
  ShowStatusWindow(QStringLiteral(VK_PROGRAM_NAME " - ") + laTaskName->text(), Tr("Applying directory filters"),
                   false, 0);
  // The tags of the old masks are withdrawn while DirMask still names them. The tree isn't shown
  // yet, because the second call builds it.
  ApplyDirMasks(*entry, false, false);
  entry->DirMask.clear();
  for (int i = 0; i < DirFilterList->count(); ++i)
    if (DirFilterList->item(i)->isSelected()) entry->DirMask << DirFilterList->item(i)->text();
  // With nothing selected, all masks of the list are applied.
  if (entry->DirMask.isEmpty())
    for (int i = 0; i < DirFilterList->count(); ++i) entry->DirMask << DirFilterList->item(i)->text();
  ApplyDirMasks(*entry, true, true);
  SelectedDirBox->currentItem()->setText(GetSourceItemText(*entry, true, false));
  RefreshCurrentSource(NoAutoUpdate, true, false);
  HideStatusWindow();
  SetEditStatus(esChanged);
}

void TBackupEditor::RemDirFilterBtnClick() {
  TExtensionList* entry = CurrentEntry();
  if (!entry) return;
  ShowStatusWindow(QStringLiteral(VK_PROGRAM_NAME " - ") + laTaskName->text(), Tr("Applying directory filters"),
                   false, 0);
  // The whole old mask list is withdrawn first, not just the selected part; ShowSubDirTree below
  // applies the remaining masks again.
  ApplyDirMasks(*entry, false, true);
  // The selection is read before ShowSubDirTree resets it. An empty selection removes all masks
  // from the entry, while the task's own list keeps them.
  const QList<QListWidgetItem*> selected = DirFilterList->selectedItems();
  if (selected.isEmpty())
    entry->DirMask.clear();
  else
    for (const QListWidgetItem* item : selected) entry->DirMask.removeAll(item->text());
  ShowSubDirTree(entry, true);
  SelectedDirBox->currentItem()->setText(GetSourceItemText(*entry, true, false));
  RefreshCurrentSource(NoAutoUpdate, true, false);
  HideStatusWindow();
  SetEditStatus(esChanged);
}
