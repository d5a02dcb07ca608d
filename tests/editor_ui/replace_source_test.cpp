// Giving source entries another folder in the editor's list: the current
// entry, the unavailable ones through the check list, and an empty list.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "editor/ui/check_list_dialog.h"
#include "foundation/text_filter.h"
#include "support/answering_prompter.h"
#include "task/time_period.h"
#include "editor_ui/editor_window_parts.h"

namespace {

class ReplaceSource : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    task.Prompts = &prompts;
    // Folders whose path holds "offline" stand for an unmounted volume.
    task.CheckSourceDir = [](const QString& dir, const QString&, bool, QString& fullDir) {
      // The path comes back unchanged and the disk is not looked at. A folder that does not exist
      // therefore passes this check with 0, and its failure has to come from a later step.
      fullDir = dir;
      return dir.contains("offline") ? kSourceNotAvailable : 0;
    };
    // Source and plain folder requests share one answer, so titles records a request whichever of
    // the two the window uses. The start folder is ignored.
    dialogs.ChooseSourceDirWith = dialogs.ChooseFolderWith = [this](const QString& title, const QString&) {
      titles << title;
      return chosen;
    };
    editor.resize(1000, 680);
    editor.show();
  }
  // Puts a file into the folder so that it exists and has something to scan. The result is the
  // folder's path, not the file's; tests that want a missing folder use tmp.file alone.
  QString Dir(const QString& name) {
    tmp.write(name + "/file.txt", "x");
    return tmp.file(name);
  }
  // Adds an entry straight to the task, past the window's own add command. The list holds
  // pointers, so the returned reference stays good when later calls add more entries.
  TExtensionList& AddEntry(const QString& path, bool available) {
    auto entry = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
    entry->VPath = entry->SPath = path;
    entry->IsAvailable = available;
    task.SourceList.push_back(std::move(entry));
    // The window has not seen the new entry, so its rows are filled again and then the replace
    // commands are brought up to date with them.
    editor.FillSourceItems();
    editor.UpdateReplaceItems();
    return *task.SourceList.back();
  }

  TAnsweringPrompter prompts;
  QStringList titles;
  QString chosen;
};

// Bit 0x1 of a flag is the check mark and the other bits belong to the caller. Sorting moves Alpha
// from position 1 to row 0, yet the results must land at the positions of the unsorted items.
TEST_F(ReplaceSource, TheCheckListIsSortedAndReportsAtTheCallersPositions) {
  const QStringList items = {"/srv/beta", "/srv/Alpha", "/srv/gamma"};
  QList<int> flags = {0x4, 0x1, 0x2};
  ClickInNextModal("SelectListItemsDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Replace");
    EXPECT_EQ(w->findChild<QLabel*>("laDesc")->text(), "Choose");
    auto* list = w->findChild<QListWidget*>("clItems");
    // A failed assertion leaves only this lambda, not the test. It still keeps the lines below
    // from using an item that does not exist.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "/srv/Alpha");
    EXPECT_EQ(list->item(1)->text(), "/srv/beta");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
    list->item(0)->setCheckState(Qt::Unchecked);
    list->item(2)->setCheckState(Qt::Checked);
  });
  EXPECT_TRUE(SelectFromCheckList(QPoint(20, 20), "Replace", "Choose", "Directories:", items, flags));
  // Row 0 was unchecked, so position 1 goes from 0x1 to 0x0. Row 2 was checked, so position 2 goes
  // from 0x2 to 0x3. The 0x4 of beta is untouched.
  EXPECT_EQ(flags, QList<int>({0x4, 0x0, 0x3}));

  ClickInNextModal("SelectListItemsDialog", "CancelBtn", [](QWidget* w) {
    w->findChild<QAbstractButton*>("btSelAll")->click();
  });
  // Cancel drops the marks that the select-all button had set, so the flags of the first call
  // remain.
  EXPECT_FALSE(SelectFromCheckList(QPoint(20, 20), "Replace", "Choose", "Directories:", items, flags));
  EXPECT_EQ(flags, QList<int>({0x4, 0x0, 0x3}));
  ClickInNextModal("SelectListItemsDialog", "OKBtn", [](QWidget* w) {
    w->findChild<QAbstractButton*>("btSelNone")->click();
  });
  EXPECT_TRUE(SelectFromCheckList(QPoint(20, 20), "Replace", "Choose", "Directories:", items, flags));
  // Clearing all marks takes only bit 0x1 away: 0x3 becomes 0x2, and 0x4 stays.
  EXPECT_EQ(flags, QList<int>({0x4, 0x0, 0x2}));
}

TEST_F(ReplaceSource, KeepsTheEntrysRulesAndEmptiesItsTypeLists) {
  const QString alpha = Dir("alpha");
  chosen = Dir("beta");
  TExtensionList& entry = AddEntry(alpha, true);
  task.MaskExprs = QStringList({"cache*"});  // an entry's masks are masks of the task
  entry.DirMask = QStringList({"cache*"});
  entry.FFilter->SetFilter("*.txt");
  entry.SubDirList.Add(alpha + "/sub", false);
  entry.Include = MakeTypeList({".doc"});
  entry.InclMode = buInclude;
  editor.SelectedDirBox->setCurrentRow(0);
  // With an empty folder argument the window asks for one, which is how the caption gets into
  // titles and chosen into the entry.
  editor.ReplaceSourceDir(QString(), 0);
  EXPECT_EQ(titles, QStringList({"Replacement for " + alpha}));
  EXPECT_EQ(entry.SPath, chosen);
  EXPECT_EQ(entry.VPath, chosen);
  EXPECT_TRUE(entry.IsAvailable);
  EXPECT_EQ(entry.DirMask, QStringList({"cache*"}));
  EXPECT_EQ(entry.FFilter->GetFilter(), "*.txt");
  // A subfolder recorded below the old folder is still found under its old path after the entry
  // has moved to beta.
  EXPECT_TRUE(entry.SubDirList.Contains(alpha + "/sub"));
  // The type lists start again from the new folder's scan.
  EXPECT_FALSE(TypeKeys(entry.Include).contains(".doc"));
  // The mode goes back along with the lists: it was set to buInclude above.
  EXPECT_EQ(entry.InclMode, buExclude);
  EXPECT_EQ(task.EditStatus, esChanged);
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

// A folder that cannot be scanned leaves the entry as it was, type lists included.
TEST_F(ReplaceSource, AFailedReplacementPutsTheWholeEntryBack) {
  const QString alpha = Dir("alpha");
  TExtensionList& entry = AddEntry(alpha, true);
  entry.Include = MakeTypeList({".txt", ".doc"});
  entry.InclMode = buInclude;
  entry.DirMask = QStringList({"cache*"});
  // Taken after the entry is added, so the comparison below shows that a failed attempt does not
  // mark the task as changed by itself.
  const TEditStatus status = task.EditStatus;
  // Two ways to fail with the same message: "missing" was never created but passes the stubbed
  // check, while "offline" exists on disk and is refused by that check.
  for (const QString& folder : {tmp.file("missing"), Dir("offline")}) {
    SCOPED_TRACE(folder.toStdString());
    chosen = folder;
    // Errors pile up in the prompter, so the second round would otherwise also see the message of
    // the first.
    prompts.errors.clear();
    editor.ReplaceSourceDir(QString(), 0);
    EXPECT_EQ(prompts.errors, QStringList({"Directory \"" + folder + "\" not found!"}));
    EXPECT_EQ(entry.SPath, alpha);
    EXPECT_EQ(entry.VPath, alpha);
    EXPECT_TRUE(entry.IsAvailable);
    EXPECT_EQ(TypeKeys(entry.Include), QStringList({".txt", ".doc"}));
    EXPECT_EQ(entry.InclMode, buInclude);
    EXPECT_EQ(entry.DirMask, QStringList({"cache*"}));
    EXPECT_EQ(task.EditStatus, status);
  }
}

// The entries are added as b, alpha, a, but the check list shows a before b and leaves alpha out.
// Its row 1 therefore stands for SourceList[0], which catches a mix-up of rows and entries.
TEST_F(ReplaceSource, UnavailableEntriesAreReplacedThroughTheCheckList) {
  const QString b = tmp.file("offline-b");
  const QString a = tmp.file("offline-a");
  AddEntry(b, false);
  AddEntry(Dir("alpha"), true);
  AddEntry(a, false);
  // The current row is the available entry, so the command has to work on the unavailable ones
  // regardless of the selection. The row must also still be current afterwards.
  editor.SelectedDirBox->setCurrentRow(1);
  chosen = Dir("gamma");
  // The handler is set up before the trigger because the modal dialog holds up the code after it
  // until it closes.
  ClickInNextModal("SelectListItemsDialog", "OKBtn", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Replace selected directories");
    auto* list = w->findChild<QListWidget*>("clItems");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), a);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Checked);
  });
  editor.pmiReplDir->trigger();
  EXPECT_EQ(titles, QStringList({"Replacement for " + b}));
  EXPECT_EQ(task.SourceList[0]->SPath, chosen);
  EXPECT_TRUE(task.SourceList[0]->IsAvailable);
  // A row can be selected only while its entry is available: b's row becomes enabled, a's stays
  // disabled.
  EXPECT_TRUE(editor.SelectedDirBox->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(task.SourceList[2]->SPath, a);
  EXPECT_FALSE(editor.SelectedDirBox->item(2)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(editor.SelectedDirBox->currentRow(), 1);

  // One left: its folder is asked for at once.
  titles.clear();
  chosen = Dir("delta");
  // No dialog handler is set up this time, as a single unavailable entry needs no check list.
  editor.pmiReplDir->trigger();
  EXPECT_EQ(titles, QStringList({"Replacement for " + a}));
  EXPECT_EQ(task.SourceList[2]->SPath, chosen);
  // With no unavailable entry left, the command has nothing to work on.
  EXPECT_FALSE(editor.pmiReplDir->isEnabled());
}

// The folder dialog with placeholders: its caption, the entry's folder, and a folder word.
TEST_F(ReplaceSource, TheNewFolderComesFromTheFolderDialogWithPlaceholders) {
  const QString alpha = Dir("alpha");
  const QString beta = Dir("beta");
  AddEntry(alpha, true);
  dialogs.ChooseSourceDirWith = nullptr;  // the window's own
  ClickInNextModal("PhDirDialog", "OKBtn", [&](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>("laHint")->text(), "Replacement for " + alpha);
    auto* edit = w->findChild<QLineEdit*>("edFolder");
    // The edit starts with the entry's present folder, and the text typed over it is what the
    // entry receives.
    EXPECT_EQ(edit->text(), alpha);
    edit->setText(beta);
  });
  editor.ReplaceSourceDir(QString(), 0);
  EXPECT_EQ(task.SourceList[0]->SPath, beta);
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(ReplaceSource, AnEmptyListOpensTheAddFolderDialog) {
  // Called here directly because AddEntry, which does it in the other tests, is not used.
  editor.UpdateReplaceItems();
  EXPECT_TRUE(editor.pmiReplace->isEnabled());
  chosen = Dir("alpha");
  editor.pmiReplace->trigger();
  // This caption, not "Replacement for", shows that the command took the way of adding an entry.
  EXPECT_EQ(titles, QStringList({"Select directory to be backed up"}));
  ASSERT_EQ(task.SourceList.size(), 1u);
  EXPECT_EQ(task.SourceList[0]->SPath, chosen);
}

}  // namespace
