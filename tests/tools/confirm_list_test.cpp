/*
 * Builds transfer lists by hand and checks the folder tree, file rows, selection, sorting and
 * search that TConfirmList makes of them. Start has to come first: it builds the nodes, and
 * ListFolder then picks the folder whose rows ToggleRow and SortBy work on. Rows are indexes into
 * the transfer list, and selecting changes that list itself, so the tests look at both sides, node
 * states and counts here, GetSelected there. One test at the end takes its list from a real
 * restore scan.
 */
#include "tools/confirm_list.h"

#include <gtest/gtest.h>

namespace {

// root /b with its own files, A with a subfolder x, a (another folder than
// A), an empty folder E, an unreadable archive R.
void FillList(TFileTransferList& list) {
  // The order of these calls fixes the indexes used in the tests: 0 root, 1 ".", 2 top.txt, 3 A, 4
  // one, 5 two, 6 x, 7 deep, 8 a, 9 low, 10 E, 11 R, 12 the error. An entry put in between shifts
  // every later number.
  list.AddItem("/b", ftRoot, "/b", "", 0, 0);
  list.AddAndSelectItem(".", ftDir, "/b/", "/t/", 1, 0);
  list.AddItem(".\\top.txt", ftFile, "/b/top.txt", "/t/top.txt", 3, 0, 0, 300, 30, false, false, false, true);
  list.AddAndSelectItem(".\\A", ftDir, "/b/A", "/t/A", 1, 0);
  list.AddItem(".\\A\\one", ftFile, "/b/A/one", "/t/A/one", 2, 0, 0, 100, 10, false, false, false, true);
  list.AddItem(".\\A\\two", ftLink, "/b/A/two", "/t/A/two", 1, 0, 0, 200, 20, false, false, false, true);
  list.AddAndSelectItem(".\\A\\x", ftDir, "/b/A/x", "/t/A/x", 1, 0);
  list.AddItem(".\\A\\x\\deep", ftFile, "/b/A/x/deep", "/t/A/x/deep", 5, 0, 0, 50, 5, false, false, false, true);
  list.AddAndSelectItem(".\\a", ftDir, "/b/a", "/t/a", 1, 0);
  list.AddItem(".\\a\\low", ftFile, "/b/a/low", "/t/a/low", 4, 0, 0, 70, 7, false, false, false, true);
  list.AddAndSelectItem(".\\E", ftEmpty, "/b/E", "/t/E", 1, 0);
  list.AddAndSelectItem(".\\R", ftDir, "/b/R", "/t/R", 1, 0);
  list.AddError("Error reading from /b/R/broken.zip");
}

// Compares the shown text, which may carry counts as in "A (2+1)", and the bare name, both with
// case, so "A" and "a" are different nodes. The first hit counts; without one the result is -1,
// which is no valid index.
int NodeNamed(const TConfirmList& c, const QString& text) {
  for (int i = 0; i < int(c.Nodes().size()); ++i)
    if (c.Nodes()[i].Text == text || c.Nodes()[i].Name == text) return i;
  return -1;
}

QStringList Texts(const TConfirmList& c) {
  QStringList out;
  for (int n : c.TreeOrder()) out << c.Nodes()[n].Text;
  return out;
}

TEST(ConfirmFiles, TreeWithCountsAndCaseSensitiveFolders) {
  TFileTransferList list;
  FillList(list);
  TConfirmList c;
  c.Start(list, cmRestore, false);
  ASSERT_TRUE(c.ShowCounts());
  // The numbers are the folder's own files plus those below it: the root has top.txt and, further
  // down, one, two, deep and low, hence 1+4. Folders without subfolders show one number. The error
  // in R is not counted, and E is left out until empty folders are asked for.
  EXPECT_EQ(Texts(c), QStringList({"/b (1+4)", "A (2+1)", "x (1)", "a (1)", "R (0)"}));
  c.Start(list, cmRestore, true);
  EXPECT_EQ(Texts(c), QStringList({"/b (1+4)", "A (2+1)", "x (1)", "a (1)", "E (0)", "R (0)"}));
  // The root lists its own files first.
  EXPECT_EQ(c.ListedNode(), c.RootNode());
  EXPECT_EQ(c.Rows(), (std::vector<int>{2}));
  c.ListFolder(NodeNamed(c, "R"));
  ASSERT_EQ(c.Rows().size(), 1u);
  // R counts 0 files but still lists one row, the error, so that the user sees why nothing is
  // there.
  EXPECT_EQ(list.GetFileType(c.Rows()[0]), ftError);
  c.ListFolder(NodeNamed(c, "A"));
  EXPECT_EQ(c.Rows(), (std::vector<int>{4, 5}));
}

TEST(ConfirmFiles, ClicksPropagateWithAndWithoutEmptyFolders) {
  for (bool showEmpty : {false, true}) {
    SCOPED_TRACE(showEmpty);
    TFileTransferList list;
    FillList(list);
    TConfirmList c;
    c.Start(list, cmRestore, showEmpty);
    const int root = c.RootNode(), a = NodeNamed(c, "A"), x = NodeNamed(c, "x"), low = NodeNamed(c, "a");

    // The lowest folder: deselecting its only file.
    c.ListFolder(low);
    c.ToggleRow(0);
    EXPECT_FALSE(list.GetSelected(9));
    // With empty folders shown, the folder entry (index 8) stays selected when its last file goes,
    // so the node is partly selected. Without them the entry is deselected along with the file and
    // the node drops to none.
    EXPECT_EQ(c.Nodes()[low].State, showEmpty ? nsPartly : nsNone);
    EXPECT_EQ(list.GetSelected(8), showEmpty);  // its folder entry
    EXPECT_EQ(c.Nodes()[root].State, nsPartly);
    c.ToggleRow(0);
    EXPECT_EQ(c.Nodes()[low].State, nsSelected);
    EXPECT_EQ(c.Nodes()[root].State, nsSelected);

    // A folder with a subfolder never drops to 0 through its rows.
    c.ListFolder(a);
    c.ToggleRow(0);
    EXPECT_EQ(c.Nodes()[a].State, nsPartly);
    c.ToggleRow(1);
    EXPECT_EQ(c.Nodes()[a].State, nsPartly);
    // A's own entry stays selected while its subfolder x still is.
    EXPECT_TRUE(list.GetSelected(3));

    // Its check picture: not fully selected, so everything below is selected.
    ASSERT_TRUE(c.ClickNode(a));
    for (int i : {3, 4, 5, 6, 7}) EXPECT_TRUE(list.GetSelected(i)) << i;
    EXPECT_EQ(c.Nodes()[x].State, nsSelected);
    ASSERT_TRUE(c.ClickNode(a));
    for (int i : {3, 4, 5, 6, 7}) EXPECT_FALSE(list.GetSelected(i)) << i;
    EXPECT_EQ(c.Nodes()[x].State, nsNone);
    EXPECT_EQ(c.Nodes()[root].State, nsPartly);
    // What remains is top.txt with 300 and low with 70; folder entries are not counted.
    EXPECT_EQ(c.SelectCount(), 2);
    EXPECT_EQ(c.SelectedSize(), 300 + 70);

    // The root deselected: every child 0 and none of its files selected.
    ASSERT_TRUE(c.ClickNode(root));  // partly -> all selected
    ASSERT_TRUE(c.ClickNode(root));
    EXPECT_EQ(c.SelectCount(), 0);
    EXPECT_EQ(c.CountText(), "");
    c.ListFolder(x);
    c.ToggleRow(0);
    EXPECT_EQ(c.Nodes()[x].State, nsSelected);
    EXPECT_EQ(c.Nodes()[a].State, nsPartly);
    EXPECT_EQ(c.CountText(), "1 file selected");

    c.SelectAll(true);
    EXPECT_EQ(c.SelectCount(), 5);
    EXPECT_EQ(c.CountText(), "5 files selected");
    // This includes the nodes without any file, such as R with nothing but its error.
    for (const TConfirmNode& n : c.Nodes()) EXPECT_EQ(n.State, nsSelected);
    c.SelectAll(false);
    EXPECT_EQ(c.SelectCount(), 0);
  }
}

// Index 12 is the error entry. A click on its row is ignored and does not select something that
// cannot be transferred.
TEST(ConfirmFiles, ErrorRowsAreNeverSelected) {
  TFileTransferList list;
  FillList(list);
  TConfirmList c;
  c.Start(list, cmRestore, false);
  c.ListFolder(NodeNamed(c, "R"));
  c.ToggleRow(0);
  EXPECT_FALSE(list.GetSelected(12));
}

// p and its kMaxCountedDirs subfolders are one folder more than the limit. Beyond it the texts
// carry no counts, and a click on a folder with subfolders is refused: ClickNode returns false and
// changes nothing. A lowest folder can still be clicked, and its parent's state follows.
TEST(ConfirmFiles, ManyFoldersGiveNoCountsAndOnlyLowestBranches) {
  TFileTransferList list;
  list.AddItem("/m", ftRoot, "/m", "", 0, 0);
  list.AddAndSelectItem(".\\p", ftDir, "/m/p", "/t/p", 1, 0);
  list.AddItem(".\\p\\f", ftFile, "/m/p/f", "/t/p/f", 1, 0, 0, 1, 1, false, false, false, true);
  for (int i = 0; i < kMaxCountedDirs; ++i) {
    const QString name = QStringLiteral("/m/p/d%1").arg(i);
    list.AddAndSelectItem(name, ftDir, name, name, 1, 0);
  }
  TConfirmList c;
  c.Start(list, cmRestore, false);
  EXPECT_FALSE(c.ShowCounts());
  const int p = NodeNamed(c, "p");
  EXPECT_EQ(c.Nodes()[p].Text, "p");
  EXPECT_EQ(c.Nodes()[p].Children.size(), size_t(kMaxCountedDirs));
  EXPECT_FALSE(c.ClickNode(p));
  EXPECT_EQ(c.Nodes()[p].State, nsSelected);
  EXPECT_TRUE(list.GetSelected(2));
  const int leaf = NodeNamed(c, "d7");
  EXPECT_TRUE(c.ClickNode(leaf));
  EXPECT_EQ(c.Nodes()[leaf].State, nsNone);
  EXPECT_EQ(c.Nodes()[p].State, nsPartly);
}

TEST(ConfirmFiles, SortsByTheShownColumns) {
  TFileTransferList list;
  FillList(list);
  TConfirmList c;
  c.Start(list, cmRestore, false);
  c.ListFolder(NodeNamed(c, "A"));
  c.SortBy(ccSize);  // restore: sizes before compression, 100 and 200
  EXPECT_EQ(c.Rows(), (std::vector<int>{4, 5}));
  // The same column again turns the order round; another column starts in ascending order. By date
  // that gives 5 before 4, as "two" has date 1 and "one" has 2.
  c.SortBy(ccSize);
  EXPECT_TRUE(c.Reverse());
  EXPECT_EQ(c.Rows(), (std::vector<int>{5, 4}));
  c.SortBy(ccDate);
  EXPECT_FALSE(c.Reverse());
  EXPECT_EQ(c.Rows(), (std::vector<int>{5, 4}));
  c.SortBy(ccName);
  EXPECT_EQ(c.Rows(), (std::vector<int>{4, 5}));

  // Clean-up shows and sorts the stored sizes.
  list.GetFileTransferInfo(4).FSize = 90;
  // The stored sizes were 10 and 20. With 90 for "one" the order flips, which it would not do if
  // the sizes before compression, 100 and 200, were still used.
  c.Start(list, cmCleanupFiles, false);
  c.ListFolder(NodeNamed(c, "A"));
  c.SortBy(ccSize);
  EXPECT_EQ(c.Rows(), (std::vector<int>{5, 4}));
  EXPECT_EQ(c.ShownSize(list.GetFileTransferInfo(4)), 90);
}

TEST(ConfirmFiles, DirectoryModeListsEveryFolderEntry) {
  TFileTransferList list;
  FillList(list);
  TConfirmList c;
  c.Start(list, cmCleanUpDirs, false);
  EXPECT_TRUE(c.Nodes().empty());
  // There is no tree in this mode; the rows are the folder entries of the whole list. E (index 10)
  // is missing because empty folders are not asked for.
  EXPECT_EQ(c.Rows(), (std::vector<int>{1, 3, 6, 8, 11}));
  EXPECT_EQ(c.CountText(), "5 directories selected");
  c.ToggleRow(0);
  c.ToggleRow(1);
  c.ToggleRow(2);
  c.ToggleRow(3);
  EXPECT_EQ(c.CountText(), "1 directory selected");
  EXPECT_EQ(c.SelectedSize(), 0);
}

TEST(ConfirmFiles, SearchFindsPartsAndWholeMasksWithoutCase) {
  TFileTransferList list;
  FillList(list);
  TConfirmList c;
  c.Start(list, cmRestore, false);
  int row = -1;
  // The search moves to the folder that holds the hit, and row is a position in that folder's
  // rows, so it has to go through Rows() to give the list index. True starts at the beginning,
  // false goes on after the last hit.
  ASSERT_TRUE(c.FindFile("TW", true, row));
  EXPECT_EQ(c.ListedNode(), NodeNamed(c, "A"));
  EXPECT_EQ(c.Rows()[row], 5);
  EXPECT_FALSE(c.FindFile("TW", false, row));  // "Find next": no further hit
  ASSERT_TRUE(c.FindFile("*o*", true, row));
  EXPECT_EQ(c.Rows()[row], 2);  // top.txt
  ASSERT_TRUE(c.FindFile("*o*", false, row));
  EXPECT_EQ(c.Rows()[row], 4);  // .\A\one
  ASSERT_TRUE(c.FindFile("*o*", false, row));
  EXPECT_EQ(c.Rows()[row], 5);
  ASSERT_TRUE(c.FindFile("*o*", false, row));
  EXPECT_EQ(c.Rows()[row], 9);
  EXPECT_EQ(c.ListedNode(), NodeNamed(c, "a"));
  EXPECT_FALSE(c.FindFile("t?p", true, row));  // a mask must match the whole text
  // The whole text is the entry's name with its leading ".\", so the mask needs that part too.
  EXPECT_TRUE(c.FindFile(".\\T?P.TXT", true, row));

  int node = -1;
  // Folders are searched by the text shown, counts included: "a (" is part of both "A (2+1)" and
  // "a (1)".
  ASSERT_TRUE(c.FindDir("a (", true, node));
  EXPECT_EQ(c.Nodes()[node].Name, "A");
  ASSERT_TRUE(c.FindDir("a (", false, node));
  EXPECT_EQ(c.Nodes()[node].Name, "a");
  EXPECT_FALSE(c.FindDir("a (", false, node));
  EXPECT_TRUE(c.FindDir("x (?)", true, node));
  EXPECT_FALSE(c.FindDir("nowhere", true, node));
}

// Without a user the answer depends on the number of items alone: yes if there are some, no for 0.
TEST(ConfirmFiles, HeadlessConfirmationAsksNobody) {
  TFileTransferList list;
  FillList(list);
  THeadlessFileConfirmation headless;
  TConfirmRequest request;
  request.Anzahl = 6;
  EXPECT_TRUE(headless.ConfirmFileSelection(request, list));
  request.Anzahl = 0;
  EXPECT_FALSE(headless.ConfirmFileSelection(request, list));
}

}  // namespace

#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/temp_dir.h"
#include "tools/restore_scan.h"

namespace {

TEST(ConfirmFiles, TheTreeOfARestoreScan) {
  EnsureCoreApplication();
  TTempDir tmp;
  for (const char* name : {"b/top.txt", "b/Photos/p1.jpg", "b/Photos/2020/q.jpg", "b/photos/x.jpg", "b/photos/y.jpg"})
    tmp.write(name, "data");
  TVkSettings prefs = FactorySettings();
  TRestoreScan scan(prefs);
  TScanCounters counters;
  TFileTransferList list;
  scan.ScanBackupTree(tmp.file("b"), tmp.file("t"), counters, list, false);
  TConfirmList c;
  c.Start(list, cmRestore, false);
  QStringList texts = Texts(c);
  ASSERT_EQ(texts.size(), 4);
  texts.removeFirst();  // the root's shortened path
  // Sorted so that the result does not depend on the order in which the scan meets the folders.
  // Capitals sort before small letters, so Photos comes before photos.
  texts.sort();
  EXPECT_EQ(texts, QStringList({"2020 (1)", "Photos (1+1)", "photos (2)"}));
  EXPECT_TRUE(c.Nodes()[c.RootNode()].Text.endsWith(" (1+4)"));
  EXPECT_EQ(c.Rows().size(), 1u);  // the root's own file
}

}  // namespace
