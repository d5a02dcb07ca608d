// The page "Types" (the current entry's two type lists, their moves, the type
// mode and the type filter) and the side page "File types" (the presets).
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/type_lists.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/filter_dialog.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "foundation/window_placement.h"
#include "engine/core/prompter.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/program_texts.h"
#include "task/backup_task.h"
#include "widgets/combo_item_delegate.h"
#include "widgets/style_utils.h"
#include "widgets/text_dialogs.h"

namespace {

// Item data of a type row: its Index, file count and byte total.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kCountRole = Qt::UserRole + 1;
// These roles are stored on column 0, whichever column shows the value. Sorting and painting read
// them there as numbers and needn't parse the displayed text.
constexpr int kSizeRole = Qt::UserRole + 2;
// The view's sort tag: the column in the low four bits, 16 for descending.
const char* const kSortTag = "vkSortTag";
// Lies above the four column bits, so one int holds both: 18 is column 2 descending, and 2 is the
// same column ascending.
constexpr int kDescending = 16;

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* TypeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* b = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
  b->setToolTip(QString::fromUtf8(hint));
  return b;
}

// Makes one of the two type views. Qt's own sorting isn't used: the order is kept in the view's
// sort tag and applied by SortTypeView.
QTreeWidget* TypeView(QWidget* parent, const char* name, const char* hint) {
  auto* view = Named(new QTreeWidget(parent), name);
  view->setRootIsDecorated(false);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setHeaderLabels({N_("Type"), N_("Count"), N_("Size")});
  view->setToolTip(QString::fromUtf8(hint));
  // The view starts sorted by type, ascending. The arrow in the header stays hidden until
  // lvColumnClick shows it.
  view->setProperty(kSortTag, 0);
  // The header has to be clickable, or it would not emit sectionClicked, which lvColumnClick
  // depends on.
  view->header()->setSectionsClickable(true);
  view->header()->setSortIndicatorShown(false);
  return view;
}

// A row of a type view: the type 5 pixels into its column, the count, and the
// size gauge before the size text 12 pixels into the third column.
class TTypeRowDelegate : public QStyledItemDelegate {
 public:
  // The size text comes from a callback, so the delegate needs no access to the task and the text
  // is made anew at each painting.
  TTypeRowDelegate(std::function<QString(int64_t)> sizeText, QObject* parent)
      : QStyledItemDelegate(parent), sizeText_(std::move(sizeText)) {}

  // Draws the whole cell itself, background included, without calling the base class. A change to
  // the look of a row, such as its selection colours, has to be made here.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    // Distances are given for 96 dots per inch and scaled to the widget's resolution. An option
    // without a widget is drawn unscaled.
    const int dpi = option.widget ? option.widget->logicalDpiX() : 96;
    const auto s = [dpi](int n) { return ScaleForPpi(n, dpi); };
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, selected ? ListSelectionColor() : pal.color(QPalette::Base));
    painter->setPen(selected ? ListSelectionTextColor() : pal.color(QPalette::Text));
    painter->setFont(option.font);
    const QFontMetrics fm(option.font);
    // The type text and the byte total are both kept on column 0, so the other cells of a row
    // reach them through this sibling.
    const QModelIndex first = index.siblingAtColumn(0);
    switch (index.column()) {
      case 0: {
        // The text is shortened to the width left after the indent, so a long type ends in dots
        // and doesn't run into the next column.
        const int room = r.width() - s(5);
        painter->drawText(QRect(r.left() + s(5), r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(first.data(Qt::DisplayRole).toString(), Qt::ElideRight, room));
        break;
      }
      case 1: {
        const int room = r.width() - s(6);
        painter->drawText(QRect(r.left(), r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, room));
        break;
      }
      // The size column. Its cell has no text of its own; gauge and text are both derived from the
      // byte total on column 0.
      default: {
        const int64_t size = first.data(kSizeRole).toLongLong();
        const TTypeGauge g = TypeGauge(size);
        const int x = r.left(), y = r.top();
        painter->setPen(Qt::black);
        painter->setBrush(g.Color == gcRed ? QColor(Qt::red) : QColor(0, 255, 0));
        // The frame covers (2, 2) up to (8, 14) without its right and bottom edges.
        painter->drawRect(QRect(QPoint(x + s(kGaugeLeft), y + s(kGaugeTop)),
                                QPoint(x + s(kGaugeRight) - 1, y + s(kGaugeBottom) - 1)));
        // A gauge without a yellow part has no height here, and the fill is skipped.
        if (g.YellowBottom > g.YellowTop)
          painter->fillRect(QRect(QPoint(x + s(kGaugeFillLeft), y + s(g.YellowTop)),
                                  QPoint(x + s(kGaugeFillRight) - 1, y + s(g.YellowBottom) - 1)),
                            Qt::yellow);
        // The frame was drawn in black, so the text colour has to be set again before the size is
        // written.
        painter->setPen(selected ? ListSelectionTextColor() : pal.color(QPalette::Text));
        painter->drawText(QRect(x + s(12), y, r.width() - s(12), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          sizeText_(size));
        break;
      }
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int dpi = option.widget ? option.widget->logicalDpiX() : 96;
    // A small font could give a row too low for the gauge, so the height is at least the gauge's
    // bottom edge plus two units, scaled like the drawing.
    size.setHeight(std::max(size.height(), ScaleForPpi(kGaugeBottom + 2, dpi)));
    return size;
  }

 private:
  std::function<QString(int64_t)> sizeText_;
};

// The comparison of two rows by the view's sort tag.
bool TypeRowLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int tag) {
  int result;
  switch (tag & 15) {
    case 1: {
      // Compared and not subtracted: the difference of two 64-bit sizes, as in the next case, need
      // not fit the int result.
      const int x = a->data(0, kCountRole).toInt(), y = b->data(0, kCountRole).toInt();
      result = x < y ? -1 : x > y ? 1 : 0;
      break;
    }
    case 2: {
      const qlonglong x = a->data(0, kSizeRole).toLongLong(), y = b->data(0, kSizeRole).toLongLong();
      result = x < y ? -1 : x > y ? 1 : 0;
      break;
    }
    default: result = a->text(0).compare(b->text(0), Qt::CaseInsensitive);
  }
  return (tag & kDescending) ? result > 0 : result < 0;
}

// Takes the rows out, sorts the pointers and puts them back, so the items and their data survive.
// The sort is stable, so rows with equal counts keep the order of the previous sort.
void SortTypeView(QTreeWidget* view) {
  const int tag = view->property(kSortTag).toInt();
  // Rows taken out lose their selection, which is why SortAndSelectTypeItem selects after sorting.
  QList<QTreeWidgetItem*> items = view->invisibleRootItem()->takeChildren();
  std::stable_sort(items.begin(), items.end(),
                   [tag](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return TypeRowLess(a, b, tag); });
  view->addTopLevelItems(items);
}

QPoint LowerLeft(const QWidget* w) { return w->mapToGlobal(w->rect().bottomLeft()); }

}  // namespace

// Three grid columns: the types to include, the buttons that move types, and the types to exclude.
// Nothing is connected yet; ConnectTypeControls does that later.
QWidget* TBackupEditor::BuildTypesPage() {
  tsTypes = Named(new QWidget, "tsTypes");
  auto* types = new QGridLayout(tsTypes);
  IncludeRB = Named(new QRadioButton(N_("Only these"), tsTypes), "IncludeRB");
  IncludeRB->setToolTip(N_("Back up only file types shown in window on left"));
  ExcludeRB = Named(new QRadioButton(N_("All except"), tsTypes), "ExcludeRB");
  ExcludeRB->setToolTip(N_("Back up all except file types shown on right"));
  IncludeRB->setChecked(true);
  lvInclude = TypeView(tsTypes, "lvInclude", N_("Back up only these file types"));
  lvExclude = TypeView(tsTypes, "lvExclude", N_("Never back up these file types"));
  IncludeSumme = Named(new QLabel(tsTypes), "IncludeSumme");
  ExcludeSumme = Named(new QLabel(tsTypes), "ExcludeSumme");
  for (QLabel* label : {IncludeSumme, ExcludeSumme}) label->setProperty("vkNoTranslate", true);
  auto* moves = new QVBoxLayout;
  AnBtn = TypeButton(tsTypes, "AnBtn", "<", N_("Include selected file types"));
  AlleAnBtn = TypeButton(tsTypes, "AlleAnBtn", "<<", N_("Include all file types"));
  AusBtn = TypeButton(tsTypes, "AusBtn", ">", N_("Exclude selected file types"));
  AlleAusBtn = TypeButton(tsTypes, "AlleAusBtn", ">>", N_("Exclude all file types"));
  ExtFilterBtn = TypeButton(tsTypes, "ExtFilterBtn", "Y", N_("Apply a filter for file type selection"));
  moves->addStretch(1);
  for (QPushButton* b : {AnBtn, AlleAnBtn, AusBtn, AlleAusBtn, ExtFilterBtn}) {
    b->setProperty("vkNoTranslate", true);
    // Room for four signs plus a margin, measured in the button's own font, keeps the middle
    // column narrow.
    b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("<<<<")) + 12);
    moves->addWidget(b);
  }
  moves->addStretch(1);
  types->addWidget(IncludeRB, 0, 0);
  types->addWidget(ExcludeRB, 0, 2);
  types->addWidget(lvInclude, 1, 0);
  types->addLayout(moves, 1, 1);
  types->addWidget(lvExclude, 1, 2);
  types->addWidget(IncludeSumme, 2, 0);
  types->addWidget(ExcludeSumme, 2, 2);
  btnTypesUpdate = Named(new QPushButton(N_("Update view"), tsTypes), "btnTypesUpdate");
  types->addWidget(btnTypesUpdate, 3, 2, Qt::AlignRight);
  return tsTypes;
}

// Builds the page of the stored type lists. The combo box chooses a preset, and the list below
// shows the preset's types.
QWidget* TBackupEditor::BuildFileTypesPage() {
  tsFTypes = Named(new QWidget, "tsFTypes");
  auto* ftypes = new QVBoxLayout(tsFTypes);
  ftypes->addWidget(Named(new QLabel(N_("Preconfigured file type lists:"), tsFTypes), "laFilterListe"));
  FilterListe = Named(new QComboBox(tsFTypes), "FilterListe");
  FilterListe->setProperty("vkNoTranslate", true);
  FilterListe->setToolTip(N_("Preconfigured file type lists:"));
  SetOwnerDrawn(FilterListe);
  ftypes->addWidget(FilterListe);
  FilterTyp = Named(new QLabel(tsFTypes), "FilterTyp");
  ftypes->addWidget(FilterTyp);
  TypenListe = Named(new QListWidget(tsFTypes), "TypenListe");
  TypenListe->setToolTip(N_("Here you can store a selection of file types"));
  TypenListe->setProperty("vkNoTranslate", true);
  TypenListe->setSortingEnabled(true);
  TypenListe->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Filling from top to bottom with wrapping gives newspaper columns, and Adjust lays them out
  // again when the page is resized.
  TypenListe->setFlow(QListView::TopToBottom);
  TypenListe->setWrapping(true);
  TypenListe->setResizeMode(QListView::Adjust);
  ftypes->addWidget(TypenListe, 1);
  auto* buttons = new QGridLayout;
  NeuFilterBtn = TypeButton(tsFTypes, "NeuFilterBtn", N_("New"), N_("Create new file type list"));
  UpdateFilterBtn = TypeButton(tsFTypes, "UpdateFilterBtn", N_("Update"), N_("Update file type list"));
  UseFilterBtn = TypeButton(tsFTypes, "UseFilterBtn", N_("Apply"), N_("Apply file type list to selected directory"));
  DelFilterBtn = TypeButton(tsFTypes, "DelFilterBtn", N_("Remove"), N_("Delete file type list"));
  LoadFilterBtn = TypeButton(tsFTypes, "LoadFilterBtn", N_("Load"), N_("Load type list from file"));
  SaveFilterBtn = TypeButton(tsFTypes, "SaveFilterBtn", N_("Save"), N_("Save type list to file"));
  const QPushButton* order[] = {NeuFilterBtn, UpdateFilterBtn, UseFilterBtn, DelFilterBtn, LoadFilterBtn, SaveFilterBtn};
  // Two rows of three: button 4, LoadFilterBtn, lands in row 4 / 3 = 1 and column 4 % 3 = 1.
  for (int i = 0; i < 6; ++i) buttons->addWidget(const_cast<QPushButton*>(order[i]), i / 3, i % 3);
  ftypes->addLayout(buttons);
  return tsFTypes;
}

void TBackupEditor::ConnectTypeControls() {
  for (QTreeWidget* view : {lvInclude, lvExclude}) {
    // A view doesn't own its delegate, so the view is also made its parent and deletes it. Each
    // view gets a delegate of its own.
    view->setItemDelegate(new TTypeRowDelegate([this](int64_t size) { return task_.SizeText(size); }, view));
    view->header()->resizeSection(0, 70);
    view->header()->resizeSection(1, 50);
    connect(view->header(), &QHeaderView::sectionClicked, this, [this, view](int column) { lvColumnClick(view, column); });
  }
  // A double click works like the button that moves a type to the other side, so it relies on the
  // row having been selected by the click.
  connect(lvInclude, &QTreeWidget::itemDoubleClicked, this, [this] { AusBtnClick(); });
  connect(lvExclude, &QTreeWidget::itemDoubleClicked, this, [this] { AnBtnClick(); });
  connect(AnBtn, &QPushButton::clicked, this, [this] { AnBtnClick(); });
  connect(AusBtn, &QPushButton::clicked, this, [this] { AusBtnClick(); });
  connect(AlleAnBtn, &QPushButton::clicked, this, [this] { MoveAllTypesClick(true); });
  connect(AlleAusBtn, &QPushButton::clicked, this, [this] { MoveAllTypesClick(false); });
  // The clicked signal comes from the user alone. ShowTypeLists can set the buttons with
  // setChecked without the entry's mode being written back.
  connect(IncludeRB, &QRadioButton::clicked, this, [this] { IncludeRBClick(); });
  connect(ExcludeRB, &QRadioButton::clicked, this, [this] { IncludeRBClick(); });
  connect(ExtFilterBtn, &QPushButton::clicked, this, [this] { ExtFilterBtnClick(); });
  // This signal also fires when the box is filled by code, so FillFilterListe blocks it meanwhile.
  connect(FilterListe, &QComboBox::currentIndexChanged, this, [this] { FilterListeChange(); });
  connect(TypenListe, &QListWidget::itemDoubleClicked, this, [this] { AusBtnClick(); });
  connect(NeuFilterBtn, &QPushButton::clicked, this, [this] { NeuFilterBtnClick(); });
  connect(UpdateFilterBtn, &QPushButton::clicked, this, [this] { UpdateFilterBtnClick(); });
  connect(UseFilterBtn, &QPushButton::clicked, this, [this] { UseFilterClick(); });
  connect(DelFilterBtn, &QPushButton::clicked, this, [this] { DelFilterClick(); });
  connect(LoadFilterBtn, &QPushButton::clicked, this, [this] { LoadFilterBtnClick(); });
  connect(SaveFilterBtn, &QPushButton::clicked, this, [this] { SaveFilterBtnClick(); });
}

// Shows an entry's two lists with its mode. A filter that is switched on decides about the types
// by itself, so the buttons for moving, choosing the mode and applying a preset are disabled. An
// entry without a filter object counts as not filtered.
void TBackupEditor::ShowTypeLists(const TExtensionList& entry) {
  const bool filtered = entry.EFilter && entry.EFilter->GetMode() != fmOff;
  for (QWidget* w : std::initializer_list<QWidget*>{IncludeRB, ExcludeRB, AlleAnBtn, AnBtn, AlleAusBtn, AusBtn,
                                                    UseFilterBtn})
    w->setEnabled(!filtered);
  // With a filter on, the radio buttons show the filter's mode. The entry's own InclMode is left
  // unchanged and shows again once the filter is off.
  const bool include = filtered ? entry.EFilter->GetMode() == fmInclude : entry.InclMode == buInclude;
  (include ? IncludeRB : ExcludeRB)->setChecked(true);
  const auto fill = [this](QTreeWidget* view, const TTypeList& list, int which) {
    // Painting is held back until the rows are filled, sorted and selected, so the steps between
    // don't flicker.
    view->setUpdatesEnabled(false);
    view->clear();
    for (const TTypeItem& type : list) {
      // Two texts for three columns: the delegate draws the size from kSizeRole.
      auto* row = new QTreeWidgetItem(view, {TypeCaption(type.Key), QString::number(type.Data.FileCount)});
      row->setData(0, kIndexRole, type.Data.Index);
      row->setData(0, kCountRole, type.Data.FileCount);
      row->setData(0, kSizeRole, qlonglong(type.Data.SizeCount));
    }
    SortAndSelectTypeItem(view, which);
    view->setUpdatesEnabled(true);
  };
  // IncludeItem and ExcludeItem tell which row to select. The move methods set them before they
  // ask for the entry to be shown again.
  fill(lvInclude, entry.Include, IncludeItem);
  fill(lvExclude, entry.Exclude, ExcludeItem);
}

// Sorts the view and then chooses a row in the sorted order. The argument is either the Index of a
// type or, when negative, a remembered row as MoveSelectedTypesClick encodes it.
void TBackupEditor::SortAndSelectTypeItem(QTreeWidget* view, int which) {
  SortTypeView(view);
  view->clearSelection();
  std::vector<int> rowIndex;
  // Collects the type indices in the order now on screen, so the result of TypeRowToSelect is
  // directly a row of the view.
  for (int i = 0; i < view->topLevelItemCount(); ++i) rowIndex.push_back(view->topLevelItem(i)->data(0, kIndexRole).toInt());
  const int row = TypeRowToSelect(which, rowIndex);
  // No row to select, for instance in an empty view.
  if (row < 0) return;
  QTreeWidgetItem* item = view->topLevelItem(row);
  view->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->scrollToItem(item);
}

// A second click on the same column reverses the order. A newly chosen column starts ascending for
// the type and descending for count and size, so the largest come first. From tag 0, a click on
// the size gives 2 | 16 = 18, the next one 18 ^ 16 = 2.
void TBackupEditor::lvColumnClick(QTreeWidget* view, int column) {
  int tag = view->property(kSortTag).toInt();
  if ((tag & 15) == column)
    tag ^= kDescending;
  else
    tag = column == 0 ? column : column | kDescending;
  view->setProperty(kSortTag, tag);
  view->header()->setSortIndicatorShown(true);
  view->header()->setSortIndicator(column, (tag & kDescending) ? Qt::DescendingOrder : Qt::AscendingOrder);
  SortTypeView(view);
}

// Rewrites the entry's line in the source list after a change to its types or mode. Without a
// current entry nothing happens, and the row, which may then be -1, isn't used.
void TBackupEditor::UpdateCurrentSourceText() {
  const int row = SelectedDirBox->currentRow();
  if (const TExtensionList* entry = CurrentEntry()) SelectedDirBox->item(row)->setText(GetSourceItemText(*entry, true, false));
}

// Moves the selected types to the other list. They are read from the view they leave: lvExclude
// when including, lvInclude when excluding.
void TBackupEditor::MoveSelectedTypesClick(bool toInclude) {
  QPushButton* button = toInclude ? AnBtn : AusBtn;
  QTreeWidget* view = toInclude ? lvExclude : lvInclude;
  TExtensionList* entry = CurrentEntry();
  // A double click can end up here as well, so the button's state is tested: ShowTypeLists
  // disables it while a filter decides about the types.
  if (UpdateBusy || !button->isEnabled() || !entry) return;
  std::vector<int> indices;
  int first = -1, last = -1;
  for (int i = 0; i < view->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = view->topLevelItem(i);
    if (!item->isSelected()) continue;
    // The entry's types are named by their stored Index, since the row number depends on how the
    // view is sorted.
    indices.push_back(item->data(0, kIndexRole).toInt());
    if (first < 0) first = i;
    last = i;
  }
  if (indices.empty()) return;
  // In the view the types leave, the place of the first or last moved row is remembered. It is
  // stored as -(row + 1) to tell it from a type's Index: row 0 becomes -1 and row 3 becomes -4.
  // With rows 2 and 4 selected, including stores -3 and excluding stores -5.
  const int remembered = toInclude ? first : last;
  (toInclude ? IncludeItem : ExcludeItem) = MoveTypes(*entry, toInclude, indices);
  (toInclude ? ExcludeItem : IncludeItem) = -(remembered + 1);
  UpdateCurrentSourceText();
  // Comes after both items are set, because filling the views uses them to choose the selected
  // rows.
  ShowSourceEntry(SelectedDirBox->currentRow(), true, !NoAutoUpdate, false, true);
  SetEditStatus(esChanged);
}

void TBackupEditor::MoveAllTypesClick(bool toInclude) {
  TExtensionList* entry = CurrentEntry();
  if (UpdateBusy || !entry) return;
  MoveAllTypes(*entry, toInclude);
  // The value -1 is what row 0 gives in the encoding of MoveSelectedTypesClick, and it replaces
  // positions that no longer fit after all types have moved.
  IncludeItem = ExcludeItem = -1;
  UpdateCurrentSourceText();
  ShowSourceEntry(SelectedDirBox->currentRow(), true, !NoAutoUpdate, false, true);
  SetEditStatus(esChanged);
}

void TBackupEditor::IncludeRBClick() {
  TExtensionList* entry = CurrentEntry();
  if (UpdateBusy || !entry) return;
  // The two radio buttons exclude each other, so reading one of them is enough for clicks on
  // either.
  entry->InclMode = IncludeRB->isChecked() ? buInclude : buExclude;
  UpdateCurrentSourceText();
  SetEditStatus(esChanged);
}

void TBackupEditor::ExtFilterBtnClick() {
  TExtensionList* entry = CurrentEntry();
  if (UpdateBusy || !entry) return;
  // The dialog edits the entry's own filter object. Refresh and edit status follow just when it
  // reports success.
  if (EditTextFilter(Tr("Filter for file extensions"), Tr("Backup files"), true, true, *entry->EFilter, iniName_)) {
    RefreshCurrentSource(true, true, false);
    SetEditStatus(esChanged);
  }
  UpdateCurrentSourceText();
}

// Shows the types and mode of the chosen preset. The position in the box is used directly as index
// into Settings.Presets, so both must keep the same order and the box must not be sorted.
void TBackupEditor::FilterListeChange() {
  TypenListe->clear();
  const int pos = FilterListe->currentIndex();
  // An empty box or a cleared choice gives -1. Types and mode text are then both left empty.
  if (pos < 0 || pos >= int(Settings.Presets.size())) {
    FilterTyp->clear();
    return;
  }
  const TTypeListPreset& preset = Settings.Presets[size_t(pos)];
  for (const QString& key : PresetTypes(preset)) TypenListe->addItem(TypeCaption(key));
  FilterTyp->setText(preset.Mode == 0 ? Tr("only these file types") : Tr("all except these file types"));
}

// Fills the box again from the presets and selects one of them. Callers use it after adding,
// replacing or deleting a preset, to restore the match between box and Settings.Presets.
void TBackupEditor::FillFilterListe(int select) {
  {
    // Clearing, adding and selecting would each be able to trigger FilterListeChange on a
    // half-filled box. The block ends with this scope.
    const QSignalBlocker block(FilterListe);
    FilterListe->clear();
    for (const TTypeListPreset& preset : Settings.Presets) FilterListe->addItem(preset.Name);
    FilterListe->setCurrentIndex(select);
  }
  // Called directly because the signal was blocked, and because the same position may now hold a
  // different preset.
  FilterListeChange();
}

// Stores the current entry's types as a preset under a name the user enters. A name that exists
// already updates that preset in place, so no second one is added under it.
void TBackupEditor::NeuFilterBtnClick() {
  const TExtensionList* entry = CurrentEntry();
  if (!entry) return;
  QString name;
  if (!EnterText(LowerLeft(NeuFilterBtn), windowTitle(), Tr("Name of type list:"), name)) return;
  // Trimmed before the test, so a name made up of blanks counts as empty.
  name = name.trimmed();
  // A preset without a name would be skipped when the settings are read.
  if (name.isEmpty()) return;
  const int existing = FindTypePreset(Settings.Presets, name);
  if (existing >= 0) {
    UpdateTypeListPreset(existing);
    FillFilterListe(existing);
    return;
  }
  TTypeListPreset preset;
  preset.Name = name;
  StoreTypePreset(*entry, preset);
  // A negative result means that the limit of kMaxTypePresets is reached. The preset has been
  // moved from and must not be used after this call.
  const int at = AddTypePreset(Settings.Presets, std::move(preset));
  if (at < 0) {
    task_.ShowError(Format(Tr("No more than %u file type lists can be kept!"), {kMaxTypePresets}));
    return;
  }
  FillFilterListe(at);
}

void TBackupEditor::UpdateFilterBtnClick() {
  const int pos = FilterListe->currentIndex();
  // With no list chosen there is nothing to update, so the button acts like New and asks for a
  // name.
  if (pos < 0) {
    NeuFilterBtnClick();
    return;
  }
  UpdateTypeListPreset(pos);
}

// Overwrites a preset's content with the current entry's types. The range is tested here because
// callers pass a position that can be out of date or -1.
void TBackupEditor::UpdateTypeListPreset(int pos) {
  const TExtensionList* entry = CurrentEntry();
  if (!entry || pos < 0 || pos >= int(Settings.Presets.size())) return;
  StoreTypePreset(*entry, Settings.Presets[size_t(pos)]);
  // The box keeps its position, so no signal comes; the types on show are refreshed by hand if
  // they belong to this preset.
  if (FilterListe->currentIndex() == pos) FilterListeChange();
}

void TBackupEditor::UseFilterClick() {
  TExtensionList* entry = CurrentEntry();
  const int pos = FilterListe->currentIndex();
  if (entry && pos >= 0 && pos < int(Settings.Presets.size())) {
    ApplyTypePreset(Settings.Presets[size_t(pos)], *entry);
    // Set after the preset has changed the entry's types and before the entry is shown again
    // below.
    entry->DoUpdate = true;
  }
  SetEditStatus(esChanged);
  ShowSourceEntry(SelectedDirBox->currentRow(), true, !NoAutoUpdate, false, true);
}

void TBackupEditor::DelFilterClick() {
  const int pos = FilterListe->currentIndex();
  if (pos < 0 || pos >= int(Settings.Presets.size())) return;
  const QString question = Format(Tr("Delete file type list:\n\"%s\"?"), {Settings.Presets[size_t(pos)].Name});
  // Without a prompter nobody can agree, so nothing is deleted.
  if (!task_.Prompts || !task_.Prompts->Confirm(QString(), question, true)) return;
  // The preset is deleted first, as the argument is evaluated before the call. The box is then
  // filled from the shortened list, with the returned position selected.
  FillFilterListe(DeleteTypePreset(Settings.Presets, pos));
}

// Reads a type list file and keeps it as a preset. A new name is added; a name in use replaces
// that preset's content after a confirmation.
void TBackupEditor::LoadFilterBtnClick() {
  const QString file = dialogs_.ChooseTypeListFile(Tr("Load type list from file"), TaskFolder, false);
  if (file.isEmpty()) return;
  // Declared outside the try block to be used after it. If reading throws, the method ends before
  // any preset is touched.
  TTypeListFile read;
  try {
    read = ReadTypeListFile(file);
  } catch (const std::exception& e) {
    task_.ShowError(QString::fromUtf8(e.what()));
    return;
  }
  const int existing = FindTypePreset(Settings.Presets, read.Name);
  if (existing < 0) {
    const int at = AddTypePreset(Settings.Presets, TypeListFilePreset(read));
    if (at < 0) {
      task_.ShowError(Format(Tr("No more than %u file type lists can be kept!"), {kMaxTypePresets}));
      return;
    }
    FillFilterListe(at);
    return;
  }
  // Declining, or having no prompter to ask, leaves the existing preset as it is.
  if (!task_.Prompts || !task_.Prompts->Confirm(QString(), Tr("Overwrite existing type list?"), true)) return;
  ApplyTypeListFile(read, Settings.Presets[size_t(existing)]);
  FillFilterListe(existing);
}

void TBackupEditor::SaveFilterBtnClick() {
  const int pos = FilterListe->currentIndex();
  if (pos < 0 || pos >= int(Settings.Presets.size())) return;
  const TTypeListPreset& preset = Settings.Presets[size_t(pos)];
  // The suggested file name is the preset's name. A slash would be read as a folder separator, so
  // "Text/Mail" is offered as "Text_Mail". The replacement works on a copy and the preset keeps
  // its name.
  const QString file = dialogs_.ChooseTypeListFile(
      Tr("Save type list to file"), JoinPath(TaskFolder, QString(preset.Name).replace(u'/', u'_')), true);
  if (file.isEmpty()) return;
  // Errors in writing are shown to the user and end here, so no exception leaves the click
  // handler.
  try {
    WriteTypeListFile(file, preset, ProgramVersion4());
  } catch (const std::exception& e) {
    task_.ShowError(QString::fromUtf8(e.what()));
  }
}
