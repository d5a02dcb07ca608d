// What a clean-up picks: age limits by local days, dated security copies,
// real trees with set times, synchronisation sources, free space, and what it
// must never pick (the newest root folder, links out of the tree, a source
// that is not there, half a split archive).
#include "tools/cleanup_scan.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "engine/core/prompter.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_test_fixture.h"
#include "foundation/path_utils.h"
#include "platform/file_lock.h"
#include "platform/mount_table.h"
#include "platform/posix_file.h"
#include "support/core_app.h"
#include "support/ftp_server.h"
#include "support/unprivileged.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

// Ages made from this are elapsed seconds, while the scan's limits fall on local midnight. With a
// two-week limit a folder of 15 days lies before that midnight at whatever hour the test runs, and
// one of 13 days after it. One of exactly 14 days would count as not yet older, so the tests keep
// a day's distance.
constexpr int64_t kDay = 86400;

int64_t NowSeconds() { return int64_t(::time(nullptr)); }

// Sets access and modification time alike. The assertion leaves just this helper: a failure is
// recorded, but the calling test goes on with the wrong time.
void SetTime(const QString& path, int64_t unixTime) {
  const struct timespec t[2] = {{time_t(unixTime), 0}, {time_t(unixTime), 0}};
  // AT_SYMLINK_NOFOLLOW stamps a link itself, so a path that is a link can't change the time of
  // what it points to.
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

// A file of Size bytes (sparse) written DaysAgo days ago.
QString MakeFile(const TTempDir& tmp, const QString& name, double daysAgo, int64_t size = 3,
                 const QByteArray& bytes = QByteArray()) {
  const QString path = tmp.write(name, bytes.isEmpty() ? QByteArray("abc") : bytes);
  // Size counts only when no Bytes are given, which is why the callers that pass a gzip image pass
  // 0 for it. The default 3 is the length of "abc" and needs no truncate.
  if (bytes.isEmpty() && size != 3) { EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(size)), 0); }
  // The time comes last because writing and truncating both set the modification time to now.
  SetTime(path, NowSeconds() - int64_t(daysAgo * kDay));
  return path;
}

// Creating something in a folder later sets the folder's time to now again. Where a folder's age
// matters, make its contents first and call this for the folder afterwards.
QString MakeDir(const TTempDir& tmp, const QString& name, double daysAgo) {
  const QString path = tmp.file(name);
  EXPECT_TRUE(ForceDirectories(path));
  SetTime(path, NowSeconds() - int64_t(daysAgo * kDay));
  return path;
}

void Link(const QString& target, const QString& link) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// A gzip header naming Name, then a stored empty block.
QByteArray Gzip(const QByteArray& name) {
  // The lengths are passed explicitly here and below because the literals contain zero bytes, at
  // which a plain C string would end.
  QByteArray b("\x1f\x8b\x08\x08\0\0\0\0\0\x03", 10);
  b.append(name).append('\0');
  b.append(QByteArray("\x01\0\0\xff\xff\0\0\0\0\0\0\0\0", 13));
  return b;
}

// The selected file entries as their sources below Root ("~/"), sorted.
QStringList Taken(const TFileTransferList& list, const QString& root) {
  QStringList out;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    // Besides files this keeps the folders taken as a whole in a root-folder clean-up: their shown
    // text is the bare last part of their source, such as "r15". Headings such as "./sub" differ
    // from that part and are passed over.
    if ((e.FType != ftFile && !(e.FType == ftDir && list.Strings(i) == ExtractFileName(e.FSource))) || !e.IsSelected)
      continue;
    // With root /t/bk the source /t/bk/sub/a.txt becomes "~/sub/a.txt". A source outside the root
    // keeps its full path, so it shows up in a failed comparison instead of looking like a proper
    // one.
    out << (e.FSource.Path().startsWith(root + "/") ? "~/" + e.FSource.Path().mid(root.size() + 1) : e.FSource.Path());
  }
  // Sorting is by character code, so capitals come before small letters and "~" after both. The
  // expected lists must be written in that order, as with "~/Copies...", "~/empty...",
  // "~/~bak...".
  out.sort();
  return out;
}

// Every selected entry lies in Root.
void ExpectAllInside(const TFileTransferList& list, const QString& root) {
  // Looks at selected entries of whatever type, including the headings that Taken leaves out.
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    if (e.IsSelected) { EXPECT_TRUE(e.FSource == root || IsInDir(root, e.FSource)) << e.FSource.Path().toStdString(); }
  }
}

// vsftpd serving Tmp/ftp, with a client logged in and standing in Dir below it.
struct TFtpSite {
  // Tmp/ftp and Dir must exist before this is built, so the tests lay out their files first.
  // Failures use EXPECT because ASSERT returns from the function, which a constructor does not
  // allow; a failed login therefore shows up again in the tests that follow it.
  TFtpSite(const TTempDir& tmp, const QString& dir)
      : server({tmp.file("ftp"), MakeWorkDir(tmp), {}, {}}) {
    ConfigureTestClient(ftp, server.Port(), "anonymous", "test@", tmp.file("client.log"));
    EXPECT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
    EXPECT_TRUE(ftp.ChangeToDir(dir)) << ftp.IndyError().toStdString();
  }
  // Static because it runs in the initialiser of the server, before the later members exist.
  static QString MakeWorkDir(const TTempDir& tmp) {
    EXPECT_TRUE(ForceDirectories(tmp.file("vsftpd")));
    return tmp.file("vsftpd");
  }
  // The selected entries: file and root-folder sources, sorted.
  QStringList Run(TCleanupScan& scan, const QString& ftpDir, QStringList* errors = nullptr) {
    // The list is a member so that a test can look at headings, types and texts after the call.
    // Clearing it first keeps the entries of an earlier run out.
    list.Clear();
    int count = 0;
    QStringList errs;
    scan.ScanFtp(ftp, ftpDir, count, list, errs);
    // A caller that passes no list for the errors states that there must be none; one that passes
    // it has to check the contents itself.
    if (errors) *errors = errs;
    else EXPECT_TRUE(errs.isEmpty()) << errs.join("; ").toStdString();
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
      const TFileTransferInfo& e = list.GetFileTransferInfo(i);
      // Sources on the server are names relative to the scanned folder, so a root folder is
      // recognised by a text equal to its whole source, unlike in Taken, which compares the last
      // path part. The test for an empty source keeps out a heading that has neither text nor
      // source.
      if (e.IsSelected && (e.FType == ftFile || (e.FType == ftDir && !e.FSource.isEmpty() && list.Strings(i) == e.FSource)))
        out << e.FSource;
    }
    out.sort();
    return out;
  }
  // Declared before the server because members are built in this order: UTC is set when vsftpd
  // starts and is restored only after the server is gone.
  TTimeZone zone{"UTC"};  // LIST times carry no zone
  TVsftpdServer server;
  TExtFtp ftp;
  TFileTransferList list;
};

// Fixture for scans of local trees. Each test gets a fresh temporary folder and scan, but within
// one test the settings in scan_ stay from one Run to the next, so a later step builds on the
// filters, modes and limits set before it.
class CleanupScan : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    // Mode 0 puts no limit on age, so a test that sets none gets its result from the other
    // criteria.
    scan_.Age = GetCleanupAgeLimits(0, 1, 0, false, Date());
  }
  // Scans Dir with the current settings and returns what was selected. The entries stay in list_
  // for closer checks until the next call.
  QStringList Run(const QString& dir, QStringList* errors = nullptr) {
    list_.Clear();
    int count = 0;
    QStringList errs;
    scan_.ScanLocal(dir, count, list_, errs);
    if (errors) *errors = errs;
    else EXPECT_TRUE(errs.isEmpty()) << errs.join("; ").toStdString();
    // Done on each local run, so every test using this also checks that nothing outside the
    // scanned folder was selected.
    ExpectAllInside(list_, dir);
    return Taken(list_, dir);
  }
  TTempDir tmp_;
  TCleanupScan scan_;
  TFileTransferList list_;
};

TEST(CleanupAge, ModesCountBackFromLocalMidnight) {
  TTimeZone zone("Europe/Berlin");
  // The time of day must not count: each limit below is a whole day. This is also the day on which
  // Berlin changes to summer time, so subtracting 24-hour days from 18:00 would not land on the
  // same clock time.
  const TDateTime today = EncodeDate(2024, 3, 31) + 0.75;  // 18:00
  const TDateTime date = EncodeDate(2024, 1, 10);
  // The limit is the first day that is no longer "older". One month back from 31 March would be 31
  // February, which becomes the 29th in this leap year. Modes 5 and 6 take the given date, and the
  // unknown mode 7 acts like "all files". A null text is not compared.
  struct {
    int mode, count;
    TDateTime limit;
    int kind;
    const char* text;
  } cases[] = {
      {0, 5, 0, akAll, "All files"},
      {1, 1, EncodeDate(2024, 3, 30), akOlder, "Only files older than 1 day"},
      {2, 2, EncodeDate(2024, 3, 17), akOlder, "Only files older than 2 weeks"},
      {3, 1, EncodeDate(2024, 2, 29), akOlder, "Only files older than 1 month"},
      {4, 1, EncodeDate(2023, 3, 31), akOlder, "Only files older than 1 year"},
      {5, 1, date, akOlder, nullptr},
      {6, 1, date, akSince, nullptr},
      {7, 1, 0, akAll, "All files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const TAgeLimits a = GetCleanupAgeLimits(c.mode, c.count, date, false, today);
    EXPECT_EQ(a.Kind, c.kind);
    if (c.text) { EXPECT_EQ(a.Text, QString(c.text)); }
    // Without a limit even the time 0 and a time in the future match.
    if (c.kind == akAll) {
      EXPECT_TRUE(MatchesAge(a, 0));
      EXPECT_TRUE(MatchesAge(a, NowSeconds() + kDay));
      continue;
    }
    // Midnight itself belongs to the later side: akOlder takes the second before it but not
    // midnight, and akSince the reverse.
    const int64_t midnight = LocalDayStart(c.limit);
    EXPECT_EQ(a.Limit, midnight);
    EXPECT_EQ(MatchesAge(a, midnight - 1), c.kind == akOlder);
    EXPECT_EQ(MatchesAge(a, midnight), c.kind == akSince);
  }
  // Local midnight, not midnight UTC: 30 March 2024 begins at 23:00 UTC the day before.
  EXPECT_EQ(GetCleanupAgeLimits(1, 1, 0, false, today).Limit, 1711753200);
  // The flag for root directories changes the wording; the count and the unit are the same as in
  // mode 2 above.
  EXPECT_EQ(GetCleanupAgeLimits(2, 2, 0, true, today).Text, QString("Only root directories older than 2 weeks"));
}

TEST(CleanupAge, SecurityCopyLimit) {
  TTimeZone zone("UTC");
  const TDateTime today = EncodeDate(2024, 8, 31);
  EXPECT_EQ(GetSecCopyAgeLimit(suWeeks, 2, today), LocalDayStart(EncodeDate(2024, 8, 17)));
  // Six months before 31 August would be 31 February, so the last day of that month in 2024 is
  // used.
  EXPECT_EQ(GetSecCopyAgeLimit(suMonths, 6, today), LocalDayStart(EncodeDate(2024, 2, 29)));
  EXPECT_EQ(GetSecCopyAgeLimit(suYears, 1, today), LocalDayStart(EncodeDate(2023, 8, 31)));
}

TEST(CleanupAge, DigitsToWildcards) {
  EXPECT_EQ(DigitsToWildcards("a1.old-2020-01-05.doc", 3), QString("a1.old-?\?\?\?-?\?-?\?.doc"));
  EXPECT_EQ(DigitsToWildcards("2020", 0), QString("?\?\?\?"));
  // A start beyond the end of the text changes nothing.
  EXPECT_EQ(DigitsToWildcards("x9", 5), QString("x9"));
  EXPECT_EQ(DigitsToWildcards("", 0), QString());
}

TEST(CleanupAge, DatedSecurityCopiesAndFolders) {
  TTimeZone zone("UTC");
  // Six months before 1 June 2024 is 1 December 2023. Dates in 2020 are therefore expired, and 5
  // May 2024 is not.
  const int64_t limit = GetSecCopyAgeLimit(suMonths, 6, EncodeDate(2024, 6, 1));
  // The last column tells whether the name counts as an expired copy. A date that cannot exist, a
  // missing date or a suffix without a date code gives false, so a file whose date can't be read
  // is kept. The date is looked for where the suffix puts it, which is why "2019-01-01 report.doc"
  // does not count.
  struct {
    const char* bakSuffix;
    const char* syncSuffix;
    const char* name;
    bool old;
  } cases[] = {
      {"old-%bdate%", "", "report.old-2020-01-05.doc", true},
      {"old-%bdate%", "", "report.doc.old-2020-01-05", true},
      {"old-%bdate%", "", "report.old-2020-13-45.doc", false},
      {"old-%bdate%", "", "report.old-2024-05-05.doc", false},
      {"old-%bdate%", "", "2019-01-01 report.doc", false},           // no date after the prefix
      {"%BDATE%", "", "2019-report.2020-01-05.doc", true},           // searched from the start
      {"old-%bdate%_%btime%", "", "r.old-2020-01-05_10-11-12.doc", true},
      {"old-%bdate%", "", "report.doc", false},
      {"", "sync-%bdate%", "report.sync-2020-01-05.doc", true},
      {"bak", "", "report.bak.2020-01-05.doc", false},                // no date code in the suffix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCleanupScan scan;
    scan.BakSec.FileSuffix = c.bakSuffix;
    scan.BakSec.Selection = ssFiles;
    scan.BakSec.GetBDateSeparator();
    scan.SyncSec.FileSuffix = c.syncSuffix;
    scan.SyncSec.Selection = ssFiles;
    EXPECT_EQ(scan.IsOldSecCopy(c.name, limit), c.old);
  }
  // For folders the date is found without knowing the prefix. 2024-03-01 lies after the limit, 30
  // February is no date, and a name without a date never expires.
  EXPECT_TRUE(TCleanupScan::IsOldDatedDir("Copies 2019-03-01", limit));
  EXPECT_FALSE(TCleanupScan::IsOldDatedDir("Copies 2024-03-01", limit));
  EXPECT_FALSE(TCleanupScan::IsOldDatedDir("Copies 2019-02-30", limit));
  EXPECT_FALSE(TCleanupScan::IsOldDatedDir("Copies", limit));
}

TEST_F(CleanupScan, RootFoldersByAgeAndName) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeDir(tmp_, "bk/new", 1);
  MakeDir(tmp_, "bk/r13", 13);
  // Made before its parent is stamped on the next line, because creating "deep" sets the time of
  // "r15" to now.
  MakeDir(tmp_, "bk/r15/deep", 30);
  MakeDir(tmp_, "bk/r15", 15);
  MakeDir(tmp_, "bk/old2020.x", 40);
  MakeFile(tmp_, "bk/file.txt", 30);
  const QString outside = MakeDir(tmp_, "outside", 60);
  Link(outside, bk + "/linked");
  scan_.Subject = csRootDirs;
  // The limit is midnight two weeks ago: "r13" and "new" are too young, "r15" and "old2020.x" go.
  // The old file and the link to an old folder are no root folders and stay as well.
  scan_.Age = GetCleanupAgeLimits(2, 2, 0, true, Date());
  EXPECT_EQ(Run(bk), QStringList({"~/old2020.x", "~/r15"}));
  // The filter narrows the choice by age and does not replace it: "r15" is old enough but fails
  // the name.
  scan_.DFilter.SetFilter("old*");
  scan_.DFilter.SetMode(fmInclude);
  EXPECT_EQ(Run(bk), QStringList({"~/old2020.x"}));
}

TEST_F(CleanupScan, FilesAndSecurityCopies) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeFile(tmp_, "bk/report.doc", 10);
  MakeFile(tmp_, "bk/report.old-2020-01-05.doc", 10);
  // Appears in none of the expected lists: the stamp file is neither an ordinary file nor a
  // security copy to the scan.
  MakeFile(tmp_, "bk/$TimeStamp.vku", 10);
  MakeFile(tmp_, "bk/sub/a.txt", 10);
  MakeFile(tmp_, "bk/empty/b.old-2020-01-05.txt", 10);
  MakeFile(tmp_, "bk/~bak/c.old-2020-02-02.txt", 10);
  // Missing from the results of both subjects: its folder makes it no ordinary file, and its name
  // lacks the suffix that would make it a security copy.
  MakeFile(tmp_, "bk/~bak/plain.txt", 10);
  // Written just now, so when it is taken by date further down, that can only come from the
  // folder's name.
  MakeFile(tmp_, "bk/Copies 2019-03-01/any name.xyz", 0);
  MakeFile(tmp_, "bk/Copies 2099-03-01/later.txt", 0);
  // An expired dated folder inside one that is far from expiring: the inner date has to decide for
  // this file.
  MakeFile(tmp_, "bk/Copies 2099-03-01/Copies 2019-01-01/inner.txt", 0);
  scan_.BakSec.FileSuffix = "old-%bdate%";
  scan_.BakSec.DirPrefix = "~bak";
  scan_.BakSec.Selection = ssFiles | ssDirs;
  scan_.SyncSec.DirPrefix = "Copies ";
  scan_.SyncSec.Selection = ssDirs;

  scan_.Subject = csFiles;
  // Everything below "~bak" and the "Copies" folders is left out here, as is the dated file in
  // "empty".
  EXPECT_EQ(Run(bk), QStringList({"~/report.doc", "~/sub/a.txt"}));
  // A folder without taken files leaves no folder entry; the root keeps its own.
  for (int i = 0; i < list_.Count(); ++i) EXPECT_NE(list_.Strings(i), QString("./empty"));
  EXPECT_EQ(list_.GetFileType(0), ftRoot);
  EXPECT_EQ(list_.Strings(1), bk);

  scan_.Subject = csSecCopies;
  EXPECT_EQ(Run(bk), QStringList({"~/Copies 2019-03-01/any name.xyz", "~/Copies 2099-03-01/Copies 2019-01-01/inner.txt",
                                  "~/Copies 2099-03-01/later.txt", "~/empty/b.old-2020-01-05.txt",
                                  "~/report.old-2020-01-05.doc", "~/~bak/c.old-2020-02-02.txt"}));
  // By the dates in their names: an expired dated folder gives every file.
  scan_.SecAge = true;
  // Compared with the run before, just "later.txt" drops out, since its nearest dated folder is
  // from 2099.
  scan_.SecLimit = GetSecCopyAgeLimit(suMonths, 6, Date());
  EXPECT_EQ(Run(bk), QStringList({"~/Copies 2019-03-01/any name.xyz", "~/Copies 2099-03-01/Copies 2019-01-01/inner.txt",
                                  "~/empty/b.old-2020-01-05.txt", "~/report.old-2020-01-05.doc",
                                  "~/~bak/c.old-2020-02-02.txt"}));
}

TEST_F(CleanupScan, RemovesWhatACutRunLeftOfOursAndTakesNoneOfIt) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeFile(tmp_, "bk/a.txt", 10);
  const QString left = MakeFile(tmp_, "bk/sub/.vaultkeep-abc123.tmp", 10);
  const QString held = MakeFile(tmp_, "bk/sub/.vaultkeep-def456.tmp", 10);
  // A temporary file that a live run holds is its writer's.
  const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The lock has to last through the scan, so the descriptor is closed only after the checks.
  ASSERT_TRUE(LockWholeFile(fd));
  scan_.Subject = csFiles;
  // The scan does more than select: on its way it deletes the abandoned temporary file, and it
  // lists neither of the two.
  EXPECT_EQ(Run(bk), QStringList({"~/a.txt"}));
  EXPECT_FALSE(QFile::exists(left));
  EXPECT_TRUE(QFile::exists(held));
  ::close(fd);
}

TEST_F(CleanupScan, TypesNamesAndCompressedFiles) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeFile(tmp_, "bk/a.doc", 10);
  MakeFile(tmp_, "bk/b.txt", 10);
  MakeFile(tmp_, "bk/c.doc.enc", 10);
  MakeFile(tmp_, "bk/d.gz", 10, 0, Gzip("inner.doc"));
  // The name stored in this header contains a path, so it is not used. The file is judged as
  // "e.gz", which is why the DOC list never matches it, even with unpacking on.
  MakeFile(tmp_, "bk/e.gz", 10, 0, Gzip("../../escape.doc"));
  struct {
    int types;
    bool unpack, crypt;
    QStringList taken;
  } cases[] = {
      {ctAllTypes, false, false, {"~/a.doc", "~/b.txt", "~/c.doc.enc", "~/d.gz", "~/e.gz"}},
      {ctOnlyTypes, false, false, {"~/a.doc"}},
      {ctOnlyTypes, true, true, {"~/a.doc", "~/c.doc.enc", "~/d.gz"}},
      {ctExceptTypes, true, true, {"~/b.txt", "~/e.gz"}},
  };
  for (const auto& c : cases) {
    // Packs the three settings into one number that differs for each case.
    SCOPED_TRACE(c.types * 4 + c.unpack * 2 + c.crypt);
    scan_.TypesMode = c.types;
    // Given in capitals to show that the comparison with ".doc" ignores case.
    scan_.TypeList = {"DOC"};
    scan_.UnPack = c.unpack;
    // With this on, ".enc" is looked through and "c.doc.enc" counts as a DOC file. With it off,
    // its type is the last extension.
    scan_.HasCrypt = c.crypt;
    EXPECT_EQ(Run(bk), c.taken);
  }
  // Only the header's file is compressed; its name shows.
  for (int i = 0; i < list_.Count(); ++i) {
    // The list is that of the last case, so it holds "b.txt" and "e.gz". The latter must be marked
    // compressed although its stored name was refused.
    const TFileTransferInfo& e = list_.GetFileTransferInfo(i);
    if (e.FType == ftFile) { EXPECT_EQ(e.Compressed, ExtractFileExt(e.FSource) == ".gz") << e.FSource.Path().toStdString(); }
  }
  scan_.TypesMode = ctAllTypes;
  // Matches the stored name "inner.doc", not the name on disk, because unpacking is still on from
  // the last case.
  scan_.DFilter.SetFilter("inner*");
  scan_.DFilter.SetMode(fmInclude);
  EXPECT_EQ(Run(bk), QStringList({"~/d.gz"}));
}

// The packed files a clean-up by age looks at: only those a test turns on are
// opened, as the kernel's open events on their folder show.
TEST_F(CleanupScan, OpensAPackedFileOnlyWhereItsStoredNameDecides) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeFile(tmp_, "bk/old.txt.gz", 10, 0, Gzip("inner.doc"));
  MakeFile(tmp_, "bk/old.gze", 10, 0, Gzip("kept.doc"));
  MakeFile(tmp_, "bk/young.txt.gz", 1, 0, Gzip("young.doc"));
  MakeFile(tmp_, "bk/plain.txt", 10);
  scan_.UnPack = true;
  // Five days: "young.txt.gz" fails by age, so it must not be opened even when a name or type test
  // is on.
  scan_.Age = GetCleanupAgeLimits(1, 5, 0, false, Date());
  // Runs a scan and returns the names of the files in bk that were opened during it. The watch is
  // set before the scan; the events wait in the kernel's queue and are read afterwards.
  const auto opened = [&] {
    // Non-blocking, so that the read loop ends with an error once the queue is empty instead of
    // waiting for further events.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(::inotify_add_watch(fd, QFile::encodeName(bk).constData(), IN_OPEN), 0);
    Run(bk);
    QStringList names;
    // The bytes are read as inotify_event records and need that type's alignment. Each record is
    // followed by a name of its own length, so the step to the next one adds len to the size of
    // the structure.
    alignas(struct inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + n; p += sizeof(struct inotify_event) + reinterpret_cast<struct inotify_event*>(p)->len) {
        const auto* ev = reinterpret_cast<struct inotify_event*>(p);
        // Opening the watched folder itself, which listing it does, gives an event without a name.
        if (ev->len > 0) names << QString::fromUtf8(ev->name);
      }
    ::close(fd);
    names.removeDuplicates();
    names.sort();
    return names;
  };
  // The cases build on each other and must run in this order: the second turns the name filter on,
  // the third turns it off and the type list on. Both old packed files have to be opened in either
  // case, even if one is then refused, as "kept.doc" is by "inner*".
  struct {
    const char* name;
    std::function<void()> set;
    QStringList opened, taken;
  } cases[] = {
      {"by age alone", [] {}, {}, {"~/old.gze", "~/old.txt.gz", "~/plain.txt"}},
      {"a name filter", [&] { scan_.DFilter.SetFilter("inner*"); scan_.DFilter.SetMode(fmInclude); },
       {"old.gze", "old.txt.gz"}, {"~/old.txt.gz"}},
      {"a type list", [&] { scan_.DFilter.SetMode(fmOff); scan_.TypesMode = ctOnlyTypes; scan_.TypeList = {"DOC"}; },
       {"old.gze", "old.txt.gz"}, {"~/old.gze", "~/old.txt.gz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    // This call performs the scan, so it has to come before Taken looks at list_.
    EXPECT_EQ(opened(), c.opened);
    EXPECT_EQ(Taken(list_, bk), c.taken);
  }
  // Taken unopened, a copy shows the name it was copied under, marked compressed.
  scan_.TypesMode = ctAllTypes;
  // The filter is already off, so with the types reset age alone decides again and nothing is
  // opened.
  EXPECT_EQ(opened(), QStringList());
  for (int i = 0; i < list_.Count(); ++i) {
    const TFileTransferInfo& e = list_.GetFileTransferInfo(i);
    if (e.FType != ftFile) continue;
    const bool packed = e.FSource.Path().endsWith(".gz") || e.FSource.Path().endsWith(".gze");
    EXPECT_EQ(e.Compressed, packed) << e.FSource.Path().toStdString();
    // The text is the disk name without its last extension: "old.txt.gz" shows as "old.txt", not
    // as the stored "inner.doc".
    EXPECT_EQ(list_.Strings(i), packed ? RemoveFileExt(ExtractFileName(e.FSource.Path())) : QString("plain.txt"));
  }
}

TEST_F(CleanupScan, SynchronisesWithAFolder) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeFile(tmp_, "src/a/b.txt", 1);
  MakeFile(tmp_, "bk/a/b.txt", 10);
  MakeFile(tmp_, "bk/a/c.txt", 10);
  MakeFile(tmp_, "bk/a/x.gz", 10, 0, Gzip("b.txt"));
  MakeFile(tmp_, "bk/a/y.gz", 10, 0, Gzip("y.txt"));
  // Most files keep their sources: fewer than half go.
  for (const char* name : {"a/d.txt", "a/e.txt", "f.txt"}) {
    // Brings the backup to seven files. Two of them go with unpacking and three without; ten files
    // and four selected once the link descriptions are added.
    MakeFile(tmp_, QString("src/") + name, 1);
    MakeFile(tmp_, QString("bk/") + name, 10);
  }
  scan_.SyncMode = sySelect;
  scan_.SyncDir = tmp_.file("src");
  // With unpacking a packed file is compared by its stored name: "x.gz" holds "b.txt", which the
  // source has, and stays; "y.txt" is missing there. Without it "x.gz" is looked up under its own
  // name and goes too.
  scan_.UnPack = true;
  EXPECT_EQ(Run(bk), QStringList({"~/a/c.txt", "~/a/y.gz"}));
  scan_.UnPack = false;
  EXPECT_EQ(Run(bk), QStringList({"~/a/c.txt", "~/a/x.gz", "~/a/y.gz"}));

  // A link's description file stays while the link is at the source, even
  // when the link points nowhere; it goes with the link.
  ASSERT_EQ(::symlink("b.txt", tmp_.file("src/a/filelink").toUtf8().constData()), 0);
  ASSERT_EQ(::symlink("/nonexistent", tmp_.file("src/a/dangling").toUtf8().constData()), 0);
  MakeFile(tmp_, "bk/a/filelink.vklink", 10);
  MakeFile(tmp_, "bk/a/dangling.vklink", 10);
  MakeFile(tmp_, "bk/a/gone.vklink", 10);
  EXPECT_EQ(Run(bk), QStringList({"~/a/c.txt", "~/a/gone.vklink", "~/a/x.gz", "~/a/y.gz"}));
}

TEST_F(CleanupScan, SynchronisesWithTheOrigin) {
  const QString root = MakeDir(tmp_, "root", 1);
  MakeFile(tmp_, "root/Data/keep.txt", 1);
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeFile(tmp_, "bk/DrvR/Data/keep.txt", 10);
  MakeFile(tmp_, "bk/DrvR/Data/gone.txt", 10);
  // A drive folder for which there is no source here. Its file must not be taken for one deleted
  // at the origin.
  MakeFile(tmp_, "bk/DrvC/Data/other.txt", 10);
  scan_.SyncMode = syOrigin;
  scan_.RootDir = root;
  // Scanning below the drive folder still finds the right source: the part after "DrvR" is
  // appended to the root, giving root/Data.
  EXPECT_EQ(Run(bk + "/DrvR/Data"), QStringList({"~/gone.txt"}));
  ASSERT_GE(list_.Count(), 1);
  EXPECT_EQ(list_.GetFileType(0), ftTarget);
  EXPECT_EQ(list_.Strings(0), root + "/Data/ <=>");

  // Below the drive folders: only the folder of "/" has a source here.
  EXPECT_EQ(Run(bk), QStringList({"~/DrvR/Data/gone.txt"}));
  EXPECT_EQ(list_.Strings(0), root + "/ <=>");
  int count = 0;
  TFileTransferList list;
  QStringList errors;
  // Called directly because the return value matters: a folder without an origin gives 0 and
  // leaves the list empty, without even a target heading.
  EXPECT_EQ(scan_.ScanLocal(bk + "/DrvC/Data", count, list, errors), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(CleanupScan, SynchronisesWithTheOriginBelowAFolderNamedLikeADriveFolder) {
  const QString root = MakeDir(tmp_, "root", 1);
  MakeFile(tmp_, "root/Data/keep.txt", 1);
  // Parents whose names resemble drive folders in other spellings. If "drvr" were taken for the
  // drive folder, the source would be sought at root/bk/DrvR/Data, which does not exist.
  for (const char* parent : {"drv0", "DRVA", "drvr"}) {
    SCOPED_TRACE(parent);
    const QString bk = MakeDir(tmp_, QString(parent) + "/bk", 1);
    MakeFile(tmp_, QString(parent) + "/bk/DrvR/Data/keep.txt", 10);
    MakeFile(tmp_, QString(parent) + "/bk/DrvR/Data/gone.txt", 10);
    scan_.SyncMode = syOrigin;
    scan_.RootDir = root;
    EXPECT_EQ(Run(bk), QStringList({"~/DrvR/Data/gone.txt"}));
    EXPECT_EQ(Run(bk + "/DrvR/Data"), QStringList({"~/gone.txt"}));
  }
}

TEST_F(CleanupScan, FreesTheOldestFiles) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  scan_.DelVol = true;
  scan_.VolSize = 100000000;
  // An empty backup has nothing to free, and Run also checks that this is no error.
  EXPECT_EQ(Run(bk), QStringList());
  MakeFile(tmp_, "bk/a", 30, 60000000);
  MakeFile(tmp_, "bk/sub/b", 20, 50000000);
  MakeFile(tmp_, "bk/c", 10, 40000000);
  // Oldest first: 60 million bytes are not enough, and 110 million with the second file pass the
  // 100 million wanted, so the youngest stays. The files are sparse, so it is their length that
  // counts, not the disk blocks they use.
  EXPECT_EQ(Run(bk), QStringList({"~/a", "~/sub/b"}));
  EXPECT_EQ(scan_.RefusedSpace, -1);
  // Space is never made by emptying the backup.
  scan_.VolSize = 200000000;
  EXPECT_EQ(Run(bk), QStringList());
  // All three together hold 150 million, less than the 200 million wanted. Nothing is selected,
  // and the amount is reported here; -1 above means that no request was refused.
  EXPECT_EQ(scan_.RefusedSpace, 150000000);
  // Not with synchronisation (which takes fewer than half of the files here).
  scan_.VolSize = 1;
  scan_.SyncMode = sySelect;
  scan_.SyncDir = MakeDir(tmp_, "src", 1);
  for (const char* name : {"d", "e", "f"}) {
    MakeFile(tmp_, QString("src/") + name, 1);
    MakeFile(tmp_, QString("bk/") + name, 5);
  }
  // If the wanted space still counted, "a" alone would cover one byte. All three files without a
  // source go, so synchronisation overrides it.
  EXPECT_EQ(Run(bk), QStringList({"~/a", "~/c", "~/sub/b"}));
}

TEST_F(CleanupScan, FtpRootFoldersByAgeAndName) {
  MakeDir(tmp_, "ftp/bk/old2020", 15);
  MakeDir(tmp_, "ftp/bk/old2021", 13);
  MakeDir(tmp_, "ftp/bk/new", 30);
  // Exists to be the newest folder, which is always kept. As it fails the "old*" filter and both
  // matching folders still go, the newest is determined among all folders and not just the
  // matching ones.
  MakeDir(tmp_, "ftp/bk/newest", 1);
  MakeFile(tmp_, "ftp/bk/oldfile", 40);
  TFtpSite site(tmp_, "bk");
  scan_.Subject = csRootDirs;
  scan_.DFilter.SetFilter("old*");
  scan_.DFilter.SetMode(fmInclude);
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"old2020", "old2021"}));
  scan_.Age = GetCleanupAgeLimits(2, 2, 0, true, Date());
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"old2020"}));
  scan_.DFilter.SetMode(fmOff);
  // With the filter off, "new" goes because it is 30 days old, whatever its name says. The folder
  // of 13 days stays, and "oldfile" is no folder.
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"new", "old2020"}));
}

TEST_F(CleanupScan, FtpFilesFoldersAndCompressedNames) {
  MakeFile(tmp_, "ftp/bk/a.gz", 10, 0, Gzip("a"));
  MakeFile(tmp_, "ftp/bk/b.txt", 10);
  MakeFile(tmp_, "ftp/bk/new.txt", 1);
  MakeFile(tmp_, "ftp/bk/sub/c.txt", 10);
  MakeFile(tmp_, "ftp/bk/sub/deeper/d.txt.enc", 10);
  MakeFile(tmp_, "ftp/bk/young/e.txt", 1);
  TFtpSite site(tmp_, "bk");
  scan_.UnPack = true;
  scan_.HasCrypt = true;
  scan_.Age = GetCleanupAgeLimits(1, 5, 0, false, Date());
  // The ".gz" and ".enc" files are selected under their names on the server; just the texts
  // checked below lose the extension.
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"a.gz", "b.txt", "sub/c.txt", "sub/deeper/d.txt.enc"}));
  const TFileTransferList& l = site.list;
  QStringList shape;
  for (int i = 0; i < l.Count(); ++i) {
    const TFileTransferInfo& e = l.GetFileTransferInfo(i);
    if (e.FType == ftFile) shape << QString("file %1 %2").arg(l.Strings(i)).arg(e.Compressed);
    else if (e.FType == ftDir || e.FType == ftEmpty) shape << QString("%1 %2").arg(e.FType == ftDir ? "dir" : "empty", l.Strings(i));
    else if (e.FType == ftDirUp) shape << "up " + e.FSource;
  }
  // Files first, then each subfolder with its return; a folder without a
  // taken file stays as an empty one.
  EXPECT_TRUE(shape.contains("file a 1")) << shape.join(" | ").toStdString();
  EXPECT_TRUE(shape.contains("file b.txt 0"));
  EXPECT_TRUE(shape.contains("file d.txt 0"));
  EXPECT_TRUE(shape.contains("dir ./sub"));
  EXPECT_TRUE(shape.contains("dir ./sub/deeper"));
  EXPECT_TRUE(shape.contains("empty ./young"));
  // One return for each of "sub", "sub/deeper" and "young".
  EXPECT_EQ(shape.filter("up ").size(), 3);
  ASSERT_GE(l.Count(), 2);
  EXPECT_EQ(l.GetFileType(0), ftRoot);
  EXPECT_EQ(l.Strings(1), "./");
  // The client is back where it started.
  EXPECT_EQ(site.ftp.GetCurrentDir(), "/bk");
}

TEST_F(CleanupScan, FtpSynchronisesWithAFolderAndTheOrigin) {
  MakeFile(tmp_, "src/a/b.txt", 1);
  MakeFile(tmp_, "src/a/kept.zip", 1);
  MakeFile(tmp_, "ftp/bk/a/b.txt", 10);
  MakeFile(tmp_, "ftp/bk/a/c.txt", 10);
  // Holds plain "abc" and no gzip header. It is kept because its name without ".gz" exists at the
  // source, so on the server the file name decides and not the contents.
  MakeFile(tmp_, "ftp/bk/a/b.txt.gz", 10);
  MakeFile(tmp_, "ftp/bk/a/kept.zip", 10);
  MakeFile(tmp_, "ftp/bk/a/gone.zip", 10);
  TFtpSite site(tmp_, "bk");
  scan_.SyncMode = sySelect;
  scan_.SyncDir = tmp_.file("src");
  scan_.UnPack = true;
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"a/c.txt", "a/gone.zip"}));

  // Origin: the drive folder of "/" stands for an injected root.
  const QString root = MakeDir(tmp_, "root", 1);
  MakeFile(tmp_, "root/Data/keep.txt", 1);
  MakeFile(tmp_, "ftp/bk/DrvR/Data/keep.txt", 10);
  MakeFile(tmp_, "ftp/bk/DrvR/Data/gone.txt", 10);
  scan_.SyncMode = syOrigin;
  scan_.RootDir = root;
  scan_.UnPack = false;
  // Relative to the drive folder, which the target entry carries as its source. The files in bk/a
  // lie outside any drive folder and are left alone.
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"Data/gone.txt"}));
  ASSERT_GE(site.list.Count(), 1);
  EXPECT_EQ(site.list.GetFileType(0), ftTarget);
  EXPECT_EQ(site.list.GetFileTransferInfo(0).FSource, "DrvR");
  EXPECT_EQ(site.ftp.GetCurrentDir(), "/bk");
  // The client has to stand in the folder that is passed to the scan. The path given as text then
  // shows which part of the origin it corresponds to.
  ASSERT_TRUE(site.ftp.ChangeToDir("DrvR"));
  ASSERT_TRUE(site.ftp.ChangeToDir("Data"));
  EXPECT_EQ(site.Run(scan_, "/bk/DrvR/Data"), QStringList({"gone.txt"}));
  EXPECT_EQ(site.list.Strings(0), root + "/Data/ <=>");
}

// Against a source that is empty, or lacks most of what the server holds,
// nothing is taken unless a run that asks confirms the large deletion.
TEST_F(CleanupScan, FtpSynchronisationAgainstAnEmptyOrMostlyGoneSourceTakesNothing) {
  struct TYes : THeadlessPrompter {
    // Answers every question with yes and keeps the text, so the test can tell that it was asked
    // just once.
    TYes() : THeadlessPrompter({}, nullptr) {}
    bool Confirm(const QString&, const QString& text, bool) override {
      asked << text;
      return true;
    }
    QStringList asked;
  } yes;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) MakeFile(tmp_, QString("ftp/bk/") + name, 10);
  MakeDir(tmp_, "src", 1);
  TFtpSite site(tmp_, "bk");
  scan_.SyncMode = sySelect;
  scan_.SyncDir = tmp_.file("src");
  QStringList errors;
  EXPECT_EQ(site.Run(scan_, "/bk", &errors), QStringList());
  EXPECT_EQ(errors, QStringList({"Synchronization source \"" + tmp_.file("src") +
                                 "\" is empty: nothing was deleted against it"}));

  // One of four files now has a source. The three others would go, which is too large a share to
  // delete unasked.
  MakeFile(tmp_, "src/a.txt", 1);
  EXPECT_EQ(site.Run(scan_, "/bk", &errors), QStringList());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Synchronization would delete 3 of 4 files")) << errors[0].toStdString();

  scan_.Prompts = &yes;
  // Run is called without an error list, so it also checks that the confirmed deletion is no
  // longer reported as an error; a note is left instead.
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"b.txt", "c.txt", "d.txt"}));
  EXPECT_EQ(yes.asked.size(), 1);
  EXPECT_EQ(scan_.Notes.size(), 1);
}

TEST_F(CleanupScan, UnreadableSubfolderIsAnError) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeFile(tmp_, "bk/a.txt", 10);
  MakeFile(tmp_, "bk/locked/b.txt", 10);
  ::chmod(QFile::encodeName(tmp_.path()).constData(), 0755);
  ::chmod(QFile::encodeName(bk).constData(), 0777);
  ::chmod(QFile::encodeName(bk + "/a.txt").constData(), 0666);
  ::chmod(QFile::encodeName(bk + "/locked").constData(), 0700);
  // Run as another user because root can read a folder whatever its mode. The modes above let that
  // user reach and write bk but not enter "locked". The count and the errors come back as one
  // string.
  const QString result = RunUnprivileged([&] {
    TCleanupScan scan;
    scan.Age = GetCleanupAgeLimits(0, 1, 0, false, Date());
    TFileTransferList list;
    int count = 0;
    QStringList errors;
    scan.ScanLocal(bk, count, list, errors);
    return QString("%1 %2").arg(count).arg(errors.join("|"));
  });
  // The count of 1 is "a.txt": the folder that can't be read is reported and the rest of the tree
  // is still scanned.
  EXPECT_EQ(result, QString("1 Directory could not be read: \"%1/locked\"").arg(bk));
}

// Adds the saving and restoring of the system's mount tables, which are shared by the whole
// process. TearDown runs even after a failed assertion, so replaced tables do not reach the tests
// that follow.
class CleanupSafety : public CleanupScan {
 protected:
  void SetUp() override {
    CleanupScan::SetUp();
    saved_ = SystemTables();
  }
  void TearDown() override { SetSystemTables(saved_); }
  TSystemTables saved_;
};

TEST_F(CleanupSafety, SourceNotAvailableSelectsNothing) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeFile(tmp_, "bk/a.txt", 10);
  // The folder exists and is empty, as a mount point is while its disk is away. The tables below
  // declare it in fstab and list no mount for it. Comparing with it would make the whole backup
  // look deleted at the source.
  const QString disk = MakeDir(tmp_, "disk", 1);  // a planned mount point, nothing mounted
  tmp_.write("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vkfix-root rw\n");
  tmp_.write("fstab", ("/dev/vkfix-absent " + disk + " ext4 noauto 0 0\n").toUtf8());
  // Starts from the saved tables so that only the two replaced paths differ.
  TSystemTables t = saved_;
  t.MountInfo = tmp_.file("mountinfo");
  t.Fstab = tmp_.file("fstab");
  SetSystemTables(t);
  const QString unreadable = MakeDir(tmp_, "locked", 1);
  ::chmod(QFile::encodeName(unreadable).constData(), 0);
  // A missing folder, an empty and a blank name, an unmounted disk, a relative path and a file
  // instead of a folder. Each must give exactly one error and no entries at all.
  for (const QString& source : {tmp_.file("missing"), QString(), QString("  "), disk, QString("relative/dir"),
                                tmp_.file("bk/a.txt")}) {
    SCOPED_TRACE(source.toStdString());
    scan_.SyncMode = sySelect;
    scan_.SyncDir = source;
    QStringList errors;
    EXPECT_EQ(Run(bk, &errors), QStringList());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(list_.Count(), 0);
  }
  // The list ends with usable paths that fail only by permission, so this case stands apart from
  // the loop.
  if (::geteuid() != 0) {  // root reads it anyway
    scan_.SyncDir = unreadable;
    QStringList errors;
    EXPECT_EQ(Run(bk, &errors), QStringList());
    EXPECT_EQ(errors.size(), 1);
  }
  ::chmod(QFile::encodeName(unreadable).constData(), 0700);

  // The origin's drive folder below an unmounted disk: the target is listed, nothing selected.
  MakeFile(tmp_, "bk/DrvR/x.txt", 10);
  scan_.SyncMode = syOrigin;
  scan_.RootDir = disk;
  QStringList errors;
  EXPECT_EQ(Run(bk + "/DrvR", &errors), QStringList());
  EXPECT_EQ(errors.size(), 1);
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.GetFileType(0), ftTarget);
}

TEST_F(CleanupSafety, NewestRootFolderStays) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  MakeDir(tmp_, "bk/b1", 300);
  MakeDir(tmp_, "bk/b2", 200);
  MakeDir(tmp_, "bk/b3", 100);
  scan_.Subject = csRootDirs;
  // There is no age limit here, yet "b3" stays as the most recent of the three.
  EXPECT_EQ(Run(bk), QStringList({"~/b1", "~/b2"}));
  scan_.Age = GetCleanupAgeLimits(1, 5, 0, true, Date());
  scan_.DFilter.SetFilter("b3");
  scan_.DFilter.SetMode(fmInclude);
  // Being the only folder that matches the filter and being well past the limit does not release
  // the newest one.
  EXPECT_EQ(Run(bk), QStringList());
}

TEST_F(CleanupSafety, LinksAndSplitArchives) {
  const QString bk = MakeDir(tmp_, "bk", 1);
  const QString outside = MakeDir(tmp_, "outside", 60);
  MakeFile(tmp_, "outside/secret.txt", 60);
  // Reached through the link "into", this would look like an expired security copy, so the loop
  // below also covers csSecCopies.
  MakeFile(tmp_, "outside/Copies 2019-01-01/x.txt", 60);
  Link(outside, bk + "/into");
  Link(outside + "/secret.txt", bk + "/secret.txt");
  MakeFile(tmp_, "bk/old.zip", 30, 1000);
  MakeFile(tmp_, "bk/old.z01", 30, 5000);
  MakeFile(tmp_, "bk/old.z02", 5, 5000);
  MakeFile(tmp_, "bk/new.zip", 5, 1000);
  MakeFile(tmp_, "bk/new.z01", 30, 5000);
  MakeFile(tmp_, "bk/plain", 20, 3000);
  MakeFile(tmp_, "bk/$TimeStamp.vku", 30);
  scan_.SyncSec.DirPrefix = "Copies ";
  scan_.SyncSec.Selection = ssDirs;
  scan_.SecAge = true;
  scan_.SecLimit = GetSecCopyAgeLimit(suWeeks, 1, Date());
  for (int subject : {csFiles, csSecCopies, csRootDirs}) {
    scan_.Subject = subject;
    const QStringList taken = Run(bk);
    for (const QString& t : taken) EXPECT_FALSE(t.contains("into") || t.contains("secret")) << t.toStdString();
  }
  scan_.Subject = csFiles;
  scan_.Age = GetCleanupAgeLimits(1, 10, 0, false, Date());
  // The age of the ".zip" stands for the whole set: "old.z02" goes at 5 days because "old.zip" is
  // 30 days old, and "new.z01" stays at 30 days because "new.zip" is 5 days old.
  EXPECT_EQ(Run(bk), QStringList({"~/old.z01", "~/old.z02", "~/old.zip", "~/plain"}));
  scan_.TypesMode = ctExceptTypes;
  scan_.TypeList = {"zip"};
  // The parts have the type of their set, so excluding "zip" also keeps ".z01" and ".z02".
  EXPECT_EQ(Run(bk), QStringList({"~/plain"}));
  // Free space counts the set by its ".zip": 11000 bytes pass 2000 at once.
  scan_.TypesMode = ctAllTypes;
  scan_.Age = GetCleanupAgeLimits(0, 1, 0, false, Date());
  scan_.DelVol = true;
  scan_.VolSize = 2000;
  EXPECT_EQ(Run(bk), QStringList({"~/old.z01", "~/old.z02", "~/old.zip"}));
  scan_.VolSize = 12000;
  // The old set gives 11000 bytes, short of 12000, so the next oldest follows: "plain" at 20 days
  // brings it to 14000. The new set counts as 5 days old through its ".zip" and is not reached.
  EXPECT_EQ(Run(bk), QStringList({"~/old.z01", "~/old.z02", "~/old.zip", "~/plain"}));
}

TEST_F(CleanupSafety, FtpNeverTakesLinksStampsHalfArchivesOrTheNewestBackup) {
  const QString outside = MakeDir(tmp_, "ftp/outside", 60);
  MakeFile(tmp_, "ftp/outside/secret.txt", 60);
  MakeDir(tmp_, "ftp/bk", 1);
  Link(outside, tmp_.file("ftp/bk/into"));
  Link(outside + "/secret.txt", tmp_.file("ftp/bk/secret.txt"));
  MakeFile(tmp_, "ftp/bk/old.zip", 30);
  MakeFile(tmp_, "ftp/bk/old.z01", 30);
  MakeFile(tmp_, "ftp/bk/lone.z01", 30);  // never alone
  MakeFile(tmp_, "ftp/bk/$TimeStamp.vku", 30);
  MakeFile(tmp_, "ftp/bk/plain", 30);
  MakeDir(tmp_, "ftp/bk/b1", 300);
  MakeDir(tmp_, "ftp/bk/b2", 100);
  TFtpSite site(tmp_, "bk");
  scan_.Age = GetCleanupAgeLimits(1, 10, 0, false, Date());
  // "lone.z01" is old enough, but without a ".zip" beside it there is no set to judge, so it
  // stays.
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"old.z01", "old.zip", "plain"}));
  scan_.Subject = csRootDirs;
  scan_.Age = GetCleanupAgeLimits(0, 1, 0, true, Date());
  // The newest folder stays; the link "into" is no folder.
  EXPECT_EQ(site.Run(scan_, "/bk"), QStringList({"b1"}));

  // A synchronisation source that is not there selects nothing.
  scan_.Subject = csFiles;
  scan_.SyncMode = sySelect;
  scan_.SyncDir = tmp_.file("missing");
  QStringList errors;
  EXPECT_EQ(site.Run(scan_, "/bk", &errors), QStringList());
  EXPECT_EQ(errors.size(), 1);
  scan_.SyncMode = syOrigin;
  scan_.RootDir = tmp_.file("missing");
  // Gives the origin run a drive folder to compare; the error then comes from the missing root.
  MakeFile(tmp_, "ftp/bk/DrvR/x.txt", 30);
  EXPECT_EQ(site.Run(scan_, "/bk", &errors), QStringList());
  EXPECT_EQ(errors.size(), 1);
}

}  // namespace
