/*
 * Drives TRunLog from opening to closing and compares the resulting files byte for byte, partly
 * with stored golden files. A run opens a log with a word that combines level and options, writes
 * lines that each carry a level of their own, and closes it. The fixture fixes clock, locale,
 * version and folders, because any of them could change the bytes. Further tests cover busy,
 * oversized and unwritable logs, the private mail copy, and errors reported to windows and the
 * event log.
 */
#include "run/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <climits>

#include "engine/core/prompter.h"
#include "foundation/date_time.h"
#include "foundation/program_identity.h"
#include "platform/event_log.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace {

// The UTF-8 mark with which a new log begins; it stands in front of the expected contents below.
const QByteArray kBom = "\xEF\xBB\xBF";
// VK_SOURCE_DIR has to be a string literal from the build, as it is joined with the path while
// compiling.
const QString kGoldenDir = QStringLiteral(VK_SOURCE_DIR "/tests/data/run_log_test/");

// Records what the log asks of the windows.
class TRecordingViews : public TRunLogViews {
 public:
  void OpenErrorList(const QString& title, const QString& description) override {
    calls << "open: " + title + " / " + description;
  }
  void AddErrorListItem(const QString& text) override { calls << "add: " + text; }
  void CloseErrorList() override { calls << "close"; }
  QStringList calls;
};

class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    savedGlobals_ = {IniDir, DefaultLogFile, WorkTempDir, DefaultTempDir};
    // ErrorCount is global to the program, so it is saved here and put back after each test.
    savedCount_ = ErrorCount;
    logDir_ = tmp_.path() + "/logs/";
    IniDir = tmp_.path() + "/ini/";
    prefs_.Directories.LogDir = logDir_;
    DefaultLogFile = logDir_ + "vaultkeep.log";
    WorkTempDir = tmp_.path() + "/temp/";
    DefaultTempDir = tmp_.path() + "/deftemp/";
    // With decimal sizes 1000 means 1000 * 1000 bytes, the limit that the size test meets exactly
    // and exceeds by one.
    prefs_.LogSettings.LogSize = 1000;
    prefs_.LogSettings.DecimalSizes = true;
    prefs_.LogSettings.MailLogPrefix = "VK";
    ErrorCount = 0;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ProgramInfo.InternalName = "Vaultkeep";
    ProgramInfo.Version = "1.2.3.4";
    At(EncodeDateTime(2026, 3, 7, 9, 5, 3, 250));
  }
  void TearDown() override {
    IniDir = savedGlobals_[0];
    DefaultLogFile = savedGlobals_[1];
    WorkTempDir = savedGlobals_[2];
    DefaultTempDir = savedGlobals_[3];
    ErrorCount = savedCount_;
    QLocale::setDefault(QLocale::system());
    ProgramInfo = TFileVersionInfo();
    SetClock({});
  }
  void At(TDateTime t) {
    now_ = t;
    // The function reads now_ at each call, so Later moves the clock without setting it again. It
    // also holds a pointer to the fixture, which is why TearDown has to remove it.
    SetClock([this] { return now_; });
  }
  // Times are in days: 1500 ms add about 0.0000174.
  void Later(int ms) { now_ += ms / kMSecsPerDay; }
  void Fix(TRunLog& log) {
    // The real system version would differ between machines and spoil the comparison with the
    // golden files.
    log.SysVersion = [] { return QStringLiteral("Linux 6.1.0 (x86_64)"); };
    log.TaskName = "Daily Docs";
  }

  // One run that writes every kind of line.
  void WriteRun(TRunLog& log) {
    log.InitLog("Backup");
    log.BeginLog(EncodeDateTime(2026, 3, 7, 9, 5, 0, 0), "Daily Docs");
    log.WriteToLog(1, "  ==> Destination: /srv/backup/");
    log.WriteToLog(2, "  ->  Synchronizing");
    log.WriteToLog(3, "      Checking \"a.txt\"");
    // Level 6 is not simply a higher level: such a line appears in a long log and in a short one
    // with details (0x05), but not in a plain short one.
    log.WriteToLog(6, "  *** Warning: \"b.tmp\" skipped");
    // Switched on halfway, so the golden files hold lines both without and with the time.
    log.LogTime = true;
    Later(1500);
    log.WriteToLog(1, "    => Docs: 2 files");
    log.WriteToLog();
    log.WriteErrorToLog("B", "Error copying \"c.txt\"", 5);
    // A small step, so that the two errors do not share the same moment.
    Later(20);
    log.WriteErrorToLog(2, "S", "Cannot delete \"d.txt\"", "first detail", "second detail");
    log.WriteErrorToLog(3, "", "Verbose-only error", QString(), QString());
    // Has an effect only when the word includes 0x80, as two of the golden files do by name and
    // 0x82 or 0x83 by value.
    log.WriteErrorSummary();
    log.WriteToLog(1, "  ==> End");
  }

  TTempDir tmp_;
  TVkSettings prefs_ = FactorySettings();
  QString logDir_;
  TDateTime now_ = 0;

 private:
  QStringList savedGlobals_;
  int savedCount_ = 0;
};

}  // namespace

TEST_F(RunLog, LevelsMatchGoldenFiles) {
  const struct {
    int word;
    const char* golden;
  } rows[] = {
      {0x01, "short.log"}, {0x05, "short_details.log"}, {0x02, "long.log"},
      {0x82, "long_summary.log"}, {0x83, "verbose_summary.log"},
  };
  for (const auto& row : rows) {
    // WriteRun moves the clock on by 1520 ms, so each row has to start again from the same moment.
    At(EncodeDateTime(2026, 3, 7, 9, 5, 3, 250));
    TRunLog log(prefs_);
    Fix(log);
    ASSERT_EQ(log.OpenLogFile(row.word, row.golden, false), 0);
    WriteRun(log);
    log.CloseLogFile();
    EXPECT_EQ(ReadWholeFile(logDir_ + row.golden), ReadWholeFile(kGoldenDir + row.golden)) << row.golden;
  }
}

TEST_F(RunLog, SummaryOf150Errors) {
  TRunLog log(prefs_);
  Fix(log);
  ASSERT_EQ(log.OpenLogFile(0x82, "many.log", false), 0);
  // Neither InitLog nor BeginLog is called, so the golden file needs no heading and holds just the
  // errors and their summary.
  for (int i = 1; i <= 150; ++i) log.WriteErrorToLog("B", QStringLiteral("Error %1").arg(i));
  log.WriteErrorSummary();
  log.CloseLogFile();
  EXPECT_EQ(ReadWholeFile(logDir_ + "many.log"), ReadWholeFile(kGoldenDir + "summary_150.log"));
}

TEST_F(RunLog, LevelRules) {
  // The details word 0x05 lets level 6 through where 0x01 does not. Level 3 is refused even with
  // 0x06, so the extra bit does not raise the level itself.
  EXPECT_TRUE(LevelAllows(0x05, 6));
  EXPECT_FALSE(LevelAllows(0x01, 6));
  EXPECT_TRUE(LevelAllows(0x02, 6));
  EXPECT_FALSE(LevelAllows(0x06, 3));

  // The command line replaces the whole word: 12 = long, earlier entries deleted, no summary.
  tmp_.write("logs/cmd.log", kBom + "old line\r\n");
  TRunLog log(prefs_);
  Fix(log);
  log.CmdProtMode = 12;
  // The word 0x81 asks for a short log with a summary; neither survives the value from the command
  // line.
  ASSERT_EQ(log.OpenLogFile(0x81, "cmd.log", false), 0);
  EXPECT_EQ(log.ActMode, 2);
  EXPECT_FALSE(log.ErrorSummary);
  log.WriteErrorToLog("B", "Lost");
  log.WriteErrorSummary();
  log.CloseLogFile();
  // The old line is gone and no summary follows. The empty line at the end comes from closing the
  // log.
  EXPECT_EQ(ReadWholeFile(logDir_ + "cmd.log"), kBom + "  *** Lost\r\n\r\n");
}

TEST_F(RunLog, NamesThatAreNoUtf8ShowTheirBytesOnEveryLine) {
  TRunLog log(prefs_);
  Fix(log);
  ASSERT_EQ(log.OpenLogFile(1, "names.log", false), 0);
  // The byte E9 on its own is not valid UTF-8. The escapes end where they should because neither
  // "s" nor "." is a hexadecimal digit.
  const QString name = DecodeFileName(QByteArray("r\xE9sum\xE9.txt"));
  log.WriteToLog(1, "Copying of \"" + name + "\"");
  log.WriteErrorToLog(1, "B", "Error copying \"" + name + "\"", QString(), QString());
  log.CloseLogFile();
  const QByteArray text = ReadWholeFile(logDir_ + "names.log");
  // Found twice, since ordinary lines and error lines must both show the bytes.
  EXPECT_EQ(text.count("r\\xE9sum\\xE9.txt"), 2) << text.toStdString();
  // A question mark would mean that the byte was lost in a conversion.
  EXPECT_FALSE(text.contains('?')) << text.toStdString();
}

TEST_F(RunLog, BusyLogGetsTheNextName) {
  // The folder has to exist before the other process can create its file there.
  ASSERT_TRUE(ForceDirectories(logDir_));
  // Locks a single byte at the far end of the offset range, well beyond any text in the log.
  TLockHolder other(logDir_ + "task.log", INT64_MAX - 1, 1, true);
  ASSERT_EQ(other.state(), "locked");
  TRunLog first(prefs_), second(prefs_);
  ASSERT_EQ(first.OpenLogFile(0x01, "task.log", false), 0);
  EXPECT_EQ(first.LastLogFile, logDir_ + "task-1.log");
  // A second run of this program finds that one held as well.
  ASSERT_EQ(second.OpenLogFile(0x01, "task.log", false), 0);
  EXPECT_EQ(second.LastLogFile, logDir_ + "task-2.log");
  first.WriteToLog("first");
  second.WriteToLog("second");
  first.CloseLogFile();
  second.CloseLogFile();
  EXPECT_EQ(ReadWholeFile(logDir_ + "task-1.log"), kBom + "first\r\n\r\n");
  EXPECT_EQ(ReadWholeFile(logDir_ + "task-2.log"), kBom + "second\r\n\r\n");
  // The busy file is left alone and gets not even the UTF-8 mark.
  EXPECT_EQ(ReadWholeFile(logDir_ + "task.log"), "");
}

TEST_F(RunLog, SizeLimitMovesTheLogToADatedName) {
  // One file lies exactly at the limit and one a single byte above it; only the second may be
  // moved.
  tmp_.write("logs/exact.log", QByteArray(1000 * 1000, 'x'));
  tmp_.write("logs/big.log", QByteArray(1000 * 1000 + 1, 'x'));
  for (const char* name : {"exact.log", "big.log"}) {
    TRunLog log(prefs_);
    ASSERT_EQ(log.OpenLogFile(0x01, name, false), 0);
    log.WriteToLog("new run");
    log.CloseLogFile();
  }
  // "new run" has 7 bytes, and two line ends add 4, which makes 11. An existing file is continued
  // without a second UTF-8 mark.
  EXPECT_EQ(ReadWholeFile(logDir_ + "exact.log").size(), 1000 * 1000 + 11);
  EXPECT_EQ(ReadWholeFile(logDir_ + "big 2026-03-07.log").size(), 1000 * 1000 + 1);
  EXPECT_EQ(ReadWholeFile(logDir_ + "big.log"),
            kBom + "Continuation of \"" + (logDir_ + "big 2026-03-07.log").toUtf8() + "\"\r\n\r\nnew run\r\n\r\n");
}

TEST_F(RunLog, MailCopyWithoutLog) {
  TRunLog log(prefs_);
  Fix(log);
  QList<QByteArray> printed;
  // Reads the file inside the callback, because the copy is deleted when the log closes.
  log.PrintLog = [&printed](const QString& fileName) { printed << ReadWholeFile(fileName); };
  log.TaskProtMode = 0x40;
  ASSERT_EQ(log.OpenLogFile(0x00, "off.log", true), 0);
  EXPECT_EQ(log.ActMode, 0);
  // The log itself is off, yet the copy is written at the short level.
  EXPECT_EQ(log.TempMode, 1);
  ASSERT_TRUE(log.TempProt);
  // In a private folder of the run, inside the temporary folder.
  const QString folder = log.TempLogName.section('/', 0, -2) + "/";
  // The 11 characters are "run-", six that vary, and the closing slash.
  EXPECT_TRUE(folder.startsWith(WorkTempDir + "run-") && folder.size() == WorkTempDir.size() + 11) << folder.toStdString();
  EXPECT_EQ(log.TempLogName, folder + "VK 26-03-07 09-05-03.log");
  struct stat st = {};
  ASSERT_EQ(::lstat(EncodeFileName(folder).constData(), &st), 0);
  // The mask includes the special bits, so the folder must have exactly 0700: open to its owner
  // and nobody else.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  log.WriteToLog(1, "short line");
  log.WriteToLog(2, "long line");
  // A second run in the same second gets a folder of its own.
  TRunLog parallel(prefs_);
  // Here 0x40 in the word brings about the copy, although the last argument is false.
  ASSERT_EQ(parallel.OpenLogFile(0x40, "", false), 0);
  EXPECT_NE(parallel.TempLogName.section('/', 0, -2) + "/", folder);
  EXPECT_TRUE(parallel.TempLogName.endsWith("/VK 26-03-07 09-05-03.log"));
  parallel.CloseLogFile();

  log.CloseMailLog();
  const QString copy = log.TempLogName;
  log.CloseLogFile();
  EXPECT_FALSE(PathExists(logDir_ + "off.log"));
  // Printed once, and without the level 2 line, which a short copy leaves out.
  EXPECT_EQ(printed, QList<QByteArray>{kBom + "short line\r\n"});
  EXPECT_FALSE(PathExists(copy));
  EXPECT_FALSE(PathExists(folder)) << "the private folder goes with it";
}

TEST_F(RunLog, ErrorLogOfFailedRuns) {
  // Of the four runs, just the one with code 4 raises ErrorCount. Code 5, a portable program and
  // code 0 leave it at zero.
  const struct {
    int code;
    bool portable;
    int counted;
  } rows[] = {{4, false, 1}, {5, false, 0}, {2, true, 0}, {0, false, 0}};
  for (const auto& row : rows) {
    TRunLog log(prefs_);
    Fix(log);
    log.IsPortable = row.portable;
    ASSERT_EQ(log.OpenLogFile(0x01, "", false), 0);
    log.InitLog("Backup");
    log.BeginLog(EncodeDateTime(2026, 3, 7, 9, 5, 0, 0), "Daily Docs");
    ErrorCount = 0;
    log.CloseLogReporting(row.code);
    EXPECT_EQ(ErrorCount, row.counted) << row.code;
  }
  // Compared after the loop, because the runs share this one file.
  EXPECT_EQ(ReadWholeFile(logDir_ + "VkErrors.log"), ReadWholeFile(kGoldenDir + "VkErrors.log"));
}

TEST_F(RunLog, WindowsAndEventLog) {
  TRecordingViews views;
  TRunLog log(prefs_, &views);
  Fix(log);
  log.ShowErrors = true;
  ASSERT_EQ(log.OpenLogFile(0x82, "live.log", false), 0);
  log.WriteErrorToLog("B", "first");
  log.WriteErrorToLog("S", "second\rname");
  log.CloseLogFile();
  // The list opens before its first entry, and entries are numbered in order whatever letter they
  // were written with. A carriage return shows as its byte here too.
  EXPECT_EQ(views.calls, (QStringList{"open: Daily Docs / Summary of errors:", "add: (1) first",
                                      "add: (2) second\\x0Dname", "close"}));

  THeadlessPrompter prompter({}, nullptr);
  log.LastLogFile = "/nowhere/x.log";
  // Code 0 means success and must not ask anything, so the single question below comes from code
  // 5.
  log.CheckLogError(0, &prompter);
  log.CheckLogError(5, &prompter);
  ASSERT_EQ(prompter.Asked().size(), 1);
  EXPECT_TRUE(prompter.Asked()[0].startsWith("error | Error opening log file!\n")) << prompter.Asked()[0].toStdString();
  EXPECT_TRUE(prompter.Asked()[0].endsWith("\n/nowhere/x.log"));

  QStringList entries;
  SetEventLogSink([&](const QString& ident, int, const QString& message) { entries << ident + ": " + message; });
  const bool registered = EventSourceRegistered;
  // Without a prompter the error goes to the event log, but only when the event source is
  // registered. Two calls therefore give one entry.
  EventSourceRegistered = false;
  log.CheckLogError(5, nullptr);
  EventSourceRegistered = true;
  log.CheckLogError(5, nullptr);
  EventSourceRegistered = registered;
  // The sink refers to the local list entries, so it has to go before the test returns.
  SetEventLogSink({});
  EXPECT_EQ(entries, QStringList{"Vaultkeep: Event 0xC000000D"});
}

TEST_F(RunLog, UnwritableFolderMeansNoLog) {
  // A file stands where a folder is needed, which stops even root, unlike missing permissions.
  tmp_.write("logs/blocker", "not a folder");
  TRunLog log(prefs_);
  EXPECT_NE(log.OpenLogFile(0x02, "blocker/x.log", false), 0);
  EXPECT_EQ(log.ActMode, 0);
  // Writing and closing must be harmless after a failed opening, since a run goes on without its
  // log.
  log.WriteToLog("dropped");
  log.CloseLogFile();
}

TEST_F(RunLog, ReleaseAndReopenAroundExternalPrograms) {
  TRunLog log(prefs_);
  ASSERT_EQ(log.OpenLogFile(0x02, "ext.log", false), 0);
  log.WriteToLog("before");
  log.ReleaseLogFile(3);  // level 3 needed: stays open
  log.WriteToLog("still open");
  log.ReleaseLogFile(1);
  {
    // The external program can now take the file.
    TLockHolder program(logDir_ + "ext.log", INT64_MAX - 1, 1, false);
    EXPECT_EQ(program.state(), "locked");
  }
  // A line written between release and reopening is lost, not kept for later; the final comparison
  // shows the gap.
  log.WriteToLog("dropped while released");
  log.ReopenLogFile(1);
  log.WriteToLog("after");
  log.CloseLogFile();
  // There is one empty line at the very end, so releasing the file does not end the log as closing
  // does.
  EXPECT_EQ(ReadWholeFile(logDir_ + "ext.log"), kBom + "before\r\nstill open\r\nafter\r\n\r\n");
}

// Nothing in a name can end a log line: control characters and the Unicode
// line separators show as their UTF-8 bytes, as bytes that are no UTF-8 do.
TEST(LogLineText, ControlCharactersShowAsTheirBytes) {
  struct Case {
    const char* label;
    QString text;
    QString shown;
  };
  // Printable characters beyond ASCII stay readable. U+0085 becomes its UTF-8 bytes C2 85 and
  // U+2028 becomes E2 80 A8, while an invalid byte shows as itself.
  const Case cases[] = {
      {"plain", QStringLiteral("caf\u00E9 \u20AC.txt"), QStringLiteral("caf\u00E9 \u20AC.txt")},
      {"CR LF", QStringLiteral("a\r\n  ==> End"), QStringLiteral("a\\x0D\\x0A  ==> End")},
      {"tab, escape, DEL", QStringLiteral("\t\x1B\x7F"), QStringLiteral("\\x09\\x1B\\x7F")},
      {"C1 next line", QStringLiteral("a\u0085b"), QStringLiteral("a\\xC2\\x85b")},
      {"line separator", QStringLiteral("a\u2028b"), QStringLiteral("a\\xE2\\x80\\xA8b")},
      {"byte that is no UTF-8", DecodeFileName(QByteArray("a\xFF\n")), QStringLiteral("a\\xFF\\x0A")},
  };
  for (const Case& c : cases) EXPECT_EQ(LogLineText(c.text), c.shown) << c.label;
}
