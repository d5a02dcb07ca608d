// The page "Files": the name filter, time slot, size range and attribute
// rules of the current source entry, each written straight into the entry.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "editor/source_list.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/editor_controls.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/number_format.h"
#include "foundation/translation.h"
#include "widgets/combo_item_delegate.h"
#include "widgets/form_placement.h"
#include "widgets/style_utils.h"
#include "widgets/svg_icons.h"

namespace {

// Builds the page's controls, loads them from the current entry and carries the user's changes
// back into it. BuildFilesPage must run before ConnectFilesControls, which connects the widgets it
// creates. ShowFileSelection fills the controls while showingFiles_ is set; the handlers that
// write rules return early on that flag, so loading does not count as an edit. A change usually
// goes from the handler to the entry, then through the layout routine of its group, and ends with
// a refresh of the selection and the status esChanged. Dates and days wait for bbApplyTimeslot or
// a new mode.
constexpr int kDaysMax = 9999;
// Smallest distance between the tops of the "from" and "to" rows; a taller input raises it to its
// own height plus 2.
constexpr int kSpanRowGap = 25;
// Pixels by which a size edit starts above its radio button: a button at y 54 puts the edit at 50.
constexpr int kEditAboveRadio = 4;

// A programmatic setChecked emits toggled but not clicked, so handlers connected to clicked stay
// silent.
void SetBox(QAbstractButton* box, bool on) {
  if (box->isChecked() != on) box->setChecked(on);
}

}  // namespace

// Creates the controls and stores them in their members, without values of an entry; those come
// from ShowFileSelection. The groups are created under tsFiles and move to the scrolled widget
// when they are added to its layout.
QWidget* TBackupEditor::BuildFilesPage() {
  tsFiles = Named(new QWidget, "tsFiles");
  // Static, so one icon set is created on the first call and shared by later ones; LoadSvgIcons
  // still runs at each build.
  static TSVGIconItems icons({QStringLiteral("copy"), QStringLiteral("ok")});
  LoadSvgIcons({&icons});
  auto* page = new QVBoxLayout(tsFiles);
  auto* scroll = Named(new QScrollArea(tsFiles), "sbFiles");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);

  gbFilter = Named(new QGroupBox(N_("Filter"), tsFiles), "gbFilter");
  auto* filter = new QGridLayout(gbFilter);
  paFilterMask = Named(new QLabel(gbFilter), "paFilterMask");
  paFilterMask->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // The text is composed by ShowFilterSummary, already run through Tr and holding the user's own
  // patterns.
  paFilterMask->setProperty("vkNoTranslate", true);
  paFilterMask->setMinimumWidth(120);
  // Ignored makes the layout disregard the width of the text: a long filter is clipped instead of
  // widening the group, and 120 pixels remain the minimum.
  paFilterMask->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbRegular = Named(new QLabel(N_("As regular expression"), gbFilter), "lbRegular");
  FilterBtn = Button(gbFilter, "FilterBtn", N_("Settings"), N_("Edit filename filter"));
  CopyBtn = Button(gbFilter, "CopyBtn", "", N_("Copy settings from previous directory entry"));
  CopyBtn->setIcon(icons.Icon(QStringLiteral("copy")));
  filter->addWidget(paFilterMask, 0, 0, 1, 3);
  filter->addWidget(FilterBtn, 1, 0);
  filter->addWidget(CopyBtn, 1, 1);
  filter->addWidget(lbRegular, 2, 0, 1, 3);
  filter->setColumnStretch(2, 1);
  filter->setRowStretch(3, 1);

  // The time slot's inputs are placed by LayoutTimeSlotControls.
  gbTimeSlot = Named(new QGroupBox(N_("Time slot"), tsFiles), "gbTimeSlot");
  cbTimeSlot = Named(new QComboBox(gbTimeSlot), "cbTimeSlot");
  // The index of a choice is cast to TTimeMode in cbTimeSlotCloseUp and back in ShowFileSelection,
  // so the order here must follow the enum from tmAll to tmUpdate.
  cbTimeSlot->addItems({N_("All"), N_("All since"), N_("All before"), N_("Time period"), N_("Today from"),
                        N_("Not older than"), N_("Older than"), N_("Since last backup")});
  SetOwnerDrawn(cbTimeSlot);
  // As wide as its longest choice in the language the window is shown in.
  cbTimeSlot->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // gbTimeSlot has no layout; LayoutTimeSlotControls measures the other inputs from this position.
  cbTimeSlot->setGeometry(QRect(QPoint(10, 24), cbTimeSlot->sizeHint()));
  rgTimeSelect = Named(new QGroupBox(N_("Timestamp"), gbTimeSlot), "rgTimeSelect");
  auto* refs = new QVBoxLayout(rgTimeSelect);
  // Radio buttons exclude each other within one parent, so these three and the size buttons in
  // gbSize are separate choices.
  rbTmModify = Radio(rgTimeSelect, "rbTmModify", N_("Modified"));
  rbTmCreate = Radio(rgTimeSelect, "rbTmCreate", N_("Created"));
  rbTmBoth = Radio(rgTimeSelect, "rbTmBoth", N_("Both"));
  for (QRadioButton* b : {rbTmModify, rbTmCreate, rbTmBoth}) refs->addWidget(b);
  rgTimeSelect->adjustSize();
  lbFrom = Named(new QLabel(N_("from:"), gbTimeSlot), "lbFrom");
  lbTo = Named(new QLabel(N_("to:"), gbTimeSlot), "lbTo");
  lbSince = Named(new QLabel(gbTimeSlot), "lbSince");
  lbSince->setProperty("vkNoTranslate", true);
  FromDate = Named(new QDateTimeEdit(gbTimeSlot), "FromDate");
  ToDate = Named(new QDateTimeEdit(gbTimeSlot), "ToDate");
  ToDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  for (QDateTimeEdit* d : {FromDate, ToDate}) d->setCalendarPopup(true);
  reDays = Named(new QSpinBox(gbTimeSlot), "reDays");
  // ShowFileSelection clamps a stored value to the same range before showing it.
  reDays->setRange(1, kDaysMax);
  reDays->setValue(1);
  lbDays = Named(new QLabel(N_("days"), gbTimeSlot), "lbDays");
  bbApplyTimeslot = Button(gbTimeSlot, "bbApplyTimeslot", "", N_("Apply settings"));
  bbApplyTimeslot->setIcon(icons.Icon(QStringLiteral("ok")));
  CopyTimeBtn = Button(gbTimeSlot, "CopyTimeBtn", "", N_("Copy settings from previous directory entry"));
  CopyTimeBtn->setIcon(icons.Icon(QStringLiteral("copy")));

  gbSize = Named(new QGroupBox(N_("File size"), tsFiles), "gbSize");
  rbSzAll = Radio(gbSize, "rbSzAll", N_("All"));
  rbSzSmaller = Radio(gbSize, "rbSzSmaller", N_("Smaller than"));
  rbSzLarger = Radio(gbSize, "rbSzLarger", N_("Larger than"));
  rbSzBetween = Radio(gbSize, "rbSzBetween", N_("Between"));
  edMin = Named(new QLineEdit(gbSize), "edMin");
  edMax = Named(new QLineEdit(gbSize), "edMax");
  lbAnd = Named(new QLabel(N_("and"), gbSize), "lbAnd");
  // LayoutSizeControls counts on this width of 110 when it reserves 140 pixels beside the radio
  // buttons.
  for (QLineEdit* e : {edMin, edMax}) e->resize(110, e->sizeHint().height());

  AttrRG = Named(new QGroupBox(N_("Attributes"), tsFiles), "AttrRG");
  auto* attrs = new QGridLayout(AttrRG);
  attrs->addWidget(Named(new QLabel(N_("Only"), AttrRG), "lbOnly"), 0, 0);
  attrs->addWidget(Named(new QLabel(N_("Not"), AttrRG), "lbNot"), 0, 1, Qt::AlignHCenter);
  // The table holds the addresses of the member pointers, so the loop can create each box and
  // store it in its member.
  struct {
    QCheckBox** only;
    QCheckBox** no;
    const char* onlyName;
    const char* noName;
    const char* caption;
  } rows[] = {{&cbArcInclude, &cbArcExclude, "cbArcInclude", "cbArcExclude", N_("Archive")},
              {&cbRoInclude, &cbRoExclude, "cbRoInclude", "cbRoExclude", N_("Read only")},
              {&cbHidInclude, &cbHidExclude, "cbHidInclude", "cbHidExclude", N_("Hidden")},
              {&cbSysInclude, &cbSysExclude, "cbSysInclude", "cbSysExclude", N_("System")}};
  // Row 0 holds the headings. Both boxes of an attribute share a row, so the increment comes with
  // the second one.
  int row = 1;
  for (const auto& r : rows) {
    *r.only = Box(AttrRG, r.onlyName, r.caption);
    *r.no = Box(AttrRG, r.noName, "");
    attrs->addWidget(*r.only, row, 0);
    attrs->addWidget(*r.no, row++, 1, Qt::AlignHCenter);
  }
  attrs->setColumnStretch(2, 1);

  auto* bottom = new QHBoxLayout;
  lblFilesTotal = Named(new QLabel(tsFiles), "lblFilesTotal");
  lblFilesTotal->setToolTip(N_("Number of files selected for backup"));
  lblFilesTotal->setProperty("vkNoTranslate", true);
  PreviewBtn = Button(tsFiles, "PreviewBtn", N_("Preview"), N_("Show selected files"));
  btnFilesUpdate = Button(tsFiles, "btnFilesUpdate", N_("Update view"));
  bottom->addWidget(lblFilesTotal, 1);
  bottom->addWidget(PreviewBtn);
  bottom->addWidget(btnFilesUpdate);

  // The groups keep their sizes; a short page scrolls.
  auto* groups = new QGridLayout(inner);
  groups->setContentsMargins(0, 0, 0, 0);
  groups->addWidget(gbFilter, 0, 0);
  groups->addWidget(gbTimeSlot, 0, 1);
  groups->addWidget(gbSize, 1, 0);
  groups->addWidget(AttrRG, 1, 1);
  // Row 2 is empty and takes the spare height, which keeps the groups at the top.
  groups->setRowStretch(2, 1);
  groups->setColumnStretch(1, 1);
  // The inner widget has to have its layout before this call, as Qt requires; the scroll area then
  // owns it.
  scroll->setWidget(inner);
  page->addWidget(scroll, 1);
  page->addLayout(bottom);
  return tsFiles;
}

// The rule handlers look up CurrentEntry when the event comes, so one connection serves whichever
// entry is selected then, and without an entry they do nothing. Call this once per page: a second
// call would run each handler twice.
void TBackupEditor::ConnectFilesControls() {
  connect(FilterBtn, &QPushButton::clicked, this, [this] { FilterBtnClick(); });
  connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
  connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
  connect(CopyTimeBtn, &QPushButton::clicked, this, [this] { CopyTimeBtnClick(); });
  // activated is emitted for a choice by the user, even of the same item, and not for
  // setCurrentIndex; cbTimeSlotCloseUp drops the unchanged case.
  connect(cbTimeSlot, &QComboBox::activated, this, [this](int index) { cbTimeSlotCloseUp(index); });
  connect(bbApplyTimeslot, &QPushButton::clicked, this, [this] { bbApplyTimeslotClick(); });
  // The position in this array is cast to TTimeRef below, so it must follow that enum.
  const QRadioButton* refs[] = {rbTmModify, rbTmCreate, rbTmBoth};
  for (int i = 0; i < 3; ++i)
    connect(refs[i], &QRadioButton::clicked, this, [this, i] {
      TExtensionList* e = CurrentEntry();
      if (!e || showingFiles_) return;
      e->TmPeriod.TmRef = TTimeRef(i);
      TimeSlotChanged();
    });
  // Unlike clicked, dateTimeChanged also fires when the program sets the value, so here
  // showingFiles_ is what stops a load from being written back.
  connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
    TExtensionList* e = CurrentEntry();
    if (showingFiles_ || !e) return;
    if (e->TmPeriod.Mode == tmToday) {
      const QTime t = FromDate->time();
      // The time is kept as a fraction of a day, in whole minutes: 06:30 gives 390 / 1440, about
      // 0.2708.
      e->TmPeriod.DayTime = (t.hour() * 60 + t.minute()) / 1440.0;
      AutoUpdateSelection();
      SetEditStatus(esChanged);
    } else if (ToDate->date() < FromDate->date()) {
      // Keeps the period in order by moving the other end: with "to" at 10 May, choosing 15 May as
      // "from" moves "to" to 15 May. The ToDate handler this triggers finds equal dates and stops.
      // The entry gets the dates later, from bbApplyTimeslotClick.
      ToDate->setDate(FromDate->date());
    }
  });
  connect(ToDate, &QDateTimeEdit::dateChanged, this, [this] {
    if (!showingFiles_ && ToDate->date() < FromDate->date()) FromDate->setDate(ToDate->date());
  });

  const std::pair<QRadioButton*, TSizeMode> sizes[] = {
      {rbSzAll, szAll}, {rbSzSmaller, szSmaller}, {rbSzLarger, szLarger}, {rbSzBetween, szBetween}};
  for (const auto& [button, mode] : sizes)
    connect(button, &QRadioButton::clicked, this, [this, mode] {
      TExtensionList* e = CurrentEntry();
      // A click on the button already chosen is no change and must not mark the task.
      if (!e || showingFiles_ || e->SizeLimits.Mode == mode) return;
      e->SizeLimits.Mode = mode;
      // The mode's edits are shown first, so that a bad text can be mended
      // in its edit; the mode stays chosen and marks the task changed, the
      // limit of a bad text stays as it was.
      LayoutSizeControls();
      // Indexed by TSizeMode: "smaller" needs the upper limit, "larger" the lower one and
      // "between" both.
      const int which[] = {0, swMax, swMin, swBoth};
      if (mode != szAll) ReadSizeLimits(which[mode]);
      SizeModeChanged();
    });
  for (QLineEdit* edit : {edMin, edMax})
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
      // editingFinished also comes when an edit loses the focus, so an edit that is not on screen
      // is ignored.
      if (showingFiles_ || !CurrentEntry() || !edit->isVisible()) return;
      if (ReadSizeLimits(edit == edMin ? swMin : swMax) != 0) return;
      AutoUpdateSelection();
      UpdateSourceAvailability();
      SetEditStatus(esChanged);
    });

  // The pointer to member lets one lambda serve the four attributes and find the rule in the entry
  // that is current at the click.
  const std::tuple<QCheckBox*, QCheckBox*, TAttrMode TAttributes::*> attrs[] = {
      {cbArcInclude, cbArcExclude, &TAttributes::Archive},
      {cbRoInclude, cbRoExclude, &TAttributes::ReadOnly},
      {cbHidInclude, cbHidExclude, &TAttributes::Hidden},
      {cbSysInclude, cbSysExclude, &TAttributes::System}};
  for (const auto& [only, no, field] : attrs) {
    // Checking one box of an attribute unchecks the other.
    auto changed = [this, only, no, field](QCheckBox* box, QCheckBox* other) {
      TExtensionList* e = CurrentEntry();
      if (!e || showingFiles_) return;
      // This does not emit clicked, so the other box's handler stays out of it, and the rule is
      // worked out once from the final state of both boxes.
      if (box->isChecked()) SetBox(other, false);
      SetAttributeMode(only->isChecked(), no->isChecked(), e->Attributes.*field);
    };
    connect(only, &QCheckBox::clicked, this, [changed, only, no] { changed(only, no); });
    connect(no, &QCheckBox::clicked, this, [changed, only, no] { changed(no, only); });
  }

}

void TBackupEditor::ShowFilterSummary(const TTextFilter& filter) {
  lbRegular->setVisible(filter.GetMode() != fmOff && filter.GetRegular());
  QString text = Tr("All files");
  if (filter.GetMode() == fmInclude) text = Format(Tr("only %s"), {filter.GetFilter()});
  if (filter.GetMode() == fmExclude) text = Format(Tr("all except %s"), {filter.GetFilter()});
  paFilterMask->setText(text);
  // The patterns are separated by "|" and the tooltip gives each its own line: "*.tmp|*.bak"
  // becomes two lines.
  paFilterMask->setToolTip(filter.GetMode() == fmOff ? QString() : filter.GetFilter().replace(u'|', u'\n'));
}

// Loads the current entry into the controls and ends with the edit status it began with, so that
// selecting an entry does not mark the task as changed. A caller that did change something sets
// esChanged afterwards, as CopyTimeBtnClick does.
void TBackupEditor::ShowFileSelection() {
  TExtensionList* e = CurrentEntry();
  if (!e) return;
  const TEditStatus status = task_.EditStatus;
  // Setting a box runs no handler while this is set; the rules are read
  // before any box changes.
  showingFiles_ = true;
  const TAttributes rules = e->Attributes;
  const bool filesOnly = e->SubDirMode == sdmFiles;
  FilterBtn->setText(filesOnly ? Tr("Files") : Tr("Settings"));
  ShowFilterSummary(*e->FFilter);
  // Copying takes the rules of the row above, so row 0 has no source; a files-only entry is
  // excluded too.
  const bool copyable = SelectedDirBox->currentRow() > 0 && !filesOnly;
  CopyBtn->setEnabled(copyable);
  CopyTimeBtn->setEnabled(copyable);
  const TTimePeriod& tp = e->TmPeriod;
  // One input serves both values, so the day of Dat1 is joined with the time of DayTime: 45000.0
  // and 0.25 give 45000.25, that day at 06:00.
  FromDate->setDateTime(ToQDateTime(std::floor(tp.Dat1) + (tp.DayTime - std::floor(tp.DayTime))));
  ToDate->setDate(ToQDate(tp.Dat2));
  reDays->setValue(std::clamp(tp.Days, 1, kDaysMax));
  // A mode outside the known range is shown as the first choice, while the entry keeps its value.
  cbTimeSlot->setCurrentIndex(tp.Mode >= tmAll && tp.Mode <= tmUpdate ? int(tp.Mode) : 0);
  rgTimeSelect->setVisible(tp.Mode != tmAll);
  (tp.TmRef == trCreate ? rbTmCreate : tp.TmRef == trBoth ? rbTmBoth : rbTmModify)->setChecked(true);
  edMin->setText(task_.SizeText(e->SizeLimits.MinSize));
  edMax->setText(task_.SizeText(e->SizeLimits.MaxSize));
  QRadioButton* sizeButtons[] = {rbSzAll, rbSzSmaller, rbSzLarger, rbSzBetween};
  // The mode is the index, so the array must follow the order of TSizeMode.
  sizeButtons[e->SizeLimits.Mode]->setChecked(true);
  // Runs after the inputs are filled, since it changes the format of FromDate and preserves the
  // value it finds there.
  LayoutTimeSlotControls();
  LayoutSizeControls();
  const std::pair<QCheckBox*, QCheckBox*> boxes[] = {{cbArcInclude, cbArcExclude},
                                                     {cbRoInclude, cbRoExclude},
                                                     {cbHidInclude, cbHidExclude},
                                                     {cbSysInclude, cbSysExclude}};
  const TAttrMode modes[] = {rules.Archive, rules.ReadOnly, rules.Hidden, rules.System};
  for (int i = 0; i < 4; ++i) {
    SetBox(boxes[i].first, modes[i] == amInclude);
    SetBox(boxes[i].second, modes[i] == amExclude);
  }
  // An exit added between setting and clearing this flag would leave the handlers silent.
  showingFiles_ = false;
  SetEditStatus(status);
}

// Hides the inputs, then shows and places those the mode needs. The switch picks one main input,
// and the apply button goes to the right of it. Without an entry it acts as for tmAll.
void TBackupEditor::LayoutTimeSlotControls() {
  const TExtensionList* e = CurrentEntry();
  const TTimeMode mode = e ? e->TmPeriod.Mode : tmAll;
  for (QWidget* w : std::initializer_list<QWidget*>{lbFrom, lbTo, lbSince, FromDate, ToDate, reDays, lbDays,
                                                    bbApplyTimeslot})
    w->hide();
  // Sized in the window's language.
  for (QWidget* w : std::initializer_list<QWidget*>{lbFrom, lbTo, lbDays, reDays, rgTimeSelect,
                                                    CopyTimeBtn, bbApplyTimeslot})
    w->adjustSize();
  cbTimeSlot->resize(cbTimeSlot->sizeHint());
  const QRect combo = cbTimeSlot->geometry();
  // The inputs start 1.6 combo heights below the top of the combo, in whole pixels: a height of 24
  // gives 38.
  const int top = combo.top() + combo.height() * 16 / 10;
  CopyTimeBtn->resize(CopyTimeBtn->width(), combo.height());
  CopyTimeBtn->move(combo.right() + 6, combo.top());
  // Right of the widest row of inputs ("Time period") and of the copy button.
  const int inputs = std::max(std::max(lbFrom->width(), lbTo->width()) + 6 + FromDate->sizeHint().width() + 8 + 6 +
                                  bbApplyTimeslot->sizeHint().width(),
                              combo.width() + 6 + CopyTimeBtn->width());
  rgTimeSelect->move(combo.left() + inputs + 12, combo.top() - 10);
  // Room for two rows of inputs: a height of 20 needs max(25, 22) + 20 = 45 pixels, a height of 24
  // needs 26 + 24 = 50.
  const int spanRows = std::max(kSpanRowGap, FromDate->sizeHint().height() + 2) + FromDate->sizeHint().height();
  gbTimeSlot->setMinimumSize(rgTimeSelect->geometry().right() + 10,
                             std::max(rgTimeSelect->geometry().bottom(), top + spanRows) + 10);
  const bool time = mode == tmToday;
  const QDateTime value = FromDate->dateTime();
  FromDate->setDisplayFormat(time ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd"));
  FromDate->setCalendarPopup(!time);
  // A time-only format narrows the input to one day; the date is kept apart.
  FromDate->clearMinimumDateTime();
  FromDate->clearMaximumDateTime();
  FromDate->setDateTime(value);
  for (QDateTimeEdit* d : {FromDate, ToDate}) d->resize(d->sizeHint().width() + 8, d->sizeHint().height());
  QWidget* input = nullptr;
  int left = combo.left();
  switch (mode) {
    case tmNewer:
    case tmToday: input = FromDate; break;
    case tmOlder: input = ToDate; break;
    // The one mode with two dates: "to" is placed here, a gap lower, and "from" goes on as the
    // main input, so the apply button lines up with the upper row.
    case tmSpan: {
      const int labels = std::max(lbFrom->width(), lbTo->width()) + 6;
      const int gap = std::max(kSpanRowGap, FromDate->height() + 2);
      lbFrom->move(left, top + (FromDate->height() - lbFrom->height()) / 2);
      lbTo->move(left, top + gap + (ToDate->height() - lbTo->height()) / 2);
      ToDate->move(left + labels, top + gap);
      lbFrom->show();
      lbTo->show();
      ToDate->show();
      left += labels;
      input = FromDate;
      break;
    }
    case tmLastDays:
    case tmPrevDays:
      reDays->move(left, top);
      lbDays->move(left + reDays->width() + 6, top + (reDays->height() - lbDays->height()) / 2);
      reDays->show();
      lbDays->show();
      input = reDays;
      // Marks the input as already placed, so the common code below does not move it.
      left = -1;
      break;
    case tmUpdate:
      lbSince->setText(Tr("Since last backup") + QStringLiteral(": ") +
                       (task_.Task.Info.LastBackupTime > 0
                            ? ToQDateTime(task_.Task.Info.LastBackupTime).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                            : QStringLiteral("-")));
      lbSince->adjustSize();
      lbSince->move(left, top);
      lbSince->show();
      // There is nothing to enter in this mode, so the apply button stays hidden.
      return;
    default: return;
  }
  if (left >= 0) input->move(left, top);
  input->show();
  const QRect r = input->geometry();
  const int right = input == reDays ? lbDays->geometry().right() : r.right();
  bbApplyTimeslot->resize(bbApplyTimeslot->sizeHint().width(), r.height());
  // bottom() is the last pixel row inside the input, hence the + 1: with top 50 and height 24 it
  // is 73, and 73 - 24 + 1 is 50 again.
  bbApplyTimeslot->move(right + 6, r.bottom() - bbApplyTimeslot->height() + 1);
  bbApplyTimeslot->show();
}

// Stacks the four radio buttons and puts the edits beside them. With an edit hint of 24 the rows
// start at 26, 54, 82 and 110. For szBetween the last three rows hold the minimum, "and" and the
// maximum.
void TBackupEditor::LayoutSizeControls() {
  const TExtensionList* e = CurrentEntry();
  const TSizeMode mode = e ? e->SizeLimits.Mode : szAll;
  // Sized in the window's language.
  int radioWidth = 0, top = 26;
  const int rowHeight = edMin->sizeHint().height() + 4;
  for (QRadioButton* b : {rbSzAll, rbSzSmaller, rbSzLarger, rbSzBetween}) {
    b->adjustSize();
    b->move(10, top);
    top += rowHeight;
    radioWidth = std::max(radioWidth, b->width());
  }
  lbAnd->adjustSize();
  // The edits start 18 pixels right of the widest button and are 110 wide, which leaves 12 pixels
  // to the border.
  gbSize->setMinimumSize(radioWidth + 140, top + 6);
  const int left = std::max({rbSzAll->width(), rbSzSmaller->width(), rbSzLarger->width(), rbSzBetween->width()}) + 18;
  // Each edit is shown or hidden once: hiding a focused edit would move the focus.
  const QRadioButton* minRow = mode == szLarger ? rbSzLarger : mode == szBetween ? rbSzSmaller : nullptr;
  const QRadioButton* maxRow = mode == szSmaller ? rbSzSmaller : mode == szBetween ? rbSzBetween : nullptr;
  if (minRow) edMin->move(left, minRow->y() - kEditAboveRadio);
  if (maxRow) edMax->move(left, maxRow->y() - kEditAboveRadio);
  edMin->setVisible(minRow);
  edMax->setVisible(maxRow);
  lbAnd->move(left + 4, rbSzLarger->y() + (rbSzLarger->height() - lbAnd->height()) / 2);
  lbAnd->setVisible(mode == szBetween);
}

// Reads the edits chosen by the bits of which into the current entry. Returns 0 on success or
// without an entry, 1 for a bad minimum and 2 for a bad maximum. An edit the mode does not use is
// skipped, so old text in it raises no error.
int TBackupEditor::ReadSizeLimits(int which) {
  TExtensionList* e = CurrentEntry();
  if (!e) return 0;
  TSizeLimits& limits = e->SizeLimits;
  // Each edit is read on its own: an invalid text keeps its old limit.
  auto read = [this](QLineEdit* edit, int64_t& value) {
    // The text shown for the stored size is rounded: read back it would move the limit.
    if (edit->text() == task_.SizeText(value)) return true;
    int64_t size = 0;
    // A negative size counts as invalid; value is written only after this test.
    if (!TryStrToByteSize(edit->text().trimmed(), size) || size < 0) return false;
    value = size;
    // Puts the text into the form SizeText gives, so the next read recognises it as unchanged.
    edit->setText(task_.SizeText(size));
    return true;
  };
  int result = 0;
  if ((which & swMin) && (limits.Mode == szLarger || limits.Mode == szBetween) && !read(edMin, limits.MinSize))
    result = 1;
  // Runs even after a bad minimum. If both are bad, 2 replaces 1: one message appears and edMax
  // gets the focus.
  if ((which & swMax) && (limits.Mode == szSmaller || limits.Mode == szBetween) && !read(edMax, limits.MaxSize))
    result = 2;
  if (result != 0) {
    QLineEdit* bad = result == 1 ? edMin : edMax;
    task_.ShowError(Tr("Invalid size value!"));
    if (bad->isVisible()) bad->setFocus();
  }
  return result;
}

void TBackupEditor::SizeModeChanged() {
  LayoutSizeControls();
  AutoUpdateSelection();
  UpdateSourceAvailability();
  SetEditStatus(esChanged);
}

// Turns two boxes into one rule: "Only" wins over "Not", and neither means amIgnore. rule refers
// into the entry and is changed in place; an equal value ends the call without marking the task.
void TBackupEditor::SetAttributeMode(bool onlyChecked, bool notChecked, TAttrMode& rule) {
  const TAttrMode mode = onlyChecked ? amInclude : notChecked ? amExclude : amIgnore;
  if (mode == rule) return;
  rule = mode;
  SetEditStatus(esChanged);
  UpdateSourceAvailability();
  AutoUpdateSelection();
}

// A new mode is applied at once through bbApplyTimeslotClick, which also takes over dates entered
// but not yet applied.
void TBackupEditor::cbTimeSlotCloseUp(int index) {
  TExtensionList* e = CurrentEntry();
  if (!e || showingFiles_) return;
  const TTimeMode mode = index >= 0 && index <= tmUpdate ? TTimeMode(index) : tmAll;
  if (mode == e->TmPeriod.Mode) return;
  e->TmPeriod.Mode = mode;
  rgTimeSelect->setVisible(mode != tmAll);
  bbApplyTimeslotClick();
}

// Reads the hidden inputs too. They still hold what ShowFileSelection loaded or the user entered,
// so their values survive a change of mode.
void TBackupEditor::bbApplyTimeslotClick() {
  TExtensionList* e = CurrentEntry();
  if (!e) return;
  TTimePeriod& tp = e->TmPeriod;
  tp.TmRef = rbTmCreate->isChecked() ? trCreate : rbTmBoth->isChecked() ? trBoth : trModify;
  // As a time picker the input holds no date of the entry.
  if (FromDate->displayFormat() != QLatin1String("HH:mm")) tp.Dat1 = FromQDate(FromDate->date());
  tp.Dat2 = FromQDate(ToDate->date());
  // Works in the date format as well: the input keeps its time part, which ShowFileSelection took
  // from DayTime.
  const QTime t = FromDate->time();
  tp.DayTime = (t.hour() * 60 + t.minute()) / 1440.0;
  tp.Days = reDays->value();
  TimeSlotChanged();
}

// The entry must be updated before this call, since the layout reads the mode from it.
void TBackupEditor::TimeSlotChanged() {
  LayoutTimeSlotControls();
  AutoUpdateSelection();
  UpdateSourceAvailability();
  SetEditStatus(esChanged);
}

// List rows and SourceList share their index, so row 1 copies the period of element 0.
void TBackupEditor::CopyTimeBtnClick() {
  const int row = SelectedDirBox->currentRow();
  TExtensionList* e = CurrentEntry();
  if (!e || row < 1) return;
  e->TmPeriod = task_.SourceList[size_t(row - 1)]->TmPeriod;
  SelectedDirBox->currentItem()->setText(GetSourceItemText(*e, true, false));
  TimeSlotChanged();
  // Loads the copied values into the inputs; otherwise the next bbApplyTimeslotClick would write
  // the old ones back.
  ShowFileSelection();
  SetEditStatus(esChanged);
}

// The dialog gets the entry's own filter to work on. If it returns false, the list text, summary
// and status are left alone.
void TBackupEditor::FilterBtnClick() {
  TExtensionList* e = CurrentEntry();
  if (!e) return;
  // A files-only entry picks its files; any other entry edits its name filter.
  const bool ok = e->SubDirMode == sdmFiles ? dialogs_.PickSourceFiles(e->SPath, *e->FFilter)
                                            : dialogs_.EditNameFilter(ScreenTopRight(FilterBtn), *e->FFilter);
  if (!ok) return;
  SelectedDirBox->currentItem()->setText(GetSourceItemText(*e, true, false));
  ShowFilterSummary(*e->FFilter);
  RefreshCurrentSource(btnFilesUpdate->isEnabled(), true, false);
  SetEditStatus(esChanged);
}

void TBackupEditor::CopyBtnClick() {
  const int row = SelectedDirBox->currentRow();
  TExtensionList* e = CurrentEntry();
  if (!e || row < 1) return;
  // Assign works on the entry's existing filter object, so FFilter itself is not repointed.
  e->FFilter->Assign(*task_.SourceList[size_t(row - 1)]->FFilter);
  SelectedDirBox->currentItem()->setText(GetSourceItemText(*e, true, false));
  ShowFilterSummary(*e->FFilter);
  RefreshCurrentSource(btnFilesUpdate->isEnabled(), true, false);
  SetEditStatus(esChanged);
}
