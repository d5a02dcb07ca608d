/*
 * Checks the rules that decide which files and folders a backup takes: type lists, size limits,
 * time periods, attributes, name filters and folder tags. The first tests try single rules on
 * tables of values at their edges; later ones combine them through MatchesFilters and
 * IsFileSelected, where a time slot from the command line can replace the entry's own. Most tests
 * work on file records made in memory, while those for the archive bit and for applying folder
 * masks use real files in a temporary directory.
 */
#include "task/file_selection.h"

#include <gtest/gtest.h>

#include "task/backup_task.h"
#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "program/vk_settings.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"

namespace {

TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDateTime(y, m, d, h, n, s, ms);
}

// The starting point of the tests, which then restrict only what they examine.
TExtensionList NewEntry() { return TExtensionList(NewPeriod(), sdmNormal); }

// The time of writing comes before the time of creation; the two have the same type, so a swap
// would compile unnoticed.
TFileInfo File(const char* name, int64_t size = 10, uint32_t attr = faArchive, TDateTime written = 0,
               TDateTime created = 0) {
  TFileInfo info;
  info.Name = QString::fromUtf8(name);
  info.Size = size;
  info.Attr = attr;
  info.DateTime = written;
  info.CreationTime = created;
  return info;
}

}  // namespace

TEST(FileSelection, TypeKeysAndLists) {
  TExtensionList e = NewEntry();
  // MatchesTypeList also hands back the key it compared: the text after the last dot in upper
  // case, so "archive.tar.Gz" gives "GZ". A name without a dot, or with nothing after it, gives
  // "<ohne>".
  QString key;
  EXPECT_TRUE(MatchesTypeList(QStringLiteral("README"), e, key));  // buExclude with an empty list: all pass
  EXPECT_EQ(key, QStringLiteral("<ohne>"));
  MatchesTypeList(QStringLiteral("name."), e, key);
  EXPECT_EQ(key, QStringLiteral("<ohne>"));
  MatchesTypeList(QStringLiteral("A.txt"), e, key);
  EXPECT_EQ(key, QStringLiteral("TXT"));
  MatchesTypeList(QStringLiteral("archive.tar.Gz"), e, key);
  EXPECT_EQ(key, QStringLiteral("GZ"));

  // "<ohne>" can stand in a list like any type, which is how Makefile is refused here.
  e.Exclude = MakeTypeList({"TMP", "<ohne>"});
  EXPECT_FALSE(MatchesTypeList(QStringLiteral("x.tmp"), e, key));
  EXPECT_FALSE(MatchesTypeList(QStringLiteral("Makefile"), e, key));
  EXPECT_TRUE(MatchesTypeList(QStringLiteral("a.TXT"), e, key));

  // From here Include decides. An empty list now lets nothing through, the reverse of an empty
  // Exclude.
  e.InclMode = buInclude;
  EXPECT_FALSE(MatchesTypeList(QStringLiteral("a.txt"), e, key));  // empty Include: nothing
  e.Include = MakeTypeList({"txt"});                                // keys compare without case
  EXPECT_TRUE(MatchesTypeList(QStringLiteral("A.txt"), e, key));
  EXPECT_TRUE(MatchesTypeList(QStringLiteral("a.TXT"), e, key));
  EXPECT_FALSE(MatchesTypeList(QStringLiteral("a.tmp"), e, key));
}

TEST(FileSelection, SizeLimits) {
  // "Smaller" and "larger" are strict, "between" includes both limits. A limit that the mode does
  // not use is ignored: 1001 passes "larger than 1000" although max is 0. The casts before the
  // shifts keep values such as 5 << 30 = 5368709120 from overflowing 32 bits.
  struct {
    const char* what;
    TSizeMode mode;
    int64_t min, max, size;
    bool passes;
  } cases[] = {
      {"all", szAll, 0, 0, int64_t(1) << 40, true},
      {"smaller: one below", szSmaller, 0, 1000, 999, true},
      {"smaller: equal is out", szSmaller, 0, 1000, 1000, false},
      {"larger: equal is out", szLarger, 1000, 0, 1000, false},
      {"larger: one above", szLarger, 1000, 0, 1001, true},
      {"between: both ends in", szBetween, 1000, 1000, 1000, true},
      {"between: below", szBetween, 1000, 2000, 999, false},
      {"between: above", szBetween, 1000, 2000, 2001, false},
      {"between: beyond 4 GiB", szBetween, int64_t(5) << 30, int64_t(6) << 30, int64_t(5) << 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MatchesSizeLimits({c.mode, c.min, c.max}, c.size), c.passes);
  }
}

TEST(FileSelection, TimeSlotsAtTheirEdges) {
  // The current day first, then the time of the last backup.
  const TSelectionTimes times{At(2024, 6, 15), At(2024, 6, 10, 12, 0, 0)};
  // Times count in days, so a millisecond is 1 / (24 * 60 * 60 * 1000).
  const TDateTime ms = 1.0 / 86400000;
  // The rows stand on both sides of each edge. A span runs to the end of its last day, so 31
  // January 23:59:59.999 is in, while "older" already stops at the start of that day. The last N
  // days begin at midnight N days before today (15 - 2 = 13 June) and have no upper end, so
  // tomorrow passes too; the previous days stop before today. "Since last backup" leaves out the
  // exact time of the backup.
  struct {
    const char* what;
    TTimeMode mode;
    int days;
    TDateTime t;
    bool passes;
  } cases[] = {
      {"all", tmAll, 0, At(1990, 1, 1), true},
      {"newer: at the start", tmNewer, 0, At(2024, 1, 1), true},
      {"newer: just before", tmNewer, 0, At(2024, 1, 1) - ms, false},
      {"older: at the end is out", tmOlder, 0, At(2024, 1, 31), false},
      {"older: just before", tmOlder, 0, At(2024, 1, 31) - ms, true},
      {"span: start", tmSpan, 0, At(2024, 1, 1), true},
      {"span: before the start", tmSpan, 0, At(2024, 1, 1) - ms, false},
      {"span: end of the last day", tmSpan, 0, At(2024, 1, 31, 23, 59, 59, 999), true},
      {"span: next day", tmSpan, 0, At(2024, 2, 1), false},
      {"today: at the day time", tmToday, 0, At(2024, 6, 15, 6, 0), true},
      {"today: before the day time", tmToday, 0, At(2024, 6, 15, 5, 59, 59, 999), false},
      {"last 0 days: today", tmLastDays, 0, At(2024, 6, 15, 0, 0, 0, 1), true},
      {"last 0 days: end of yesterday", tmLastDays, 0, At(2024, 6, 14, 23, 59, 59, 999), false},
      {"last 0 days: tomorrow", tmLastDays, 0, At(2024, 6, 16), true},
      {"last 2 days: start of the day before yesterday", tmLastDays, 2, At(2024, 6, 13), true},
      {"last 2 days: the day before", tmLastDays, 2, At(2024, 6, 12, 23, 0), false},
      {"previous 0 days: yesterday", tmPrevDays, 0, At(2024, 6, 14, 23, 59), true},
      {"previous 0 days: today", tmPrevDays, 0, At(2024, 6, 15), false},
      {"since last backup: at it", tmUpdate, 0, At(2024, 6, 10, 12, 0, 0), false},
      {"since last backup: after it", tmUpdate, 0, At(2024, 6, 10, 12, 0, 0) + ms, true},
      {"command line only: off", tmOff, 0, At(2024, 6, 15), false},
      {"command line only: error", tmError, 0, At(2024, 6, 15), false},
      {"command line only: unresolved prompt", tmPrompt, 0, At(2024, 6, 15), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The day time and both dates are the same for every row, which shows which modes heed them:
    // at 6:00 the day time cuts off "today", but "last 0 days" still takes a file from just after
    // midnight.
    TTimePeriod p;
    p.Mode = c.mode;
    p.Days = c.days;
    p.DayTime = EncodeTime(6, 0, 0, 0);
    p.Dat1 = At(2024, 1, 1);
    p.Dat2 = At(2024, 1, 31);
    EXPECT_EQ(TimeInPeriod(p, c.t, times), c.passes);
  }

  TTimePeriod update;
  update.Mode = tmUpdate;
  EXPECT_TRUE(TimeInPeriod(update, At(1980, 1, 1), {At(2024, 6, 15), 0}))  // no last backup known
      << "a task without a readable last backup takes every file";
}

TEST(FileSelection, TimeReferenceChoosesTheFileTime) {
  const TSelectionTimes times{At(2024, 6, 15), 0};
  TTimePeriod p;
  p.Mode = tmNewer;
  p.Dat1 = At(2024, 6, 1);
  // The start, 1 June, lies between the two times of each file: "a" was written before it and
  // created after it, "b" the other way round. So trModify and trCreate each take exactly one of
  // them, and not the same one.
  const TFileInfo oldWrite = File("a", 1, 0, At(2024, 5, 1), At(2024, 6, 2));
  const TFileInfo oldCreate = File("b", 1, 0, At(2024, 6, 2), At(2024, 5, 1));
  p.TmRef = trModify;
  EXPECT_FALSE(InTimePeriod(p, oldWrite, times));
  EXPECT_TRUE(InTimePeriod(p, oldCreate, times));
  p.TmRef = trCreate;
  EXPECT_TRUE(InTimePeriod(p, oldWrite, times));
  EXPECT_FALSE(InTimePeriod(p, oldCreate, times));
  p.TmRef = trBoth;  // either time may pass
  EXPECT_TRUE(InTimePeriod(p, oldWrite, times));
  EXPECT_TRUE(InTimePeriod(p, oldCreate, times));
  EXPECT_FALSE(InTimePeriod(p, File("c", 1, 0, At(2024, 5, 1), At(2024, 5, 1)), times));
}

TEST(FileSelection, AttributeRules) {
  // The rules stand in the order archive, read-only, hidden, system. amInclude demands the
  // attribute, amExclude forbids it and amIgnore leaves it open. All four must hold: a hidden file
  // with the archive bit fails once hidden is unwanted.
  struct {
    const char* what;
    TAttributes rules;
    uint32_t attr;
    bool passes;
  } cases[] = {
      {"all ignored", {}, faHidden | faSysFile | faReadOnly, true},
      {"archive wanted, present", {amInclude, amIgnore, amIgnore, amIgnore}, faArchive, true},
      {"archive wanted, missing", {amInclude, amIgnore, amIgnore, amIgnore}, faNormal, false},
      {"archive wanted, hidden unwanted: hidden file", {amInclude, amIgnore, amExclude, amIgnore},
       faArchive | faHidden, false},
      {"read-only unwanted", {amIgnore, amExclude, amIgnore, amIgnore}, faReadOnly | faArchive, false},
      {"read-only wanted", {amIgnore, amInclude, amIgnore, amIgnore}, faReadOnly, true},
      {"system unwanted, plain file", {amIgnore, amIgnore, amIgnore, amExclude}, faArchive, true},
      {"system wanted", {amIgnore, amIgnore, amIgnore, amInclude}, faArchive, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MatchesAttributes(c.rules, c.attr), c.passes);
  }
}

TEST(FileSelection, ArchiveBitComesFromTheLedger) {
  TLedgerSandbox ledger;
  TTempDir tmp;
  const QString path = tmp.write(QStringLiteral("doc.txt"), "data");
  TExtensionList e = NewEntry();
  e.Attributes.Archive = amInclude;
  // Looks the file up anew at each call, so that the second check sees the attribute changed in
  // between.
  auto listed = [&] {
    TSearchRec sr;
    EXPECT_EQ(FindFirst(path, faAnyFileNoDirs, sr), 0);
    TFileInfo info;
    SearchRecToFileInfo(sr, info);
    return info;
  };
  // tmOff stands for no slot on the command line, so the entry's own period applies. With name,
  // size and type unchanged, only the archive bit can turn the result.
  TTimePeriod none{tmOff};
  EXPECT_TRUE(MatchesFilters(QStringLiteral("doc.txt"), listed(), e, none, {}));
  ASSERT_EQ(ChangeFileAttr(path, faArchive, true, true), 0);  // backed up: the bit is reset
  EXPECT_FALSE(MatchesFilters(QStringLiteral("doc.txt"), listed(), e, none, {}));
}

TEST(FileSelection, FiltersApplyTheCommandLineSlotToEveryEntry) {
  const TVkSettings prefs = FactorySettings();
  TBackupTask form(prefs);
  // A fixed current day keeps the periods below independent of the real date.
  form.Heute = At(2024, 6, 15);
  TExtensionList e = NewEntry();
  e.FFilter->SetMode(fmExclude);
  e.FFilter->SetFilter(QStringLiteral("*.bak"));
  // "Smaller" is strict, so the file of exactly 100 bytes below is refused.
  e.SizeLimits = {szSmaller, 0, 100};
  const TFileInfo recent = File("a.txt", 10, faArchive, At(2024, 6, 14));
  const TFileInfo old = File("b.txt", 10, faArchive, At(2020, 1, 1));

  EXPECT_TRUE(form.IsFileSelected(recent, e));
  EXPECT_TRUE(form.IsFileSelected(old, e));
  EXPECT_FALSE(form.IsFileSelected(File("a.bak", 10, faArchive, At(2024, 6, 14)), e));  // name filter
  EXPECT_FALSE(form.IsFileSelected(File("big.txt", 100, faArchive, At(2024, 6, 14)), e));
  // The name filter looks at the name it is given, not at the record's.
  EXPECT_FALSE(form.MatchesFilters(QStringLiteral("x.bak"), recent, e));

  // Three days back from 15 June is 12 June: the file of 14 June is in, the one of 2020 is out.
  form.CmdTmPeriod.Mode = tmLastDays;
  form.CmdTmPeriod.Days = 3;
  EXPECT_TRUE(form.IsFileSelected(recent, e));
  EXPECT_FALSE(form.IsFileSelected(old, e));
  // By this slot alone the recent file would fail, as 2024 is not before 2021. That it still
  // passes shows that the command line replaces the entry's slot instead of narrowing it further.
  e.TmPeriod.Mode = tmOlder;  // the entry's own slot no longer counts
  e.TmPeriod.Dat2 = At(2021, 1, 1);
  EXPECT_TRUE(form.IsFileSelected(recent, e));

  form.CmdTmPeriod.Mode = tmError;  // an invalid slot on the command line selects nothing
  EXPECT_FALSE(form.IsFileSelected(recent, e));
  EXPECT_FALSE(form.IsFileSelected(old, e));

  // The two results are now the reverse of those under the command line slot, because the entry's
  // "older than 2021" decides again.
  form.CmdTmPeriod.Mode = tmOff;  // back to the entry's slot
  EXPECT_FALSE(form.IsFileSelected(recent, e));
  EXPECT_TRUE(form.IsFileSelected(old, e));
}

TEST(FileSelection, FolderRule) {
  TExtensionList e = NewEntry();
  e.SubDirList.Add(QStringLiteral("/src/a/b/"), false);
  // The column parent is the flag handed down from the folder above; the last three are the
  // expected answers. With includeDirs a tag switches taking on for the folder and those below it,
  // and an untagged folder is still entered because a tagged one may lie deeper, as "/src/a/b"
  // does under "/src". Without it a tag excludes the folder and ends the descent there.
  struct {
    const char* what;
    bool includeDirs;
    const char* dir;
    bool parent;
    bool take, handDown, descend;
  } cases[] = {
      {"tagged only: untagged root", true, "/src", false, false, false, true},
      {"tagged only: tagged folder", true, "/src/a/b", false, true, true, true},
      {"tagged only: below a tagged folder", true, "/src/a/b/c/", true, true, true, true},
      {"all but excluded: root", false, "/src/", false, true, false, true},
      {"all but excluded: excluded folder", false, "/src/a/b/", false, false, false, false},
      {"all but excluded: flag passes through", false, "/src/a/", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e.IncludeDirs = c.includeDirs;
    // The folder may come with or without its trailing "/": "/src/a/b" finds the tag "/src/a/b/".
    const TFolderRule r = ApplyFolderRule(e, QString::fromUtf8(c.dir), c.parent);
    EXPECT_EQ(r.Take, c.take);
    EXPECT_EQ(r.HandDown, c.handDown);
    EXPECT_EQ(r.Descend, c.descend);
  }
  // In portable mode the folder itself is taken, but its subfolders are not entered.
  TExtensionList portable(NewPeriod(), sdmPortable);
  EXPECT_FALSE(ApplyFolderRule(portable, QStringLiteral("/src/"), false).Descend);
  EXPECT_TRUE(ApplyFolderRule(portable, QStringLiteral("/src/"), false).Take);
}

// "#" starts a regular expression and "##" a plain mask that begins with "#";
// a mask that holds a "/" is matched against the folder's full path with its
// trailing "/", any other against its name; all ignore case.
TEST(DirMasks, KindsOfMasks) {
  // Name and path are both passed, and the kind of mask decides which one counts: "cache" does not
  // match "/s/cache/x/", as the folder's name there is "x". A "|" separates alternatives, so
  // "a*|b*" takes "Beta" by its second half.
  const struct {
    const char* mask;
    const char* name;
    const char* path;
    bool matches;
  } cases[] = {
      {"##old", "#old", "/s/#old/", true},
      {"##old", "old", "/s/old/", false},
      {"#^te?mp$", "tmp", "/s/tmp/", true},
      {"#^te?mp$", "TEMP", "/s/TEMP/", true},
      {"#^te?mp$", "temps", "/s/temps/", false},
      {"*/cache/", "cache", "/s/x/cache/", true},
      {"*/cache/", "cache2", "/s/x/cache2/", false},
      {"*/x/cache/", "cache", "/s/y/cache/", false},
      {"cache", "cache", "/s/x/cache/", true},
      {"cache", "x", "/s/cache/x/", false},
      {"a*|b*", "Beta", "/s/Beta/", true},
  };
  for (const auto& c : cases) {
    // The std::string in the middle is needed, since two plain character pointers cannot be added.
    SCOPED_TRACE(c.mask + std::string(" on ") + c.path);
    const TFolderMasks masks({QString::fromUtf8(c.mask)});
    EXPECT_EQ(masks.Matches(QString::fromUtf8(c.name), QString::fromUtf8(c.path)), c.matches);
  }
  // Empty masks and expressions that are no expressions are left out, without a word.
  EXPECT_TRUE(TFolderMasks({"", "#", "#(["}).IsEmpty());
}

// An entry's masks tag the folders they match on a real tree, and nothing below a tagged one.
TEST(DirMasks, ApplyingTagsTheMatchingFolders) {
  TTempDir tmp;
  for (const char* f : {"src/#old/f", "src/old/f", "src/x/cache/f", "src/x/cache/cache/f", "src/cache2/f"})
    tmp.write(QString::fromUtf8(f), "x");
  TVkSettings prefs = FactorySettings();
  TBackupTask form(prefs);
  TExtensionList e = NewEntry();
  e.SPath = tmp.file("src");
  e.SubDirList.Add(tmp.file("src/old/"), false);  // by hand: kept
  e.DirMask = QStringList({"##old", "*/cache/"});
  form.ApplyDirMasks(e);
  QStringList tagged;
  for (const TSubDirItem& item : e.SubDirList.Items()) tagged << item.Path;
  // Sorted so that the comparison does not depend on the order of the list; "#" comes before the
  // letters.
  tagged.sort();
  EXPECT_EQ(tagged, QStringList({tmp.file("src/#old/"), tmp.file("src/old/"), tmp.file("src/x/cache/")}));
}
