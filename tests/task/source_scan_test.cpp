/*
 * Tests the walk over a source folder: the scan that counts files and bytes per type, and the
 * listing that previews which files an entry takes or leaves out. The tests run against a small
 * tree built afresh in a temporary folder, so the expected numbers can be added up from the sizes
 * in SetUp. They add entries to the task, set their rules and compare counters, lists or the
 * folders reported to a fake status window. That window also lets a test cancel a scan or alter
 * the tree while it is being walked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "task/backup_task.h"
#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"
#include "task/status_view.h"
#include "task/task_editor.h"

namespace {

// A status window whose cancel button is pressed at the Nth look at it.
class TFakeStatus : public StatusView {
 public:
  void ShowStatus(const QString& title, const QString&, bool allowBreak, int) override {
    Title = title;
    AllowBreak = allowBreak;
    Shown = true;
  }
  void SetStatus(const QString& text) override {
    Folders << text;
    if (Entering) Entering(text);
  }
  void SetInfo(const QString& text) override { Info = text; }
  // With StopAt at 0 the second half is not evaluated, so looks are not counted. From the Nth look
  // on the answer stays true, and the count is not reset between scans.
  bool Stopped() const override { return StopAt > 0 && ++looks_ >= StopAt; }
  void Close() override { Shown = false; }

  int StopAt = 0;  // 0: never
  std::function<void(const QString& folder)> Entering;  // at each folder the walk enters
  QString Title, Info;
  QStringList Folders;
  bool AllowBreak = false, Shown = false;

 private:
  mutable int looks_ = 0;
};

// Type key -> (files, bytes) of a list.
using TCounts = std::map<QString, std::pair<int, int64_t>>;
TCounts CountsOf(const TTypeList& list) {
  TCounts c;
  for (const TTypeItem& item : list) c[item.Key] = {item.Data.FileCount, item.Data.SizeCount};
  return c;
}

class SourceScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // root:      a.txt 10, b.TXT 20, README 5, c.log 7, .hidden 2
    // sub:       d.txt 100, e.jpg 50
    // sub/deep:  f.jpg 30, g.tmp 1
    // other:     h.txt 3
    Write("a.txt", 10);
    Write("b.TXT", 20);
    Write("README", 5);
    Write("c.log", 7);
    Write(".hidden", 2);
    Write("sub/d.txt", 100);
    Write("sub/e.jpg", 50);
    Write("sub/deep/f.jpg", 30);
    Write("sub/deep/g.tmp", 1);
    Write("other/h.txt", 3);
  }

  void Write(const char* rel, int size) { tmp.write(QStringLiteral("root/") + QString::fromUtf8(rel), QByteArray(size, 'x')); }
  QString Root() const { return tmp.file(QStringLiteral("root")); }
  QString In(const char* rel) const { return Root() + QLatin1Char('/') + QString::fromUtf8(rel); }
  void Link(const QString& target, const char* rel) {
    ASSERT_EQ(symlink(EncodeFileName(target).constData(), EncodeFileName(In(rel)).constData()), 0) << rel;
  }

  TExtensionList& AddEntry(TSubDirMode mode = sdmNormal) {
    // The list owns its entries through unique_ptr, so the returned reference stays valid when
    // later entries make the vector grow.
    form.SourceList.push_back(std::make_unique<TExtensionList>(NewPeriod(), mode));
    TExtensionList& e = *form.SourceList.back();
    e.SPath = e.VPath = Root();
    return e;
  }

  TLedgerSandbox ledger;
  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  // The task keeps using prefs after construction, so prefs must be declared before it and outlive
  // it.
  TBackupTask form{prefs};
};

}  // namespace

TEST_F(SourceScanTest, CountsPerTypeWithAndWithoutSubfolders) {
  TExtensionList& all = AddEntry();
  all.Exclude = MakeTypeList({"TMP"});
  ASSERT_TRUE(form.ScanSourceDir(all, false));
  // The whole tree holds 10 files and 228 bytes; leaving out g.tmp gives 9 files and 227 bytes.
  // TCount takes in both sides.
  EXPECT_EQ(all.TCount, 10);
  EXPECT_EQ(all.ICount, 9);
  EXPECT_EQ(all.IBytes, 227);
  EXPECT_EQ(all.ECount, 1);
  EXPECT_EQ(all.EBytes, 1);
  // TXT adds up a.txt, b.TXT, d.txt and h.txt (10 + 20 + 100 + 3 = 133), so upper and lower case
  // share one key. "<ohne>" collects names without an extension, and .hidden counts as type
  // HIDDEN.
  EXPECT_EQ(CountsOf(all.Include), (TCounts{{"TXT", {4, 133}},
                                            {"<ohne>", {1, 5}},
                                            {"LOG", {1, 7}},
                                            {"HIDDEN", {1, 2}},
                                            {"JPG", {2, 80}}}));
  EXPECT_EQ(CountsOf(all.Exclude), (TCounts{{"TMP", {1, 1}}}));
  // Subfolders come before their parent's files, so the root's own types come last.
  EXPECT_LT(FindTypeKey(all.Include, QStringLiteral("JPG")), FindTypeKey(all.Include, QStringLiteral("LOG")));
  EXPECT_LT(FindTypeKey(all.Include, QStringLiteral("JPG")), FindTypeKey(all.Include, QStringLiteral("<ohne>")));
  for (size_t i = 0; i < all.Include.size(); ++i) EXPECT_EQ(all.Include[i].Data.Index, int(i));

  // In this mode the walk stays in the root folder: 10 + 20 + 5 + 7 + 2 = 44 bytes in 5 files.
  TExtensionList& top = AddEntry(sdmPortable);
  ASSERT_TRUE(form.ScanSourceDir(top, false));
  EXPECT_EQ(top.TCount, 5);
  EXPECT_EQ(top.ICount, 5);
  EXPECT_EQ(top.IBytes, 44);
  EXPECT_EQ(CountsOf(top.Include)[QStringLiteral("TXT")], std::make_pair(2, int64_t(30)));
}

TEST_F(SourceScanTest, IncludeModeTypeFilterAndRules) {
  TExtensionList& e = AddEntry();
  e.InclMode = buInclude;
  e.Include = MakeTypeList({"TXT", "DOC"});
  e.SizeLimits = {szLarger, 10, 0};  // files of 10 bytes and less fail the rules
  ASSERT_TRUE(form.ScanSourceDir(e, false));
  EXPECT_EQ(e.ICount, 2);  // b.TXT and d.txt
  EXPECT_EQ(e.IBytes, 120);
  // a.txt has exactly 10 bytes and h.txt has 3, so neither is larger than the limit. DOC has no
  // file in the tree but keeps its place in the list with zero counts.
  EXPECT_EQ(CountsOf(e.Include), (TCounts{{"TXT", {2, 120}}, {"DOC", {0, 0}}}));
  // New types go to the excluded list, with zero counts when no file passes the rules.
  EXPECT_EQ(CountsOf(e.Exclude),
            (TCounts{{"JPG", {2, 80}}, {"TMP", {0, 0}}, {"<ohne>", {0, 0}}, {"LOG", {0, 0}}, {"HIDDEN", {0, 0}}}));
  // The excluded files are e.jpg and f.jpg. Files that fail the size rule appear in neither ICount
  // nor ECount, yet TCount still holds all ten.
  EXPECT_EQ(e.ECount, 2);
  EXPECT_EQ(e.TCount, 10);

  // A type filter discards the lists and sorts every type found anew.
  e.SizeLimits = {};
  e.EFilter->SetMode(fmInclude);
  e.EFilter->SetFilter(QStringLiteral("JPG|TMP"));
  ASSERT_TRUE(form.ScanSourceDir(e, false));
  // The scan itself switches the entry from buInclude to buExclude as it rebuilds both lists: JPG
  // and TMP go to Include, the other types found to Exclude. DOC, which no file has, disappears.
  EXPECT_EQ(e.InclMode, buExclude);
  EXPECT_EQ(CountsOf(e.Include), (TCounts{{"JPG", {2, 80}}, {"TMP", {1, 1}}}));
  EXPECT_EQ(CountsOf(e.Exclude),
            (TCounts{{"TXT", {4, 133}}, {"<ohne>", {1, 5}}, {"LOG", {1, 7}}, {"HIDDEN", {1, 2}}}));
  EXPECT_EQ(e.ICount, 3);
  EXPECT_EQ(e.ECount, 7);
}

TEST_F(SourceScanTest, ArchiveBitRuleReadsTheLedger) {
  ASSERT_EQ(ChangeFileAttr(In("a.txt"), faArchive, true, true), 0);  // a.txt is backed up already
  TExtensionList& e = AddEntry();
  // The expected totals are those of the tree with or without a.txt: 228 bytes in all, 218 without
  // it, 10 for it alone. The entry is reused, so each scan must start its counters again.
  for (const auto& [mode, count, bytes] : {std::tuple{amIgnore, 10, int64_t(228)}, std::tuple{amInclude, 9, int64_t(218)},
                                           std::tuple{amExclude, 1, int64_t(10)}}) {
    e.Attributes.Archive = mode;
    ASSERT_TRUE(form.ScanSourceDir(e, false));
    EXPECT_EQ(e.ICount + e.ECount, count) << int(mode);
    EXPECT_EQ(e.IBytes + e.EBytes, bytes) << int(mode);
  }
}

TEST_F(SourceScanTest, TaggedAndExcludedSubfolders) {
  // The sums follow from SetUp: sub/ itself holds d.txt and e.jpg (150 bytes), sub/deep/ holds
  // f.jpg and g.tmp (31). Tagging only the deep folder gives 31, tagging both gives 181. Excluding
  // sub/ takes its subfolder away too and leaves 228 - 181 = 47.
  struct {
    const char* what;
    bool includeDirs;
    std::vector<const char*> listed;
    int files;
    int64_t bytes;
  } cases[] = {
      {"only tagged, none tagged", true, {}, 0, 0},
      {"only tagged, deep folder", true, {"sub/deep/"}, 2, 31},
      {"only tagged, folder and the one below", true, {"sub/", "sub/deep/"}, 4, 181},
      {"all but excluded, none excluded", false, {}, 10, 228},
      {"all but excluded, sub", false, {"sub/"}, 6, 47},
      {"all but excluded, deep folder", false, {"sub/deep/"}, 8, 197},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TExtensionList& e = AddEntry();
    e.IncludeDirs = c.includeDirs;
    for (const char* rel : c.listed) e.SubDirList.Add(In(rel), false);
    ASSERT_TRUE(form.ScanSourceDir(e, false));
    EXPECT_EQ(e.ICount, c.files);
    EXPECT_EQ(e.IBytes, c.bytes);
    EXPECT_EQ(e.TCount, c.files);  // files of folders not taken are not seen at all
  }
}

TEST_F(SourceScanTest, LinksAreFollowedOnlyWhenAllowedAndNeverIntoLoops) {
  TTempDir outside;
  outside.write(QStringLiteral("o.txt"), QByteArray(1000, 'o'));
  Link(Root(), "sub/back-to-root");    // a loop to the entry's root
  Link(In("sub"), "sub/deep/up");      // a loop to a folder further up
  Link(outside.path(), "other/ext");   // a plain link out of the tree
  Link(In("other"), "sub/deep/side");  // other/ once more, which in turn has no loop
  Link(In("sub/deep"), "other/cross");  // ... but other/cross/side/cross/... would go round

  TExtensionList& e = AddEntry();
  ASSERT_TRUE(form.ScanSourceDir(e, false));
  EXPECT_EQ(e.ICount, 10) << "links are not followed without AllowJunctions";
  EXPECT_EQ(e.IBytes, 228);

  form.Task.Scanning.UseJunctions = true;
  TFakeStatus status;
  form.StatusWindow = &status;
  ASSERT_TRUE(form.ScanSourceDir(e, true));
  // The tree, the outside folder through other/ext, and the folders reached
  // through the two side links: other/ (h.txt, ext/o.txt) below sub/deep/side,
  // sub/deep/ (f.jpg, g.tmp, and side/ again, which is open then) below other/cross.
  EXPECT_EQ(e.IBytes, 228 + 1000 + (3 + 1000) + (30 + 1));
  // One file comes from ext, two from sub/deep/side (h.txt and the outside o.txt) and two from
  // other/cross (f.jpg and g.tmp), which makes 15 in all.
  EXPECT_EQ(e.ICount, 10 + 1 + 2 + 2);
  for (const QString& walked : status.Folders) {
    // The root's own path is cut off first, so that letters in the temporary folder's name cannot
    // disturb the checks.
    const QString folder = walked.mid(Root().size());
    EXPECT_FALSE(folder.contains(QStringLiteral("back-to-root"))) << qPrintable(folder);
    EXPECT_FALSE(folder.contains(QStringLiteral("/up/"))) << qPrintable(folder);
    // The links side and cross lead into each other's parent, so a path with both, or with one of
    // them twice, would mean that a folder still open was entered again.
    EXPECT_LE(folder.count(QStringLiteral("side")) + folder.count(QStringLiteral("cross")), 1) << qPrintable(folder);
  }
}

TEST_F(SourceScanTest, AFolderSwappedForALinkWhileWalkedIsWalkedAsEntered) {
  // Another user swaps sub/ for a link to her own folder once the walk is in
  // it: the walk keeps to the folder it entered, the link leads nowhere.
  TTempDir planted;
  planted.write(QStringLiteral("p.txt"), QByteArray(1000, 'p'));
  planted.write(QStringLiteral("deep/q.jpg"), QByteArray(2000, 'q'));
  for (const bool followLinks : {false, true}) {
    SCOPED_TRACE(followLinks ? "links followed" : "links not followed");
    form.Task.Scanning.UseJunctions = followLinks;
    TExtensionList& e = AddEntry();
    TFakeStatus status;
    // Called through SetStatus for each folder announced; acting on sub/ alone makes the swap
    // happen once per scan.
    status.Entering = [&](const QString& folder) {
      if (folder != In("sub/")) return;
      // Renaming leaves the folder itself intact under a new name, so a walk that holds it open
      // can still read d.txt, e.jpg and deep/ there.
      ASSERT_EQ(::rename(EncodeFileName(In("sub")).constData(), EncodeFileName(In("sub.moved")).constData()), 0);
      Link(planted.path(), "sub");
    };
    form.StatusWindow = &status;
    ASSERT_TRUE(form.ScanSourceDir(e, true));
    EXPECT_EQ(e.TCount, 10);
    EXPECT_EQ(e.IBytes, 228);
    // unlink removes the link itself and not what it points to. Moving the real folder back gives
    // the second pass the same tree.
    ASSERT_EQ(::unlink(EncodeFileName(In("sub")).constData()), 0);
    ASSERT_EQ(::rename(EncodeFileName(In("sub.moved")).constData(), EncodeFileName(In("sub")).constData()), 0);
  }
}

TEST_F(SourceScanTest, StatusWindowShowsProgressAndItsCancelRestoresTheEntry) {
  TExtensionList& e = AddEntry();
  // Numbers that a scan of this tree does not give, so that old and new results cannot be
  // confused.
  e.ICount = 77;
  e.IBytes = 7777;
  e.Include = MakeTypeList({"OLD"});
  e.Include[0].Data.FileCount = 3;
  TFakeStatus status;
  form.StatusWindow = &status;

  ASSERT_TRUE(form.ScanSourceDir(e, true));
  EXPECT_EQ(status.Title, QStringLiteral("Vaultkeep - Scanning directories"));
  EXPECT_TRUE(status.AllowBreak);
  EXPECT_FALSE(status.Shown);  // closed at the end
  EXPECT_TRUE(status.Folders.contains(In("sub/deep/")));
  EXPECT_TRUE(status.Info.startsWith(QStringLiteral("Found: 10 files totaling "))) << qPrintable(status.Info);

  e.ICount = 77;
  e.IBytes = 7777;
  e.Include[0].Data.FileCount = 3;
  // The first scan ran with StopAt at 0 and counted no looks, so it is the fourth look of the
  // coming scan that cancels it.
  status.StopAt = 4;  // in the middle of the tree
  EXPECT_FALSE(form.ScanSourceDir(e, true));
  EXPECT_EQ(e.ICount, 77);
  EXPECT_EQ(e.IBytes, 7777);
  EXPECT_EQ(e.Include[0].Data.FileCount, 3);
  EXPECT_FALSE(status.Shown);

  TExtensionList& gone = AddEntry();
  gone.SPath = tmp.file(QStringLiteral("missing"));
  gone.ICount = 5;
  status.StopAt = 0;
  EXPECT_FALSE(form.ScanSourceDir(gone, false));
  EXPECT_EQ(gone.ICount, 5);
}

TEST_F(SourceScanTest, ScanSourceDirsStopsAtTheFirstFailure) {
  // Entry 0 is marked but not enabled, entry 1 is enabled but not marked, and entries 2 and 3 are
  // both. Entry 2 then gets a folder that does not exist.
  for (int i = 0; i < 4; ++i) {
    TExtensionList& e = AddEntry();
    e.ICount = -1;
    e.SyncCount = 9;
    e.DoUpdate = i != 1;
    e.Selected = i != 0;
  }
  form.SourceList[2]->SPath = tmp.file(QStringLiteral("missing"));
  // An editor that answers false to each question and counts how often it is told to show the
  // current entry.
  struct : TaskEditor {
    bool OpenTask(const QString&) override { return false; }
    bool CheckAndConfirmTask(const QString&) override { return false; }
    bool SaveTask() override { return false; }
    bool SaveTaskAs() override { return false; }
    void ShowTotals() override {}
    void ShowCurrentEntry() override { ++shown; }
    int shown = 0;
  } editor;
  form.Editor = &editor;
  int& shown = editor.shown;

  EXPECT_FALSE(form.ScanSourceDirs(false, false));
  EXPECT_EQ(form.SourceList[0]->ICount, 10);  // marked: scanned although not enabled
  EXPECT_FALSE(form.SourceList[0]->DoUpdate);
  EXPECT_EQ(form.SourceList[0]->SyncCount, 0u);
  EXPECT_EQ(form.SourceList[1]->ICount, -1);  // not marked, and not all enabled ones asked for
  EXPECT_EQ(form.SourceList[1]->SyncCount, 9u);
  EXPECT_TRUE(form.SourceList[2]->DoUpdate);  // failed
  EXPECT_EQ(form.SourceList[3]->ICount, -1);  // never reached
  EXPECT_TRUE(form.SourceList[3]->DoUpdate);
  EXPECT_EQ(shown, 0);

  form.SourceList[2]->SPath = Root();
  // The first argument asks for the enabled entries as well as the marked ones, which now brings
  // in entry 1.
  EXPECT_TRUE(form.ScanSourceDirs(true, false));
  for (const auto& e : form.SourceList) {
    EXPECT_EQ(e->ICount, 10);
    EXPECT_FALSE(e->DoUpdate);
  }
  EXPECT_EQ(shown, 1);
}

namespace {

// Folder line -> the names listed below it, sorted; checks each folder line's count.
std::map<QString, QStringList> Listing(const std::vector<TSelectionLine>& lines) {
  std::map<QString, QStringList> folders;
  QString current;
  int expected = 0;
  // A line that starts with a blank is a file of the folder line above it. A folder's count can be
  // checked only when the next folder line arrives, so the last folder is checked after the loop.
  for (const TSelectionLine& line : lines) {
    if (line.Text.startsWith(QLatin1Char(' '))) {
      folders[current] << line.Text.mid(1).section(QLatin1Char('|'), 0, 0);
      continue;
    }
    if (!current.isEmpty()) {
      EXPECT_EQ(folders[current].size(), expected) << qPrintable(current);
    }
    current = line.Text;
    expected = line.Files;
    // Creates the entry even if no file follows, so that empty folders and folders not taken show
    // up in the result.
    folders[current];
  }
  if (!current.isEmpty()) {
    EXPECT_EQ(folders[current].size(), expected) << qPrintable(current);
  }
  for (auto& [folder, names] : folders) names.sort();
  return folders;
}

}  // namespace

TEST_F(SourceScanTest, SelectionListings) {
  // The lock file in the root must turn up in neither listing and in no count: 9 files and 227
  // bytes are the tree without g.tmp.
  tmp.write(QStringLiteral("root/Vaultkeep.LOCK"), "lock");
  TExtensionList& e = AddEntry();
  e.Exclude = MakeTypeList({"TMP"});
  auto list = [&](bool showExcluded, bool useArchive, bool fullPaths = false) {
    std::vector<TSelectionLine> lines;
    int count = 0;
    int64_t size = 0;
    form.ListSelection(Root(), QString(), QString(), false, showExcluded, fullPaths, useArchive, count, size, lines, e);
    return std::make_tuple(Listing(lines), count, size, lines);
  };
  using TListing = std::map<QString, QStringList>;

  auto [selection, count, size, lines] = list(false, false);
  EXPECT_EQ(selection, (TListing{{"*./", {".hidden", "README", "a.txt", "b.TXT", "c.log"}},
                                 {"*./sub", {"d.txt", "e.jpg"}},
                                 {"*./sub/deep", {"f.jpg"}},
                                 {"*./other", {"h.txt"}}}));
  EXPECT_EQ(count, 9);
  EXPECT_EQ(size, 227);
  const auto aLine = std::find_if(lines.begin(), lines.end(), [](const TSelectionLine& l) {
    return l.Text.startsWith(QStringLiteral(" a.txt|"));
  });
  ASSERT_NE(aLine, lines.end());
  EXPECT_TRUE(aLine->Text.endsWith(QLatin1Char('|') + form.SizeText(10))) << qPrintable(aLine->Text);

  // With full paths the folder lines carry the whole path after the mark, and folders with nothing
  // to show are still listed.
  auto [excluded, xCount, xSize, xLines] = list(true, false, true);
  EXPECT_EQ(excluded, (TListing{{QLatin1Char('*') + Root(), {}},
                                {QLatin1Char('*') + In("sub"), {}},
                                {QLatin1Char('*') + In("sub/deep"), {"g.tmp"}},
                                {QLatin1Char('*') + In("other"), {}}}));
  EXPECT_EQ(xCount, 1);

  // Only sub/deep tagged: the folders above it are shown as not taken.
  e.IncludeDirs = true;
  e.SubDirList.Add(In("sub/deep/"), false);
  EXPECT_EQ(std::get<0>(list(false, false)),
            (TListing{{"#./", {}}, {"#./sub", {}}, {"*./sub/deep", {"f.jpg"}}, {"#./other", {}}}));
  e.IncludeDirs = false;  // now sub/deep is left out, with what lies below it
  EXPECT_EQ(std::get<0>(list(false, false)),
            (TListing{{"*./", {".hidden", "README", "a.txt", "b.TXT", "c.log"}},
                      {"*./sub", {"d.txt", "e.jpg"}},
                      {"#./sub/deep", {}},
                      {"*./other", {"h.txt"}}}));
  e.SubDirList.Clear();
}

TEST_F(SourceScanTest, SelectionListingByArchiveBitAndThroughLinks) {
  TExtensionList& e = AddEntry(sdmPortable);
  ASSERT_EQ(ChangeFileAttr(In("a.txt"), faArchive, true, true), 0);  // a.txt is backed up already
  auto names = [&](bool showExcluded, bool useArchive) {
    std::vector<TSelectionLine> lines;
    int count = 0;
    int64_t size = 0;
    form.ListSelection(Root(), QString(), QString(), false, showExcluded, false, useArchive, count, size, lines, e);
    return Listing(lines)[QStringLiteral("*./")];
  };
  const QStringList all{".hidden", "README", "a.txt", "b.TXT", "c.log"};
  // The settings are switched on one at a time; a.txt moves from the taken files to the left-out
  // ones once UseArch, ClearDest and the useArchive argument are all set.
  form.Task.Mode.UseArch = true;
  EXPECT_EQ(names(false, false), all) << "the archive bit counts only where the preview asks for it";
  EXPECT_EQ(names(false, true), all) << "and only in a mode that empties the destination or writes archives";
  form.Task.Mode.ClearDest = true;
  EXPECT_EQ(names(false, true), QStringList({".hidden", "README", "b.TXT", "c.log"}));
  EXPECT_EQ(names(true, true), QStringList({"a.txt"}));

  // Links: followed with AllowJunctions, never round in a loop.
  Link(Root(), "sub/back-to-root");
  Link(In("other"), "sub/deep/side");
  Link(In("sub/deep"), "other/cross");
  TExtensionList& tree = AddEntry();
  form.Task.Scanning.UseJunctions = true;
  std::vector<TSelectionLine> lines;
  int count = 0;
  int64_t size = 0;
  form.ListSelection(Root(), QString(), QString(), false, false, false, false, count, size, lines, tree);
  QStringList folders;
  for (const TSelectionLine& line : lines)
    if (!line.Text.startsWith(QLatin1Char(' '))) folders << line.Text;
  folders.sort();
  // other/cross is listed but not other/cross/side, because side leads back to other/, which is
  // still open; the same holds for sub/deep/side/cross.
  EXPECT_EQ(folders, QStringList({"*./", "*./other", "*./other/cross", "*./sub", "*./sub/deep", "*./sub/deep/side"}));
  // The ten files of the tree, then f.jpg and g.tmp through cross, then h.txt through side.
  EXPECT_EQ(count, 10 + 2 + 1);
}
