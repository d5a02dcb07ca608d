/*
 * Shows the entries that a restore or clean-up is about to handle and lets the user choose among
 * them. The confirmation list holds the selection, and the folder tree and the file table are
 * views of it: a click changes the list first, then check marks, rows and totals are drawn again
 * from it. Execute fills the list from the request, runs the window modally and empties list, tree
 * and preview before it returns. While the code itself changes the tree, updating_ is set so that
 * the tree's signals are not taken for clicks.
 */
#include "tools/ui/confirm_files_dialog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/core/file_errors.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "tools/file_preview.h"
#include "tools/ui/external_viewer_dialog.h"
#include "tools/ui/file_state_image.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/window_prompter.h"

namespace {

constexpr int kDateWidth = 120;
constexpr int kSizeWidth = 70;
constexpr int kNameReserve = 25;  // beside the date and size columns
constexpr int kMinNameWidth = 150;
constexpr double kMaxDateTime = 2958465.0;  // 9999-12-31

// A check box with the kind of the entry beside it: 13 pictures in the
// order of TFileStateImage.
QPixmap StatePicture(QWidget* w, int image) {
  // Room for the 16-pixel box and, from x = 17, a mark 17 pixels wide. The file list sets the same
  // 34 x 16 as its icon size, so the two must be changed together.
  QPixmap pm(34, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  if (image == fsiError) {
    QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical).paint(&p, QRect(0, 0, 16, 16));
    return pm;
  }
  QStyleOptionButton box;
  box.rect = QRect(0, 0, 16, 16);
  // The pictures come in pairs: the lowest bit says whether the box is ticked, half the number
  // picks the mark. Image 7 is odd and 7 / 2 = 3, which gives a ticked box with "e". The error
  // picture has returned above and needs no entry in marks.
  box.state = QStyle::State_Enabled | ((image & 1) ? QStyle::State_On : QStyle::State_Off);
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, w);
  static const char* marks[] = {"", "L", "z", "e", "ez", "D"};
  const QString mark = QString::fromLatin1(marks[image / 2]);
  if (!mark.isEmpty()) {
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(w->palette().color(QPalette::Text));
    p.drawText(QRect(17, 0, 17, 16), Qt::AlignCenter, mark);
  }
  return pm;
}

QString DateText(TDateTime dt) {
  if (!(dt > -693594.0 && dt < kMaxDateTime)) return QStringLiteral("???");
  const QString text = DateTimeToStr(dt);
  return text.isEmpty() ? QStringLiteral("???") : text;
}

// Wide enough for the widest date and time of the locale's format in View's
// font (the month names differ in width), and at least the usual width.
int DateColumnWidth(const QTreeView* view) {
  // Measures one date in each month of a year; day 28 exists in all of them and has two digits.
  // With a widest text of 130 pixels and a frame margin of 2, the result is 130 + 2 * 3 + 8 = 144;
  // a text of 90 pixels would need only 104, so kDateWidth applies.
  const QFontMetrics metrics = view->fontMetrics();
  int text = 0;
  for (int month = 1; month <= 12; ++month)
    text = std::max(text, metrics.horizontalAdvance(DateText(EncodeDateTime(2000, month, 28, 23, 58, 58, 0))));
  // The item's text margins on either side, and room to spare.
  const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
  return std::max(kDateWidth, text + margins);
}

QString ModeNoun(bool dirMode) { return dirMode ? Tr("directories") : Tr("files"); }

}  // namespace

// The rows of the file list, drawn from the confirmation list on demand.
class TFileRowsModel : public QAbstractTableModel {
 public:
  TFileRowsModel(TConfirmList& confirm, QWidget* owner) : QAbstractTableModel(owner), confirm_(confirm) {
    // The pictures are painted once here and indexed by TFileStateImage, so that data(), which the
    // view calls for every cell it draws, only has to pick one.
    for (int i = 0; i < fsiCount; ++i) pictures_.push_back(StatePicture(owner, i));
  }
  // A full reset, for when the number or the meaning of the rows has changed; the view then drops
  // its current row. RowsChanged is the lighter way for the same rows with other check marks and
  // keeps the current row and the scroll position.
  void Refresh() {
    beginResetModel();
    endResetModel();
  }
  void RowsChanged() {
    // Without rows, rowCount() - 1 would be -1 and the signal would carry invalid indexes.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
  }
  void SetRestore(bool restore) { restore_ = restore; }
  void SetSizeCaption(const QString& caption) {
    sizeCaption_ = caption;
    emit headerDataChanged(Qt::Horizontal, 2, 2);
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    // A valid parent is a cell, and cells of a table have no children. Without a list the model
    // counts as empty, which also makes data() return before it touches confirm_.List().
    return parent.isValid() || !confirm_.HasList() ? 0 : int(confirm_.Rows().size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
      case 0: return Tr("Name");
      case 1: return Tr("Date");
      default: return sizeCaption_;
    }
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // A row is only a position in the current listing and sort order; the entry is the index in
    // the transfer list, which names and file data are fetched by.
    const int entry = confirm_.Rows()[index.row()];
    const TFileTransferInfo& e = confirm_.List().GetFileTransferInfo(entry);
    switch (role) {
      case Qt::DisplayRole:
        if (index.column() == 0) return confirm_.List().Strings(entry);
        // An error entry shows its name and picture only, without date and size.
        if (e.FType == ftError) return {};
        if (index.column() == 1) return DateText(e.FTimeStamp);
        if (confirm_.DirMode()) return {};
        return SizeToText(false, confirm_.ShownSize(e), VkSettings.LogSettings);
      case Qt::DecorationRole:
        if (index.column() == 0) return pictures_[FileStateImage(e, confirm_.DirMode())];
        return {};
      case Qt::TextAlignmentRole:
        return index.column() == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
      case Qt::ToolTipRole:
        if (restore_ && e.FType == ftFile) return Tr("Restore to: ") + e.FDest;
        return {};
      default: return {};
    }
  }

 private:
  TConfirmList& confirm_;
  std::vector<QPixmap> pictures_;
  QString sizeCaption_;
  bool restore_ = false;
};

// Builds the left side: the folder tree with the search fields and selection buttons below it. It
// needs the splitter and must run before lvFiles is created, because the splitter arranges its
// children in the order of their creation and the constructor gives the stretch to the second one.
void TConfirmFiles::BuildFolderPane() {
  auto* left = new QWidget(splitter);
  auto* leftRows = new QVBoxLayout(left);
  leftRows->setContentsMargins(0, 0, 0, 0);
  tvDirs = new QTreeWidget(left);
  tvDirs->setObjectName(QStringLiteral("tvDirs"));
  tvDirs->setHeaderHidden(true);
  leftRows->addWidget(tvDirs, 1);
  pnLeftBottom = new QWidget(left);
  pnLeftBottom->setObjectName(QStringLiteral("pnLeftBottom"));
  auto* search = new QGridLayout(pnLeftBottom);
  search->setContentsMargins(0, 0, 0, 0);
  edSearch = new QLineEdit(pnLeftBottom);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  rbFile = new QRadioButton(N_("File"), pnLeftBottom);
  rbFile->setObjectName(QStringLiteral("rbFile"));
  rbFile->setChecked(true);
  rbDir = new QRadioButton(N_("Directory"), pnLeftBottom);
  rbDir->setObjectName(QStringLiteral("rbDir"));
  auto* btFind = new QPushButton(N_("Find"), pnLeftBottom);
  btFind->setObjectName(QStringLiteral("btFind"));
  auto* btFindNext = new QPushButton(N_("Find next"), pnLeftBottom);
  btFindNext->setObjectName(QStringLiteral("btFindNext"));
  TKtButton* btSelAll = AddButton(QStringLiteral("btSelAll"), N_("Select all"), QStringLiteral("all"), mrNone);
  TKtButton* btSelNone =
      AddButton(QStringLiteral("btSelNone"), N_("Deselect all"), QStringLiteral("delete-all"), mrNone);
  auto* btExpand = new QPushButton(QStringLiteral("+"), pnLeftBottom);
  btExpand->setObjectName(QStringLiteral("btExpand"));
  btExpand->setToolTip(N_("Expand all"));
  auto* btCollapse = new QPushButton(QStringLiteral("-"), pnLeftBottom);
  btCollapse->setObjectName(QStringLiteral("btCollapse"));
  btCollapse->setToolTip(N_("Collapse all"));
  search->addWidget(edSearch, 0, 0, 1, 2);
  search->addWidget(rbFile, 1, 0);
  search->addWidget(rbDir, 1, 1);
  search->addWidget(btFind, 2, 0);
  search->addWidget(btFindNext, 2, 1);
  search->addWidget(btSelAll, 3, 0);
  search->addWidget(btSelNone, 3, 1);
  auto* expandRow = new QHBoxLayout;
  expandRow->addWidget(btExpand);
  expandRow->addWidget(btCollapse);
  expandRow->addStretch(1);
  search->addLayout(expandRow, 4, 0, 1, 2);
  leftRows->addWidget(pnLeftBottom);

  connect(btFind, &QPushButton::clicked, this, [this] { Find(true); });
  connect(btFindNext, &QPushButton::clicked, this, [this] { Find(false); });
  connect(edSearch, &QLineEdit::returnPressed, this, [this] { Find(true); });
  for (QRadioButton* kind : {rbFile, rbDir})
    connect(kind, &QRadioButton::toggled, this, [this](bool on) {
      // A change of kind raises toggled on both buttons, for the one switched off as well; only
      // the one switched on moves the focus to the search text.
      if (!on) return;
      edSearch->setFocus();
    });
  // Changes the whole selection in the list and then draws both views from it; RefreshFiles also
  // brings the totals up to date.
  connect(btSelAll, &QPushButton::clicked, this, [this] {
    confirm_.SelectAll(true);
    ShowStates();
    RefreshFiles();
  });
  connect(btSelNone, &QPushButton::clicked, this, [this] {
    confirm_.SelectAll(false);
    ShowStates();
    RefreshFiles();
  });
  connect(btExpand, &QPushButton::clicked, tvDirs, &QTreeWidget::expandAll);
  connect(btCollapse, &QPushButton::clicked, tvDirs, &QTreeWidget::collapseAll);
}

// Creates the controls, then connects them. The folder pane comes before the file list, and the
// model gets confirm_ by reference, so it follows the list without a copy of its own. FinishCreate
// comes last, when all controls exist.
TConfirmFiles::TConfirmFiles(QWidget* parent) : TCommonDialog(parent, {"yes", "no", "all", "delete-all"}) {
  setObjectName(QStringLiteral("ConfirmFiles"));
  setSizeGripEnabled(true);
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);

  auto* head = new QGridLayout;
  lbDirCaption = new QLabel(this);
  lbDirCaption->setObjectName(QStringLiteral("lbDirCaption"));
  lbBase = new QLabel(this);
  lbBase->setObjectName(QStringLiteral("lbBase"));
  lbBase->setTextFormat(Qt::PlainText);
  lbDest = new QLabel(this);
  lbDest->setObjectName(QStringLiteral("lbDest"));
  lbDest->setTextFormat(Qt::PlainText);
  lbInfo = new QLabel(this);
  lbInfo->setObjectName(QStringLiteral("lbInfo"));
  lbInfo->setTextFormat(Qt::PlainText);
  head->addWidget(lbDirCaption, 0, 0);
  head->addWidget(lbBase, 0, 1);
  head->addWidget(lbDest, 1, 0, 1, 2);
  head->addWidget(lbInfo, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);
  head->setColumnStretch(1, 1);
  layout->addLayout(head);

  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("splitter"));
  BuildFolderPane();

  lvFiles = new QTreeView(splitter);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setRootIsDecorated(false);
  lvFiles->setUniformRowHeights(true);
  lvFiles->setIconSize(QSize(34, 16));
  lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  lvFiles->header()->setSectionsClickable(true);
  lvFiles->header()->setStretchLastSection(false);
  rows_ = new TFileRowsModel(confirm_, this);
  lvFiles->setModel(rows_);
  lvFiles->viewport()->installEventFilter(this);
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);

  auto* counts = new QHBoxLayout;
  lbCount = new QLabel(this);
  lbCount->setObjectName(QStringLiteral("lbCount"));
  lbSize = new QLabel(this);
  lbSize->setObjectName(QStringLiteral("lbSize"));
  counts->addWidget(lbCount);
  counts->addStretch(1);
  counts->addWidget(lbSize);
  layout->addLayout(counts);

  auto* bottom = new QHBoxLayout;
  auto* btSettings = new QPushButton(N_("Viewer ..."), this);
  btSettings->setObjectName(QStringLiteral("btSettings"));
  btSettings->setToolTip(N_("Select external programs"));
  lbQuestion = new QLabel(this);
  lbQuestion->setObjectName(QStringLiteral("lbQuestion"));
  bottom->addWidget(btSettings);
  bottom->addWidget(lbQuestion, 1, Qt::AlignRight);
  // The button has mrNone, unlike No: YesClick must first refuse an empty selection and closes the
  // window itself with mrYes.
  TKtButton* yes = AddButton(QStringLiteral("YesBtn"), N_("Yes"), QStringLiteral("yes"), mrNone);
  TKtButton* no = AddButton(QStringLiteral("NoBtn"), N_("No"), QStringLiteral("no"), mrNo);
  bottom->addWidget(yes);
  bottom->addWidget(no);
  layout->addLayout(bottom);

  pmFiles = new QMenu(this);
  pmFiles->setObjectName(QStringLiteral("pmFiles"));
  miShowFile = pmFiles->addAction(N_("Show file"));
  miShowFile->setObjectName(QStringLiteral("miShowFile"));
  miCompareFile = pmFiles->addAction(N_("Compare file"));
  miCompareFile->setObjectName(QStringLiteral("miCompareFile"));

  connect(tvDirs, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { TreeItemChanged(item); });
  // One click can raise both this signal and itemClicked; ListSelectedFolder compares the node
  // with the one already listed, so the folder is not listed twice.
  connect(tvDirs, &QTreeWidget::currentItemChanged, this, [this] { ListSelectedFolder(); });
  connect(tvDirs, &QTreeWidget::itemClicked, this, [this] { ListSelectedFolder(); });
  connect(lvFiles, &QTreeView::clicked, this, [this](const QModelIndex& index) { FileClicked(index.row()); });
  connect(lvFiles->header(), &QHeaderView::sectionClicked, this, [this](int section) {
    // The section number is turned directly into a TConfirmColumn, so anything outside 0 to 2 must
    // stop here. Size is no sort key for directories, whose size column is hidden.
    if (section < 0 || section > 2 || (section == 2 && confirm_.DirMode())) return;
    confirm_.SortBy(TConfirmColumn(section));
    RefreshFiles();
  });
  connect(lvFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The menu opens only over a row, since its actions work on the current row, and not at all
    // for a request with the context cmNone.
    if (request_.Context == cmNone || !lvFiles->indexAt(pos).isValid()) return;
    pmFiles->popup(lvFiles->viewport()->mapToGlobal(pos));
  });
  connect(miShowFile, &QAction::triggered, this, [this] { ShowFile(); });
  connect(miCompareFile, &QAction::triggered, this, [this] { CompareFile(); });
  connect(splitter, &QSplitter::splitterMoved, this, [this] { AdjustColumns(); });
  connect(btSettings, &QPushButton::clicked, this, [this] { SettingsClick(); });
  connect(yes, &QPushButton::clicked, this, [this] { YesClick(); });
  noButton_ = no;
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

TConfirmFiles::~TConfirmFiles() = default;

void TConfirmFiles::Init(const QString& iniName) {
  // Only the first name that is not empty counts. A later call therefore does not replace viewers
  // chosen in the window with those stored in the INI file.
  if (!iniName_.isEmpty() || iniName.isEmpty()) return;
  iniName_ = iniName;
  viewers_ = LoadExternalViewers(iniName);
}

void TConfirmFiles::SaveSettings() const {
  if (!iniName_.isEmpty()) SaveExternalViewers(iniName_, viewers_);
}

// Shows the entries of the list modally and returns true only when the window was left through
// Yes. With nothing found it just says so and returns false, the same answer as No, so the caller
// needs no case of its own for that.
bool TConfirmFiles::Execute(const TConfirmRequest& request, TFileTransferList& list) {
  request_ = request;
  const bool dirMode = request.Mode == cmCleanUpDirs;
  const bool cleanMode = request.Mode == cmCleanupFiles || dirMode;
  // Needs request_ to be set already, because comparing depends on the context of the request.
  UpdateMenu();
  if (!windowPrompter_) windowPrompter_ = std::make_unique<TWindowPrompter>();
  // The preview puts its files below the program's work folder; when none is set, GetTempWorkDir
  // supplies the place.
  QString base = WorkTempDir;
  if (base.isEmpty()) GetTempWorkDir(base);
  preview_ = std::make_unique<TFilePreview>(base, VkSettings.CopySettings.BufferSize,
                                            prompter_ ? prompter_ : windowPrompter_.get());
  preview_->SetPassword(request.CryptPwd, request.KeyMode);
  if (request.Anzahl == 0) {
    InfoDialog(dirMode ? Tr("No matching directories found!") : Tr("No matching files found!"));
    Finish();
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  confirm_.Start(list, request.Mode, request.ShowEmpty);
  // Hides the whole left pane, not just the tree, when directories are the entries themselves.
  // BuildTree is then skipped and items_ stays empty as Finish left it, so ShowStates has nothing
  // to do.
  tvDirs->parentWidget()->setVisible(!dirMode);
  rows_->SetRestore(!cleanMode);
  rows_->SetSizeCaption(dirMode ? QString() : Tr("Size"));
  lvFiles->setColumnHidden(2, dirMode);
  if (!dirMode) BuildTree();
  RefreshFiles();
  QApplication::restoreOverrideCursor();

  QString title;
  switch (request.Mode) {
    case cmRestore:
    case cmRestoreZip:
      title = Tr("Restore files");
      lbDirCaption->setText(request.Mode == cmRestore ? Tr("From directory:") : Tr("From zip archive:"));
      lbDest->setText(request.Dest);
      lbQuestion->setText(Tr("Should all selected files be restored?"));
      break;
    case cmCleanupFiles:
    case cmCleanUpDirs:
      title = Format(Tr("Delete %s"), {ModeNoun(dirMode)});
      lbDirCaption->setText(Tr("Root directory:"));
      lbDest->setText(dirMode ? Tr("Select directories:")
                              : (request.Dest.isEmpty() ? Tr("Select files:") : request.Dest));
      lbQuestion->setText(Format(Tr("Should all selected %s be deleted?"), {ModeNoun(dirMode)}));
      break;
  }
  if (!request.Taskname.isEmpty()) title += QStringLiteral(" [") + request.Taskname + QStringLiteral(" ]");
  setWindowTitle(title);
  // Alter and Typen each take a line only when they are set. With both empty the filter stands
  // alone in the first line.
  QString info = request.Alter;
  if (!info.isEmpty()) info += u'\n';
  if (!request.Typen.isEmpty()) info += request.Typen + u'\n';
  lbInfo->setText(info + request.Filter);
  lbBase->setText(ExcludeTrailingPathDelimiter(request.Source));
  AdjustColumns();
  ShowCounts();
  // The focus starts on No, so that a key pressed too early does not confirm a deletion or a
  // restore.
  noButton_->setFocus();
  const bool confirmed = exec() == mrYes;
  Finish();
  return confirmed;
}

// Empties the window after each run, also when nothing was found. Clearing the tree changes its
// current item, hence updating_; items_ goes with it because its pointers belong to the tree. The
// model is refreshed after confirm_.Clear(), so that the view sees zero rows.
void TConfirmFiles::Finish() {
  updating_ = true;
  tvDirs->clear();
  items_.clear();
  updating_ = false;
  confirm_.Clear();
  rows_->Refresh();
  if (preview_) preview_->Clear();
}

// Makes one tree item for each node of the confirmation list. The item keeps its node number under
// Qt::UserRole and items_ leads from the number back to the item, so both directions are direct.
void TConfirmFiles::BuildTree() {
  updating_ = true;
  tvDirs->clear();
  items_.assign(confirm_.Nodes().size(), nullptr);
  // TreeOrder has to give a parent before its children: otherwise items_[node.Parent] would still
  // be null and the item would not be attached to the tree.
  for (int n : confirm_.TreeOrder()) {
    const TConfirmNode& node = confirm_.Nodes()[n];
    auto* item = node.Parent < 0 ? new QTreeWidgetItem(tvDirs) : new QTreeWidgetItem(items_[node.Parent]);
    item->setText(0, node.Text);
    item->setData(0, Qt::UserRole, n);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    items_[n] = item;
  }
  for (int n : confirm_.Top()) items_[n]->setExpanded(true);
  updating_ = false;
  ShowStates();
  // Runs after updating_ is cleared on purpose: the change of the current item then goes through
  // ListSelectedFolder, which lists the files of the first top folder.
  if (!confirm_.Top().empty()) tvDirs->setCurrentItem(items_[confirm_.Top().front()]);
}

// Copies the state of each node to its check box; a node neither selected nor partly selected is
// shown unticked. Without updating_, each setCheckState would raise itemChanged and
// TreeItemChanged would treat it as a click.
void TConfirmFiles::ShowStates() {
  updating_ = true;
  for (size_t n = 0; n < items_.size(); ++n) {
    const int state = confirm_.Nodes()[n].State;
    items_[n]->setCheckState(0, state == nsSelected ? Qt::Checked
                                                     : (state == nsPartly ? Qt::PartiallyChecked : Qt::Unchecked));
  }
  updating_ = false;
}

void TConfirmFiles::ListSelectedFolder() {
  if (updating_ || !confirm_.HasList() || confirm_.DirMode()) return;
  QTreeWidgetItem* item = tvDirs->currentItem();
  // No current item counts as node -1.
  const int node = item ? item->data(0, Qt::UserRole).toInt() : -1;
  if (node != confirm_.ListedNode()) {
    confirm_.ListFolder(node);
    RefreshFiles();
  }
}

// Handles a click on a folder's check box. Qt has already changed the box when this is called, but
// the list decides: if ClickNode refuses, ShowStates puts the box back to the real state.
void TConfirmFiles::TreeItemChanged(QTreeWidgetItem* item) {
  if (updating_) return;
  const int node = item->data(0, Qt::UserRole).toInt();
  if (!confirm_.ClickNode(node))
    InfoDialog(Tr("Since there are too many subdirectories\nonly selection of the lowest branch is possible!"));
  ShowStates();
  updating_ = true;
  tvDirs->setCurrentItem(item);
  updating_ = false;
  // Lists the folder even if it was listed before, since ListSelectedFolder is held back here and
  // the rows need their new check marks.
  confirm_.ListFolder(node);
  RefreshFiles();
}

// A click in any column of a row toggles it, not just one on the box. The tree is drawn again
// because a file can change the state of its folders; RowsChanged instead of Refresh keeps the
// current row.
void TConfirmFiles::FileClicked(int row) {
  confirm_.ToggleRow(row);
  ShowStates();
  rows_->RowsChanged();
  ShowCounts();
}

void TConfirmFiles::RefreshFiles() {
  rows_->Refresh();
  AdjustColumns();
  QHeaderView* header = lvFiles->header();
  header->setSortIndicatorShown(true);
  // The arrow only displays the order kept by the confirmation list; the view itself does not
  // sort.
  header->setSortIndicator(confirm_.SortColumn(), confirm_.Reverse() ? Qt::DescendingOrder : Qt::AscendingOrder);
  ShowCounts();
}

void TConfirmFiles::ShowCounts() {
  if (!confirm_.HasList()) return;
  lbCount->setText(confirm_.CountText());
  if (confirm_.DirMode())
    lbSize->clear();
  else
    lbSize->setText(Tr("Total: ") + SizeToText(false, confirm_.SelectedSize(), VkSettings.LogSettings));
}

// Gives the name column what date and size leave over. A viewport of 600 with a date width of 120
// yields 600 - 120 - 70 - 25 = 385; one of 300 would yield 85, so the name keeps 150 and the list
// can be scrolled sideways.
void TConfirmFiles::AdjustColumns() {
  const int width = lvFiles->viewport()->width();
  const int dateWidth = DateColumnWidth(lvFiles);
  lvFiles->setColumnWidth(1, dateWidth);
  lvFiles->setColumnWidth(2, kSizeWidth);
  lvFiles->setColumnWidth(0, std::max(kMinNameWidth, width - dateWidth - kSizeWidth - kNameReserve));
}

bool TConfirmFiles::eventFilter(QObject* watched, QEvent* event) {
  // Watches the viewport, not the window, so that a vertical scroll bar that takes up width also
  // leads to new column widths. The event is passed on in any case.
  if (watched == lvFiles->viewport() && event->type() == QEvent::Resize) AdjustColumns();
  return TCommonDialog::eventFilter(watched, event);
}

// Searches for a file or a folder, from the start or onward from the last hit, and moves the tree
// to the hit. The search itself is done by the confirmation list; updating_ keeps the move of the
// tree from listing a folder once more.
void TConfirmFiles::Find(bool restart) {
  if (!confirm_.HasList() || confirm_.DirMode()) return;
  const QString pattern = edSearch->text();
  if (rbFile->isChecked()) {
    int row = -1;
    if (!confirm_.FindFile(pattern, restart, row)) {
      ErrorDialog(Tr("No matching files found!"));
      return;
    }
    updating_ = true;
    tvDirs->setCurrentItem(items_[confirm_.ListedNode()]);
    updating_ = false;
    RefreshFiles();
    // Must follow RefreshFiles, whose model reset would drop the current row again.
    if (row >= 0) {
      const QModelIndex index = rows_->index(row, 0);
      lvFiles->setCurrentIndex(index);
      lvFiles->scrollTo(index);
    }
  } else {
    int node = -1;
    if (!confirm_.FindDir(pattern, restart, node)) {
      ErrorDialog(Tr("No matching directories found!"));
      return;
    }
    updating_ = true;
    tvDirs->setCurrentItem(items_[node]);
    tvDirs->scrollToItem(items_[node]);
    updating_ = false;
    RefreshFiles();
  }
}

void TConfirmFiles::YesClick() {
  if (confirm_.SelectCount() == 0) {
    ErrorDialog(Format(Tr("No %s selected!"), {ModeNoun(confirm_.DirMode())}));
    return;
  }
  done(mrYes);
}

void TConfirmFiles::SettingsClick() {
  // The choice is made on a copy, so that a cancelled dialog leaves viewers_ as it was.
  TExternalViewers chosen = viewers_;
  if (SelectExternalPrograms(chosen.ViewProg, chosen.CompProg, chosen.CompOpt)) viewers_ = chosen;
  UpdateMenu();
}

void TConfirmFiles::UpdateMenu() {
  miShowFile->setEnabled(CanShowFile(viewers_));
  miCompareFile->setEnabled(CanCompareFile(viewers_, request_.Context));
}

// Returns the index in the transfer list, not the row, or -1 without a current row. The row is
// checked against the present rows before it is used.
int TConfirmFiles::CurrentEntry() const {
  const QModelIndex index = lvFiles->currentIndex();
  if (!index.isValid() || index.row() >= int(confirm_.Rows().size())) return -1;
  return confirm_.Rows()[index.row()];
}

// Has the preview supply the file of the current row and returns its path, or an empty string
// without a row or on failure. Current receives the entry's destination path, which CompareFile
// needs. A failure without an error text ends silently.
QString TConfirmFiles::PreparedFile(QString& current) {
  const int entry = CurrentEntry();
  if (entry < 0 || !preview_) return QString();
  current = confirm_.List().GetFileTransferInfo(entry).FDest;
  preview_->SetTitle(windowTitle());
  QString shown, error;
  if (!preview_->Prepare(confirm_.List(), entry, shown, error)) {
    if (!error.isEmpty()) ErrorDialog(error);
    return QString();
  }
  return shown;
}

void TConfirmFiles::ShowFile() {
  if (request_.Context == cmNone || !miShowFile->isEnabled()) return;
  QString current;
  const QString shown = PreparedFile(current);
  if (shown.isEmpty()) return;
  // Without a viewer of the user's choice the desktop opens the file with its own program; that
  // one is not kept in started_ and is not waited for later.
  if (viewers_.ViewProg.isEmpty()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(shown));
    return;
  }
  TChildProcess child;
  const int code = StartViewer(viewers_.ViewProg, shown, child);
  if (code != 0)
    ErrorDialog(SystemErrorText(code) + u'\n' + viewers_.ViewProg);
  else
    started_.push_back(std::move(child));
}

void TConfirmFiles::CompareFile() {
  if (request_.Context != cmAll || !miCompareFile->isEnabled()) return;
  QString current;
  const QString shown = PreparedFile(current);
  if (shown.isEmpty()) return;
  // The comparison needs a second file, the one at the entry's destination, which need not exist
  // any more.
  if (!FileExists(current)) {
    ErrorDialog(Format(Tr("Original file not found: \"%s\""), {current}));
    return;
  }
  TChildProcess child;
  const int code = StartComparison(viewers_.CompProg, current, shown, viewers_.CompOpt, child);
  if (code != 0)
    ErrorDialog(SystemErrorText(code) + u'\n' + viewers_.CompProg);
  else
    started_.push_back(std::move(child));
}

// Waits for the viewers and comparisons started from here; true if all have ended, also when there
// were none. The timeout applies to each program in turn: with three still running and 1000 ms
// this can take 3 seconds. The list is emptied either way, so a second call does not wait for the
// same programs again.
bool TConfirmFiles::WaitForStartedPrograms(int timeoutMs) {
  bool all = true;
  for (TChildProcess& child : started_)
    if (!child.HasEnded() && child.Wait(timeoutMs) != TChildProcess::kEnded) all = false;
  started_.clear();
  return all;
}
