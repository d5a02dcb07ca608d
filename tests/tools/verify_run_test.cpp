// The local verify run over backups the backup run made: every layout and
// kind verified against its source, a flipped byte found in every form, the
// zip walks, passwords, drive folders, outcomes and exit codes.
#include "tools/verify_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <deque>

#include "engine/core/prompter.h"
#include "engine/password_scrambler.h"
#include "program/value_texts.h"
#include "run/drive_ids.h"
#include "run/report_mail.h"
#include "run/run_log.h"
#include "support/mail_parse.h"
#include "support/random_bytes.h"
#include "support/smtp_server.h"
#include "tools/restore_backup_fixture.h"

namespace {

// The password of the encrypted backups here. The tests give it to the backup through the task
// file and to the verification as the fixed password or as a user's answer, so both sides must use
// this same constant.
const char* kPhrase = "a secret phrase";

// Task file lines that switch encryption on with a fixed password. The password goes in scrambled
// with StoredPasswordKey(), the form a task file holds, while Task() takes it in plain text as
// fixedPwd. The closing line break lets callers append the result to other settings.
QString CryptLines(const char* pwd) {
  return "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), pwd, 64, false) + "\n";
}

// Keeps what the final page showed and the highest total.
class TRecordingProgress : public TQuietProgressView {
 public:
  // Records the page before handing on to the quiet view, whose return value stays the answer to
  // the run. A run that ends without a final page leaves shown false, and then page still has its
  // starting value psOK and says nothing about the outcome.
  int ShowStatus(TResultStatus mode, const QString& hint, const QString& status1, const QString& status2,
                 uint32_t color, int wait) override {
    shown = true;
    page = mode;
    line1 = status1;
    line2 = status2;
    return TQuietProgressView::ShowStatus(mode, hint, status1, status2, color, wait);
  }
  // Keeps the peak and not the last value, so a total that runs past 100 and falls back later is
  // still noticed by the tests.
  void SetTotalProgress(int percent) override { maxTotal = std::max(maxTotal, percent); }
  bool ShowsTexts() const override { return texts; }
  // Empty texts are dropped, so the list holds just the prompts a user could have read.
  void SetPrompt(const QString& text) override {
    if (!text.isEmpty()) prompts << text;
  }
  // Stores index and text as one string: index 1 with "3 files verified" becomes "1: 3 files
  // verified", which the tests look up whole.
  void WriteStatus(int index, const QString& text) override { status << QString::number(index) + ": " + text; }
  // Cancels the run from inside its own progress call, at the first percentage above 0, when the
  // comparison of a file is under way.
  void SetStepProgress(int percent) override {
    if (cancelAtStep && percent > 0 && control) {
      // Cleared before the call, so that progress reported during or after the cancel does not
      // cancel a second time.
      cancelAtStep = false;
      control->CancelCopy(false);
    }
  }

  bool shown = false;
  TResultStatus page = psOK;
  QString line1, line2;
  int maxTotal = 0;
  bool cancelAtStep = false;
  // Not owned. Verify() points it at its local run, so it may be used only while that run is
  // working.
  RunControl* control = nullptr;
  bool texts = false;  // whether the view says it shows texts
  QStringList prompts, status;
};

// A marker compared by its value: a test cannot use this text as a password, since
// InputPasswordOrSkip would take it for Skip.
const QString kSkipAnswer = QStringLiteral("<skip>");

// A user who answers the password questions from a list (an empty
// optional: Cancel; kSkipAnswer: Skip).
class TAnsweringPrompter : public THeadlessPrompter {
 public:
  TAnsweringPrompter() : THeadlessPrompter({}, nullptr) {}
  bool CanAsk() const override { return true; }
  // kSkipAnswer in the list: Skip.
  TModalResult InputPasswordOrSkip(const QString& title, const QString& prompt, QString& password) override {
    // An empty optional is unequal to the marker, so Cancel and real passwords both go on to
    // InputPassword. That method records the prompt itself, so the prompt is noted here only for a
    // skip and each question counts once.
    if (answers.empty() || answers.front() != kSkipAnswer) return InputPassword(title, prompt, password) ? mrOk : mrCancel;
    prompts << prompt;
    answers.pop_front();
    // mrYes stands for Skip in this dialog, beside mrOk for a password and mrCancel for giving up.
    return mrYes;
  }
  bool InputPassword(const QString& title, const QString& prompt, QString& password) override {
    // Noted before the list is looked at, so a question without a prepared answer still raises the
    // number of questions the tests compare.
    prompts << prompt;
    // A list that has run out counts as Cancel: a run that asks more often than the test planned
    // ends instead of asking for ever.
    if (answers.empty()) return false;
    // A copy and not a reference, because pop_front destroys the element before its value is used.
    const std::optional<QString> a = answers.front();
    answers.pop_front();
    if (!a) return false;
    password = *a;
    return true;
  }
  std::deque<std::optional<QString>> answers;
  QStringList prompts;
};

// What one verification left behind, copied out of the run before it is destroyed. The log is held
// twice, as one text for searches and as lines for exact comparisons.
struct TVerified {
  TBuResult result = brOK;
  int notFound = 0;
  // Starts at -1, so that a value never taken over from the run is not mistaken for the exit code
  // 0 of a good one.
  int exitCode = -1;
  QString status;
  TVerifyCounts counts;
  QString log;
  QStringList lines;
  // Not owned: it points at the fixture's view and becomes invalid with the next call of Verify(),
  // which replaces that view. A test that compares two runs must copy what it needs from the first
  // beforehand.
  TRecordingProgress* progress = nullptr;
};

}  // namespace

// Shared ground of the suites below: builds a task, runs it the way a tool does with its own log
// and view, and damages stored files at a chosen byte.
class VerifyRunBase : public TRestoreBackupFixture {
 protected:
  // Runs a verification of Task; Quiet: an unattended run.
  TVerified Verify(TVerifyTask& task, Prompter* prompts = nullptr, bool quiet = false,
                   const QString& root = QStringLiteral("/"), bool cancelAtStep = false, bool texts = false) {
    TVerified v;
    // A new log name for each run of a test, so the text read back below belongs to this run
    // alone.
    const QString logName = tmp.file(QString("verify%1.log").arg(runs++));
    TRunLog log(prefs);
    EXPECT_EQ(log.OpenLogFile(2, logName, false), 0);
    log.InitLog("Verify");
    TReportMail mail(log, prefs);
    TQuietMain main;
    // Destroys the view of the previous run, and with it what the progress pointer of an earlier
    // TVerified refers to.
    progress = std::make_unique<TRecordingProgress>();
    TVerifyRun run(prefs, task, log, mail);
    progress->cancelAtStep = cancelAtStep;
    progress->texts = texts;
    // The run is its own control, so the view can cancel it from within SetStepProgress.
    progress->control = &run;
    run.Progress = progress.get();
    // Set for a quiet run too. The password cases rely on this: with a prompter at hand they show
    // that an unattended run asks no question.
    run.Prompts = prompts;
    run.Main = &main;
    run.RootDir = root;
    // The first argument is true only for an attended run, one with a prompter and without quiet.
    // Whether the backup or the reference is missing comes back through v.notFound, apart from the
    // result.
    v.result = run.RunLocalVerify(!quiet && prompts, quiet, task.VerifyMode, 0, v.notFound);
    // Must come before the log file is read below, so that the log has finished writing.
    log.CloseLogFile();
    v.exitCode = run.ExitCode;
    v.status = run.StatusText;
    v.counts = run.Counts;
    v.log = QString::fromUtf8(ReadWholeFile(logName));
    // The log ends its lines with CR LF. Splitting at a bare LF would leave a CR on each line and
    // make the exact comparisons with whole lines fail.
    v.lines = v.log.split("\r\n");
    v.progress = progress.get();
    return v;
  }
  // A task in Mode over Location, compared with Reference (empty: the
  // source directory).
  std::unique_ptr<TVerifyTask> Task(int mode, const QString& location, const QString& reference,
                                    const QString& fixedPwd = QString()) {
    auto t = std::make_unique<TVerifyTask>(prefs);
    t->Source = location;
    t->VerifyMode = mode;
    // An empty reference selects comparison with the source directory, where the run finds the
    // reference itself from the drive folders. Otherwise Dest names the folder to compare with.
    t->Origin = reference.isEmpty();
    t->Dest = reference;
    t->FixedPwd = fixedPwd;
    return t;
  }
  // Counts lines, not occurrences: a line that holds the part twice adds one, as contains() gives
  // 0 or 1.
  static int Count(const QStringList& lines, const QString& part) {
    int n = 0;
    for (const QString& l : lines) n += l.contains(part);
    return n;
  }
  // A line "=> ..." naming the difference of File.
  static bool NamesDifference(const QStringList& lines, const QString& file) {
    // The colon must follow "Reference file" directly, so "=> Different content - Reference file:
    // /r/a.txt" matches and "=> Reference file not found: /r/a.txt" does not. The name is escaped
    // because its dot would match any character, and it may be just the end of a path.
    const QRegularExpression re("=> .*(Reference file|Difference to reference file): .*" +
                                QRegularExpression::escape(file));
    for (const QString& l : lines)
      if (re.match(l).hasMatch()) return true;
    return false;
  }
  // Flips the first data byte of the zip entry Name in Zip (its local header).
  void FlipEntryByte(const QString& zipPath, const QByteArray& name) {
    // The entry must hold at least one byte of data; behind an empty entry the flip would land in
    // the next header.
    QByteArray bytes = ReadWholeFile(zipPath);
    qsizetype at = 0;
    for (;;) {
      // Walks from one local header signature to the next. The bytes could also turn up inside
      // packed data, but then the name check below does not fit and the search goes on.
      at = bytes.indexOf(QByteArray("PK\x03\x04", 4), at);
      // Ends this helper only, not the test: the caller goes on with an undamaged archive and
      // fails at its own expectations.
      ASSERT_GE(at, 0) << name.toStdString();
      // Length of the name, a little-endian 16-bit number at offset 26 of the local header; the
      // length of the extra field follows at 28. The uchar casts keep bytes of 0x80 and above from
      // turning negative.
      const int n = uchar(bytes[at + 26]) | uchar(bytes[at + 27]) << 8;
      const int m = uchar(bytes[at + 28]) | uchar(bytes[at + 29]) << 8;
      // Compared by its end, because an archive may store a path before the name. The first entry
      // that fits is taken, so the name must tell it apart from earlier entries.
      if (bytes.mid(at + 30, n).endsWith(name)) {
        // The data begins after the 30 fixed bytes, the name and the extra field: for "b.bin"
        // without an extra field that is at + 35. XOR with a value other than 0 changes the byte
        // whatever it was.
        bytes[at + 30 + n + m] = char(bytes[at + 30 + n + m] ^ 0x55);
        break;
      }
      // Steps over the signature just examined; without this indexOf would find the same header
      // again and the loop would not end.
      at += 4;
    }
    // tmp.write takes a path below the test folder, so the folder's own path and the slash after
    // it are cut off.
    tmp.write(zipPath.mid(tmp.path().size() + 1), bytes);
  }
  // A negative position counts from the end: -12 in a file of 100 bytes is byte 88. It must not
  // reach back further than the file is long.
  void FlipFileByte(const QString& path, qsizetype at) {
    QByteArray bytes = ReadWholeFile(path);
    ASSERT_LT(at, bytes.size()) << path.toStdString();
    if (at < 0) at += bytes.size();
    bytes[at] = char(bytes[at] ^ 0x55);
    tmp.write(path.mid(tmp.path().size() + 1), bytes);
  }

  std::unique_ptr<TRecordingProgress> progress;
  int runs = 0;
};

// The three suites add nothing to the base; they only group the tests under names of their own.
class VerifyRun : public VerifyRunBase {};
class VerifyZip : public VerifyRunBase {};
class VerifyFlippedByte : public VerifyRunBase {};

TEST_F(VerifyRun, EveryLayoutAndKindVerifiesAgainstItsSource) {
  MakeTree();
  // The source's path without its drive. Layouts 0 and 6 store it below the drive folder DrvR,
  // layouts 1 and 7 directly below the destination, so the locations below are put together from
  // it.
  const QString src = PathBelowDrive(tmp.file("src"));
  const QString crypt = CryptLines(kPhrase);
  const QString kinds[][2] = {
      {"copies", "Compress=0\n"},
      {"gzip", "Compress=1\n"},
      {"zip per file", "Compress=1\nCompressAsZip=1\n"},
      {"encrypted", "Compress=0\n" + crypt},
      {"gzip encrypted", "Compress=1\n" + crypt},
      {"zip per file with AES", "Compress=1\nCompressAsZip=1\n" + crypt},
  };
  // One backup and the verification that must fit it: extra goes into the backup's task file, the
  // other fields into the verify task.
  struct TCase {
    QString name, extra;
    int mode;
    QString location;   // below the destination
    QString reference;  // empty: the source directory
  };
  std::vector<TCase> cases;
  for (const auto& k : kinds) {
    // Layout 0 is verified from above the drive folders and without a named reference, so the run
    // itself has to lead DrvR back to the source.
    cases.push_back({"layout 0, " + k[0], "DestMode=0\n" + k[1], vmFiles, "", ""});
    cases.push_back({"layout 1, " + k[0], "DestMode=1\n" + k[1], vmFiles, src, tmp.file("src")});
    cases.push_back({"layout 2, " + k[0], "DestMode=2\n" + k[1], vmFiles, "", tmp.file("src")});
    cases.push_back({"layout 3, " + k[0], "DestMode=3\n" + k[1], vmFiles, "src", tmp.file("src")});
  }
  for (const QString aes : {"", "AES, "}) {
    const QString c = aes.isEmpty() ? QString() : crypt;
    // The reference is "/" because the one archive of layout 4 keeps the path from the root in its
    // entry names. The archive of layout 5 begins at the source folder and is compared with that.
    cases.push_back({"layout 4, " + aes + "one archive", "DestMode=4\nCompress=1\n" + c, vmSingleZip, "set.zip", "/"});
    cases.push_back({"layout 5, " + aes + "archive per root", "DestMode=5\nCompress=1\n" + c, vmSingleZip, "src.zip",
                     tmp.file("src")});
    // For the archives per folder the location names the topmost archive; the run finds those of
    // the sub-folders by the same file name.
    cases.push_back({"layout 6, " + aes + "archives per drive folder", "DestMode=6\nCompress=1\n" + c, vmZipPerDir,
                     "DrvR/" + src + "/set.zip", ""});
    cases.push_back({"layout 7, " + aes + "archives per folder", "DestMode=7\nCompress=1\n" + c, vmZipPerDir,
                     src + "/set.zip", tmp.file("src")});
  }
  // Has to stay the last case: the file big.bin it adds to the source is not removed again and
  // would raise the count of a case after it.
  cases.push_back({"layout 4, split into parts", "DestMode=4\nCompress=1\nZipSize=30000\n", vmSingleZip, "set.zip", "/"});
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Random data does not shrink, so 90000 bytes exceed the part size of 30000 and the archive
    // must split. That is why set.z01 is expected below.
    if (c.extra.contains("ZipSize")) tmp.write("src/sub/big.bin", RandomBytes(90000, 7));
    const QString dest = tmp.file(QString("d%1").arg(n++));
    ASSERT_EQ(Backup(dest, c.extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    if (c.extra.contains("ZipSize")) {
      EXPECT_TRUE(QFileInfo::exists(dest + "/set.z01"));
    }
    auto task = Task(c.mode, dest + "/" + c.location, c.reference, c.extra.contains("Encrypt") ? kPhrase : "");
    const TVerified v = Verify(*task);
    // The tree of MakeTree has eight files; big.bin makes nine in the split case.
    const int files = c.extra.contains("ZipSize") ? 9 : 8;
    EXPECT_EQ(v.notFound, 0);
    EXPECT_EQ(v.exitCode, 0) << v.log.toStdString();
    EXPECT_EQ(v.status, "OK");
    EXPECT_EQ(v.counts.Taken, files) << v.log.toStdString();
    EXPECT_EQ(Count(v.lines, "      Verified: "), files) << v.log.toStdString();
    for (const char* name : {"top.txt", "A.txt", "a.txt", "noext", "empty.txt", "c.doc", "b.bin"}) {
      int lines = 0;
      // The search respects case, so A.txt and a.txt are told apart and each must have one line of
      // its own, even where the stored name carries a further extension.
      for (const QString& l : v.lines) lines += l.contains("Verified: ") && l.contains(QLatin1String(name));
      EXPECT_EQ(lines, 1) << name << "\n" << v.log.toStdString();
    }
    EXPECT_TRUE(v.log.contains("  Status: OK (")) << v.log.toStdString();
    EXPECT_EQ(v.progress->line2, "No errors");
    EXPECT_EQ(v.progress->maxTotal, 100);
  }
}

TEST_F(VerifyRun, SourceDirectoryFindsTheDriveFolderBelowAnInjectedRoot) {
  // DrvR is the folder of the system's own drive and leads to the injected root: b/DrvR/data/f.txt
  // is compared with root/data/f.txt.
  tmp.write("b/DrvR/data/f.txt", "same");
  tmp.write("b/DrvR/data/sub/g.txt", "also");
  tmp.write("root/data/f.txt", "same");
  tmp.write("root/data/sub/g.txt", "also");
  // Passed over without an error: the first case takes two files, ends with exit code 0 and logs a
  // single "With" line.
  tmp.write("b/DrvX/other.txt", "a drive this system does not have");
  const QString root = tmp.file("root");
  struct {
    const char* name;
    // The third location ends in a slash on purpose; the logged reference must still end in
    // exactly one.
    QString location;
    QString with;  // the reference logged
    int taken;
  } cases[] = {
      {"location holding the drive folders", tmp.file("b"), root + "/", 2},
      {"location inside a drive folder", tmp.file("b/DrvR/data"), root + "/data/", 2},
      {"sub-folder inside a drive folder", tmp.file("b/DrvR/data/sub/"), root + "/data/sub/", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = Task(vmFiles, c.location, "");
    const TVerified v = Verify(*task, nullptr, false, root);
    EXPECT_EQ(v.exitCode, 0) << v.log.toStdString();
    EXPECT_EQ(v.counts.Taken, c.taken);
    EXPECT_EQ(Count(v.lines, "  With: "), 1) << v.log.toStdString();
    EXPECT_TRUE(v.lines.contains("  With: " + c.with)) << v.log.toStdString();
  }
  // A drive folder whose reference is missing counts one error.
  ASSERT_EQ(RunShell("rm -rf '" + root + "'"), 0);
  // The two files below DrvR are not reported one by one: the missing folder is a single error,
  // and the run still ends normally with ecErrors.
  auto task = Task(vmFiles, tmp.file("b"), "");
  const TVerified v = Verify(*task, nullptr, false, root);
  EXPECT_EQ(v.exitCode, ecErrors);
  EXPECT_EQ(v.counts.Errors, 1);
  EXPECT_TRUE(v.log.contains("not found!")) << v.log.toStdString();
}

TEST_F(VerifyRun, OutcomesAndExitCodes) {
  tmp.write("b/top.txt", "top");
  // Security copies and the time stamp file are left out of the walk. Neither has a counterpart in
  // ref, so taking one would change the outcome of its case. The folder copies repeats this with
  // the time stamp's name in another case.
  tmp.write("b/top.bak.txt", "a security copy");
  tmp.write("b/$TimeStamp.vku", "8 bytes.");
  tmp.write("ref/top.txt", "top");
  tmp.write("copies/top.bak.txt", "x");
  tmp.write("copies/$timestamp.VKU", "8 bytes.");
  // An empty reference folder: it exists, so the run starts, and it holds nothing that the backup
  // could lack.
  ASSERT_EQ(RunShell("mkdir '" + tmp.file("gone") + "'"), 0);
  tmp.write("z/set.zip", "not a zip");
  // An archive of top.txt whose Zip64 end claims 2^40 entries, which a 32-bit
  // count took for none.
  QByteArray out;
  // The plain end record is the last 22 bytes. The script cuts it off and appends a Zip64 end
  // record, a locator pointing to it and a new end record whose fields are all ones, which sends a
  // reader to the Zip64 values. 2^40 is a multiple of 2^32, so its low 32 bits are 0 and a
  // shortened count would make the archive look empty.
  ASSERT_EQ(RunShell("python3 -c \"import zipfile,struct,sys\n"
                     "p=sys.argv[1]; z=zipfile.ZipFile(p,'w'); z.writestr('top.txt','top'); z.close()\n"
                     "d=open(p,'rb').read(); body=d[:-22]; _,_,_,_,_,size,off,_=struct.unpack('<IHHHHIIH',d[-22:])\n"
                     "n=1<<40\n"
                     "z64=struct.pack('<IQHHIIQQQQ',0x06064b50,44,45,45,0,0,n,n,size,off)\n"
                     "loc=struct.pack('<IIQI',0x07064b50,0,len(body),1)\n"
                     "end=struct.pack('<IHHHHIIH',0x06054b50,0xffff,0xffff,0xffff,0xffff,0xffffffff,0xffffffff,0)\n"
                     "open(p,'wb').write(body+z64+loc+end)\" '" +
                         tmp.write("z64/set.zip", "") + "' 2>&1",
                     &out),
            0)
      << out.toStdString();
  struct {
    const char* name;
    std::function<std::unique_ptr<TVerifyTask>()> task;
    // The fields after result are checked only when this is 0; a run refused for a missing
    // location has no status or final page to compare.
    int notFound;
    // brOK means that the run took place, not that the files agree. Differences show in the exit
    // code and the status, so an unreadable archive gives brOK together with ecErrors.
    TBuResult result;
    int exitCode;
    QString status;
    QString line1;
  } cases[] = {
      {"backup missing", [&] { return Task(vmFiles, tmp.file("none"), tmp.file("ref")); }, vnBackupMissing, brError,
       0, "", ""},
      {"archive missing", [&] { return Task(vmSingleZip, tmp.file("b/none.zip"), tmp.file("ref")); }, vnBackupMissing,
       brError, 0, "", ""},
      {"reference missing", [&] { return Task(vmFiles, tmp.file("b"), tmp.file("none")); }, vnReferenceMissing,
       brError, 0, "", ""},
      {"security copy and time stamp left out", [&] { return Task(vmFiles, tmp.file("b"), tmp.file("ref")); }, 0,
       brOK, 0, "OK", "1 file verified"},
      {"only security copies", [&] { return Task(vmFiles, tmp.file("copies"), tmp.file("gone")); }, 0, brOK, 0, "OK",
       "No files found"},
      {"archives per folder outside any drive folder",
       [&] { return Task(vmZipPerDir, tmp.file("z/set.zip"), ""); }, 0, brOK, ecSourceNotAvailable,
       "Verification failed - No information found concerning with which source the files are to be compared!",
       "No information found concerning with which source the files are to be compared!"},
      {"unreadable single archive", [&] { return Task(vmSingleZip, tmp.file("z/set.zip"), tmp.file("ref")); }, 0,
       brOK, ecErrors, "1 error during verification", "No files verified"},
      {"archive whose Zip64 end claims 2^40 entries",
       [&] { return Task(vmSingleZip, tmp.file("z64/set.zip"), tmp.file("ref")); }, 0, brOK, ecErrors,
       "1 error during verification", "No files verified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = c.task();
    if (task->VerifyMode == vmZipPerDir) task->Origin = true;
    const TVerified v = Verify(*task);
    EXPECT_EQ(v.notFound, c.notFound);
    EXPECT_EQ(v.result, c.result);
    // The locations are checked before anything is shown or logged: a missing one leaves no final
    // page and no "Compare" line.
    if (c.notFound != 0) {
      EXPECT_FALSE(v.progress->shown);
      EXPECT_FALSE(v.log.contains("Compare")) << v.log.toStdString();
      continue;
    }
    EXPECT_EQ(v.exitCode, c.exitCode) << v.log.toStdString();
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.progress->line1, c.line1);
    EXPECT_TRUE(v.log.contains("  Status: " + c.status + " (")) << v.log.toStdString();
  }
}

TEST_F(VerifyRun, FormatErrorCounts) {
  // A count of 0 leaves its part out, so two zeros give an empty text. Otherwise the parts are
  // joined by " - ", with the singular for 1 and a thousands separator.
  struct {
    int notFound, errors;
    const char* text;
  } cases[] = {
      {0, 0, ""},
      {1, 0, "1 file not found"},
      {0, 1, "1 error"},
      {2, 3, "2 files not found - 3 errors"},
      {12345, 0, "12,345 files not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(TVerifyRun::FormatErrorCounts(c.notFound, c.errors), c.text) << c.text;
}

TEST_F(VerifyRun, LinkedFoldersAreNotWalkedAndACancelEndsTheRun) {
  tmp.write("b/f.txt", "f");
  tmp.write("ref/f.txt", "f");
  tmp.write("elsewhere/secret.txt", "not part of the backup");
  // The link leads to a folder that the reference lacks. Walking into it would take a second file
  // and name secret.txt in the log.
  ASSERT_EQ(RunShell("ln -s '" + tmp.file("elsewhere") + "' '" + tmp.file("b/linked") + "'"), 0);
  auto task = Task(vmFiles, tmp.file("b"), tmp.file("ref"));
  TVerified v = Verify(*task);
  EXPECT_EQ(v.exitCode, 0) << v.log.toStdString();
  EXPECT_EQ(v.counts.Taken, 1);
  EXPECT_FALSE(v.log.contains("secret.txt"));

  // A cancel while the first file is compared: nothing counted after it.
  tmp.write("b/g.bin", RandomBytes(4 << 20, 3));
  // Same size and seed as the backup's file, so the two are equal and only the cancel can change
  // the outcome. At 4 MB the comparison is long enough to report progress on the way.
  tmp.write("ref/g.bin", RandomBytes(4 << 20, 3));
  v = Verify(*task, nullptr, false, "/", true);
  // A cancel has an exit code and a status of its own, but the result stays brOK and the final
  // page is left out.
  EXPECT_EQ(v.exitCode, ecCanceled) << v.log.toStdString();
  EXPECT_EQ(v.status, "Canceled by user");
  EXPECT_EQ(v.result, brOK);
  EXPECT_FALSE(v.progress->shown);
}

// Links of the source, one to another user's private file, leave the
// verification of every kind of backup without a difference; a link put into
// a backup is never read through.
TEST_F(VerifyRun, LinksAreNeitherFollowedNorDifferences) {
  MakeTree();
  tmp.write("outside/shadow", "private");
  const QString shadow = tmp.file("outside/shadow");
  // Four kinds of links: absolute, relative, one without a target and one in a sub-folder that
  // leads back to a file of the tree.
  ASSERT_EQ(RunShell("chmod 600 '" + shadow + "' && cd '" + tmp.file("src") + "' && ln -s '" + shadow +
                     "' evil && ln -s ../outside/shadow relevil && ln -s gone dangling && ln -s ../top.txt sub/up"),
            0);
  const QString src = PathBelowDrive(tmp.file("src"));
  const struct {
    const char* extra;
    int mode;
    QString location;
  } cases[] = {{"DestMode=2\nCompress=0\n", vmFiles, ""},
               {"DestMode=1\nCompress=1\n", vmFiles, src},
               {"DestMode=7\nCompress=1\n", vmZipPerDir, src + "/set.zip"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    const QString dest = tmp.file(QString("d%1").arg(n++));
    ASSERT_EQ(Backup(dest, c.extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    auto task = Task(c.mode, dest + "/" + c.location, tmp.file("src"));
    const TVerified v = Verify(*task);
    EXPECT_EQ(v.exitCode, 0) << v.log.toStdString();
    // The eight files of the tree and nothing for the links, neither as files taken nor as files
    // lacking.
    EXPECT_EQ(v.counts.Taken, 8) << v.log.toStdString();
    // "evil" covers relevil as well, which contains it.
    EXPECT_FALSE(v.log.contains("evil") || v.log.contains("dangling")) << v.log.toStdString();
  }
  // A link in place of a copy, to the private file the reference names too.
  tmp.write("ref/top.txt", "private");
  // The first ln fails when top.txt is there as a plain copy, and the second branch then replaces
  // the copy with the link. The folder d0 is the destination of the first case, which stores plain
  // copies.
  ASSERT_EQ(RunShell("ln -s '" + shadow + "' '" + tmp.file("d0/top.txt") + "' 2>/dev/null || "
                     "(rm '" + tmp.file("d0/top.txt") + "' && ln -s '" + shadow + "' '" + tmp.file("d0/top.txt") + "')"),
            0);
  // The reference's top.txt has the same bytes as the private file, so reading through the link
  // would log it as verified. A result without such a line shows that the link was left alone.
  auto planted = Task(vmFiles, tmp.file("d0"), tmp.file("ref"));
  const TVerified v = Verify(*planted);
  // Never compared: the reference's file is named as one the backup lacks.
  EXPECT_EQ(Count(v.lines, "top.txt"), 2) << v.log.toStdString();
  EXPECT_EQ(Count(v.lines, "Not in the backup: \"top.txt\""), 1) << v.log.toStdString();
  // The eight files of the backup without top.txt, which is now a link. The other seven are taken
  // although this reference has no counterpart for them.
  EXPECT_EQ(v.counts.Taken, 7) << v.log.toStdString();
}

TEST_F(VerifyFlippedByte, IsFoundInEveryForm) {
  MakeTree();
  const QString src = PathBelowDrive(tmp.file("src"));
  const QString crypt = CryptLines(kPhrase);
  struct {
    const char* name;
    QString extra;
    int mode;
    QString location;
    QString reference;
    // Damages one byte after the backup is made. The -12 for the .gz lies 4 bytes before the
    // 8-byte trailer of checksum and length, so it hits the packed data itself. Most cases change
    // the stored file; the last changes the source.
    std::function<void(const QString& dest)> flip;
    QString file;  // the file the difference line names
  } cases[] = {
      {"stored plain copy", "DestMode=2\nCompress=0\n", vmFiles, "", tmp.file("src"),
       [&](const QString& d) { FlipFileByte(d + "/sub/deeper/b.bin", 1500); }, "b.bin"},
      {"body of a .gz", "DestMode=2\nCompress=1\n", vmFiles, "", tmp.file("src"),
       [&](const QString& d) { FlipFileByte(d + "/sub/deeper/b.bin.gz", -12); }, "b.bin"},
      {"a .gze", "DestMode=2\nCompress=1\n" + crypt, vmFiles, "", tmp.file("src"),
       [&](const QString& d) { FlipFileByte(d + "/sub/deeper/b.bin.gze", -20); }, "b.bin"},
      {"a per-file zip", "DestMode=2\nCompress=1\nCompressAsZip=1\n", vmFiles, "", tmp.file("src"),
       [&](const QString& d) { FlipEntryByte(d + "/sub/deeper/b.bin.zip", "b.bin"); }, "b.bin"},
      {"an entry of a layout-4 archive", "DestMode=4\nCompress=1\n", vmSingleZip, "set.zip", "/",
       [&](const QString& d) { FlipEntryByte(d + "/set.zip", "sub/deeper/b.bin"); }, "b.bin"},
      {"an entry of a layout-6 archive", "DestMode=6\nCompress=1\n", vmZipPerDir, "DrvR/" + src + "/set.zip", "",
       [&](const QString& d) { FlipEntryByte(d + "/DrvR/" + src + "/sub/deeper/set.zip", "b.bin"); }, "b.bin"},
      {"a source file", "DestMode=0\nCompress=0\n", vmFiles, "", "",
       [&](const QString&) { FlipFileByte(tmp.file("src/sub/deeper/b.bin"), 10); }, "b.bin"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so that a source damaged by one case does not reach the next,
    // and before the backup, so that both sides start out equal.
    tmp.write("src/sub/deeper/b.bin", QByteArray(3000, 'b'));
    const QString dest = tmp.file(QString("f%1").arg(n++));
    ASSERT_EQ(Backup(dest, c.extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    // Has to come between the backup and the verification: earlier, a damaged source would simply
    // be backed up as it is.
    c.flip(dest);
    auto task = Task(c.mode, dest + "/" + c.location, c.reference, c.extra.contains("Encrypt") ? kPhrase : "");
    const TVerified v = Verify(*task);
    EXPECT_EQ(v.exitCode, ecErrors) << v.log.toStdString();
    // One error and still eight files taken: a damaged file or entry does not end the walk.
    EXPECT_EQ(v.counts.Errors, 1) << v.log.toStdString();
    EXPECT_EQ(v.counts.Taken, 8);
    EXPECT_TRUE(NamesDifference(v.lines, c.file)) << v.log.toStdString();
    EXPECT_EQ(v.progress->page, psError);
    EXPECT_EQ(v.status, "1 error during verification");
  }
  // A source file deleted instead: a warning entry and "1 file not found".
  const QString dest = tmp.file("deleted");
  ASSERT_EQ(Backup(dest, "DestMode=2\nCompress=1\n"), 0);
  // Deleted after the backup, so the stored top.txt.gz has lost its reference. This counts in
  // NotFound and not in Errors, yet the exit code is ecErrors as well.
  ASSERT_EQ(RunShell("rm '" + tmp.file("src/top.txt") + "'"), 0);
  auto task = Task(vmFiles, dest, tmp.file("src"));
  const TVerified v = Verify(*task);
  EXPECT_EQ(v.exitCode, ecErrors);
  EXPECT_EQ(v.counts.NotFound, 1);
  EXPECT_EQ(v.counts.Errors, 0);
  EXPECT_EQ(v.progress->line2, "1 file not found");
  // The warning names the file as stored, with .gz, while the line after it names the reference by
  // its real path.
  EXPECT_EQ(Count(v.lines, "Warning - Verification failed: \"top.txt.gz\""), 1) << v.log.toStdString();
  EXPECT_EQ(Count(v.lines, "Reference file not found: " + tmp.file("src/top.txt")), 1) << v.log.toStdString();
}

namespace {

// A zip archive of Entries (name, data; a name ending in "/" is a folder),
// written by Python's zipfile with deflate (empty files stored).
int MakeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
  // The data travels as hex digits, so any byte gets through the shell and Python unharmed. The
  // path and the names are put between single quotes as they are and must not contain one.
  QString script = "import zipfile\nz = zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_DEFLATED)\n";
  for (const auto& [name, data] : entries) {
    // A folder entry needs no data and is written through ZipInfo with the name's closing slash
    // kept.
    if (name.endsWith('/'))
      script += "z.writestr(zipfile.ZipInfo('" + name + "'), b'')\n";
    else
      script += "z.writestr('" + name + "', bytes.fromhex('" + QString::fromLatin1(data.toHex()) + "'), " +
                (data.isEmpty() ? "zipfile.ZIP_STORED" : "zipfile.ZIP_DEFLATED") + ")\n";
  }
  script += "z.close()\n";
  // The quoted PYEOF keeps the shell from expanding anything in the script, and the folder of the
  // archive is made first because zipfile does not create it.
  return RunShell("mkdir -p \"$(dirname '" + path + "')\" && python3 -c \"$(cat <<'PYEOF'\n" + script + "PYEOF\n)\"");
}

}  // namespace

TEST_F(VerifyZip, PerFolderAndSingleArchiveWalks) {
  // Both e.txt and f.txt are empty entries. Only f.txt has an empty reference, so an empty entry
  // that is verified without a look at its reference would be noticed.
  ASSERT_EQ(MakeZip(tmp.file("z/set.zip"), {{"a.txt", "aaa"}, {"x/", ""}, {"x/y.txt", "yyy"}, {"e.txt", ""},
                                            {"f.txt", ""}}),
            0);
  ASSERT_EQ(MakeZip(tmp.file("z/sub2/set.zip"), {{"b.txt", "bbb"}}), 0);
  // Starts like an archive but cannot be read. It must cost one error and leave the walk to go on
  // to sub2.
  tmp.write("z/sub/set.zip", "PK but not an archive");
  tmp.write("r/a.txt", "aaa");
  tmp.write("r/x/y.txt", "different, but never compared in this walk");
  tmp.write("r/e.txt", "not empty any more");
  tmp.write("r/f.txt", "");
  tmp.write("r/sub/set.txt", "");
  tmp.write("r/sub2/b.txt", "bbb");
  {
    SCOPED_TRACE("archives per folder");
    auto task = Task(vmZipPerDir, tmp.file("z/set.zip"), tmp.file("r"));
    const TVerified v = Verify(*task);
    // a.txt, e.txt, f.txt and sub2/b.txt; x/y.txt has a folder part.
    EXPECT_EQ(v.counts.Taken, 4) << v.log.toStdString();
    // Three of the four taken: e.txt is taken but differs from its reference.
    EXPECT_EQ(Count(v.lines, "Verified: "), 3) << v.log.toStdString();
    // Not compared, but named as a file the backup lacks (its folder has no archive).
    EXPECT_EQ(Count(v.lines, "y.txt"), 2) << v.log.toStdString();
    EXPECT_EQ(Count(v.lines, "Not in the backup: \"x/y.txt\""), 1) << v.log.toStdString();
    // That, the empty entry against a reference that is no longer empty, and
    // the archive that cannot be read.
    EXPECT_EQ(v.counts.Errors, 3) << v.log.toStdString();
    EXPECT_TRUE(NamesDifference(v.lines, tmp.file("r/e.txt"))) << v.log.toStdString();
    EXPECT_EQ(Count(v.lines, tmp.file("z/sub/set.zip")), 1) << v.log.toStdString();
    // The folder's archive could not be read, so what it holds is unknown and its reference files
    // are not reported as lacking.
    EXPECT_FALSE(v.log.contains("set.txt")) << v.log.toStdString();
    EXPECT_EQ(v.exitCode, ecErrors);
    EXPECT_LE(v.progress->maxTotal, 100);
  }
  {
    SCOPED_TRACE("single archive");
    // In this walk an entry's folder part belongs to the reference path, so x/y.txt is compared.
    // The folder entry x/ is not counted.
    ASSERT_EQ(MakeZip(tmp.file("one/all.zip"), {{"a.txt", "aaa"}, {"x/", ""}, {"x/y.txt", "yyy"}}), 0);
    tmp.write("r2/a.txt", "aaa");
    tmp.write("r2/x/y.txt", "yyy");
    auto task = Task(vmSingleZip, tmp.file("one/all.zip"), tmp.file("r2"));
    const TVerified v = Verify(*task);
    EXPECT_EQ(v.exitCode, 0) << v.log.toStdString();
    EXPECT_EQ(v.counts.Taken, 2);
    EXPECT_EQ(Count(v.lines, "      Verified: x/y.txt ("), 1) << v.log.toStdString();
  }
  {
    SCOPED_TRACE("hostile entry names");
    // A name that climbs out of its folder with ".." counts as an error. Joined to r2/x it would
    // give r2/r2/a.txt, which does not exist; a mere lookup would therefore have ended as a
    // missing reference, not as an error.
    ASSERT_EQ(MakeZip(tmp.file("bad/all.zip"), {{"../r2/a.txt", "aaa"}}), 0);
    auto task = Task(vmSingleZip, tmp.file("bad/all.zip"), tmp.file("r2/x"));
    const TVerified v = Verify(*task);
    EXPECT_EQ(v.counts.Errors, 1) << v.log.toStdString();
    EXPECT_EQ(Count(v.lines, "Verified: "), 0) << v.log.toStdString();
  }
}

// Entries compared side by side still report in the archive's order, each
// by its own name: a damaged entry, one whose reference differs and one
// without a reference, among entries that verify.
TEST_F(VerifyZip, EntriesComparedSideBySideReportInTheArchivesOrder) {
  // Forty entries of 20 to 47 KB and their references.
  const char* script = R"(
import random, sys, zipfile
r = random.Random(8)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(40):
        data = bytes(r.getrandbits(8) for _ in range(10000 + 700 * i)) + b'text' * 2500
        z.writestr('m%02d.bin' % i, data)
        open('%s/m%02d.bin' % (sys.argv[2], i), 'wb').write(data)
)";
  // The script gets the archive as its first argument and the reference folder as its second. Its
  // fixed random seed gives the same entries in each run of the test.
  ASSERT_EQ(RunShell("mkdir -p '" + tmp.file("z") + "' '" + tmp.file("r") + "' && python3 -c \"$(cat <<'PYEOF'\n" +
                     QString::fromUtf8(script) + "PYEOF\n)\" '" + tmp.file("z/all.zip") + "' '" + tmp.file("r") + "'"),
            0);
  QStringList order;
  // Two digits with a leading zero, "00" to "39", as the script names its entries.
  for (int i = 0; i < 40; ++i) order << QString("%1").arg(i, 2, 10, QChar('0'));
  // Three faults at distant places: damaged packed data in m10, a changed reference of the same
  // size in m25 and no reference for m30. That makes two errors and one not found, and leaves 37
  // of 40 verified.
  FlipEntryByte(tmp.file("z/all.zip"), "m10.bin");
  FlipFileByte(tmp.file("r/m25.bin"), 9000);
  ASSERT_TRUE(QFile::remove(tmp.file("r/m30.bin")));
  auto task = Task(vmSingleZip, tmp.file("z/all.zip"), tmp.file("r"));
  const TVerified v = Verify(*task);
  EXPECT_EQ(v.counts.Taken, 40);
  EXPECT_EQ(v.counts.Errors, 2) << v.log.toStdString();
  EXPECT_EQ(v.counts.NotFound, 1) << v.log.toStdString();
  EXPECT_EQ(Count(v.lines, "      Verified: "), 37) << v.log.toStdString();
  EXPECT_TRUE(NamesDifference(v.lines, tmp.file("r/m10.bin"))) << v.log.toStdString();
  EXPECT_TRUE(NamesDifference(v.lines, tmp.file("r/m25.bin"))) << v.log.toStdString();
  EXPECT_EQ(Count(v.lines, "Reference file not found: " + tmp.file("r/m30.bin")), 1) << v.log.toStdString();
  QStringList named;
  // Takes the one line of each entry that starts with six spaces: "Verified" for a good one, "=>"
  // for the others. The "***" line of a failed entry has two spaces and is left out, so no number
  // appears twice.
  const QRegularExpression line("^      (Verified: |=> ).*m(\\d\\d)\\.bin");
  for (const QString& l : v.lines) {
    const auto m = line.match(l);
    if (m.hasMatch()) named << m.captured(2);
  }
  // Compares the sequence as well as the set: an entry that finished early but was logged early
  // would break it.
  EXPECT_EQ(named, order) << v.log.toStdString();
}

TEST_F(VerifyZip, Passwords) {
  MakeTree();
  const QString src = tmp.file("src");
  const QString crypt = CryptLines(kPhrase);
  // With encrypted names the archive cannot even be listed without the password, so the quiet case
  // below ends with one error and no file taken. The other backups leave the names readable and
  // fail file by file.
  ASSERT_EQ(Backup(tmp.file("names"), "DestMode=4\nCompress=1\nEncryptFilenames=1\n" + crypt), 0);
  ASSERT_EQ(Backup(tmp.file("aes"), "DestMode=5\nCompress=1\n" + crypt), 0);
  ASSERT_EQ(Backup(tmp.file("enc"), "DestMode=2\nCompress=0\n" + crypt), 0);
  struct {
    const char* name;
    int mode;
    QString location, reference, fixed;
    // The user's answers in order; asked below is the number of questions expected, including one
    // that finds the list empty.
    std::deque<std::optional<QString>> answers;
    bool quiet;
    int exitCode, taken, errors, asked;
    const char* logPart;
  } cases[] = {
      {"encrypted names, fixed password", vmSingleZip, tmp.file("names/set.zip"), "/", kPhrase, {}, false, 0, 8, 0, 0,
       "Verified: "},
      {"encrypted names, quiet, no password", vmSingleZip, tmp.file("names/set.zip"), "/", "", {}, true, ecErrors, 0,
       1, 0, "a password is needed"},
      {"wrong fixed password", vmSingleZip, tmp.file("aes/src.zip"), src, "wrong", {}, false, ecErrors, 8, 8, 0,
       "Decryption failed"},
      {"asked once", vmFiles, tmp.file("enc"), src, "", {kPhrase}, false, 0, 8, 0, 1, "Verified: "},
      {"asked again after a wrong one", vmFiles, tmp.file("enc"), src, "", {"wrong", kPhrase}, false, 0, 8, 0, 2,
       "Verified: "},
      {"cancelled", vmFiles, tmp.file("enc"), src, "", {std::nullopt}, false, ecCanceled, 1, 0, 1, "Skipped: "},
      // Skip passes over one item, which counts as not found; the next is asked for.
      {"skipped once", vmFiles, tmp.file("enc"), src, "", {kSkipAnswer, kPhrase}, false, ecErrors, 8, 0, 2,
       "Skipped: "},
      {"skipped once in an archive", vmSingleZip, tmp.file("aes/src.zip"), src, "", {kSkipAnswer, kPhrase}, false,
       ecErrors, 8, 0, 2, "Skipped: "},
      {"quiet, no password", vmFiles, tmp.file("enc"), src, "", {}, true, ecErrors, 8, 8, 0, "a password is needed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = Task(c.mode, c.location, c.reference, c.fixed);
    TAnsweringPrompter user;
    // The prompter uses up its own copy, so c.answers is still complete for the check of skipping
    // further down.
    user.answers = c.answers;
    const TVerified v = Verify(*task, &user, c.quiet);
    EXPECT_EQ(v.exitCode, c.exitCode) << v.log.toStdString();
    EXPECT_EQ(v.counts.Taken, c.taken) << v.log.toStdString();
    EXPECT_EQ(v.counts.Errors, c.errors) << v.log.toStdString();
    // Shows that a password once accepted serves for the remaining files: eight files need one
    // question, or two when the first answer was wrong or a skip.
    EXPECT_EQ(user.prompts.size(), c.asked) << user.prompts.join("\n").toStdString();
    EXPECT_TRUE(v.log.contains(c.logPart)) << v.log.toStdString();
    if (c.exitCode == ecCanceled) {
      EXPECT_EQ(v.status, "Canceled by user");
      EXPECT_EQ(v.result, brOK);
    }
    const bool skipping = !c.answers.empty() && c.answers.front() == kSkipAnswer;
    // A skipped item is taken but counts as not found, so of eight files seven are verified. A
    // cancelled one is taken without being counted there.
    EXPECT_EQ(v.counts.NotFound, skipping ? 1 : 0) << v.log.toStdString();
    if (skipping) {
      EXPECT_EQ(Count(v.lines, "      Verified: "), c.taken - 1) << v.log.toStdString();
    }
    // Two questions without a skip mean that the first password was refused, and the second prompt
    // has to say so.
    if (c.asked == 2 && !skipping) {
      EXPECT_TRUE(user.prompts[1].contains("invalid"));
    }
  }
}

TEST_F(VerifyRun, LogLinesOfEachOutcome) {
  tmp.write("b/same.txt", "same");
  tmp.write("b/differs.txt", "one");
  tmp.write("b/gone.txt", "gone");
  tmp.write("ref/same.txt", "same");
  tmp.write("ref/differs.txt", "two");
  auto task = Task(vmFiles, tmp.file("b"), tmp.file("ref"));
  const TVerified v = Verify(*task);
  const QString ref = tmp.file("ref") + "/";
  // Whole lines are compared, so spacing and punctuation count. The status adds the missing
  // reference to the error, giving 2, and "3 files verified" counts the files taken, also those
  // that failed. The final page below lists the two counts apart.
  for (const QString& line : {QString("  Compare: ") + tmp.file("b") + "/", "  With: " + tmp.file("ref"),
                              QString("      Verified: same.txt (4 B)"),
                              QString("  *** Error - Verification failed: \"differs.txt\" (D)"),
                              "      => Different content - Reference file: " + ref + "differs.txt",
                              QString("  *** Warning - Verification failed: \"gone.txt\" (N)"),
                              "      => Reference file not found: " + ref + "gone.txt",
                              QString("  Status: 2 errors during verification (3 files verified)")})
    EXPECT_TRUE(v.lines.contains(line)) << line.toStdString() << "\n" << v.log.toStdString();
  EXPECT_EQ(v.progress->line1, "3 files verified");
  EXPECT_EQ(v.progress->line2, "1 file not found - 1 error");
}

// A view that shows texts gets each file's prompt and the counts; one that
// shows none gets none of them, and the log and the final page stay the same.
TEST_F(VerifyRun, TextsOnlyForAViewThatShowsThem) {
  tmp.write("b/same.txt", "same");
  tmp.write("b/sub/differs.txt", "one");
  tmp.write("b/gone.txt", "gone");
  tmp.write("ref/same.txt", "same");
  tmp.write("ref/sub/differs.txt", "two");
  auto task = Task(vmFiles, tmp.file("b"), tmp.file("ref"));
  // Keeps the lines that depend on the files alone, findings and status, and leaves out the rest
  // of the log, so that two runs can be compared.
  const auto findings = [](const TVerified& v) {
    QStringList out;
    for (const QString& l : v.lines)
      if (l.startsWith("      ") || l.startsWith("  ***") || l.startsWith("  Status")) out << l;
    return out << v.progress->line1 << v.progress->line2;
  };
  // Each run has its own view: what the first shows is kept before the second.
  const TVerified shown = Verify(*task, nullptr, false, "/", false, true);
  const QStringList prompts = shown.progress->prompts, status = shown.progress->status;
  const QStringList shownFindings = findings(shown);
  const int shownTotal = shown.progress->maxTotal;
  for (const char* prompt : {"same.txt - was verified (4 B)", "sub/differs.txt - verification failed (3 B)",
                             "gone.txt - not verified - reference file not found (4 B)"})
    EXPECT_TRUE(prompts.contains(prompt)) << prompt << "\n" << prompts.join("\n").toStdString();
  EXPECT_TRUE(status.contains("1: 3 files verified")) << status.join("\n").toStdString();
  EXPECT_TRUE(status.contains("2: 1 file not found - 1 error")) << status.join("\n").toStdString();
  const TVerified hidden = Verify(*task);
  // The texts about a file contain " - " between the name and its outcome. Other prompts may still
  // reach the view, so the list itself need not be empty.
  EXPECT_EQ(hidden.progress->prompts.filter(" - ").size(), 0) << hidden.progress->prompts.join("\n").toStdString();
  EXPECT_TRUE(hidden.progress->status.isEmpty()) << hidden.progress->status.join("\n").toStdString();
  EXPECT_EQ(findings(hidden), shownFindings);
  // Guards the comparison above, which two lists without any findings would pass too.
  EXPECT_EQ(shownFindings.filter("Verified: same.txt (4 B)").size(), 1) << hidden.log.toStdString();
  EXPECT_EQ(hidden.progress->maxTotal, shownTotal);
}

// An age limit takes the backup's files of that age and names as lacking
// only the reference's files of that age; the progress still ends at 100.
TEST_F(VerifyRun, AnAgeLimitTakesAndReportsOnlyFilesOfItsAge) {
  for (const char* name : {"new.txt", "old.txt"}) {
    tmp.write(QString("b/") + name, name);
    tmp.write(QString("ref/") + name, name);
  }
  tmp.write("ref/lacking-new.txt", "n");
  tmp.write("ref/lacking-old.txt", "o");
  // After the files are written, because writing sets a new time. The pair old.txt is aged on both
  // sides, so that neither copy brings it into the run.
  for (const char* old : {"b/old.txt", "ref/old.txt", "ref/lacking-old.txt"})
    ASSERT_EQ(RunShell("touch -d '2 years ago' '" + tmp.file(old) + "'"), 0);
  auto task = Task(vmFiles, tmp.file("b"), tmp.file("ref"));
  task->AgeMode = 4;  // not older than 30 days
  task->TimeCount = 30;
  const TVerified v = Verify(*task);
  // new.txt is the one file taken, and lacking-new.txt is the one error.
  EXPECT_EQ(v.counts.Taken, 1) << v.log.toStdString();
  EXPECT_EQ(v.counts.Errors, 1) << v.log.toStdString();
  EXPECT_EQ(Count(v.lines, "Not in the backup: \"lacking-new.txt\""), 1) << v.log.toStdString();
  EXPECT_EQ(Count(v.lines, "lacking-old.txt"), 0) << v.log.toStdString();
  // The files passed over because of their age must not be missing from the total, or the progress
  // would stop short of 100.
  EXPECT_EQ(v.progress->maxTotal, 100);
}

// The names a folder holds are looked up among many: a reference file is
// lacking exactly when no stored name of the folder stands for it, whatever
// the case of the names and however many there are.
TEST_F(VerifyRun, AFolderOfManyFilesReportsExactlyTheFilesItLacks) {
  QStringList lacking;
  for (int i = 0; i < 700; ++i) {
    const QString name = QString("f%1.txt").arg(i);
    tmp.write("ref/" + name, name.toUtf8());
    // Leaves out 7, 57 and so on up to 657, which is 14 files spread over the whole range.
    if (i % 50 == 7) lacking << name;
    else tmp.write("b/" + name, name.toUtf8());
  }
  // The backup has Case.txt and the reference both spellings. A lookup that ignored case would
  // take Case.txt for case.txt and fail to report it.
  tmp.write("b/Case.txt", "c");
  tmp.write("ref/Case.txt", "c");
  tmp.write("ref/case.txt", "c");
  lacking << "case.txt";
  const TVerified v = Verify(*Task(vmFiles, tmp.file("b"), tmp.file("ref")));
  // 700 less the 14 left out, and Case.txt: 687.
  EXPECT_EQ(v.counts.Taken, 700 - 14 + 1) << v.log.toStdString();
  EXPECT_EQ(Count(v.lines, "Not in the backup: "), lacking.size()) << v.log.toStdString();
  for (const QString& name : lacking)
    EXPECT_EQ(Count(v.lines, "Not in the backup: \"" + name + "\""), 1) << name.toStdString();
}

// Small plain copies are compared on the run's thread, large ones by a compare
// thread: each finding reads the same either way.
TEST_F(VerifyRun, PlainCopiesOfEverySizeReportTheSameFindings) {
  const QString ref = tmp.file("ref") + "/";
  // make writes the reference for a file of the backup, and lines gives the log lines expected for
  // the same name and data.
  struct {
    const char* name;
    std::function<void(const QString& name, const QByteArray& data)> make;
    std::function<QStringList(const QString& name, const QByteArray& data)> lines;
  } cases[] = {
      {"equal",
       [&](const QString& n, const QByteArray& d) { tmp.write("ref/" + n, d); },
       [&](const QString& n, const QByteArray& d) {
         return QStringList{QString("      Verified: %1 (%2)").arg(n, SizeToText(false, d.size(), prefs.LogSettings))};
       }},
      {"longer reference",
       [&](const QString& n, const QByteArray& d) { tmp.write("ref/" + n, d + "!"); },
       [&](const QString& n, const QByteArray&) {
         // The sizes differ, which is reported as such and not as different content.
         return QStringList{"  *** Error - Verification failed: \"" + n + "\" (D)",
                            "      => Size mismatch - Reference file: " + ref + n};
       }},
      {"last byte differs",
       [&](const QString& n, const QByteArray& d) { tmp.write("ref/" + n, d.chopped(1) + "!"); },
       [&](const QString& n, const QByteArray&) {
         // Same size and equal up to the last byte, so the difference shows only if the comparison
         // reads to the very end.
         return QStringList{"  *** Error - Verification failed: \"" + n + "\" (D)",
                            "      => Different content - Reference file: " + ref + n};
       }},
      {"reference is a folder",
       [&](const QString& n, const QByteArray&) { tmp.write("ref/" + n + "/inside.txt", "x"); },
       [&](const QString& n, const QByteArray&) {
         // A folder does not count as a reference file, so the finding is a missing reference, a
         // warning and not an error.
         return QStringList{"  *** Warning - Verification failed: \"" + n + "\" (N)",
                            "      => Reference file not found: " + ref + n};
       }},
      {"reference is a link to an equal file",
       [&](const QString& n, const QByteArray& d) {
         tmp.write("elsewhere/" + n, d);
         // The target has equal content, so following the link would log the file as verified.
         ASSERT_EQ(::symlink(tmp.file("elsewhere/" + n).toUtf8().constData(), tmp.file("ref/" + n).toUtf8().constData()), 0);
       },
       // Never read through, whoever made it.
       [&](const QString& n, const QByteArray&) {
         return QStringList{"  *** Error - Verification failed: \"" + n + "\" (D)",
                            "      => Could not open file (Cannot open file \"" + ref + n +
                                "\". The name of the file cannot be resolved (too many levels of links)) - "
                                "Reference file: " +
                                ref + n};
       }},
  };
  // The large size is 1 MB and 100 bytes, so it does not end on a round block.
  const std::pair<const char*, int> sizes[] = {{"small", 100}, {"large", (1 << 20) + 100}};
  int n = 0;
  for (const auto& c : cases)
    for (const auto& [kind, size] : sizes) {
      const QString name = QString("%1-%2.bin").arg(kind).arg(n++);
      // n has already been raised in the line above: small-0.bin is made with seed 1. The loop
      // after the run must repeat this order to get the same data for the same name.
      const QByteArray data = RandomBytes(size, n);
      tmp.write("b/" + name, data);
      c.make(name, data);
    }
  auto task = Task(vmFiles, tmp.file("b"), tmp.file("ref"));
  const TVerified v = Verify(*task);
  EXPECT_EQ(v.counts.Taken, 10);
  // Four differences, two links, and the file inside each reference folder, which the backup lacks.
  EXPECT_EQ(v.counts.Errors, 8);
  // The two references that are folders; the links count as errors, because something by that name
  // is there but cannot be opened.
  EXPECT_EQ(v.counts.NotFound, 2);
  n = 0;
  for (const auto& c : cases)
    for (const auto& [kind, size] : sizes) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind);
      const QString name = QString("%1-%2.bin").arg(kind).arg(n++);
      for (const QString& line : c.lines(name, RandomBytes(size, n)))
        EXPECT_TRUE(v.lines.contains(line)) << line.toStdString() << "\n" << v.log.toStdString();
    }
}

TEST_F(VerifyRun, ReportMailCarriesTheComparisonAndTheStatus) {
  // Creates the folder in which the mail server stores its messages, before the server starts.
  tmp.write("mails/.keep", "");
  TSmtpTestServer::TOptions o;
  o.Out = tmp.file("mails");
  TSmtpTestServer server(o);
  tmp.write("b/f.txt", "f");
  tmp.write("ref/f.txt", "changed");
  auto task = Task(vmFiles, tmp.file("b"), tmp.file("ref"));
  // The mail is sent for a run with errors, so the reference differs from the backup on purpose.
  task->MailMode = mmError;
  task->MailData.SMTP = "127.0.0.1";
  task->MailData.Port = server.Port();
  task->MailData.Sender = "Reports";
  task->MailData.Recipients = "admin@example.org";
  const TVerified v = Verify(*task);
  EXPECT_EQ(v.exitCode, ecErrors);
  // Stops the test here if no mail came, as the lines below read the first message.
  ASSERT_EQ(server.MessageCount(), 1) << v.log.toStdString();
  const QJsonObject mail = ParseMailFile(server.MessageFile(1));
  const QString body = QString::fromUtf8(MailPayload(mail[QStringLiteral("root")].toObject()));
  for (const QString& part : {QString("  Compare: ") + tmp.file("b") + "/", "  With: " + tmp.file("ref"),
                              QString("  Status: 1 error during verification")})
    EXPECT_TRUE(body.contains(part)) << part.toStdString() << "\n" << body.toStdString();
  // Looked for in the raw message and not in the decoded body, so it may stand in any part of the
  // mail.
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(server.MessageFile(1))).contains("Verified on ")) << body.toStdString();
}
