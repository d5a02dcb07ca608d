// The page "Files" offscreen: attribute boxes, size limits, the time slot's
// inputs, the copy buttons, the name filter and the rescans after changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

#include "editor_ui/editor_window_parts.h"
#include "foundation/text_filter.h"
#include "support/answering_prompter.h"
#include "task/time_period.h"

namespace {

// Runs the page against a small folder tree on disk. Folder "one" holds four files of 10, 2000,
// 5000 and 1 bytes, and the expected ICount values in the tests are counted from these, so a file
// added to the tree or a changed size shifts the numbers in several tests.
class FilesPage : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    // Has to be in place before the first bad input: error messages then land in prompts.errors,
    // where the size test reads them.
    task.Prompts = &prompts;
    TakeSourceDirsAsGiven();
    tmp.write("one/small", QByteArray(10, 'x'));
    // The sizes lie far enough apart for a limit to split them: 1000 cuts off "small" and
    // ".hidden", and 100 to 4000 leaves just this file.
    tmp.write("one/medium", QByteArray(2000, 'x'));
    tmp.write("one/large", QByteArray(5000, 'x'));
    // The one file that the Hidden rule matches, by its leading dot. It sits one level down, so
    // counting it also needs the scan to enter subfolders.
    tmp.write("one/sub/.hidden", "h");
    tmp.write("two/f", "x");
    editor.resize(1100, 760);
    editor.show();
    // Room for the whole page in the screenshots.
    editor.spDirectories->setSizes({120, 420});
  }
  // Adds the folder as a source, brings the Files page to the front and fills it from the entry.
  // The reference goes to the entry itself, so a test can compare what the page shows with what is
  // stored. After ClearSourceList the entry has to be fetched again from task.SourceList.
  TExtensionList& Add(const QString& name, bool filesOnly = false) {
    const int at = editor.AddSourceDir(tmp.file(name), filesOnly);
    EXPECT_GE(at, 0);
    editor.pcSelection->setCurrentWidget(editor.tsFiles);
    editor.ShowFileSelection();
    // EXPECT_GE records a failure but does not leave the helper, so a negative index is raised to
    // 0 here; cast to size_t it would become a huge one.
    return *task.SourceList[size_t(std::max(at, 0))];
  }
  // setText does not emit editingFinished, so the signal is sent by hand, as if the user had
  // pressed Enter or moved on. Tests that want a text typed but not yet read call setText alone.
  void Leave(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->editingFinished();
  }
  // Saves the task and returns the file's text. The first two bytes are skipped and the rest is
  // read as UTF-16, two bytes to a unit: a file of 10 bytes gives (10 - 2) / 2 = 4 units.
  QString Saved() {
    const QString file = tmp.file("t.vkj");
    EXPECT_TRUE(task.SaveTaskFile(file));
    const QByteArray bytes = ReadWholeFile(file);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  }

  TAnsweringPrompter prompts;
};

TEST_F(FilesPage, AttributeBoxesExcludeEachOtherAndPackIntoOneKey) {
  TExtensionList& e = Add("one");
  EXPECT_EQ(e.ICount, 4);
  // Reset by hand, because adding the source may already have changed the status; only then does
  // esChanged below prove that the click caused it.
  task.EditStatus = esSaved;
  editor.cbHidExclude->click();
  EXPECT_EQ(e.Attributes.Hidden, amExclude);
  EXPECT_EQ(e.ICount, 3);  // rescanned at once
  EXPECT_EQ(task.EditStatus, esChanged);
  editor.cbHidInclude->click();
  EXPECT_FALSE(editor.cbHidExclude->isChecked());
  EXPECT_EQ(e.Attributes.Hidden, amInclude);
  EXPECT_EQ(e.ICount, 1);
  // A click on the ticked box unticks it, and with neither box of the pair ticked the rule falls
  // back to amIgnore.
  editor.cbHidInclude->click();
  EXPECT_EQ(e.Attributes.Hidden, amIgnore);
  // Nothing here is a system file: "only system" selects nothing.
  editor.cbSysInclude->click();
  EXPECT_EQ(e.ICount, 0);
  editor.cbSysExclude->click();
  EXPECT_FALSE(editor.cbSysInclude->isChecked());
  EXPECT_EQ(e.ICount, 4);

  editor.cbArcInclude->click();
  editor.cbRoExclude->click();
  editor.cbHidInclude->click();
  // Each rule takes two bits, with 0 for ignore, 1 for include and 2 for exclude, in the order
  // archive, read-only, hidden, system. The 2*64 comes from the click on cbSysExclude further up,
  // which still holds.
  EXPECT_TRUE(Saved().contains("Attributes=153\r\n"));  // 1 + 2*4 + 1*16 + 2*64

  // Read back, the page shows the four rules and changes none of them.
  const QString file = tmp.file("t.vkj");
  // Emptied first, so that the rules checked below can only come from the file. The reference e is
  // not used from here on.
  editor.ClearSourceList();
  ASSERT_TRUE(task.LoadTaskFile(file, true, iaNone));
  editor.FillSourceItems();
  editor.SelectedDirBox->setCurrentRow(0);
  // Set after loading and choosing the row, so the last check of this test covers only
  // ShowFileSelection: filling the boxes must not count as an edit.
  task.EditStatus = esSaved;
  editor.ShowFileSelection();
  const TAttributes& a = task.SourceList[0]->Attributes;
  EXPECT_EQ(a.Archive, amInclude);
  EXPECT_EQ(a.ReadOnly, amExclude);
  EXPECT_EQ(a.Hidden, amInclude);
  EXPECT_EQ(a.System, amExclude);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {editor.cbArcInclude, true},  {editor.cbArcExclude, false}, {editor.cbRoInclude, false},
      {editor.cbRoExclude, true},   {editor.cbHidInclude, true},  {editor.cbHidExclude, false},
      {editor.cbSysInclude, false}, {editor.cbSysExclude, true}};
  // Both boxes of each pair are compared, since a rule shown in the right box could still leave
  // its partner ticked.
  for (const auto& [box, on] : boxes) EXPECT_EQ(box->isChecked(), on) << box->objectName().toStdString();
  EXPECT_EQ(task.EditStatus, esSaved);
}

TEST_F(FilesPage, SizeTextsAreCheckedAndABadOneKeepsTheLimit) {
  TExtensionList& e = Add("one");
  editor.rbSzSmaller->click();
  EXPECT_EQ(e.SizeLimits.Mode, szSmaller);
  EXPECT_TRUE(editor.edMax->isVisible());
  EXPECT_FALSE(editor.edMin->isVisible());
  // The one edit field moves to the height of the chosen radio button, 4 pixels above its top;
  // edMin does the same beside rbSzLarger below.
  EXPECT_EQ(editor.edMax->y(), editor.rbSzSmaller->y() - 4);
  // The suffix k stands for 1000 here, not 1024.
  Leave(editor.edMax, "1k");
  EXPECT_EQ(e.SizeLimits.MaxSize, 1000);
  EXPECT_EQ(editor.edMax->text(), task.SizeText(1000));
  EXPECT_EQ(e.ICount, 2);  // "small" and ".hidden"
  // The shown text read back keeps the exact limit.
  Leave(editor.edMax, "1500");
  Leave(editor.edMax, editor.edMax->text());
  EXPECT_EQ(e.SizeLimits.MaxSize, 1500);

  // A text that cannot be read gives one message, leaves the stored 1500 alone and puts the focus
  // back into the field.
  Leave(editor.edMax, "lots");
  EXPECT_EQ(prompts.errors, QStringList({"Invalid size value!"}));
  EXPECT_EQ(e.SizeLimits.MaxSize, 1500);
  EXPECT_EQ(editor.focusWidget(), editor.edMax);

  // "Between" reads both: a bad minimum is reported even with a good maximum.
  Leave(editor.edMax, "4000");
  // Set without Leave, so the bad text goes unnoticed until the switch to "between" reads both
  // fields.
  editor.edMin->setText("12 parsecs");
  prompts.errors.clear();
  // Remembered instead of written as a number, because the test has not set a minimum so far.
  const int64_t min = e.SizeLimits.MinSize;
  editor.rbSzBetween->click();
  // The mode changes even though one of the texts is refused; only the limit with the bad text
  // keeps its old value.
  EXPECT_EQ(e.SizeLimits.Mode, szBetween);
  EXPECT_EQ(prompts.errors, QStringList({"Invalid size value!"}));
  EXPECT_EQ(e.SizeLimits.MinSize, min);
  EXPECT_EQ(e.SizeLimits.MaxSize, 4000);
  EXPECT_EQ(editor.focusWidget(), editor.edMin);
  EXPECT_TRUE(editor.lbAnd->isVisible());
  Leave(editor.edMin, "100");
  EXPECT_EQ(e.SizeLimits.MinSize, 100);
  // From 100 to 4000 only "medium" with 2000 bytes fits: "small" and ".hidden" are below, "large"
  // is above.
  EXPECT_EQ(e.ICount, 1);
  editor.rbSzLarger->click();
  EXPECT_FALSE(editor.edMax->isVisible());
  EXPECT_EQ(editor.edMin->y(), editor.rbSzLarger->y() - 4);
  // With only the minimum of 100 in force, "large" joins "medium".
  EXPECT_EQ(e.ICount, 2);
  editor.rbSzAll->click();
  EXPECT_FALSE(editor.edMin->isVisible());
  EXPECT_EQ(e.ICount, 4);
}

TEST_F(FilesPage, TimeSlotModesShowTheirInputs) {
  TExtensionList& e = Add("one");
  // A fixed time makes the text of lbSince predictable. The label drops the seconds, so 05:06:07
  // reads 05:06.
  task.Task.Info.LastBackupTime = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
  struct {
    TTimeMode mode;
    QList<QWidget*> shown;
  } cases[] = {
      {tmAll, {}},
      {tmNewer, {editor.FromDate, editor.bbApplyTimeslot}},
      {tmOlder, {editor.ToDate, editor.bbApplyTimeslot}},
      {tmSpan, {editor.lbFrom, editor.FromDate, editor.lbTo, editor.ToDate, editor.bbApplyTimeslot}},
      {tmToday, {editor.FromDate, editor.bbApplyTimeslot}},
      {tmLastDays, {editor.reDays, editor.lbDays, editor.bbApplyTimeslot}},
      {tmPrevDays, {editor.reDays, editor.lbDays, editor.bbApplyTimeslot}},
      {tmUpdate, {editor.lbSince}},
  };
  // Indexed by the mode's number, so the order has to follow the values of TTimeMode. The names
  // end up in failure messages and screenshot names.
  const char* names[] = {"all", "since", "before", "period", "today", "notolder", "older", "lastbackup"};
  const QList<QWidget*> inputs = {editor.lbFrom, editor.lbTo,   editor.lbSince, editor.FromDate,
                                  editor.ToDate, editor.reDays, editor.lbDays,  editor.bbApplyTimeslot};
  for (const auto& c : cases) {
    editor.cbTimeSlot->setCurrentIndex(int(c.mode));
    // Setting the index does not close a popup list, so the slot that reacts to the user's choice
    // is called directly.
    editor.cbTimeSlotCloseUp(int(c.mode));
    EXPECT_EQ(e.TmPeriod.Mode, c.mode);
    EXPECT_EQ(editor.rgTimeSelect->isVisible(), c.mode != tmAll);
    // Goes through the whole set of inputs, not only the expected ones, so that one left visible
    // by the previous mode is found.
    for (QWidget* w : inputs)
      EXPECT_EQ(w->isVisible(), c.shown.contains(w)) << names[c.mode] << " " << w->objectName().toStdString();
    // tmAll shows no input and tmUpdate only a label, so neither has a position to check. For
    // tmSpan the list starts with the label lbFrom, and FromDate is measured in its place.
    if (!c.shown.isEmpty() && c.mode != tmUpdate) {
      // Below the combo box, the apply button level with the input's bottom.
      QWidget* input = c.shown.front() == editor.lbFrom ? editor.FromDate : c.shown.front();
      // Integer arithmetic for 1.6 combo heights: with a height of 25 the input starts 25 * 16 /
      // 10 = 40 pixels below the top of the combo box.
      EXPECT_EQ(input->y(), editor.cbTimeSlot->y() + editor.cbTimeSlot->height() * 16 / 10) << names[c.mode];
      EXPECT_EQ(editor.bbApplyTimeslot->geometry().bottom(), input->geometry().bottom()) << names[c.mode];
    }
    EXPECT_FALSE(SaveScreenshot(&editor, QStringLiteral("editor_files_") + names[c.mode]).isEmpty());
  }
  EXPECT_EQ(editor.lbSince->text(), "Since last backup: 2026-03-04 05:06");
  // tmToday came earlier in the loop and turns this field into a time input, so this shows that a
  // later mode does not keep the HH:mm format.
  EXPECT_EQ(editor.FromDate->displayFormat(), "yyyy-MM-dd");

  // The dates never run backwards, and reach the entry through "Apply".
  editor.cbTimeSlotCloseUp(int(tmSpan));
  editor.FromDate->setDate(QDate(2025, 6, 10));
  editor.ToDate->setDate(QDate(2025, 6, 20));
  // An end before the start pulls the start back to the same day. Two lines on, a start after the
  // end pushes the end forward.
  editor.ToDate->setDate(QDate(2025, 5, 1));
  EXPECT_EQ(editor.FromDate->date(), QDate(2025, 5, 1));
  editor.FromDate->setDate(QDate(2025, 7, 1));
  EXPECT_EQ(editor.ToDate->date(), QDate(2025, 7, 1));
  // Dates only typed in have not reached the entry yet.
  EXPECT_NE(e.TmPeriod.Dat1, EncodeDate(2025, 7, 1));
  editor.bbApplyTimeslot->click();
  EXPECT_EQ(e.TmPeriod.Dat1, EncodeDate(2025, 7, 1));
  EXPECT_EQ(e.TmPeriod.Dat2, EncodeDate(2025, 7, 1));

  // "Today from" stores the time at once, in whole minutes.
  editor.cbTimeSlotCloseUp(int(tmToday));
  EXPECT_EQ(editor.FromDate->displayFormat(), "HH:mm");
  task.EditStatus = esSaved;
  editor.FromDate->setTime(QTime(7, 45, 30));
  // DayTime is a fraction of a day: 7:45 is 465 minutes, and 465 / 1440 is about 0.323. The 30
  // seconds are dropped.
  EXPECT_DOUBLE_EQ(e.TmPeriod.DayTime, (7 * 60 + 45) / 1440.0);
  EXPECT_EQ(task.EditStatus, esChanged);

  // The timestamp buttons store at once; days through "Apply".
  editor.cbTimeSlotCloseUp(int(tmLastDays));
  editor.rbTmCreate->click();
  // Checked before "Apply" is clicked, which is what proves that the button stores by itself.
  EXPECT_EQ(e.TmPeriod.TmRef, trCreate);
  editor.reDays->setValue(12);
  editor.bbApplyTimeslot->click();
  EXPECT_EQ(e.TmPeriod.Days, 12);
  EXPECT_EQ(e.ICount, 4);  // all written today
}

TEST_F(FilesPage, CopyButtonsTakeTheEntryAbove) {
  TExtensionList& first = Add("one");
  // The first entry has none above it to copy from.
  EXPECT_FALSE(editor.CopyBtn->isEnabled());
  EXPECT_FALSE(editor.CopyTimeBtn->isEnabled());
  // Written straight into the entry, before the second one is added; the page gets to show these
  // values only through the copy buttons.
  first.FFilter->SetFilter("*.txt|*.doc");
  first.FFilter->SetMode(fmExclude);
  first.TmPeriod.Mode = tmLastDays;
  first.TmPeriod.Days = 7;
  TExtensionList& second = Add("two");
  EXPECT_TRUE(editor.CopyBtn->isEnabled());
  EXPECT_TRUE(editor.CopyTimeBtn->isEnabled());
  EXPECT_EQ(editor.paFilterMask->text(), "All files");
  editor.CopyBtn->click();
  EXPECT_EQ(second.FFilter->GetMode(), fmExclude);
  EXPECT_EQ(second.FFilter->GetFilter(), "*.txt|*.doc");
  EXPECT_EQ(editor.paFilterMask->text(), "all except *.txt|*.doc");
  // The tool tip puts each mask on its own line, splitting the text at the bar.
  EXPECT_EQ(editor.paFilterMask->toolTip(), "*.txt\n*.doc");
  editor.CopyTimeBtn->click();
  EXPECT_EQ(second.TmPeriod.Mode, tmLastDays);
  EXPECT_EQ(second.TmPeriod.Days, 7);
  EXPECT_EQ(editor.cbTimeSlot->currentIndex(), int(tmLastDays));
  EXPECT_EQ(editor.reDays->value(), 7);

  // For a files-only entry both buttons stay off although two entries stand above it, and
  // FilterBtn changes its caption.
  Add("one/sub", true);
  EXPECT_FALSE(editor.CopyBtn->isEnabled());
  EXPECT_FALSE(editor.CopyTimeBtn->isEnabled());
  EXPECT_EQ(editor.FilterBtn->text(), "Files");
}

TEST_F(FilesPage, TheFilterDialogChangesTheEntryOnOkOnly) {
  TExtensionList& e = Add("one");
  EXPECT_EQ(editor.FilterBtn->text(), "Settings");
  task.EditStatus = esSaved;
  // Takes the place of the modal dialog; returning false means Cancel, after which neither the
  // filter nor the edit status may change.
  dialogs.EditNameFilterWith = [](QPoint, TTextFilter&) { return false; };
  editor.FilterBtn->click();
  EXPECT_EQ(e.FFilter->GetMode(), fmOff);
  EXPECT_EQ(task.EditStatus, esSaved);
  // Edits the filter it is handed and returns true for OK, upon which the page stores the result
  // and rescans.
  dialogs.EditNameFilterWith = [](QPoint, TTextFilter& f) {
    f.SetRegular(true);
    f.SetFilter("^(small|large)$");
    f.SetMode(fmInclude);
    return true;
  };
  editor.FilterBtn->click();
  EXPECT_EQ(editor.paFilterMask->text(), "only ^(small|large)$");
  EXPECT_TRUE(editor.lbRegular->isVisible());
  // The anchors allow only whole names, so "small" and "large" match while "medium" and ".hidden"
  // drop out.
  EXPECT_EQ(e.ICount, 2);
  EXPECT_EQ(task.EditStatus, esChanged);
}

TEST_F(FilesPage, AFilesOnlyEntryPicksItsFilesInItsFolder) {
  QDir().mkpath(tmp.file("one/sub"));
  TExtensionList& e = Add("one/sub", true);
  bool textDialog = false;
  QString pickedIn;
  // The assignment both records the call and accepts it, so opening the wrong dialog shows up in
  // the flag.
  dialogs.EditNameFilterWith = [&](QPoint, TTextFilter&) { return textDialog = true; };
  dialogs.PickSourceFilesWith = [&](const QString& dir, TTextFilter& f) {
    pickedIn = dir;
    f.SetFilter("a.txt|b.txt");
    f.SetMode(fmInclude);
    return true;
  };
  task.EditStatus = esSaved;
  editor.FilterBtn->click();
  EXPECT_FALSE(textDialog);
  // The picker is given the entry's own folder, not that of the source added by another entry or a
  // default.
  EXPECT_EQ(pickedIn, e.SPath);
  EXPECT_EQ(e.FFilter->GetFilter(), "a.txt|b.txt");
  EXPECT_EQ(task.EditStatus, esChanged);
}

}  // namespace
