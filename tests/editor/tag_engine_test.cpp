// The subfolder tree over a temporary folder: tagging and untagging by the
// rules of the page, mask-made tags turning into stored ones, folder masks
// applied to a tree, and links that lead back up.
#include "editor/tag_engine.h"

#include <gtest/gtest.h>

#include <QDir>

#include "platform/symbolic_links.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "task/time_period.h"

namespace {

// Gives each test a small folder tree on disk, a source entry and a tag tree over it. The tree
// works directly on the list of the entry, so a toggle in the tree shows up in Tagged(), and a tag
// added to the list shows up in the tree once it is built again.
class TagEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"a/a1/deep", "a/a2", "a/a3", "b", "c"}) QDir().mkpath(tmp.file(d));
    // Folders are kept with a slash at the end, in the tree as in the list, while the entry's own
    // path has none. root carries it so that relative paths can simply be added.
    root = tmp.path() + u'/';
    entry.SPath = entry.VPath = tmp.path();
  }
  // The last argument lets links to folders show; tests that want none call tree.Build themselves.
  void Build(bool includeMode = false, bool filesOnly = false) {
    tree.Build(tmp.path(), &entry.SubDirList, filesOnly, includeMode, true);
  }
  // Finds a node by its path below root. Subfolders become nodes when their parent is expanded, so
  // a node deeper down may not be there yet and its parents have to be read first.
  TTagNode& Node(const QString& rel) {
    TTagNode* node = tree.Find(root + rel);
    if (!node) {
      // Read the folders on the way, as expanding them in the page does.
      QString path = root;
      // Each round reads the folder reached so far and then steps down: "a/a1/" expands the root,
      // then "a/", after which the node can be found.
      for (const QString& part : rel.split(u'/', Qt::SkipEmptyParts)) {
        TTagNode* n = tree.Find(path);
        if (n && !n->Read) tree.Expand(*n);
        path += part + u'/';
      }
      node = tree.Find(root + rel);
    }
    EXPECT_NE(node, nullptr) << rel.toStdString();
    return *node;
  }
  // Node with its subfolders read.
  TTagNode& Read(const QString& rel) {
    TTagNode& node = Node(rel);
    if (!node.Read) tree.Expand(node);
    return node;
  }
  QStringList Tagged() const {
    QStringList paths;
    for (const TSubDirItem& item : entry.SubDirList.Items()) paths << item.Path.mid(root.size());
    return paths;
  }

  TTempDir tmp;
  QString root;
  TExtensionList entry{NewPeriod(), sdmNormal};
  // Declared after entry and so destroyed before it, as it works on the list held there.
  TTagTree tree;
};

// A tag on a folder covers everything below it. Taking one child out therefore means replacing the
// tag of the parent by tags on the other children.
TEST_F(TagEngine, UntaggingAChildOfATaggedFolderTagsItsSiblingsOneByOne) {
  Build();
  ASSERT_TRUE(tree.ToggleNodeTag(Node("a/")));
  EXPECT_EQ(Tagged(), QStringList({"a/"}));
  tree.Expand(Node("a/"));
  EXPECT_EQ(Node("a/a1/").State, tgTagged);  // shows the tag of its parent

  ASSERT_TRUE(tree.ToggleNodeTag(Node("a/a1/")));
  EXPECT_EQ(Tagged(), QStringList({"a/a2/", "a/a3/"}));
  EXPECT_EQ(Node("a/a1/").State, tgUntagged);
  // Partly tagged folders have image 2 and tagged ones image 1; the root counts as partial as soon
  // as something below it is tagged.
  EXPECT_EQ(tree.Image(Node("a/")), 2);
  EXPECT_EQ(tree.Image(*tree.Root()), 2);
  EXPECT_EQ(tree.Image(Node("a/a2/")), 1);

  // Two levels down: the tag of "a/a2/" dissolves into its children.
  ASSERT_TRUE(QDir().mkpath(tmp.file("a/a2/x")) && QDir().mkpath(tmp.file("a/a2/y")));
  // Expanded only now, after the two folders were created, so that both are read and "y" can take
  // over the tag.
  tree.Expand(Node("a/a2/"));
  ASSERT_TRUE(tree.ToggleNodeTag(Node("a/a2/x/")));
  EXPECT_EQ(Tagged(), QStringList({"a/a2/y/", "a/a3/"}));
  EXPECT_EQ(Node("a/a2/").State, tgPartial);

  // Rebuilt from the list alone, the tree shows the same.
  Build();
  // No state is kept outside the list: the partial ones have to be worked out from the stored
  // paths below them.
  EXPECT_EQ(Node("a/").State, tgPartial);
  EXPECT_EQ(Node("a/a3/").State, tgTagged);
  EXPECT_EQ(Node("a/a1/").State, tgUntagged);
  EXPECT_EQ(Node("a/a2/x/").State, tgUntagged);
}

// Toggling a partial folder clears it instead of tagging it. All tags below go, however deep, and
// the nodes already read are brought up to date; "b/" is outside and stays.
TEST_F(TagEngine, UntaggingAPartialFolderRemovesEveryTagBelowIt) {
  Build();
  ASSERT_TRUE(tree.ToggleNodeTag(Node("a/a1/deep/")));
  ASSERT_TRUE(tree.ToggleNodeTag(Node("a/a3/")));
  ASSERT_TRUE(tree.ToggleNodeTag(Node("b/")));
  EXPECT_EQ(Tagged(), QStringList({"a/a1/deep/", "a/a3/", "b/"}));
  EXPECT_EQ(Node("a/").State, tgPartial);
  EXPECT_EQ(Node("a/a1/").State, tgPartial);

  ASSERT_TRUE(tree.ToggleNodeTag(Node("a/")));
  EXPECT_EQ(Tagged(), QStringList({"b/"}));
  for (const char* rel : {"a/", "a/a1/", "a/a1/deep/", "a/a3/"}) EXPECT_EQ(Node(rel).State, tgUntagged) << rel;
  EXPECT_EQ(tree.Root()->State, tgPartial);

  // Untagging a tagged folder takes the tags below it too.
  entry.SubDirList.Add(root + "b/inner/", false);
  ASSERT_TRUE(tree.ToggleNodeTag(Node("b/")));
  EXPECT_TRUE(Tagged().isEmpty());
  EXPECT_EQ(tree.Root()->State, tgUntagged);
}

// The root has no tag of its own in the list. Toggling it stores its three children, which is why
// it shows as partial even with all of them tagged, and why the next toggle clears.
TEST_F(TagEngine, TheTopNodeTagsEveryFirstLevelFolderAndThenClearsAll) {
  Build();
  ASSERT_TRUE(tree.ToggleNodeTag(*tree.Root()));
  EXPECT_EQ(Tagged(), QStringList({"a/", "b/", "c/"}));
  EXPECT_EQ(tree.Root()->State, tgPartial);
  EXPECT_EQ(Node("a/a2/").State, tgTagged);

  ASSERT_TRUE(tree.ToggleNodeTag(Node("b/")));  // a hand change in between
  ASSERT_TRUE(tree.ToggleNodeTag(*tree.Root()));
  EXPECT_TRUE(Tagged().isEmpty());
  for (const char* rel : {"a/", "a/a2/", "b/", "c/"}) EXPECT_EQ(Node(rel).State, tgUntagged) << rel;
  EXPECT_EQ(tree.Image(*tree.Root()), 0);
}

// The mode only picks the pictures: partial goes from 2 to 4 and tagged from 1 to 3, and 0 stays
// for untagged. Changing it means building again over the same list, which must come through
// unchanged.
TEST_F(TagEngine, TheModeChangesTheImagesAndKeepsTheTags) {
  Build();
  ASSERT_TRUE(tree.ToggleNodeTag(Node("a/a2/")));
  const QStringList tags = Tagged();
  Build(true);
  EXPECT_EQ(Tagged(), tags);
  EXPECT_EQ(tree.Image(Node("a/")), 4);
  EXPECT_EQ(tree.Image(Node("a/a2/")), 3);
  EXPECT_EQ(tree.Image(Node("b/")), 0);
  Build(false);
  EXPECT_EQ(tree.Image(Node("a/")), 2);
  EXPECT_EQ(tree.Image(Node("a/a2/")), 1);
}

TEST_F(TagEngine, AFilesOnlyRootIsLockedAndHasNoSubfolders) {
  // A tag from before the entry became files-only. It is not shown, but neither building nor the
  // refused toggle may remove it.
  entry.SubDirList.Add(root + "a/", false);
  Build(false, true);
  ASSERT_NE(tree.Root(), nullptr);
  EXPECT_TRUE(tree.Root()->Children.empty());
  EXPECT_EQ(tree.Image(*tree.Root()), 1);
  EXPECT_FALSE(tree.ToggleNodeTag(*tree.Root()));
  EXPECT_EQ(Tagged(), QStringList({"a/"}));
  tree.Clear();
  EXPECT_EQ(tree.Root(), nullptr);
}

TEST_F(TagEngine, AHandChangeTurnsMaskTagsIntoStoredTags) {
  TVkSettings prefs = FactorySettings();
  TBackupTask task(prefs);
  // An entry owned by the task, not the one of the fixture, because SaveTaskFile is to write it.
  task.SourceList.push_back(std::make_unique<TExtensionList>(NewPeriod(), sdmNormal));
  TExtensionList& e = *task.SourceList.front();
  e.SPath = e.VPath = tmp.path();
  e.DirMask = QStringList({"ax"});
  ASSERT_TRUE(QDir().mkpath(tmp.file("ax")));
  task.ApplyDirMasks(e);
  ASSERT_EQ(e.SubDirList.Size(), 1u);
  EXPECT_TRUE(e.SubDirList.Items()[0].ByMask);

  tree.Build(tmp.path(), &e.SubDirList, false, false, false);
  ASSERT_TRUE(tree.ToggleNodeTag(*tree.Find(root + "c/")));
  // Clears the masks and the ByMask marks together. Were the marks left, the next run of
  // ApplyDirMasks would find no mask for "ax/" and drop its tag.
  MakeTagsManual(e);
  EXPECT_TRUE(e.DirMask.isEmpty());
  for (const TSubDirItem& item : e.SubDirList.Items()) EXPECT_FALSE(item.ByMask) << item.Path.toStdString();

  const QString file = tmp.file("task.vkj");
  ASSERT_TRUE(task.SaveTaskFile(file));
  const QByteArray bytes = ReadWholeFile(file);
  ASSERT_GE(bytes.size(), 2);
  // The file is UTF-16 behind a two-byte mark: the text starts at byte 2 and has (size - 2) / 2
  // units.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.contains("DirFilter=\r\n")) << text.toStdString();
  // Tags are saved relative to the source folder and numbered from 000; the tag made by the mask
  // and the one made by hand look alike.
  EXPECT_TRUE(text.contains("SubDir000=ax/\r\nSubDir001=c/\r\nSubCount=2\r\n")) << text.toStdString();
}

class DirMasks : public TagEngine {
 protected:
  // Sets the masks and walks the folders; with tag false, matching folders lose their tags
  // instead.
  QStringList Apply(const QStringList& masks, bool tag = true) {
    entry.DirMask = masks;
    task.ApplyDirMasks(entry, tag);
    return Tagged();
  }
  // Declared ahead of task, which is constructed from it.
  TVkSettings prefs = FactorySettings();
  TBackupTask task{prefs};
};

// Each row tells one kind of mask from another. "xtemp" and "cachez" are there to be passed over:
// "^" keeps the first out, and the full folder name "cache/" the second.
TEST_F(DirMasks, MaskKinds) {
  for (const char* d : {"#old", "old", "temp", "tmp", "xtemp", "x/cache", "y/z/cache", "cachez", "c/TMP/inner"})
    ASSERT_TRUE(QDir().mkpath(tmp.file(d)));
  struct {
    const char* name;
    QStringList masks;
    QStringList tagged;
  } cases[] = {
      {"double hash is a literal hash", {"##old"}, {"#old/"}},
      {"hash starts a regular expression", {"#^te?mp$"}, {"c/TMP/", "temp/", "tmp/"}},
      {"a mask with a slash matches the full path", {"*/cache/"}, {"x/cache/", "y/z/cache/"}},
      {"an invalid expression is skipped", {"#te(mp", "#", "b"}, {"b/"}},
      {"a plain mask ignores case and stops at the match", {"A*"}, {"a/"}},
  };
  for (const auto& c : cases) {
    // Each row starts from an empty list, so the tags found come from its own masks.
    entry.SubDirList.Clear();
    EXPECT_EQ(Apply(c.masks), c.tagged) << c.name;
    for (const TSubDirItem& item : entry.SubDirList.Items()) EXPECT_TRUE(item.ByMask) << c.name;
  }
}

TEST_F(DirMasks, UntaggingRemovesTheTagsOfMatchingFoldersOnly) {
  entry.SubDirList.Add(root + "a/a1/", false);
  entry.SubDirList.Add(root + "b/", false);
  EXPECT_EQ(Apply({"a*"}), QStringList({"a/", "a/a1/", "b/"}));  // the walk stops at "a/"
  // "a/a1/" fits "a*" as well but keeps its tag, because the walk does not go below the matching
  // "a/".
  EXPECT_EQ(Apply({"a*"}, false), QStringList({"a/a1/", "b/"}));
  // Untagging does not spare tags set by hand: "a/a1/" was added as one.
  EXPECT_EQ(Apply({"a1"}, false), QStringList({"b/"}));
  // Tagging again drops the mask tags of masks no longer there.
  EXPECT_EQ(Apply({"c"}), QStringList({"b/", "c/"}));
  // With no masks left, "c/" goes because a mask made it, and "b/" stays because it was set by
  // hand.
  EXPECT_EQ(Apply({}), QStringList({"b/"}));
}

// Three links lead back to a folder above themselves: "up" to its parent, "top" to the root and
// "rel" by a relative path. "side" and "back" join "a" and "b" in a ring. A link is left out if
// its target lies on the way down to it, which is what ends the reading.
TEST_F(DirMasks, ALinkToItsOwnParentIsNotShownAndNothingLoops) {
  ASSERT_EQ(CreateSymbolicLink(tmp.file("a/up"), tmp.file("a")), 0);
  ASSERT_EQ(CreateSymbolicLink(tmp.file("a/a1/top"), tmp.path()), 0);
  ASSERT_EQ(CreateSymbolicLink(tmp.file("a/a1/deep/rel"), ".."), 0);
  ASSERT_EQ(CreateSymbolicLink(tmp.file("a/side"), tmp.file("b")), 0);
  ASSERT_EQ(CreateSymbolicLink(tmp.file("b/back"), tmp.file("a")), 0);
  Build();
  EXPECT_EQ(Read("a/").Children.size(), 4u);  // a1, a2, a3, side
  EXPECT_EQ(tree.Find(root + "a/up/"), nullptr);
  EXPECT_EQ(Read("a/a1/").Children.size(), 1u);
  EXPECT_TRUE(Read("a/a1/deep/").Children.empty());
  TTagNode& side = Node("a/side/");
  EXPECT_EQ(side.RepType, rtSymbolic);
  // The target is kept with a slash at the end, like the other folder paths.
  EXPECT_EQ(side.LinkName, root + "b/");
  // Links have pictures of their own, 8 untagged and 9 tagged.
  EXPECT_EQ(tree.Image(side), 8);
  // Through the link, the way back to "a" leads to a folder on the way down.
  tree.Expand(side);
  EXPECT_TRUE(side.Children.empty());
  ASSERT_TRUE(tree.ToggleNodeTag(side));
  EXPECT_EQ(tree.Image(side), 9);
  EXPECT_EQ(tree.Image(Node("a/")), 2);

  // Without links none of them shows; the mask walk follows them as the run
  // does, and ends.
  tree.Build(tmp.path(), &entry.SubDirList, false, false, false);
  EXPECT_EQ(Read("a/").Children.size(), 3u);
  // Makes the mask walk follow links; it takes this from the task, not from the way the tree was
  // built.
  task.Task.Scanning.UseJunctions = true;
  entry.SubDirList.Clear();
  // The same folder turns up twice, directly and through "b/back". There is no third path by
  // "a/side/back", since that link leads to "a", which is already on the way down.
  EXPECT_EQ(Apply({"deep"}), QStringList({"a/a1/deep/", "b/back/a1/deep/"}));
}

}  // namespace
