/*
 * Shows the lines of a backup selection in a table that can be filtered by directory kind and
 * searched. The caller's lines are not copied: the model keeps a pointer to them and a list of row
 * indexes, which BuildRowIndex recomputes through PreviewRows. The order is Init for the saved
 * window geometry, then Execute, which calls Prepare, runs the window and empties the rows.
 * Searching works on the shown rows and keeps its position in FindIndex. The destructor writes the
 * geometry back to the INI file.
 */
#include "editor/ui/selection_preview.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/window_placement.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/style_utils.h"

namespace {

// The INI section shared by Init and the destructor; both must use the same one for the geometry
// to be found again.
const QString kPreview = QStringLiteral("Preview");

}  // namespace

// The shown rows of the listing, as a table of name, time or count, and size.
class TPreviewModel : public QAbstractTableModel {
 public:
  explicit TPreviewModel(QObject* parent) : QAbstractTableModel(parent), icons_({"doc", "folder", "folder-delete"}) {}

  // Keeps the pointer only, so the vector must outlive its display. The view is not told of the
  // change; SetRows has to follow.
  void SetLines(const std::vector<TSelectionLine>* lines) { lines_ = lines; }
  // The reset makes the view drop its current row and selection, so neither survives a change of
  // filter.
  void SetRows(std::vector<int> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  const std::vector<int>& Rows() const { return rows_; }
  // Needs an earlier SetLines, as the pointer is followed without a test; filtering and searching
  // therefore come after Prepare.
  const std::vector<TSelectionLine>& Lines() const { return *lines_; }
  // Both change the wording only: Exclude that of the "#" rows, ShowCrTm the heading of the date
  // column. Prepare sets them before the rows are rebuilt.
  bool Exclude = false, ShowCrTm = false;

  // A flat table: a valid parent is a cell, and cells have no children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  int columnCount(const QModelIndex&) const override { return 3; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole && section == 2) return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
      case 0: return Tr("Name");
      case 1: return ShowCrTm ? Tr("Created") : Tr("Modified");
      default: return Tr("Size");
    }
  }

  // Row counts shown rows and must be in range. It is mapped through rows_ to a line, whose text
  // is split again on each call.
  QString Text(int row, int column) const {
    const TSelectionLine& line = (*lines_)[size_t(rows_[size_t(row)])];
    QString name, date, size;
    SplitPreviewLine(line.Text, name, date, size);
    // The first character of the line gives its kind; an empty line is treated like an ordinary
    // file.
    const QChar marker = line.Text.isEmpty() ? QChar(u' ') : line.Text.at(0);
    switch (column) {
      case 0: return name;
      case 1:
        // A "*" line shows its number of files in place of a date.
        if (marker == u'*') return CountText(Tr("No files"), Tr("1 file"), Tr("%u files"), line.Files, true);
        // A "#" line shows its state instead: "excluded" normally, "not excluded" when the preview
        // is of an exclusion.
        if (marker == u'#') return Exclude ? Tr("not excluded") : Tr("excluded");
        return date;
      default: return size;
    }
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // Covers a view that asks before SetLines has been called, and indexes beyond the current
    // rows.
    if (!lines_ || !index.isValid() || index.row() >= int(rows_.size())) return {};
    const QString& text = (*lines_)[size_t(rows_[size_t(index.row())])].Text;
    const QChar marker = text.isEmpty() ? QChar(u' ') : text.at(0);
    switch (role) {
      case Qt::DisplayRole: return Text(index.row(), index.column());
      case Qt::TextAlignmentRole:
        return index.column() == 2 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
      case Qt::DecorationRole: {
        if (index.column() != 0) return {};
        const char* names[] = {"doc", "folder", "folder-delete"};
        // Index into names: "*" gives 1, "#" gives 2, anything else 0.
        const int image = marker == u'*' ? 1 : marker == u'#' ? 2 : 0;
        QIcon icon = icons_.Icon(QString::fromLatin1(names[image]));
        // Falls back to the style's icons, where both folder kinds look alike; the red text still
        // sets "#" rows apart.
        if (icon.isNull())
          icon = QApplication::style()->standardIcon(image == 0 ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
        return icon;
      }
      case Qt::ForegroundRole:
        if (marker == u'*') return StyleColor(QPalette::Link, QColor(0, 112, 160));
        if (marker == u'#') return QColor(Qt::red);
        return {};
      default: return {};
    }
  }

 private:
  // Not owned; it points to the vector passed to Prepare.
  const std::vector<TSelectionLine>* lines_ = nullptr;
  std::vector<int> rows_;
  TSVGIconItems icons_;
};

TShowFilePreview::TShowFilePreview(QWidget* parent) : TCommonDialog(parent, {"ok"}) {
  setObjectName(QStringLiteral("ShowFilePreview"));
  setWindowTitle(N_("Backup selection preview"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  lblBase = new QLabel(this);
  lblBase->setObjectName(QStringLiteral("lblBase"));
  lblBase->setProperty("vkNoTranslate", true);
  layout->addWidget(lblBase);
  lvwFiles = new QTreeView(this);
  lvwFiles->setObjectName(QStringLiteral("lvwFiles"));
  lvwFiles->setRootIsDecorated(false);
  lvwFiles->setUniformRowHeights(true);
  lvwFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvwFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  model_ = new TPreviewModel(this);
  lvwFiles->setModel(model_);
  // The viewport is watched, not the dialog, because its width also changes when a scroll bar
  // appears.
  lvwFiles->viewport()->installEventFilter(this);
  layout->addWidget(lvwFiles, 1);
  auto* panel = new QHBoxLayout;
  lblHinweis1 = new QLabel(this);
  lblHinweis1->setObjectName(QStringLiteral("lblHinweis1"));
  lblHinweis1->setProperty("vkNoTranslate", true);
  panel->addWidget(lblHinweis1, 1);
  layout->addLayout(panel);
  auto* bottom = new QHBoxLayout;
  rgDirs = new QGroupBox(N_("Show directories"), this);
  rgDirs->setObjectName(QStringLiteral("rgDirs"));
  auto* dirs = new QVBoxLayout(rgDirs);
  dirs_ = new QButtonGroup(rgDirs);
  const char* captions[] = {N_("All"), N_("Only selected"), N_("Only not empty")};
  const char* names[] = {"rbAll", "rbSelected", "rbNotEmpty"};
  // The ids 0 to 2 are compared with the TPreviewDirs values in Dirs, so the captions must keep
  // the order of that enumeration.
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(captions[i]), rgDirs);
    b->setObjectName(QString::fromLatin1(names[i]));
    dirs_->addButton(b, i);
    dirs->addWidget(b);
  }
  dirs_->button(pdSelected)->setChecked(true);
  bottom->addWidget(rgDirs);
  auto* search = new QVBoxLayout;
  auto* searchLabel = new QLabel(N_("Search for matching file or directory"), this);
  searchLabel->setObjectName(QStringLiteral("laSearch"));
  edSearch = new QLineEdit(this);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  searchLabel->setBuddy(edSearch);
  search->addWidget(searchLabel);
  search->addWidget(edSearch);
  auto* searchButtons = new QHBoxLayout;
  btSearch = new QPushButton(N_("Find"), this);
  btSearch->setObjectName(QStringLiteral("btSearch"));
  btSearch->setToolTip(N_("Search for matching file or directory"));
  btSearchNext = new QPushButton(N_("Find next"), this);
  btSearchNext->setObjectName(QStringLiteral("btSearchNext"));
  btSearchNext->setToolTip(N_("Search for next matching file or directory"));
  searchButtons->addWidget(btSearch);
  searchButtons->addWidget(btSearchNext);
  searchButtons->addStretch(1);
  search->addLayout(searchButtons);
  search->addStretch(1);
  bottom->addLayout(search, 1);
  auto* close = new QVBoxLayout;
  close->addStretch(1);
  OKBtn = AddButton(QStringLiteral("OKBtn"), N_("OK"), QStringLiteral("ok"), mrOk);
  OKBtn->setDefault(true);
  close->addWidget(OKBtn);
  bottom->addLayout(close);
  layout->addLayout(bottom);
  resize(640, 480);
  // idClicked comes from user clicks and not from setChecked, so Prepare can preselect a button
  // without a second rebuild. The -1 asks for no scrolling.
  connect(dirs_, &QButtonGroup::idClicked, this, [this] {
    if (isVisible()) BuildRowIndex(-1);
  });
  connect(btSearch, &QPushButton::clicked, this, [this] {
    // "Find" starts again from the top, while "Find next" goes on from the present FindIndex.
    FindIndex = 0;
    FindNextMatch();
  });
  connect(btSearchNext, &QPushButton::clicked, this, [this] { FindNextMatch(); });
  FinishCreate();
}

TShowFilePreview::~TShowFilePreview() {
  // Without an INI name from Init nothing is saved.
  if (FIniName.isEmpty()) return;
  // An exception leaving a destructor would end the program, so write errors stop here.
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
    // x and y include the window frame, as move expects, while height and width exclude it, as
    // resize expects; saving and restoring therefore do not shift the window.
    ini.WriteInteger(kPreview, QStringLiteral("Top"), y());
    ini.WriteInteger(kPreview, QStringLiteral("Left"), x());
    ini.WriteInteger(kPreview, QStringLiteral("Height"), height());
    ini.WriteInteger(kPreview, QStringLiteral("Width"), width());
    ini.Save();
  } catch (const std::exception&) {
    // A window's place is not worth a message.
  }
}

void TShowFilePreview::Init(const QString& iniName) {
  // The first non-empty name is kept and later calls do nothing, so the geometry is loaded once at
  // most.
  if (!FIniName.isEmpty() || iniName.isEmpty()) return;
  // Set before reading, so the destructor still writes the geometry when this read fails.
  FIniName = iniName;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
    // Each missing value defaults to the present geometry, so a partly filled section works too.
    const int top = ini.ReadInteger(kPreview, QStringLiteral("Top"), y());
    const int left = ini.ReadInteger(kPreview, QStringLiteral("Left"), x());
    const int h = ini.ReadInteger(kPreview, QStringLiteral("Height"), height());
    const int w = ini.ReadInteger(kPreview, QStringLiteral("Width"), width());
    move(left, top);
    // A stored size below the layout's minimum is raised to it, so a width of 0 cannot collapse
    // the window.
    resize(std::max(w, minimumSizeHint().width()), std::max(h, minimumSizeHint().height()));
  } catch (const std::exception&) {
    // An unreadable INI leaves the design geometry.
  }
}

void TShowFilePreview::Prepare(const QString& title, const QString& base, const QString& hint,
                               TPreviewOptions options, const std::vector<TSelectionLine>& lines) {
  setWindowTitle(title);
  // Comes before BuildRowIndex, which filters these lines.
  model_->SetLines(&lines);
  // The label shows a shortened path; the tool tip has all of it.
  lblBase->setText(ShortenPath(base, 45));
  lblBase->setToolTip(base);
  lblHinweis1->setText(hint);
  model_->Exclude = HasPreviewOption(options, poExclude);
  model_->ShowCrTm = HasPreviewOption(options, poShowCrTm);
  const bool noDirSel = HasPreviewOption(options, poNoDirSel);
  rgDirs->setVisible(!noDirSel);
  // poNoDirSel hides the choice and fixes it to non-empty directories; poNotEmpty only preselects
  // that and leaves the user free to change it.
  dirs_->button(noDirSel || HasPreviewOption(options, poNotEmpty) ? pdNotEmpty : pdSelected)->setChecked(true);
  FindIndex = 0;
  BuildRowIndex(0);
  SetColumnWidths();
}

void TShowFilePreview::Execute(const QString& title, const QString& base, const QString& hint,
                               TPreviewOptions options, const std::vector<TSelectionLine>& lines) {
  Prepare(title, base, hint, options, lines);
  RunModal();
  // Drops the indexes into the caller's lines, which may be gone once this returns.
  model_->SetRows({});
}

TPreviewDirs TShowFilePreview::Dirs() const {
  const int id = dirs_->checkedId();
  // Any other id, including the -1 for no checked button, counts as pdSelected.
  return id == pdAll ? pdAll : id == pdNotEmpty ? pdNotEmpty : pdSelected;
}

void TShowFilePreview::BuildRowIndex(int index) {
  model_->SetRows(PreviewRows(model_->Lines(), Dirs()));
  // Index is a row to scroll to. Negative values skip this, and so does 0 when the filter leaves
  // no rows.
  if (index >= 0 && index < model_->rowCount({})) lvwFiles->scrollTo(model_->index(index, 0));
  lvwFiles->viewport()->update();
}

bool TShowFilePreview::FindNextMatch() {
  // Only rows that pass the present directory filter are searched. FindIndex is handed on as the
  // position to search from.
  const int row = FindNextPreviewRow(model_->Lines(), model_->Rows(), PreviewSearchMask(edSearch->text()), FindIndex);
  // Without a match the message appears and the current row stays as it was.
  if (row < 0) {
    InfoDialogAt(ScreenTopRight(btSearchNext), Tr("No more matches found!"));
    return false;
  }
  const QModelIndex at = model_->index(row, 0);
  lvwFiles->setCurrentIndex(at);
  // Selects the full row explicitly, replacing any earlier selection, so the match is highlighted
  // across all three columns.
  lvwFiles->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lvwFiles->scrollTo(at);
  return true;
}

QStringList TShowFilePreview::RowTexts(int row) const {
  // The same texts the table displays; row must be below RowCount.
  return {model_->Text(row, 0), model_->Text(row, 1), model_->Text(row, 2)};
}

int TShowFilePreview::RowCount() const { return model_->rowCount({}); }

int TShowFilePreview::CurrentRow() const {
  const QModelIndex at = lvwFiles->currentIndex();
  // No current row gives -1, for instance after a change of filter.
  return at.isValid() ? at.row() : -1;
}

bool TShowFilePreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvwFiles->viewport() && event->type() == QEvent::Resize) SetColumnWidths();
  // The event is passed on, so the tree still handles its own resize.
  return TCommonDialog::eventFilter(watched, event);
}

void TShowFilePreview::SetColumnWidths() {
  const int dpi = logicalDpiX();
  QHeaderView* header = lvwFiles->header();
  header->setStretchLastSection(false);
  header->resizeSection(1, ScaleForPpi(120, dpi));
  header->resizeSection(2, ScaleForPpi(70, dpi));
  // The name column takes what is left. Before scaling, a viewport of 600 gives 385, and with 120
  // and 70 the columns fill 575, leaving 25 free. At 250 the rest would be 35, so the minimum of
  // 60 applies and the table scrolls sideways.
  header->resizeSection(0, std::max(ScaleForPpi(60, dpi), lvwFiles->viewport()->width() - ScaleForPpi(215, dpi)));
}

void ShowSelectionPreview(const QString& iniName, const QString& title, const QString& base, const QString& hint,
                          TPreviewOptions options, const std::vector<TSelectionLine>& lines) {
  TShowFilePreview dialog(QApplication::activeWindow());
  // Before Execute, so the window opens at its saved place and size.
  dialog.Init(iniName);
  dialog.Execute(title, base, hint, options, lines);
}
