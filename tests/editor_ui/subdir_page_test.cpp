// The page "Subdirectories" offscreen: the tree of the current entry, tagging
// with the mouse and the keyboard, the mode buttons, links, and the task's
// folder masks applied to the entry.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "editor/processing_rules.h"
#include "editor_ui/editor_window_parts.h"
#include "platform/symbolic_links.h"
#include "support/answering_prompter.h"
#include "task/time_period.h"

namespace {

// Every test gets a new folder tree and a shown editor window. The tests work the widgets and then
// compare the tree with task.SourceList[0], so Add has to run before Tagged, which reads that
// entry without checking that it exists.
class SubDirPage : public ::testing::Test, protected TEditorWindowParts {
 protected:
  // The tree holds three files, src/a/a1/f, src/b/f and src/top, and the expected ICount values
  // are worked out from them. The folder "other" lies beside src, so it can only come into the
  // entry through a link.
  void SetUp() override {
    task.Prompts = &prompts;
    TakeSourceDirsAsGiven();
    for (const char* d : {"src/a/a1", "src/a/a2", "src/b", "src/c", "src/#old", "src/tmp", "other/o1"})
      QDir().mkpath(tmp.file(d));
    tmp.write("src/a/a1/f", "1");
    tmp.write("src/b/f", "22");
    tmp.write("src/top", "333");
    src = tmp.file("src");
    editor.resize(1000, 700);
    editor.show();
  }
  QTreeWidget* tree() { return editor.DirTreeView; }
  // Walks down from the top node by the parts of a path such as "a/a1" and returns null as soon as
  // one part is missing. Each parent is expanded on the way, so the item found can be scrolled to
  // and clicked; the item itself stays as it was.
  QTreeWidgetItem* Item(const QString& rel) {
    QTreeWidgetItem* item = tree()->topLevelItem(0);
    for (const QString& part : rel.split(u'/', Qt::SkipEmptyParts)) {
      if (!item) return nullptr;
      item->setExpanded(true);
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == part) next = item->child(i);
      item = next;
    }
    return item;
  }
  // Expands the item before reading its children. A null item gives an empty list, just as a
  // folder without subfolders does.
  QStringList Children(QTreeWidgetItem* item) {
    if (item) item->setExpanded(true);
    QStringList names;
    for (int i = 0; item && i < item->childCount(); ++i) names << item->child(i)->text(0);
    return names;
  }
  // A left click on the item's icon, or with OnText on its text.
  void Click(QTreeWidgetItem* item, bool onText = false) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(item, nullptr);
    // The rectangle is in viewport coordinates, so scrolling has to come first, or the click could
    // land outside the visible part.
    tree()->scrollToItem(item);
    const QRect r = tree()->visualItemRect(item);
    // With icons 16 pixels wide, for example, the click on the icon lands 12 pixels from the
    // item's left edge and the click on the text 46.
    const QPoint at(r.left() + (onText ? tree()->iconSize().width() + 30 : 4 + tree()->iconSize().width() / 2),
                    r.center().y());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  // The tags relative to src, in the order of the list. Cutting src.size() + 1 characters also
  // takes the slash after src, while the closing slash of a stored path stays: src + "/a/" becomes
  // "a/".
  QStringList Tagged() const {
    QStringList paths;
    for (const TSubDirItem& item : task.SourceList[0]->SubDirList.Items()) paths << item.Path.mid(src.size() + 1);
    return paths;
  }
  // A negative result of AddSourceDir means that no entry was added. The page is brought to the
  // front because the clicks need a visible tree.
  void Add(const QString& dir, bool filesOnly = false) {
    ASSERT_GE(editor.AddSourceDir(dir, filesOnly), 0);
    editor.pcSelection->setCurrentWidget(editor.tsSubDir);
  }

  TAnsweringPrompter prompts;
  // Kept without a closing slash; Tagged counts on that.
  QString src;
};

TEST_F(SubDirPage, ClicksOnIconsTagAndTheModeKeepsTheTags) {
  Add(src);
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(tree()->topLevelItem(0)->text(0), src);
  EXPECT_EQ(Children(tree()->topLevelItem(0)), QStringList({"#old", "a", "b", "c", "tmp"}));
  EXPECT_EQ(task.SourceList[0]->ICount, 3);
  // Reset by hand, so that the later checks see only what the clicks do to the status.
  task.EditStatus = esSaved;

  // A click on the text only selects.
  Click(Item("b"), true);
  EXPECT_TRUE(Tagged().isEmpty());
  EXPECT_EQ(tree()->currentItem(), Item("b"));
  EXPECT_EQ(task.EditStatus, esSaved);

  Click(Item("a"));
  EXPECT_EQ(Tagged(), QStringList({"a/"}));
  // In this mode 0 is the image of an untagged folder, 1 of a tagged one and 2 of one with a tag
  // somewhere below it.
  EXPECT_EQ(editor.NodeImage(Item("a")), 1);
  EXPECT_EQ(editor.NodeImage(tree()->topLevelItem(0)), 2);
  EXPECT_EQ(task.EditStatus, esChanged);
  // src/a/a1/f drops out; src/b/f and src/top remain.
  EXPECT_EQ(task.SourceList[0]->ICount, 2);  // rescanned without "a"
  EXPECT_EQ(editor.lblDirTotal->text(), editor.lblFilesTotal->text());
  EXPECT_TRUE(editor.lblDirTotal->text().startsWith("2 files")) << editor.lblDirTotal->text().toStdString();

  // Expanded, the tagged folder's children show tagged; Space untags one.
  EXPECT_EQ(editor.NodeImage(Item("a/a2")), 1);
  // Space works on the current item, so that is set before the key is sent.
  tree()->setCurrentItem(Item("a/a1"));
  tree()->setFocus();
  QTest::keyClick(tree(), Qt::Key_Space);
  // The single tag "a/" is split up: the subfolders of "a" that stay tagged get their own entries,
  // here only a2. As a2 is empty, all three files count again.
  EXPECT_EQ(Tagged(), QStringList({"a/a2/"}));
  EXPECT_EQ(editor.NodeImage(Item("a")), 2);
  EXPECT_EQ(editor.NodeImage(Item("a/a1")), 0);
  EXPECT_EQ(task.SourceList[0]->ICount, 3);

  // "Tagged only": the same tags, other images, the rule of the run follows.
  editor.rbIncludeDirs->click();
  EXPECT_TRUE(task.SourceList[0]->IncludeDirs);
  EXPECT_EQ(Tagged(), QStringList({"a/a2/"}));
  // Both tagged images move up by two in this mode: 1 becomes 3 and 2 becomes 4.
  EXPECT_EQ(editor.NodeImage(Item("a")), 4);
  EXPECT_EQ(editor.NodeImage(Item("a/a2")), 3);
  // Only a/a2 is taken now, and it holds no file.
  EXPECT_EQ(task.SourceList[0]->ICount, 0);
  editor.rbExcludeDirs->click();
  EXPECT_FALSE(task.SourceList[0]->IncludeDirs);
  EXPECT_EQ(editor.NodeImage(Item("a/a2")), 1);

  // The top node: with tags below it clears them, then tags every first-level folder.
  Click(tree()->topLevelItem(0));
  EXPECT_TRUE(Tagged().isEmpty());
  EXPECT_EQ(editor.NodeImage(tree()->topLevelItem(0)), 0);
  Click(tree()->topLevelItem(0));
  EXPECT_EQ(Tagged(), QStringList({"#old/", "a/", "b/", "c/", "tmp/"}));
  // Only src/top is left, since it lies in no subfolder.
  EXPECT_EQ(task.SourceList[0]->ICount, 1);
}

// Of the three links only "lnk" leads to a new place. "a/up" and "other/o1/back" point to src,
// which is already above them in the tree, and following them would never end.
TEST_F(SubDirPage, LinksShowTheirImageAndNeverLeadBack) {
  ASSERT_EQ(CreateSymbolicLink(tmp.file("src/lnk"), tmp.file("other")), 0);
  ASSERT_EQ(CreateSymbolicLink(tmp.file("src/a/up"), src), 0);
  ASSERT_EQ(CreateSymbolicLink(tmp.file("other/o1/back"), src), 0);
  Add(src);
  // Before the options are changed no link is listed, not even the harmless "lnk".
  EXPECT_EQ(Children(tree()->topLevelItem(0)), QStringList({"#old", "a", "b", "c", "tmp"}));

  task.Task.Scanning.IgnoreJunctions = false;
  task.Task.Scanning.UseJunctions = true;
  // The options were written straight into the task, past the option page, so the tree has to be
  // rebuilt by this call.
  editor.ShowSubDirTree(task.SourceList[0].get(), true);
  EXPECT_EQ(Children(tree()->topLevelItem(0)), QStringList({"#old", "a", "b", "c", "lnk", "tmp"}));
  EXPECT_EQ(Children(Item("a")), QStringList({"a1", "a2"}));
  // A link's image is the folder's plus 8: 8 while untagged, and 10 once a folder below it is
  // tagged.
  EXPECT_EQ(editor.NodeImage(Item("lnk")), 8);
  EXPECT_EQ(Children(Item("lnk/o1")), QStringList());
  Click(Item("lnk/o1"));
  // Tags all of "a", and the next click takes a1 out again, which leaves "a/a2/".
  Click(Item("a"));
  Click(Item("a/a1"));
  EXPECT_EQ(editor.NodeImage(Item("lnk")), 10);
  EXPECT_EQ(editor.NodeImage(Item("lnk/o1")), 1);
  // A folder reached through a link is stored by its path through the link, not by the place the
  // link points to.
  EXPECT_EQ(Tagged(), QStringList({"a/a2/", "lnk/o1/"}));
  tree()->setCurrentItem(Item("a"));
  tree()->scrollToTop();
  EXPECT_FALSE(SaveScreenshot(&editor, "editor_subdirs").isEmpty());
}

TEST_F(SubDirPage, TheJunctionOptionsRebuildTheTreeOnApply) {
  ASSERT_EQ(CreateSymbolicLink(tmp.file("src/lnk"), tmp.file("other")), 0);
  Add(src);
  ASSERT_FALSE(Children(tree()->topLevelItem(0)).contains("lnk"));
  editor.ShowOptionPage(opJunctions);
  // A click toggles the box, so each one is clicked only if it is not yet in the wanted state.
  if (editor.cbIgnoreJunctions->isChecked()) editor.cbIgnoreJunctions->click();
  if (!editor.cbJunctions->isChecked()) editor.cbJunctions->click();
  // Nothing here calls ShowSubDirTree, so Apply itself has to store the options and rebuild the
  // tree.
  editor.btnApply->click();
  EXPECT_TRUE(task.Task.Scanning.UseJunctions);
  EXPECT_TRUE(Children(tree()->topLevelItem(0)).contains("lnk"));
}

TEST_F(SubDirPage, TheTreeMenuShowsAFoldersFilesAndTheEntrysPreviews) {
  Add(src);
  QStringList shown;
  // Both hooks stand in for the dialogs and write to one list, so the final comparison also checks
  // the order of the three commands.
  dialogs.ShowFolderFilesWith = [&](const QString& dir) { shown << dir; };
  dialogs.ShowPreviewWith = [&](const QString& title, const QString&, const QString&, TPreviewOptions,
                           const std::vector<TSelectionLine>&) { shown << title; };
  tree()->setCurrentItem(Item("a"));
  editor.itmShowfiles->trigger();
  editor.itmPreview2->trigger();
  editor.itmExcludePreview2->trigger();
  EXPECT_EQ(shown, QStringList({src + "/a/", "Preview of backup selection", "Preview of excluded files"}));
}

TEST_F(SubDirPage, MasksTagUntilTheFirstChangeByHand) {
  // The first "#" marks a regular expression, so "##old" looks for "#old", and "^te?mp$" finds
  // "tmp" because its "e" is optional. The third has an unclosed bracket, and the fourth is a
  // plain mask with delimiters.
  task.MaskExprs = QStringList({"##old", "#^te?mp$", "#te(mp", "*/a/a2/"});
  Add(src);
  ASSERT_EQ(editor.DirFilterList->count(), 4);
  editor.DirFilterList->item(0)->setSelected(true);
  editor.DirFilterList->item(1)->setSelected(true);
  editor.DirFilterList->item(2)->setSelected(true);
  task.EditStatus = esSaved;
  editor.ApplyDirFilterBtn->click();
  TExtensionList& e = *task.SourceList[0];
  // The broken expression is stored with the others although it tags nothing.
  EXPECT_EQ(e.DirMask, QStringList({"##old", "#^te?mp$", "#te(mp"}));
  EXPECT_EQ(Tagged(), QStringList({"#old/", "tmp/"}));
  EXPECT_TRUE(prompts.errors.isEmpty());  // the broken expression says nothing
  EXPECT_EQ(editor.NodeImage(Item("#old")), 1);
  EXPECT_EQ(task.EditStatus, esChanged);

  // Shown again, the entry's masks are selected and tag again.
  editor.DirFilterList->clearSelection();
  // The selection was cleared just before, so what is selected afterwards can only come from the
  // entry's DirMask.
  editor.ShowSubDirTree(&e, true);
  EXPECT_TRUE(editor.DirFilterList->item(1)->isSelected());
  EXPECT_FALSE(editor.DirFilterList->item(3)->isSelected());
  EXPECT_EQ(Tagged(), QStringList({"#old/", "tmp/"}));

  // Removing one mask takes its tags back.
  editor.DirFilterList->clearSelection();
  editor.DirFilterList->item(0)->setSelected(true);
  editor.RemDirFilterBtn->click();
  EXPECT_EQ(e.DirMask, QStringList({"#^te?mp$", "#te(mp"}));
  EXPECT_EQ(Tagged(), QStringList({"tmp/"}));

  // A mask with a delimiter against the full path; none selected applies all.
  editor.DirFilterList->clearSelection();
  // With nothing selected all four masks of the list apply, so "#old/" comes back although its
  // mask was removed from the entry above.
  editor.ApplyDirFilterBtn->click();
  EXPECT_EQ(Tagged(), QStringList({"#old/", "a/a2/", "tmp/"}));
  for (const TSubDirItem& item : e.SubDirList.Items()) EXPECT_TRUE(item.ByMask);

  // A change by hand keeps every tag as the user's and drops the masks.
  Click(Item("c"));
  // If the masks stayed, the next display of the entry would tag by them again and override the
  // user's choice.
  EXPECT_TRUE(e.DirMask.isEmpty());
  EXPECT_EQ(Tagged(), QStringList({"#old/", "a/a2/", "c/", "tmp/"}));
  for (const TSubDirItem& item : e.SubDirList.Items()) EXPECT_FALSE(item.ByMask);
}

TEST_F(SubDirPage, MaskListEditing) {
  task.MaskExprs = QStringList({"one"});
  Add(src);
  // The hook plays the dialog: it edits the list in place, names in text the mask to be selected
  // afterwards, and returns true for OK.
  dialogs.EditMaskListWith = [](QPoint, QStringList& list, QString& text) {
    list << "two";
    text = "two";
    return true;
  };
  task.EditStatus = esSaved;
  editor.EditDirFilterBtn->click();
  EXPECT_EQ(task.MaskExprs, QStringList({"one", "two"}));
  ASSERT_EQ(editor.DirFilterList->count(), 2);
  EXPECT_TRUE(editor.DirFilterList->item(1)->isSelected());
  EXPECT_EQ(task.EditStatus, esChanged);

  dialogs.EditMaskWith = [](QPoint, QString& mask) {
    mask = "three";
    return true;
  };
  editor.DirFilterList->setCurrentRow(0);
  // Called directly instead of by a real double click; it edits the current row, set just before
  // to 0, so "one" becomes "three".
  editor.DirFilterListDblClick();
  EXPECT_EQ(task.MaskExprs, QStringList({"three", "two"}));
  EXPECT_EQ(editor.DirFilterList->item(0)->text(), "three");

  // Cancel changes nothing.
  dialogs.EditMaskListWith = [](QPoint, QStringList& list, QString&) {
    // The list is emptied before the cancel, so the test fails if the dialog were given the task's
    // own list to work on.
    list.clear();
    return false;
  };
  editor.EditDirFilterBtn->click();
  EXPECT_EQ(task.MaskExprs, QStringList({"three", "two"}));
}

// For such an entry the top node has no children although src has five subfolders, and a click on
// it, which would otherwise tag them all, changes neither the tags nor the edit status.
TEST_F(SubDirPage, AFilesOnlyEntryShowsItsFolderAloneLocked) {
  Add(src, true);
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 0);
  EXPECT_FALSE(editor.rbIncludeDirs->isVisible());
  task.EditStatus = esSaved;
  Click(tree()->topLevelItem(0));
  EXPECT_TRUE(task.SourceList[0]->SubDirList.IsEmpty());
  EXPECT_EQ(task.EditStatus, esSaved);
}

}  // namespace
