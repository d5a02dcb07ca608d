// The dialogs of the source-selection pages offscreen: the files of a
// files-only entry, the folder viewer that stays below its folder, and the
// folder with placeholders.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "editor/ui/selection_dialogs.h"
#include "foundation/text_filter.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Gives each test a fresh temporary tree, written before a dialog opens. Items and Select read and
// set list widgets by their visible texts, so the tests work on the same names a user sees.
class SelectionDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // The name with brackets and a bar is legal for a file, yet it holds mask syntax and the
    // character that joins the names of a filter. Inside files/sub, the folder inner is the only
    // entry, and deep.txt is the only file in that.
    for (const char* name : {"files/a.txt", "files/b.doc", "files/c.bin", "files/x[1]|y.txt", "files/sub/inner/deep.txt"})
      tmp.write(name, "data");
  }
  static QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
  // Replaces the selection rather than adding to it. Every name must be in the list: front() is
  // taken without a check, and on an empty result it is undefined.
  static void Select(QListWidget* list, const QStringList& names) {
    list->clearSelection();
    for (const QString& name : names) list->findItems(name, Qt::MatchExactly).front()->setSelected(true);
  }
  TTempDir tmp;
};

}  // namespace

TEST_F(SelectionDialogs, FilesDialogSplitsAndJoinsTheNamesWithTheInvertBox) {
  TTextFilter filter(true, true);
  filter.SetFilter("a.txt|b.doc");
  filter.SetMode(fmExclude);
  // The handler has to be in place before SelectFiles is called, because that call returns only
  // after the dialog has been closed, here by the handler's click on OK.
  OnNextModal("SelectFilesDialog", [this](QWidget* w) {
    auto* d = static_cast<TSelectFilesDialog*>(w);
    EXPECT_EQ(Items(d->lbFiles), QStringList({"a.txt", "b.doc"}));
    EXPECT_TRUE(d->cbInvert->isChecked());
    EXPECT_EQ(d->lePath->text(), tmp.file("files"));
    EXPECT_EQ(Items(d->FileListBox), QStringList({"a.txt", "b.doc", "c.bin", "x[1]|y.txt"}));
    // Adding a.txt and c.bin to a.txt and b.doc must give three items, not four. Select marks just
    // the first a.txt for removal, so a duplicate would survive and show up in the stored filter,
    // which is expected to be "b.doc|c.bin".
    Select(d->FileListBox, {"a.txt", "c.bin"});  // a.txt is there already
    d->btnAdd->click();
    Select(d->lbFiles, {"a.txt"});
    d->btnRemove->click();
    EXPECT_FALSE(QImage(SaveScreenshot(d, "selection_dialog_files")).isNull());
    d->findChild<QAbstractButton*>("OKBtn")->click();
  });
  ASSERT_TRUE(SelectFiles(tmp.file("files"), filter));
  EXPECT_EQ(filter.GetFilter(), "b.doc|c.bin");
  // Plain names need no regular expression, so the filter stays a list of masks.
  EXPECT_FALSE(filter.GetRegular());
  EXPECT_EQ(filter.GetMode(), fmExclude);

  // Cancel changes nothing; unticking the box makes the names the only ones.
  ClickInNextModal("SelectFilesDialog", "CancelBtn");
  EXPECT_FALSE(SelectFilesAt({10, 10}, tmp.file("files"), filter));
  EXPECT_EQ(filter.GetFilter(), "b.doc|c.bin");
  OnNextModal("SelectFilesDialog", [](QWidget* w) {
    auto* d = static_cast<TSelectFilesDialog*>(w);
    d->cbInvert->setChecked(false);
    d->findChild<QAbstractButton*>("OKBtn")->click();
  });
  ASSERT_TRUE(SelectFiles(tmp.file("files"), filter));
  EXPECT_EQ(filter.GetMode(), fmInclude);
}

TEST_F(SelectionDialogs, FilesDialogKeepsANameWithMaskSyntaxToItself) {
  TTextFilter filter(true, true);
  filter.SetMode(fmInclude);
  TSelectFilesDialog d;
  // Prepare fills the dialog from the filter and Store writes it back, so the conversion can be
  // tested in both directions without a modal loop.
  d.Prepare({-1, -1}, tmp.file("files"), filter);
  EXPECT_EQ(Items(d.lbFiles), QStringList({"*"}));  // the match-everything mask of a fresh filter
  // The "*" has to go first: kept beside the added names it would match everything, and the two
  // names expected not to match could not be told apart.
  d.lbFiles->clear();
  Select(d.FileListBox, {"x[1]|y.txt", "a.txt"});
  d.btnAdd->click();
  d.Store(filter);
  // As a mask list the odd name would fall apart at the bar into "x[1]" and "y.txt", and "[1]"
  // would stand for the single character 1. The filter is therefore stored as a regular
  // expression, and "y.txt" and "x1", the names such a split would let in, must not match.
  EXPECT_TRUE(filter.GetRegular());
  EXPECT_TRUE(filter.MatchesFilter("x[1]|y.txt"));
  EXPECT_TRUE(filter.MatchesFilter("a.txt"));
  EXPECT_FALSE(filter.MatchesFilter("y.txt"));
  EXPECT_FALSE(filter.MatchesFilter("x1"));
  // And back into the list as the names.
  TSelectFilesDialog again;
  again.Prepare({-1, -1}, tmp.file("files"), filter);
  // The names come back in the order of the file list, although Select named them the other way
  // round.
  EXPECT_EQ(Items(again.lbFiles), QStringList({"a.txt", "x[1]|y.txt"}));
}

TEST_F(SelectionDialogs, FolderViewerNeverGoesAboveItsFolder) {
  TShowFilesDialog d;
  ASSERT_TRUE(d.Show(QString(), tmp.file("files/sub"), false));
  d.show();
  EXPECT_EQ(d.windowTitle(), "Show files");
  EXPECT_EQ(d.pnTop->text(), tmp.file("files/sub"));
  EXPECT_FALSE(d.btnDirUp->isEnabled());
  EXPECT_EQ(d.lvFiles->toolTip(), "Directory: " + tmp.file("files/sub"));
  // The slot is called directly because click() on a disabled button does nothing; the folder must
  // hold even when the button's state is bypassed.
  d.btnDirUpClick();
  EXPECT_EQ(d.CurrentDir(), tmp.file("files/sub/"));
  // The parent and the root are both refused, and CurrentDir stays at the starting folder. It ends
  // with a slash, unlike the text of pnTop.
  d.OpenFolder("..");
  d.OpenFolder("/");
  EXPECT_EQ(d.CurrentDir(), tmp.file("files/sub/"));

  ASSERT_EQ(d.lvFiles->topLevelItemCount(), 1);
  // Emitting the signal stands for the double click on "inner", the single entry of the folder.
  // One level down, the way up becomes available, and it closes again on return.
  emit d.lvFiles->itemDoubleClicked(d.lvFiles->topLevelItem(0), 0);
  EXPECT_EQ(d.pnTop->text(), tmp.file("files/sub/inner"));
  EXPECT_TRUE(d.btnDirUp->isEnabled());
  EXPECT_EQ(d.lvFiles->topLevelItem(0)->text(0), "deep.txt");
  EXPECT_FALSE(QImage(SaveScreenshot(&d, "selection_dialog_showfiles")).isNull());
  d.btnDirUp->click();
  EXPECT_EQ(d.CurrentDir(), tmp.file("files/sub/"));
  EXPECT_FALSE(d.btnDirUp->isEnabled());

  QString error;
  // For a folder that does not exist, Show reports through a message box and returns false. The
  // handler keeps the text for the check below and closes the box, which lets Show return.
  OnNextModal("ShowMsgDialog", [&error](QWidget* m) {
    error = m->findChild<QLabel*>("stInfo")->text();
    m->close();
  });
  TShowFilesDialog missing;
  EXPECT_FALSE(missing.Show("Files", tmp.file("gone"), true));
  EXPECT_EQ(error, "Directory not found:\n" + tmp.file("gone") + "!");
}

TEST_F(SelectionDialogs, FolderWithPlaceholdersChangesOnOkOnly) {
  QString dir = "/old";
  OnNextModal("PhDirDialog", [this](QWidget* w) {
    auto* d = static_cast<TPhDirDialog*>(w);
    EXPECT_EQ(d->edFolder->text(), "/old");
    EXPECT_TRUE(d->laHint->isVisible());
    EXPECT_EQ(d->laHint->text(), "Replace the folder");
    d->edFolder->setText(tmp.file("files"));
    EXPECT_FALSE(QImage(SaveScreenshot(d, "selection_dialog_dir")).isNull());
    d->findChild<QAbstractButton*>("OKBtn")->click();
  });
  // dir is both input and output: it fills the edit field and is overwritten after OK. The second
  // round below edits the field too, but cancels, so dir keeps the path from here.
  ASSERT_TRUE(SelectSourceDir({20, 20}, "Replace the folder", dir));
  EXPECT_EQ(dir, tmp.file("files"));
  OnNextModal("PhDirDialog", [](QWidget* w) {
    auto* d = static_cast<TPhDirDialog*>(w);
    // A null hint text hides the label, while the first round's text showed it.
    EXPECT_FALSE(d->laHint->isVisible());
    d->edFolder->setText("/elsewhere");
    d->findChild<QAbstractButton*>("CancelBtn")->click();
  });
  EXPECT_FALSE(SelectSourceDir({20, 20}, QString(), dir));
  EXPECT_EQ(dir, tmp.file("files"));
}
