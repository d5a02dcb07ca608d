/*
 * Checks how a list of arguments becomes a TCmdValues: options, abbreviations, values, task names
 * and option files, plus the helpers that classify single arguments. Most tests are tables whose
 * rows hold the input and the expected outcome, run through Parse, which also fails the test when
 * the parser reports an error. The fixture holds the clock at a fixed moment, because time slots
 * fall back on dates counted from today. Helpers for dates, delays, selectors and start flags are
 * also called directly, so that their edge cases show without a whole command line around them.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/comma_text.h"
#include "foundation/date_time.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// One row of the option table. The check is a predicate rather than an expected TCmdValues, so a
// row names just the fields its option should touch, or should leave alone.
struct TCase {
  QStringList args;
  std::function<bool(const TCmdValues&)> holds;
  const char* what;
};

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 15 March 2026, 10:00. The hour is deliberately not midnight: TimeSlots expects whole days,
    // so a default that kept the time of day would fail there.
    SetClock([] { return EncodeDateTime(2026, 3, 15, 10, 0, 0, 0); });
  }
  // The clock is process-wide, so an empty function replaces the fixed one here; otherwise the
  // fixed date would carry over into later tests.
  void TearDown() override { SetClock({}); }
};

// Parses into fresh values, so nothing carries over between rows. It is for input that must parse
// without errors; the missing option file in OptionFile calls ParseCommandLine itself because it
// expects one.
TCmdValues Parse(const QStringList& args, const QString& iniDir = QString()) {
  TCmdValues v;
  const QStringList errors = ParseCommandLine(args, iniDir, v);
  // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
  return v;
}

// The order of arguments matters in several rows: of /force and /auto the later one wins, and
// /auto also clears the force that /directory sets. The abbreviation rows pin down how close names
// are told apart: /r, /re and /res mean restore, /ret means retain and /rese means reset.
TEST_F(CommandLineTest, OptionsSetTheirValues) {
  TEnvGuard env;
  // Must be set before the rows are parsed: "/di:%VK_CMD_TEST%/sub" has to come out as
  // "/data/x/sub".
  env.set("VK_CMD_TEST", "/data/x");
  // For the numeric options, "not given" and "given but unreadable" differ: without /wait Wt stays
  // -1, while "/wait:" and "/wait:abc" give 5. Hexadecimal is read too, so 0x24 is 2 * 16 + 4 =
  // 36.
  const TCase cases[] = {
      {{"/pa"}, [](auto& v) { return v.BuParallel && !v.IsPortable; }, "/pa is parallel"},
      {{"/p"}, [](auto& v) { return v.IsPortable && v.IniName == "%progpath%/vaultkeep.ini" &&
                                    v.DirName == "%progpath%/tasks" && v.LDir == "%progpath%/logs"; },
       "/p is portable with its folders"},
      {{"/"}, [](auto& v) { return v.IsPortable; }, "a lone slash is portable"},
      {{"-"}, [](auto& v) { return v.IsPortable; }, "a lone minus is portable"},
      {{"-ini:/etc/a.ini", "-portable"}, [](auto& v) { return v.IsPortable && v.IniName == "/etc/a.ini"; },
       "portable keeps a given INI"},
      {{"/s"}, [](auto& v) { return v.StartApp == 1 && v.SuspendMode == smNone; }, "/s is sched"},
      {{"/su:HIBERNATE"}, [](auto& v) { return v.SuspendMode == smHibernate; }, "/su: is suspend"},
      {{"/sh"}, [](auto& v) { return v.ProtTask && !v.StartTask; }, "/sh is showlog"},
      {{"/r"}, [](auto& v) { return v.RestTask && v.DelTemp && !v.ResetForm; }, "/r is restore"},
      {{"/re"}, [](auto& v) { return v.RestTask && v.DelTemp && !v.ResetForm; }, "/re is restore"},
      {{"/ret"}, [](auto& v) { return !v.RestTask && !v.DelTemp; }, "/ret is retain"},
      {{"/res"}, [](auto& v) { return v.RestTask && !v.ResetForm; }, "/res is restore"},
      {{"/rese"}, [](auto& v) { return !v.RestTask && v.ResetForm; }, "/rese is reset"},
      {{"/REPL:/mnt"}, [](auto& v) { return v.ReplSDrv == "/mnt"; }, "/repl: is repldrive"},
      {{"/la:de"}, [](auto& v) { return !v.IsPortable && v.CmdTasks.isEmpty(); }, "lang changes nothing here"},
      {{"/force", "/auto"}, [](auto& v) { return v.StartTask && !v.ForceTask; }, "the last start mode wins"},
      {{"/auto", "/force"}, [](auto& v) { return v.ForceTask && !v.StartTask; }, "the last start mode wins"},
      {{"/directory:D:\\Data", "/auto"},
       [](auto& v) { return v.SDir == "D:\\Data" && !v.ForceTask && v.StartTask; }, "auto clears directory's force"},
      {{"/di:%VK_CMD_TEST%/sub"}, [](auto& v) { return v.SDir == "/data/x/sub" && v.ForceTask; },
       "directory expands variables and forces"},
      {{"/ini:C:\\a:b.ini"}, [](auto& v) { return v.IniName == "C:\\a:b.ini"; }, "a value runs past later colons"},
      {{"/user:alice:pa:ss"}, [](auto& v) { return v.User == "alice" && v.Pwd == "pa:ss"; }, "user and password"},
      {{"/user:bob"}, [](auto& v) { return v.User == "bob" && v.Pwd.isEmpty(); }, "user without password"},
      {{"/quiet"}, [](auto& v) { return v.Wt == -1 && v.Pm == -1; }, "wait and logmode not given"},
      {{"/wait:", "/logmode:x"}, [](auto& v) { return v.Wt == 5 && v.Pm == 0; }, "empty wait is 5, bad logmode 0"},
      {{"/wait:abc"}, [](auto& v) { return v.Wt == 5; }, "letters in wait give 5"},
      {{"/wait:  12 s"}, [](auto& v) { return v.Wt == 12; }, "wait reads up to the blank"},
      {{"/xinst:"}, [](auto& v) { return v.VkInstance == 0; }, "empty xinst is 0"},
      {{"/xi:3", "/logm:17", "/err:0x24"}, [](auto& v) { return v.VkInstance == 3 && v.Pm == 17 && v.NoActionOnError == 36; },
       "numbers"},
      {{"/end:sh"}, [](auto& v) { return v.LogOffMode == dmShutdown && !v.LockDown; }, "end abbreviates shutdown"},
      {{"/end:lockdown"}, [](auto& v) { return v.LogOffMode == dmShutdown && v.LockDown; }, "lockdown"},
      {{"/end:Hyb"}, [](auto& v) { return v.LogOffMode == dmHybrid; }, "hybrid"},
      {{"/end:standby"}, [](auto& v) { return v.SuspendMode == smStandby && v.LogOffMode == dmNone; }, "end standby"},
      {{"/end:"}, [](auto& v) { return v.LogOffMode == dmNone && v.SuspendMode == smNone; }, "empty end does nothing"},
      {{"/end:reboot"}, [](auto& v) { return v.LogOffMode == dmNone; }, "unknown end does nothing"},
      {{"/speed:fast"}, [](auto& v) { return v.BuThPr == tpHigher; }, "fast"},
      {{"/speed:slow"}, [](auto& v) { return v.BuThPr == tpLowest; }, "slow"},
      {{"/startapp:vkmon"}, [](auto& v) { return v.StartApp == 5; }, "startapp"},
      {{"/status:ontop"}, [](auto& v) { return v.StatusStyle == ssOnTop; }, "status"},
      {{"/mode:differential"}, [](auto& v) { return v.BuM == 2; }, "mode"},
      {{"/prompt:quiet"}, [](auto& v) { return v.InterActiveMode == iaQuiet; }, "prompt quiet"},
      {{"/prompt:silent"}, [](auto& v) { return v.InterActiveMode == iaQuietError; }, "prompt silent"},
      {{"/prompt:x"}, [](auto& v) { return v.InterActiveMode == iaDelay; }, "other prompt delays"},
      {{"-Quiet", "-hide", "-nos", "-noup", "-dark", "-stay", "-disable", "-noaction", "-e"},
       [](auto& v) { return v.InterActiveMode == iaQuiet && v.NoSplash && !v.SoundOn && !v.UpdateCheck &&
                             v.UseDarkMode && v.StayRun && v.NoAutoMenu && !v.AllowAction && v.DoEdit; },
       "flags"},
      {{"/delay:90"}, [](auto& v) { return v.StartDelay == 90; }, "delay seconds"},
      {{"/delay:5m"}, [](auto& v) { return v.StartDelay == 300; }, "delay minutes"},
      {{"/unknown", "/force:now"}, [](auto& v) { return !v.ForceTask && v.CmdTasks.isEmpty(); }, "unknown ignored"},
      {{"/home/u/a.buj"}, [](auto& v) { return v.CmdTasks == "/home/u/a.buj"; }, "a path is a task"},
      {{"/tmp/x", "-force"}, [](auto& v) { return v.CmdTasks == "/tmp/x" && v.ForceTask; }, "path, then option"},
      {{"Daily", "my task", "a,b"}, [](auto& v) { return v.CmdTasks == "Daily,\"my task\",\"a,b\""; },
       "blanks and commas are quoted"},
      {{"#3", "Daily"}, [](auto& v) { return v.CmdTasks == "#3"; }, "a selector takes no names after it"},
      {{"Daily", "#3"}, [](auto& v) { return v.CmdTasks == "Daily,#3"; }, "a later selector is just an argument"},
      {{""}, [](auto& v) { return v.CmdTasks.isEmpty(); }, "empty argument ignored"},
  };
  for (const TCase& c : cases) {
    const TCmdValues v = Parse(c.args);
    // A failed row doesn't stop the loop, so its label and arguments are printed to tell which row
    // it was.
    EXPECT_TRUE(c.holds(v)) << c.what << ": " << c.args.join(u' ').toStdString();
  }
  // CmdTasks is one string of comma text. Reading it back must give the same two names, which
  // works only because a name with a blank or a comma was quoted when it was added.
  EXPECT_EQ(CommaTextToList(Parse({"my task", "a,b"}).CmdTasks), (QStringList{"my task", "a,b"}));
}

// Every option, or option value, that the command line does not know is kept
// as given; what it knows is not, tasks are not.
TEST_F(CommandLineTest, WordsNotUnderstoodAreKeptAsGiven) {
  // "-end:" counts as not understood although it does no harm, while "-end:po" is a known
  // abbreviation. Of three -prompt options only the misspelt one is kept, so the words are judged
  // one by one.
  const struct {
    QStringList args;
    QStringList notUnderstood;
  } cases[] = {
      {{"-force", "-frobnicate", "a.buj"}, {"-frobnicate"}},
      {{"-forse"}, {"-forse"}},
      {{"--force"}, {"--force"}},
      {{"/force:now"}, {"/force:now"}},
      {{"-prompt:quite", "-prompt:quiet", "-prompt:delay"}, {"-prompt:quite"}},
      {{"-end:later", "-end:", "-end:po"}, {"-end:later", "-end:"}},
      {{"-suspend:nap", "-startapp:x", "-speed:warp", "-status:left", "-mode:half"},
       {"-suspend:nap", "-startapp:x", "-speed:warp", "-status:left", "-mode:half"}},
      {{"-f", "-pro:wait", "-q", "-mode:FULL", "-la:xx", "#3"}, {}},
  };
  for (const auto& c : cases) {
    const TCmdValues v = Parse(c.args);
    EXPECT_EQ(v.NotUnderstood, c.notUnderstood) << c.args.join(u' ').toStdString();
    // Given holds the complete list, understood or not, in its original order.
    EXPECT_EQ(v.Given, c.args);
  }
  // An unknown value of -prompt keeps its old effect; the run goes on.
  EXPECT_EQ(Parse({"-prompt:quite"}).InterActiveMode, iaDelay);
  // The line break inside "a\nb" is dropped, which keeps the message on one line.
  EXPECT_EQ(NotUnderstoodText({"-x", "a\nb"}), "Not understood on the command line: \"-x\", \"ab\"");
}

TEST_F(CommandLineTest, TaskSelectors) {
  // A selector is "#" alone or "#" with a number from 0 to 16; a leading zero is allowed, so "#07"
  // passes and "#17" doesn't.
  for (const char* s : {"#", "#0", "#1", "#07", "#16"}) EXPECT_TRUE(IsTaskSelector(s)) << s;
  for (const char* s : {"#17", "#100", "#x", "3", "##"}) EXPECT_FALSE(IsTaskSelector(s)) << s;
}

TEST_F(CommandLineTest, OptionOrPath) {
  // A leading minus makes an option whatever follows, but a leading slash may also begin a path.
  // "/ini:/etc/x.ini" is an option because its second slash comes after the colon; "/home/u/a.buj"
  // has one before any colon. A digit or a blank in the name, as in "/a1" and "/a b", also makes
  // it a path.
  for (const char* s : {"-x", "-/home", "/", "/force", "/ini:/etc/x.ini", "/:x"}) EXPECT_TRUE(IsCmdOption(s)) << s;
  for (const char* s : {"/home/u/a.buj", "/a1", "/a b", "a", "@f", ""}) EXPECT_FALSE(IsCmdOption(s)) << s;
}

TEST_F(CommandLineTest, TimeSlots) {
  const TDateTime today = EncodeDate(2026, 3, 15);
  // Rows with tmError still state the dates, since parts read before the error stay set.
  // "20260101-2026013" has a good first date and a second one a digit short: Dat1 becomes 1
  // January and Dat2 keeps its default, today. For a single date Dat2 follows Dat1 even on
  // failure, so "20260230" leaves both at yesterday.
  struct {
    const char* text;
    TTimeMode mode;
    TTimeRef ref;
    TDateTime dat1, dat2;
    int days;
  } cases[] = {
      {"", tmOff, trModify, today - 1, today, 1},
      {"20260101-20260131", tmSpan, trModify, EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31), 1},
      {"20260101", tmSpan, trModify, EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 1), 1},
      {"20260101-2026013", tmError, trModify, EncodeDate(2026, 1, 1), today, 1},
      {"20260101-20261301", tmError, trModify, EncodeDate(2026, 1, 1), today, 1},
      {"20260230", tmError, trModify, today - 1, today - 1, 1},
      {"C+20250601", tmNewer, trCreate, EncodeDate(2025, 6, 1), today, 1},
      {"b-20250601", tmOlder, trBoth, today - 1, EncodeDate(2025, 6, 1), 1},
      {"+2025x601", tmError, trModify, today - 1, today, 1},
      {"D7", tmLastDays, trModify, today - 1, today, 7},
      {"o30", tmPrevDays, trModify, today - 1, today, 30},
      {"D", tmError, trModify, today - 1, today, 1},
      {"D-3", tmError, trModify, today - 1, today, 1},
      {"T20260310", tmToday, trModify, EncodeDate(2026, 3, 10), today, 1},
      {"U", tmUpdate, trModify, today - 1, today, 1},
      {"cU", tmUpdate, trCreate, today - 1, today, 1},
      {"C", tmError, trCreate, today - 1, today, 1},
      {"x", tmPrompt, trModify, today - 1, today, 1},
  };
  for (const auto& c : cases) {
    // A new period for each row, because the expected defaults (yesterday, today, 1 day) must come
    // from the type and not from the row before.
    TTimePeriod p;
    ParseTimeSlot(c.text, p);
    EXPECT_EQ(p.Mode, c.mode) << c.text;
    EXPECT_EQ(p.TmRef, c.ref) << c.text;
    EXPECT_EQ(p.Dat1, c.dat1) << c.text;
    EXPECT_EQ(p.Dat2, c.dat2) << c.text;
    EXPECT_EQ(p.Days, c.days) << c.text;
  }
  // Both option names give the slot; the last one given counts.
  EXPECT_EQ(Parse({"/time:D3", "/gap:o2"}).tp.Mode, tmPrevDays);
  // "/ti" is accepted as a short form of /time.
  EXPECT_EQ(Parse({"/ti:D3"}).tp.Days, 3);
}

TEST_F(CommandLineTest, Dates) {
  // ParseCmdDate takes the date off the front of the string and leaves the rest for the caller.
  // 2024 is a leap year, so 29 February is valid.
  QString s = "20240229rest";
  TDateTime d = 0;
  EXPECT_TRUE(ParseCmdDate(s, d));
  EXPECT_EQ(d, EncodeDate(2024, 2, 29));
  EXPECT_EQ(s, "rest");
  // Seven digits are too few for a date, yet they are consumed.
  s = "2023022";
  EXPECT_FALSE(ParseCmdDate(s, d));
  EXPECT_TRUE(s.isEmpty());
  // 2023 has no 29 February. The eight digits are removed all the same, so a caller can't retry
  // with the same string after a failure.
  s = "20230229x";
  EXPECT_FALSE(ParseCmdDate(s, d));
  EXPECT_EQ(s, "x");
}

TEST_F(CommandLineTest, Delays) {
  EXPECT_EQ(ParseDelay("90"), 90);
  EXPECT_EQ(ParseDelay("5m"), 300);
  EXPECT_EQ(ParseDelay("5M"), 300);
  EXPECT_EQ(ParseDelay(""), 0);
  EXPECT_EQ(ParseDelay("m"), 0);
  // With r the delay is drawn from 1 up to the number; for 0 that range is empty and the result is
  // 0.
  EXPECT_EQ(ParseDelay("0r"), 0);
  EXPECT_EQ(ParseDelay("7xm"), 420);  // the letters after the number, up to two
  // Here m is the third letter and is no longer read, so the 7 stays in seconds; in "7xm" it is
  // the second and gives 7 * 60 = 420.
  EXPECT_EQ(ParseDelay("7xym"), 7);
  EXPECT_GT(ParseDelay("99999999999999999999m"), 0);  // no overflow
  // Indexed by the delay itself, 1 to 5; element 0 stays unused.
  bool seen[6] = {};
  for (int i = 0; i < 400; ++i) {
    const int d = ParseDelay("5r");
    // ASSERT, because a value out of range would index past the array below.
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 5);
    seen[d] = true;
  }
  // Both ends of the range must be reachable. With evenly spread draws, 400 tries miss one of five
  // values with a chance that is practically nil.
  EXPECT_TRUE(seen[1] && seen[5]);
  for (int i = 0; i < 200; ++i) {
    // The minutes are applied before the draw: 2 * 60 = 120 is the upper limit, and the result
    // needn't be a whole number of minutes.
    const int d = ParseDelay("2mr");
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 120);
  }
}

TEST_F(CommandLineTest, OptionFile) {
  TTempDir dir;
  const QString file = dir.write("opts.txt", "/auto ; run the automatic tasks\r\n\r\n  ; only a comment\r\n");
  TCmdValues v = Parse({"@" + file});
  EXPECT_TRUE(v.StartTask);
  QStringList lines;
  ASSERT_TRUE(ReadParamFile(file, QString(), lines));
  // The comment, the blank before it, the empty line and the comment-only line are gone, leaving
  // one argument out of three lines.
  EXPECT_EQ(lines, QStringList{"/auto"});

  // Lines keep their blanks and are taken at the option file's place; UTF-16 by its mark.
  QString text = "my task\n/force\n/user:ann:x;y\n";
  QByteArray utf16("\xFF\xFE");
  // Low byte first, to match the FF FE mark, which stands for little-endian UTF-16.
  for (QChar c : text) utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
  dir.write("sub/more.opt", utf16);
  // The name is relative, so the file is found through the INI folder passed as the second
  // argument.
  v = Parse({"first", "@more.opt", "/auto"}, dir.file("sub"));
  EXPECT_EQ(CommaTextToList(v.CmdTasks), (QStringList{"first", "my task"}));
  EXPECT_TRUE(v.StartTask);
  // The /force in the file is read before the /auto that follows the file on the command line, so
  // /auto wins.
  EXPECT_FALSE(v.ForceTask);
  // A semicolon starts a comment even without a blank before it, so "x;y" is cut to "x".
  EXPECT_EQ(v.Pwd, "x");

  // Missing: reported, and the start goes on.
  TCmdValues m;
  const QStringList errors = ParseCommandLine({"@nothere.txt", "/quiet"}, dir.path(), m);
  EXPECT_EQ(errors, QStringList{"File\r\n\"nothere.txt\"\r\nnot found!"});
  EXPECT_EQ(m.InterActiveMode, iaQuiet);
  // An absolute name is never looked up in the INI folder.
  EXPECT_FALSE(ReadParamFile("/sub/more.opt", dir.path(), lines));
  // Too large to be an option file.
  dir.write("big.opt", QByteArray(2 << 20, 'a'));
  // 2 << 20 is 2,097,152 bytes, 2 MiB.
  EXPECT_FALSE(ReadParamFile(dir.file("big.opt"), QString(), lines));
}

TEST_F(CommandLineTest, StartFlags) {
  // Expected flags for one argument on its own. "/ini" without a value gives none, while
  // "/ini:/x.ini" does, and a lone slash gives two at once.
  struct {
    const char* arg;
    uint8_t flags;
  } cases[] = {
      {"/force", sfBatch},      {"-CLEAN", sfBatch},     {"/restore", sfBatch},   {"/verify", sfBatch},
      {"/showlog", sfBatch},    {"/auto", sfAuto},       {"/edit", sfEdit},       {"/ini:/x.ini", sfOtherIni},
      {"/ini", 0},              {"/portable", sfOtherIni}, {"/end:shutdown", sfEndMode}, {"/directory:/d", sfBatch},
      {"/elevate", sfElevate},  {"/", sfBatch | sfAuto}, {"/home/u/a.buj", 0},    {"task", 0},
      {"/quiet", 0},            {"/hide", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyParam(c.arg), c.flags) << c.arg;

  TTempDir dir;
  const QString file = dir.write("o.txt", "/edit ; comment\n/end:logoff\n");
  QStringList rebuilt;
  // Flags are gathered from the arguments and from inside the option file: sfElevate comes from
  // "/elev", the other two from the file. The missing file adds nothing and raises no failure
  // here.
  EXPECT_EQ(ScanCommandLine({"/elev", "a b", "@" + file, "@" + dir.file("missing")}, rebuilt),
            sfElevate | sfEdit | sfEndMode);
  // The elevate option is left out of the rebuilt list, while the option files stay as "@"
  // arguments and aren't replaced by their lines.
  EXPECT_EQ(rebuilt, (QStringList{"a b", "@" + file, "@" + dir.file("missing")}));
}

TEST_F(CommandLineTest, FirstTaskParam) {
  // Options and "@" files are skipped, and the first remaining argument counts even though it
  // begins with a slash.
  EXPECT_EQ(FirstTaskParam({"/force", "@opts", "-x", "/home/u/a.buj", "b"}), "/home/u/a.buj");
  EXPECT_EQ(FirstTaskParam({"/force", "@opts"}), "");
}

}  // namespace
