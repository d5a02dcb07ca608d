// The editor's source entries as data: availability, list texts, moving,
// sorting, and chosen files grouped by folder.
#include "editor/source_list.h"

#include <gtest/gtest.h>

#include <QDir>

#include "foundation/text_filter.h"
#include "platform/name_codec.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "task/time_period.h"

namespace {

// An entry whose stored and shown paths are the same, with a fresh period.
std::unique_ptr<TExtensionList> Entry(const QString& path, TSubDirMode mode = sdmNormal) {
  auto entry = std::make_unique<TExtensionList>(NewPeriod(), mode);
  entry->SPath = entry->VPath = path;
  return entry;
}

QStringList Paths(const TSourceEntries& entries) {
  QStringList paths;
  for (const auto& e : entries) paths << e->VPath;
  return paths;
}

// MoveSource returns the new index of the entry, or -1 if there is no such entry or no room in
// that direction, as for the first one moved up. An empty list must be accepted by both functions.
TEST(SourceList, MovingAndSorting) {
  TSourceEntries entries;
  EXPECT_EQ(MoveSource(entries, 0, 1), -1);
  EXPECT_EQ(MoveSource(entries, -1, 1), -1);
  SortSources(entries, [](const TExtensionList& e) { return e.VPath; });
  EXPECT_TRUE(entries.empty());

  for (const char* p : {"/b", "/A", "/c", "/a"}) entries.push_back(Entry(p));
  EXPECT_EQ(MoveSource(entries, 0, -1), -1);
  EXPECT_EQ(MoveSource(entries, 3, 1), -1);
  // "/c" changes places with "/a" below it and is now found at 3; the editor can keep it selected
  // by that index.
  EXPECT_EQ(MoveSource(entries, 2, 1), 3);
  EXPECT_EQ(Paths(entries), QStringList({"/b", "/A", "/a", "/c"}));
  EXPECT_EQ(MoveSource(entries, 1, -1), 0);
  EXPECT_EQ(Paths(entries), QStringList({"/A", "/b", "/a", "/c"}));
  // Case does not order; equal keys keep their order.
  SortSources(entries, [](const TExtensionList& e) { return e.VPath; });
  EXPECT_EQ(Paths(entries), QStringList({"/A", "/a", "/b", "/c"}));
}

TEST(SourceList, TextsShortenThePathOnly) {
  const QString info = " [all]";
  // Stands for the measuring of the list column: a text fits if it has at most n characters. n is
  // copied, since the inner lambda is used after the outer call has ended.
  const auto within = [](int n) { return [n](const QString& s) { return s.size() <= n; }; };
  EXPECT_EQ(FitSourceText("/home/user/data", info, within(100)), "/home/user/data [all]");
  const QString fitted = FitSourceText("/home/user/projects/2025/report", info, within(30));
  // The limit covers path and info together: with 6 characters for " [all]", at most 24 are left
  // for the path.
  EXPECT_LE(fitted.size(), 30);
  EXPECT_TRUE(fitted.contains("...")) << fitted.toStdString();
  EXPECT_TRUE(fitted.endsWith("/report [all]")) << fitted.toStdString();
  EXPECT_TRUE(fitted.startsWith("/home/")) << fitted.toStdString();
  // Nothing fits: shortened as far as it goes, the info kept whole, and the loop ends.
  const QString least = FitSourceText("/home/user/projects/2025/report", info, within(0));
  EXPECT_TRUE(least.startsWith("...") && least.endsWith(info)) << least.toStdString();
  // The info takes 6 characters, so no more than 5 remain of the path.
  EXPECT_LT(least.size(), 12);
}

// The returned indices are the entries whose state changed, not those that are unavailable. An
// entry counts as available if its folder exists and the source check returns 0.
TEST(SourceAvailability, FollowsTheFolderAndTheSourceCheck) {
  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  TBackupTask task(prefs);
  bool reachable = true;
  // Refers to reachable, so later steps can change the answer without a new callback. The update
  // must also ask without prompting, as it runs unasked.
  task.CheckSourceDir = [&reachable](const QString& dir, const QString&, bool prompt, QString& fullDir) {
    EXPECT_FALSE(prompt);
    fullDir = dir;
    return reachable ? 0 : kSourceNotAvailable;
  };
  const QString a = tmp.file("a"), b = tmp.file("b");
  QDir().mkpath(a);
  QDir().mkpath(b);
  task.SourceList.push_back(Entry(a));
  task.SourceList.push_back(Entry(b));
  // Set by hand to match the disk, so the first update has no change to report.
  task.SourceList[0]->IsAvailable = task.SourceList[1]->IsAvailable = true;
  EXPECT_TRUE(UpdateSourceAvailability(task).empty());
  ASSERT_TRUE(QDir(b).removeRecursively());
  EXPECT_EQ(UpdateSourceAvailability(task), std::vector<int>{1});
  EXPECT_TRUE(task.SourceList[0]->IsAvailable);
  EXPECT_FALSE(task.SourceList[1]->IsAvailable);
  reachable = false;
  // Entry 1 is unavailable too, but was so before and is not reported again.
  EXPECT_EQ(UpdateSourceAvailability(task), std::vector<int>{0});
  EXPECT_FALSE(task.SourceList[0]->IsAvailable);
  reachable = true;
  QDir().mkpath(b);
  // The check answers 0 and the folder is back, so both entries change at once.
  EXPECT_EQ(UpdateSourceAvailability(task), (std::vector<int>{0, 1}));
  // Without a source check nothing can be reached.
  task.CheckSourceDir = nullptr;
  EXPECT_EQ(UpdateSourceAvailability(task), (std::vector<int>{0, 1}));
}

// The limit itself still counts as small enough; the manual scan starts one above it.
TEST(SourceList, ManualScanAboveTheLimit) {
  auto entry = Entry("/x");
  entry->TCount = kAutoScanLimit;
  EXPECT_FALSE(NeedsManualScan(*entry));
  entry->TCount = kAutoScanLimit + 1;
  EXPECT_TRUE(NeedsManualScan(*entry));
}

// Groups come in the order in which their folders first appear. The second "/d1/a.txt" is dropped,
// while the same name under "/d2" is a file of its own. A file directly below the root gets "/" as
// its folder, not an empty text.
TEST(SourceDrop, FilesAreGroupedByTheirFolders) {
  const auto groups = GroupFilesByFolder({"/d1/a.txt", "/d2/a.txt", "/d1/b", "/d1/a.txt", "/top"});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].Dir, "/d1");
  EXPECT_EQ(groups[0].Names, QStringList({"a.txt", "b"}));
  EXPECT_EQ(groups[1].Dir, "/d2");
  EXPECT_EQ(groups[1].Names, QStringList({"a.txt"}));
  EXPECT_EQ(groups[2].Dir, "/");
  EXPECT_EQ(groups[2].Names, QStringList({"top"}));
}

// The filter of a files-only entry takes the chosen names and no other name
// of the folder, whatever bytes the names hold.
TEST(SourceDrop, FilterSelectsExactlyTheChosenNames) {
  // A byte that is not valid UTF-8, a control character, a blank, a comma, a quote and a line
  // break in one name. The blank after \x01 also ends the escape; an "e" there would be read as a
  // further hex digit.
  const QString odd = DecodeFileName(QByteArray("r\xff\x01 e,\"n"));
  struct Case {
    QStringList chosen;
    QStringList others;
    // Whether the filter has to be a regular expression. Names with characters that mean something
    // in a mask, such as "*", "|" or a leading "!", need one; ordinary names and even the odd one
    // do not.
    bool regular;
  };
  const Case cases[] = {
      {{"a.txt", "b.doc", odd}, {"a.txt.bak", "c.txt", "b"}, false},
      {{"a|b", "x*"}, {"a", "b", "xy", "x"}, true},
      {{"[1].txt", "!neg", "+all"}, {"1.txt", "neg", "all", "other"}, true},
      {{"q?.txt", "dot.name"}, {"qa.txt", "dotxname"}, true},
  };
  // others holds near misses: "x*" taken as a mask would let "xy" in, and an unescaped dot in
  // "dot.name" would let "dotxname" in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.join(' ').toStdString());
    const TFilesFilter f = FilesFilter(c.chosen);
    EXPECT_EQ(f.Regular, c.regular);
    auto entry = Entry("/d", sdmFiles);
    // Regular and Text belong together: the same text read in the other way would select other
    // names.
    entry->FFilter->SetRegular(f.Regular);
    entry->FFilter->SetFilter(f.Text);
    entry->FFilter->SetMode(fmInclude);
    for (const QString& name : c.chosen) EXPECT_TRUE(entry->FFilter->MatchesFilter(name)) << name.toStdString();
    for (const QString& name : c.others) EXPECT_FALSE(entry->FFilter->MatchesFilter(name)) << name.toStdString();
  }
}

}  // namespace
