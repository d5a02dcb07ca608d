/*
 * Checks how security copies are named, found again, stored in folders and rotated. Suffix codes
 * are parsed into settings, expanded into names, and the names are then fed back to the functions
 * that recognise, strip or mask them. The later tests run rotation and age clean-up on real files
 * in a temporary folder and tell versions apart by their content. A fixed clock stands behind the
 * expected dates and cut-offs, so it has to be in place before a name is built.
 */
#include "run/sec_copy_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>

#include "foundation/long_path.h"
#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"

namespace {

const TDateTime kNow = EncodeDateTime(2024, 5, 1, 14, 30, 15, 0);
// The 59 seconds show that %fdate% cuts off at the minute: the text ends in 04-05 and is not
// rounded up to 04-06.
const TDateTime kFileTime = EncodeDateTime(2023, 2, 3, 4, 5, 59, 0);

class SecCopyNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock([] { return kNow; });
  }
  // The empty function takes the fixed clock out again, so that it does not reach tests that run
  // later in the same process.
  void TearDown() override { SetClock({}); }

  // Builds settings from a code as a user would write it. ParseBakSuffix takes the numbers out of
  // the text it is given: "v#5/2/2" leaves the suffix "v#", with MaxHist 5, MinHist 2 and
  // AgeInWeeks 2. FileSuffix must therefore be set after the call, not from the code itself.
  TSecSettings Settings(const char* code) {
    TSecSettings s;
    InitBakSecSettings(s, prefs);
    QString text = QString::fromUtf8(code);
    ParseBakSuffix(text, s.MaxHist, s.MinHist, s.AgeInWeeks);
    s.FileSuffix = text;
    return s;
  }

  // Writes Content to Rel (folders created) with the last-write time When (local).
  QString Put(const QString& rel, const QByteArray& content, const char* when = nullptr) {
    const QString path = tmp.write(rel, content);
    if (when) {
      // An EXPECT, because ASSERT returns without a value and cannot stand in a function that
      // returns a QString. Without the right write time the age tests would judge the file by the
      // moment it was created.
      EXPECT_EQ(RunShell(QStringLiteral("touch -d '%1' '%2'").arg(QString::fromUtf8(when), path)), 0);
    }
    return path;
  }
  QStringList Files(const QString& dir) const {
    // Folders and hidden files are left out, so a subfolder such as ~bak does not show up in the
    // result. Sorting makes the list comparable whatever order the file system delivers.
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    return names;
  }

  TTempDir tmp;
  const TVkSettings prefs = FactorySettings();
  // Refers into prefs and so has to be declared after it, as members are initialised in the order
  // of declaration.
  const TVkSecCopySettings& sec = prefs.SecCopySettings;
};

}  // namespace

TEST_F(SecCopyNamesTest, ExpandersAndMasks) {
  TSecSettings sync;
  InitSyncSecSettings(sync, prefs);
  // A date code in the folder suffix lets the case "sync folder name" show that SyncDirCopyName
  // expands it: _Photos-2024-05-01 carries the clock's date, not the file's.
  sync.DirSuffix = QStringLiteral("%bdate%");
  // A copy whose suffixes differ from the preferences. The cases with an empty suffix expect "old"
  // and "was" from it, which shows that the record handed in supplies the default.
  TVkSecCopySettings own = sec;
  own.BakSuffix = QStringLiteral("old");
  own.SyncSuffix = QStringLiteral("was");
  struct {
    const char* what;
    QString got, want;
  } cases[] = {
      {"backup: every code, any case", ExpandBakSuffix(QStringLiteral("b-%BDATE%_%btime%-%FDate%"), kFileTime, sec),
       QStringLiteral("b-2024-05-01_14-30-15-2023-02-03-04-05")},
      {"backup: code twice", ExpandBakSuffix(QStringLiteral("%bdate%%bdate%"), kFileTime, sec),
       QStringLiteral("2024-05-012024-05-01")},
      {"backup: empty gives the preference", ExpandBakSuffix(QString(), kFileTime, sec), QStringLiteral("bak")},
      {"FTP backup: no file time", ExpandBackupDateTime(QStringLiteral("%fdate%.%bdate%"), sec),
       QStringLiteral("%fdate%.2024-05-01")},
      {"FTP backup: empty", ExpandBackupDateTime(QString(), sec), QStringLiteral("bak")},
      {"backup: empty gives the record handed in", ExpandBakSuffix(QString(), kFileTime, own), QStringLiteral("old")},
      {"sync folder", ExpandSyncSuffix(QStringLiteral("%fdate%"), kFileTime), QStringLiteral("-2023-02-03-04-05")},
      {"sync folder: empty", ExpandSyncSuffix(QString(), kFileTime), QString()},
      {"sync folder on FTP", ExpandSyncDirSuffix(QStringLiteral("%btime%")), QStringLiteral("-14-30-15")},
      {"sync file", ExpandSyncExtSuffix(QStringLiteral("sync"), kFileTime), QStringLiteral(".sync")},
      {"sync file: empty", ExpandSyncExtSuffix(QString(), kFileTime), QString()},
      {"mask", BakSuffixMask(QStringLiteral(".%fdate%_%BDATE%_%btime%#")),
       QStringLiteral(".9999-99-99-99-99_9999-99-99_99-99-99#").replace(QLatin1Char('9'), QLatin1Char('?'))},
      {"mask: empty", BakSuffixMask(QString()), QString()},
      {"sync mask: empty gives the preference", SyncSuffixMask(QString(), sec), QStringLiteral("sync")},
      {"sync mask: empty gives the record handed in", SyncSuffixMask(QString(), own), QStringLiteral("was")},
      {"sync folder name", SyncDirCopyName(sync, QStringLiteral("Photos"), kFileTime), QStringLiteral("_Photos-2024-05-01")},
      {"sync file, appended", MakeSyncCopyName(QStringLiteral("a.txt"), QStringLiteral("+%fdate%"), kFileTime),
       QStringLiteral("a.txt.2023-02-03-04-05")},
      {"sync file, inserted", MakeSyncCopyName(QStringLiteral("report.txt"), QStringLiteral("sync"), kFileTime),
       QStringLiteral("report.sync.txt")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Every naming option: the name made for a copy is recognised again by the
// tests and masks that restore, verify, clean-up and synchronisation use.
TEST_F(SecCopyNamesTest, BackupCopyNamesRoundTrip) {
  // The number is padded to the width of the highest version: with "bak#12" version 7 becomes
  // bak07, with "bak#3" version 2 stays bak2. Numbers after a slash are limits and do not appear
  // in a name. "%bdate%" alone has no fixed text, so its copy cannot be told from an ordinary name
  // by a stem.
  struct {
    const char* code;
    int version;  // 0: the single copy
    const char* name;
    bool stemmed;  // the suffix has a fixed part to find and remove
  } cases[] = {
      {"bak", 0, "report.bak.txt.gz", true},
      {"old", 0, "report.old.txt.gz", true},
      {"bak#3", 2, "report.bak2.txt.gz", true},
      {"bak#12", 7, "report.bak07.txt.gz", true},
      {"bak#99/4/2", 99, "report.bak99.txt.gz", true},
      {"bak-%bdate%", 0, "report.bak-2024-05-01.txt.gz", true},
      {"bak-%bdate%-%btime%", 0, "report.bak-2024-05-01-14-30-15.txt.gz", true},
      {"v%fdate%/2/1", 0, "report.v2023-02-03-04-05.txt.gz", true},
      {"%bdate%", 0, "report.2024-05-01.txt.gz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TSecSettings s = Settings(c.code);
    const TBakCopyNames names = MakeBakCopyNames(s, QStringLiteral("/d/~bak"), QStringLiteral("report.txt"),
                                                 QStringLiteral(".gz"), kFileTime, sec);
    const QString made = c.version ? names.Version(c.version, names.Width()) : names.Single();
    EXPECT_EQ(made, QStringLiteral("/d/~bak/") + QString::fromUtf8(c.name));
    const QString name = ExtractFileName(made);
    // Takes off just the last extension: report.bak.txt.gz becomes report.bak.txt, the form that
    // the suffix functions expect.
    const QString plain = RemoveFileExt(name);  // the ".gz" of the destination form removed
    EXPECT_EQ(HasBakSuffix(plain, s.FileSuffix, true), c.stemmed);
    EXPECT_FALSE(HasBakSuffix(QStringLiteral("report.txt"), s.FileSuffix, true));
    // Without a stem the name comes back unchanged, since there is nothing fixed to search for.
    EXPECT_EQ(RemoveBakSuffix(plain, s.FileSuffix), c.stemmed ? QStringLiteral("report.txt") : plain);
    // The dated mask is checked for suffixes without a version number. It has to fit the copy's
    // full name, destination extension included, and must not catch a copy of another file.
    if (!s.FileSuffix.contains(QLatin1Char('#'))) {
      EXPECT_TRUE(MatchesMask(name, DatedBakCopyMask(QStringLiteral("report.txt"), QStringLiteral(".gz"), s.FileSuffix)));
      EXPECT_FALSE(
          MatchesMask(QStringLiteral("other.txt.gz"), DatedBakCopyMask(QStringLiteral("report.txt"), QStringLiteral(".gz"), s.FileSuffix)));
    }
    const qsizetype bdate = QString::fromUtf8(c.code).indexOf(QStringLiteral("%bdate%"));
    if (bdate >= 0) {
      TDateTime date;
      int64_t unix;
      // The text before the code is copied literally, so its position in the code is also its
      // offset after "report.". For "bak-%bdate%" that is 7 + 4 = 11, where 2024 starts. A code of
      // another length placed before %bdate% would break this sum.
      ASSERT_TRUE(ParseDateAt(name, QStringLiteral("report.").size() + bdate, date));
      EXPECT_EQ(date, EncodeDate(2024, 5, 1));
      ASSERT_TRUE(ParseDateUnixTime(name, QStringLiteral("report.").size() + bdate, unix));
      // Midnight UTC of 2024-05-01, or 19844 days of 86400 seconds, so the value does not depend
      // on the local time zone.
      EXPECT_EQ(unix, 1714521600);
      // The separator is the character that follows the date code, or 0 where the suffix ends with
      // the code.
      EXPECT_EQ(s.GetBDateSeparator(), s.FileSuffix.endsWith(QStringLiteral("%bdate%")) ? QChar(0) : QChar(u'-'));
    }
  }

  // Copies that keep the plain name in their own folder.
  TSecSettings s = Settings("");
  // In a folder of its own a copy can keep the plain name. The path is given with a trailing slash
  // here and without one below, and neither result has a doubled or missing slash.
  s.DirMode = sdSubDir;
  EXPECT_EQ(MakeBakCopyNames(s, QStringLiteral("/d/~bak/"), QStringLiteral("a.txt"), QString(), 0, sec).Single(),
            QStringLiteral("/d/~bak/a.txt"));
  // With an empty suffix the copy would otherwise have the same path as the file it preserves.
  s.DirMode = sdNone;  // beside the file the preference's text stands in
  EXPECT_EQ(MakeBakCopyNames(s, QStringLiteral("/d"), QStringLiteral("a"), QString(), 0, sec).Single(),
            QStringLiteral("/d/a.bak"));
}

TEST_F(SecCopyNamesTest, SyncCopyNamesRoundTrip) {
  struct {
    // A leading "+" appends the suffix after the extension; without it the suffix goes in before
    // the extension. README has no extension, so there both places are the end of the name.
    const char* suffix;
    const char* name;
    bool zip, enc, gz;
    const char* made;
  } cases[] = {
      {"sync", "report.txt", false, false, false, "report.sync.txt"},
      {"+sync", "report.txt", false, false, false, "report.txt.sync"},
      {"%bdate%", "report.txt", false, false, false, "report.2024-05-01.txt"},
      {"s%fdate%", "README", false, false, false, "README.s2023-02-03-04-05"},
      {"+%btime%", "a.txt", false, false, false, "a.txt.14-30-15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    const QString suffix = QString::fromUtf8(c.suffix);
    const QString made = MakeSyncCopyName(QString::fromUtf8(c.name), suffix, kFileTime);
    EXPECT_EQ(made, QString::fromUtf8(c.made));
    // The function answers the negative question: false means that the name is a sync copy. The
    // original name has to give true, or it would be taken for a copy of itself.
    EXPECT_FALSE(IsNotSyncCopy(made, suffix, c.zip, c.enc, c.gz, sec));
    EXPECT_TRUE(IsNotSyncCopy(QString::fromUtf8(c.name), suffix, c.zip, c.enc, c.gz, sec));
  }
  // An appended suffix sits before the extension of the destination form.
  EXPECT_FALSE(IsNotSyncCopy(QStringLiteral("a.txt.sync.zip"), QStringLiteral("+sync"), true, false, false, sec));
  // Compression and encryption together expect .gze, encryption alone .enc. The last check turns
  // it round: with zip set, a name lacking .zip does not count as a copy.
  EXPECT_FALSE(IsNotSyncCopy(QStringLiteral("a.txt.sync.gze"), QStringLiteral("+sync"), false, true, true, sec));
  EXPECT_FALSE(IsNotSyncCopy(QStringLiteral("a.txt.sync.enc"), QStringLiteral("+sync"), false, true, false, sec));
  EXPECT_TRUE(IsNotSyncCopy(QStringLiteral("a.txt.sync"), QStringLiteral("+sync"), true, false, false, sec));
}

TEST_F(SecCopyNamesTest, StemsAndDates) {
  // The stem is the fixed text in front of the first code or number sign.
  EXPECT_EQ(SuffixStem(QStringLiteral("bak-%bdate%#")), QStringLiteral("bak-"));
  EXPECT_EQ(SuffixStem(QStringLiteral("bak#")), QStringLiteral("bak"));
  EXPECT_EQ(SuffixStem(QStringLiteral("old")), QStringLiteral("old"));
  // These suffixes have an empty stem, which must match no name; otherwise an empty search text
  // would be found in every file name.
  for (const char* suffix : {"", "%bdate%", "#"})
    EXPECT_FALSE(HasBakSuffix(QStringLiteral("a.bak.txt"), QString::fromUtf8(suffix), false)) << suffix;
  EXPECT_TRUE(HasBakSuffix(QStringLiteral("a.txt.BAK"), QStringLiteral("bak"), false));
  // The same kind of name passes with false and fails with true: the flag asks for a suffix that
  // stands before the extension, and here it stands at the end.
  EXPECT_FALSE(HasBakSuffix(QStringLiteral("a.txt.bak"), QStringLiteral("bak"), true));
  // One occurrence is removed, the first, so the second "bak" stays as part of the name.
  EXPECT_EQ(RemoveBakSuffix(QStringLiteral("a.bak.b.bak.txt"), QStringLiteral("bak")), QStringLiteral("a.b.bak.txt"));
  // For a suffix with a number sign the digits go together with the stem; otherwise "3" would be
  // left in the name.
  EXPECT_EQ(RemoveBakSuffix(QStringLiteral("report.bak3.txt"), QStringLiteral("bak#")), QStringLiteral("report.txt"));
  EXPECT_EQ(RemoveBakSuffix(QStringLiteral("report.Bak3"), QStringLiteral("bak#")), QStringLiteral("report"));
  EXPECT_EQ(RemoveBakSuffix(QStringLiteral("report.txt"), QStringLiteral("bak")), QStringLiteral("report.txt"));

  TSecSettings s;
  s.FileSuffix = QStringLiteral("bak-%BDATE%-x");
  EXPECT_EQ(s.GetBDateSeparator(), QChar(u'-'));
  s.FileSuffix = QStringLiteral("bak%bdate%-");  // one character after the code is not enough
  EXPECT_EQ(s.GetBDateSeparator(), QChar(0));
  EXPECT_EQ(s.BDateSeparator, QChar(0));
  s.FileSuffix = QStringLiteral("%bdate%_v");
  // GetBDateSeparator works the character out from FileSuffix, whereas the field keeps its old
  // value until this call stores the new one. Call it again after changing FileSuffix.
  UpdateBDateSeparator(s);
  EXPECT_EQ(s.BDateSeparator, QChar(u'_'));

  // Starts at a value other than 0 to show that a failed parse resets the result instead of
  // leaving it untouched. The same goes for the 5 in unix below.
  TDateTime date = 1;
  EXPECT_FALSE(ParseDateAt(QStringLiteral("x2024-02-30"), 1, date));  // no such day
  EXPECT_EQ(date, 0);
  EXPECT_FALSE(ParseDateAt(QStringLiteral("2024-0a-01"), 0, date));
  EXPECT_FALSE(ParseDateAt(QStringLiteral("2024-01-0"), 0, date));  // too short
  EXPECT_TRUE(ParseDateAt(QStringLiteral("2024_01_31"), 0, date));  // separators are not checked
  EXPECT_EQ(date, EncodeDate(2024, 1, 31));
  int64_t unix = 5;
  EXPECT_FALSE(ParseDateUnixTime(QStringLiteral("nothing"), 0, unix));
  EXPECT_EQ(unix, 0);
}

TEST_F(SecCopyNamesTest, SecurityFolders) {
  // The base is the destination, and entry is the folder of one source below it, with DrvR as the
  // part between them. The modes differ in the level at which the copy folder goes in: below the
  // file's folder, below the entry, below the base or below DrvR. The rest of the path follows
  // after it, so copies from different folders stay apart.
  const QString base = QStringLiteral("/b"), entry = QStringLiteral("/b/DrvR/data");
  const QString dir = QStringLiteral("/b/DrvR/data/photos/2024");
  struct {
    TSecDirMode mode;
    const char* want;
  } cases[] = {
      {sdNone, "/b/DrvR/data/photos/2024/"},
      {sdSubDir, "/b/DrvR/data/photos/2024/~bak/"},
      {sdSepDir, "/b/DrvR/data/~bak/photos/2024/"},
      {sdRootDir, "/b/~bak/DrvR/data/photos/2024/"},
      {sdRootDate, "/b/DrvR/~bak-2024-05-01/data/photos/2024/"},
      {sdRootDrive, "/b/DrvR/~bak/data/photos/2024/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SecurityCopyDir(c.mode, QStringLiteral("~bak"), base, entry, dir, kNow), QString::fromUtf8(c.want))
        << int(c.mode);
  // Here the folder is the base itself, with no DrvR below it to hold the copies, so the dated
  // folder goes directly under the base.
  EXPECT_EQ(SecurityCopyDir(sdRootDate, QStringLiteral("~bak"), base, entry, base, kNow),
            QStringLiteral("/b/~bak-2024-05-01/"));

  TSecSettings bak, sync;
  InitBakSecSettings(bak, prefs);
  InitSyncSecSettings(sync, prefs);
  EXPECT_EQ(BakSecFolderName(bak), QStringLiteral("~bak"));
  EXPECT_EQ(SyncSecFolderName(sync, sec), QStringLiteral("_sync"));

  TMemIniFile ini(tmp.file(QStringLiteral("none.buj")));
  ini.WriteString(QStringLiteral("Global"), QStringLiteral("BakPrefix"), QStringLiteral("old-"));
  ini.WriteString(QStringLiteral("Global"), QStringLiteral("BakSuffix"), QStringLiteral("v#3/4/2"));
  // Set to values that the task does not contain, so the checks after reading show that missing
  // keys reset a used record to sdNone and 0 instead of keeping old settings.
  bak.DirMode = sync.DirMode = sdRootDate;
  bak.Selection = ssFiles;
  ReadSecSettingsFromTask(ini, bak, sync, prefs);
  EXPECT_EQ(bak.DirMode, sdNone);
  EXPECT_EQ(bak.Selection, 0);
  // The folder name joins the task's prefix "old-" with "bak". The file suffix is read separately
  // and loses its limits: "v#3/4/2" becomes "v#".
  EXPECT_EQ(bak.DirPrefix, QStringLiteral("old-bak"));
  EXPECT_EQ(bak.FileSuffix, QStringLiteral("v#"));
  EXPECT_EQ(sync.DirPrefix, QStringLiteral("_sync"));
  EXPECT_EQ(sync.FileSuffix, QStringLiteral("sync"));
  // "DirPrefix" stands in for a missing "SyncPrefix", never beside it.
  ini.WriteString(QStringLiteral("Global"), QStringLiteral("DirPrefix"), QStringLiteral("old_"));
  ReadSecSettingsFromTask(ini, bak, sync, prefs);
  EXPECT_EQ(sync.DirPrefix, QStringLiteral("old_sync"));
  ini.WriteString(QStringLiteral("Global"), QStringLiteral("SyncPrefix"), QStringLiteral("new_"));
  // Both keys are present now and SyncPrefix wins. The records are reused from the reads before,
  // so "old_sync" must not survive.
  ReadSecSettingsFromTask(ini, bak, sync, prefs);
  EXPECT_EQ(sync.DirPrefix, QStringLiteral("new_sync"));
}

TEST_F(SecCopyNamesTest, RotationKeepsTheNewestVersions) {
  // The content names the version a file had before the rotation, so that the checks can follow
  // where each one went.
  const QString dest = Put(QStringLiteral("d/report.txt"), "current");
  const QString v = tmp.file(QStringLiteral("d/~bak"));
  Put(QStringLiteral("d/~bak/report.bak1.txt"), "one");
  Put(QStringLiteral("d/~bak/report.bak2.txt"), "two");
  Put(QStringLiteral("d/~bak/report.bak3.txt"), "three");
  Put(QStringLiteral("d/~bak/report.bak5.txt"), "five");     // from a larger count before
  Put(QStringLiteral("d/~bak/report.bak07.txt"), "seven");   // ... with two digits
  Put(QStringLiteral("d/~bak/other.bak1.txt"), "other");     // another file's copy

  const TSecSettings s = Settings("bak#3");
  const TBakCopyNames names = MakeBakCopyNames(s, v, QStringLiteral("report.txt"), QString(), 0, sec);
  // Each version moves up by one: current to 1, one to 2, two to 3. The former 3 is pushed out,
  // and so are 5 and 07, which lie above the limit of 3. Copies of other files in the same folder
  // are left alone.
  ASSERT_TRUE(RotateBakVersions(names, dest, s, Date(), LocalSecCopyFiles()));
  // The current file is moved, not copied, so its name is free for the new file.
  EXPECT_FALSE(FileExists(dest));
  EXPECT_EQ(Files(v), QStringList({"other.bak1.txt", "report.bak1.txt", "report.bak2.txt", "report.bak3.txt"}));
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/report.bak1.txt")), "current");
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/report.bak2.txt")), "one");
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/report.bak3.txt")), "two");
}

TEST_F(SecCopyNamesTest, RotationPrunesByAgeAboveTheMinimum) {
  // Today is 2024-05-01; two weeks back is 2024-04-17 00:00.
  const QString dest = Put(QStringLiteral("d/report.txt.gz"), "current");
  const QString v = tmp.file(QStringLiteral("d"));
  Put(QStringLiteral("d/report.v1.txt.gz"), "one", "2024-03-01 10:00");   // old, but within the minimum
  Put(QStringLiteral("d/report.v2.txt.gz"), "two", "2024-04-17 00:00");   // not after the cut-off: goes
  Put(QStringLiteral("d/report.v3.txt.gz"), "three", "2024-04-17 00:01"); // young enough
  Put(QStringLiteral("d/report.v4.txt.gz"), "four", "2024-01-01 00:00");  // old: goes
  // The minimum counts the versions after the shift: the current file becomes the first and "one"
  // the second. That is why v1 survives in spite of its age while v2 does not.
  const TSecSettings s = Settings("v#5/2/2");
  ASSERT_EQ(s.AgeInWeeks, 2);
  ASSERT_EQ(s.MinHist, 2);
  const TBakCopyNames names = MakeBakCopyNames(s, v, QStringLiteral("report.txt"), QStringLiteral(".gz"), 0, sec);
  ASSERT_TRUE(RotateBakVersions(names, dest, s, Date(), LocalSecCopyFiles()));
  // Pruning leaves a gap. "three" moves from 3 to 4 as usual, and 3 stays empty because "two" was
  // deleted; versions are not renumbered to close up.
  EXPECT_EQ(Files(v), QStringList({"report.v1.txt.gz", "report.v2.txt.gz", "report.v4.txt.gz"}));
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/report.v1.txt.gz")), "current");
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/report.v2.txt.gz")), "one");
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/report.v4.txt.gz")), "three");
}

TEST_F(SecCopyNamesTest, RotationWithTwoDigitsTakesOneDigitLeftovers) {
  const QString dest = Put(QStringLiteral("d/a"), "current");
  const QString v = tmp.file(QStringLiteral("d/~bak"));
  Put(QStringLiteral("d/~bak/a.bak1"), "one");
  Put(QStringLiteral("d/~bak/a.bak02"), "two");
  Put(QStringLiteral("d/~bak/a.bak9"), "nine");
  Put(QStringLiteral("d/~bak/a.bak12"), "twelve");
  const TSecSettings s = Settings("bak#12");
  // A highest version of 12 makes the width two, so new names are written as bak01. Leftovers with
  // one digit have to be found under both spellings.
  const TBakCopyNames names = MakeBakCopyNames(s, v, QStringLiteral("a"), QString(), 0, sec);
  ASSERT_TRUE(RotateBakVersions(names, dest, s, Date(), LocalSecCopyFiles()));
  // The numbers rise by one even across gaps: 1 to 02, 02 to 03, 9 to 10. Version 12 is at the
  // limit and stays, because no version 11 moves onto it.
  EXPECT_EQ(Files(v), QStringList({"a.bak01", "a.bak02", "a.bak03", "a.bak10", "a.bak12"}));
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/a.bak02")), "one");
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/a.bak03")), "two");
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/a.bak10")), "nine");  // a one-digit 9 is not left behind
  EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/a.bak12")), "twelve");  // kept until it is pushed out
}

// What a power cut leaves of a shift: a file under both its old and its new
// name. The next rotation keeps every version (C current, B older): where
// version 1 is the current file itself nothing moves and the current name
// alone goes.
TEST_F(SecCopyNamesTest, RotationAfterACutKeepsEveryVersion) {
  // With "bak#2" an ordinary shift in the first case would move C from version 1 onto version 2
  // and lose B. In the second case B already has both names, and POSIX rename does nothing when
  // both names are links to the same file. Both cases must end with C as version 1 and B as
  // version 2.
  struct {
    const char* name;
    const char* older;  // the name that holds B
    const char* from;   // the file that has a second name
    const char* to;
  } cases[] = {
      {"current is version 1", "report.bak2.txt", "report.txt", "report.bak1.txt"},
      {"version 1 is version 2", "report.bak1.txt", "report.bak1.txt", "report.bak2.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString v = tmp.file(QStringLiteral("d"));
    // Both cases use the same folder, so what the first one leaves would otherwise count as
    // versions in the second.
    QDir(v).removeRecursively();
    const QString dest = Put(QStringLiteral("d/report.txt"), "C");
    Put(QStringLiteral("d/") + c.older, "B");
    // A hard link gives one file two names, the state described above. It needs the files that Put
    // has just written, so it comes after them.
    ASSERT_EQ(::link(EncodeFileName(v + '/' + c.from).constData(), EncodeFileName(v + '/' + c.to).constData()), 0);
    const TSecSettings s = Settings("bak#2");
    const TBakCopyNames names = MakeBakCopyNames(s, v, QStringLiteral("report.txt"), QString(), 0, sec);
    ASSERT_TRUE(RotateBakVersions(names, dest, s, Date(), LocalSecCopyFiles()));
    EXPECT_EQ(Files(v), QStringList({"report.bak1.txt", "report.bak2.txt"}));
    EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/report.bak1.txt")), "C");
    EXPECT_EQ(ReadWholeFile(v + QStringLiteral("/report.bak2.txt")), "B");
  }
}

TEST_F(SecCopyNamesTest, DatedCopiesAgeOutByMask) {
  const QString v = tmp.file(QStringLiteral("d"));
  Put(QStringLiteral("d/report.bak-2024-04-01.txt"), "old", "2024-04-01 12:00");
  Put(QStringLiteral("d/report.bak-2024-04-30.txt"), "new", "2024-04-30 12:00");
  Put(QStringLiteral("d/other.bak-2024-01-01.txt"), "other", "2024-01-01 12:00");
  Put(QStringLiteral("d/report.txt"), "current", "2024-01-01 12:00");
  const TSecSettings s = Settings("bak-%bdate%/2/1");
  // Made from the file name and the suffix, so it fits copies of report.txt with other dates too.
  // It does not fit report.txt itself, which stays although its write time is older than that of
  // the deleted copy.
  const QString mask = DatedBakCopyMask(QStringLiteral("report.txt"), QString(), s.FileSuffix);
  // The return value counts the deleted files: the copy of 1 April lies before the cut-off, the
  // one of 30 April after it. The old copy of other.txt is outside the mask and is not counted.
  EXPECT_EQ(DeleteFilesOlderXL(v, mask, BakCutOff(Date(), s.AgeInWeeks)), 1);
  EXPECT_EQ(Files(v), QStringList({"other.bak-2024-01-01.txt", "report.bak-2024-04-30.txt", "report.txt"}));
}
