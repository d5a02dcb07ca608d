/*
 * Compares the texts built for results, modes, sizes, dates, command line switches, task files and
 * source selections with fixed English strings. Tables of input and expected text carry the larger
 * groups, and the task summaries are read from small ini files written to a temporary folder. The
 * fixture pins the default locale, on which digit grouping and date order depend. The locale test
 * also rewrites global format strings and has to put them back itself.
 */
#include "run/run_texts.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <functional>

#include "foundation/text_filter.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/extension_list.h"
#include "task/task_test_files.h"

namespace {

class Texts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default reaches QLocale objects constructed without a locale after this call. The
    // expected "12,345 files" needs the US comma as group separator.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::system());
  }
  // Reuses the one name t.buj, so a second call in a test writes to the same path; the callers use
  // up each ini within a single statement.
  TUnicodeIniFile Ini(const QString& text) { return TUnicodeIniFile::CreateForRead(WriteTaskText(tmp_, "t.buj", text)); }
  // Left at its defaults, which give binary units: 100 << 20 bytes read "100 MiB" in the table
  // below.
  TVkLogSettings binary_;
  TTempDir tmp_;
};

}  // namespace

TEST_F(Texts, ResultAndModeTexts) {
  // Out-of-range codes have fallbacks: result 8 reads like 0, backup mode 9 is "Update", sync mode
  // -1 is "Off". In ProtModeText the low two bits choose the level: 0x84 gives 0 (Off), 0x81 gives
  // 1 (Short), 0xC6 gives 2 (Long), 0x07 gives 3 (Verbose). Higher bits add letters for Short and
  // Long, such as 0x80 for E, but not for Off or Verbose. For a list of task files the first name
  // decides, whatever its case.
  const struct {
    QString actual;
    const char* expected;
  } rows[] = {
      {TaskResultText(0), "Unexpected error!"},
      {TaskResultText(2), "Destination path not found!"},
      {TaskResultText(5), "The backup was aborted by the user or due to an error!"},
      {TaskResultText(7), "Another run of the task did not end in time!"},
      {TaskResultText(8), "Unexpected error!"},
      {BackupModeText(1), "Full (new)"},
      {BackupModeText(9), "Update"},
      {SyncModeText(3), "Selected files, delete other"},
      {SyncModeText(-1), "Off"},
      {DestModeText(1, 0, binary_), "Separate files - Full original directory structure"},
      {DestModeText(6, 0, binary_), "Zip archive(s) - Separated by drive and subdirectory"},
      {DestModeText(4, 100 << 20, binary_), "Zip archive(s) - All files into one zip archive (<= 100 MiB)"},
      {DestModeText(8, 5, binary_), "Zip archive(s)"},
      {ProtModeText(0x84), "Off"},
      {ProtModeText(0x07), "Verbose"},
      {ProtModeText(0x81), "Short (E)"},
      {ProtModeText(0x45), "Short (WP)"},
      {ProtModeText(0xC6), "Long (SEP)"},
      {ProtModeText(0x02), "Long"},
      {CopyActionText(false, true, true), "Compressing and encrypting of \"%s\" (%s) to \"%s\""},
      {CopyActionText(true, true, false), "Uncompressing of \"%s\" (%s) to \"%s\""},
      {CopyActionText(true, false, false), "Copying of \"%s\" (%s) to \"%s\""},
      {DirErrorText(3), "Directory \"%s\" not found!"},
      {DirErrorText(5), "Error accessing directory: \"%s\""},
      {TaskKindText("a.VFJ,b.buj"), "Verify task"},
      {TaskKindText("x.cuj"), "Cleanup task"},
      {TaskKindText(""), "Backup task"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.actual, row.expected);
}

TEST_F(Texts, SizesCountsAndDates) {
  TVkLogSettings prefs;
  prefs.DecimalSizes = false;
  EXPECT_EQ(SizeToText(false, 999, prefs), "999 B");
  EXPECT_EQ(SizeToText(false, 1536, prefs), "1.50 KiB");
  EXPECT_EQ(SizeToText(true, 2048, prefs), "2 KiB");
  // Three significant digits are kept: 300 KiB are 0.293 MiB, so 50.293 becomes 50.3, while 1536 /
  // 1024 above becomes 1.50.
  EXPECT_EQ(SizeToText(false, 50 * 1024 * 1024 + 300 * 1024, prefs), "50.3 MiB");
  prefs.DecimalSizes = true;
  EXPECT_EQ(SizeToText(false, 1536, prefs), "1.54 kB");
  EXPECT_EQ(SizeToText(false, 250'000'000, prefs), "250 MB");

  EXPECT_EQ(FileCountText(0, false), "No files");
  // The flag puts the count in brackets with a leading space, ready to be appended to another
  // text.
  EXPECT_EQ(FileCountText(1, true), " (1 file)");
  EXPECT_EQ(FileCountText(9999, false), "9999 files");
  EXPECT_EQ(FileCountText(12345, false), "12,345 files");
  // The byte counts depend on DecimalSizes still being true from the size checks above; binary
  // units would not give 1.00 kB for 1000 bytes.
  EXPECT_EQ(CopiedFilesText(3, 12000, 1000, 2000, prefs), "3 of 12,000 files copied (1.00 kB of 2.00 kB)");
  EXPECT_EQ(OrdinalText(0), "no ");
  EXPECT_EQ(OrdinalText(2), "2nd ");
  EXPECT_EQ(OrdinalText(11), "11th ");
  EXPECT_EQ(OrdinalText(21), "21th ");

  EXPECT_EQ(TimestampToText(0), "Invalid timestamp");
  // Day 219148 is 2500-01-01, the first day refused; half a day earlier is still a valid noon in
  // 2499.
  EXPECT_EQ(TimestampToText(219148), "Invalid timestamp");
  EXPECT_EQ(TimestampToText(219147.5), "2499-12-31 12:00:00");
  EXPECT_EQ(TimestampToText(EncodeDateTime(2026, 2, 3, 4, 5, 6, 0)), "2026-02-03 04:05:06");
  EXPECT_EQ(IniDateComment(0), "");
  EXPECT_EQ(IniDateComment(EncodeDate(2026, 2, 3)), " ; 2026-02-03");
  EXPECT_EQ(DateTimeToShortText(EncodeDate(1999, 12, 31)), "");
  // Bit 0 is Monday and bit 6 Sunday, so 0x41 names both. The day name functions count from 1
  // instead, which leaves 0 without a name.
  EXPECT_EQ(WeekdaysToText(0x41), "Mon,Sun");
  EXPECT_EQ(ShortDayName(0), "");
  EXPECT_EQ(LongDayName(3), "Wednesday");
  // The result is positive when the second time is the later one, and -1 when the second text is
  // no date.
  EXPECT_EQ(CompareDateTimeText("2026-01-02 10:00", "2026-01-02 11:00"), 1);
  EXPECT_EQ(CompareDateTimeText("2026-01-02 10:00", "garbage"), -1);
  EXPECT_EQ(CompareDateTimeText("2026-01-02", "2026-01-02"), 0);

  EXPECT_EQ(ExtToTypeKey(".TXT"), "TXT");
  EXPECT_EQ(ExtToTypeKey("."), "<ohne>");
  EXPECT_EQ(ExtToTypeKey(""), "<ohne>");
}

TEST_F(Texts, CommandLineSwitches) {
  EXPECT_EQ(CmdOption("force"), " /force");
  EXPECT_EQ(CmdOptionValue("ini", "/home/a/vk.ini"), " /ini:/home/a/vk.ini");
  // With a space and quotes in the value, the quotes enclose the whole switch, slash and name
  // included, and inner quotes are doubled.
  EXPECT_EQ(CmdOptionValue("ini", "/home/a b/\"x\".ini"), " \"/ini:/home/a b/\"\"x\"\".ini\"");
  EXPECT_EQ(CmdOptionInt("prio", -2), " /prio:-2");
}

TEST_F(Texts, TaskSummaries) {
  // UseArch and ArchBit together decide here: the mode is Incremental although ClearDest is set as
  // well.
  EXPECT_EQ(TaskModeSummary(Ini("[Global]\nClearDest=1\nUseArch=1\nArchBit=1")),
            "Backup mode: Incremental");
  EXPECT_EQ(TaskModeSummary(Ini("[Global]\nSyncMode=2")), "Update/Synchronize - Selected files, retain other");
  EXPECT_EQ(TaskModeSummary(Ini("[Global]\nDirCount=0")), "Backup mode: Update");

  TVkLogSettings decimal;
  decimal.DecimalSizes = true;
  EXPECT_EQ(TaskDirSummary(Ini("[Global]\nDirCount=0"), decimal), "No directory specified!");
  // Dir001 lacks Enabled, so neither its path nor its 7 files count: 2 + 1 = 3. ByteCountH holds
  // the upper 32 bits: 1 * 4294967296 + 705032704 = 5,000,000,000 bytes, or 5.00 GB.
  EXPECT_EQ(TaskDirSummary(Ini("[Global]\nDirCount=3\n"
                               "[Dir000]\nSource=/home/a/Docs/\nEnabled=1\nFileCount=2\nByteCountH=1\nByteCountL=0\n"
                               "[Dir001]\nSource=/home/a/Skip/\nFileCount=7\n"
                               "[Dir002]\nSource=/srv\nEnabled=1\nFileCount=1\nByteCountL=705032704"),
                           decimal),
            "  /home/a/Docs\r\n  /srv\r\n  3 files totaling 5.00 GB");
  EXPECT_EQ(TaskDirSummary(Ini("[Global]\nDirCount=1\n[Dir000]\nSource=/x\nEnabled=1"), decimal), "  /x\r\n  No files");
}

TEST_F(Texts, FilterDescriptions) {
  TTextFilter filter(true, true);
  EXPECT_EQ(FilterDescription(filter), "All files");
  filter.SetMode(fmInclude);
  filter.SetFilter("*.txt|*.doc");
  EXPECT_EQ(FilterDescription(filter), "only *.txt|*.doc");
  filter.SetMode(fmExclude);
  filter.SetRegular(true);
  filter.SetFilter("^tmp");
  // The prefix for a regular expression is "RE: " here, but "R:" in the selection text tested
  // below.
  EXPECT_EQ(FilterDescription(filter), "RE: all except ^tmp");
}

// The selection of a source entry in words, as its log line and its list item show it.
using SelectionInfo = Texts;
// The alias names the same fixture class, so these rows run under a test suite name of their own
// with the same locale set-up.
TEST_F(SelectionInfo, OneRowPerRuleKind) {
  const TDateTime d1 = EncodeDate(2025, 1, 31), d2 = EncodeDate(2025, 3, 1);
  const QString longName = "a-very-long-file-name-pattern-*.txt";
  // Five characters over the long form's limit of 75. The short form cuts at 25, which longName
  // with its 35 characters exceeds.
  const QString files = QString(80, 'f');
  struct TRow {
    QString expected;
    bool shortForm;
    // Changes a fresh entry in place, so a row states just what differs from an entry that selects
    // everything.
    std::function<void(TExtensionList&)> set;
  };
  const auto filter = [](TExtensionList& e, TFilterMode mode, const QString& text, bool regular = false) {
    e.FFilter->SetRegular(regular);
    e.FFilter->SetFilter(text);
    e.FFilter->SetMode(mode);
  };
  const TRow rows[] = {
      {" [all]", false, [](TExtensionList&) {}},
      {" [-3] [from 2025-01-31, only *.doc [+a -h] <10.0 MiB] [I]", false,
       [&](TExtensionList& e) {
         // Three listed folders give "-3" while IncludeDirs is unset; the last rows set it and get
         // "+0" and "+1".
         for (const char* sub : {"/s/a", "/s/b", "/s/c"}) e.SubDirList.Add(sub, false);
         e.TmPeriod.Mode = tmNewer;
         e.TmPeriod.Dat1 = d1;
         filter(e, fmInclude, "*.doc");
         e.Attributes.Archive = amInclude;
         e.Attributes.Hidden = amExclude;
         // 10 << 20 is 10485760 bytes, shown as the upper limit "<10.0 MiB"; the lower limit of 0
         // does not appear.
         e.SizeLimits = {szSmaller, 0, 10 << 20};
         e.InclMode = buInclude;
       }},
      {" [to 2025-03-01]", false, [&](TExtensionList& e) { e.TmPeriod = {tmOlder, trModify, 0, 0, d1, d2}; }},
      {" [from 2025-01-31 to 2025-03-01[C]]", false,
       [&](TExtensionList& e) { e.TmPeriod = {tmSpan, trCreate, 0, 0, d1, d2}; }},
      {" [today from 06:30[B]]", false,
       [&](TExtensionList& e) { e.TmPeriod = {tmToday, trBoth, 0, EncodeTime(6, 30, 0, 0), 0, 0}; }},
      {" [not older than 1 day]", false, [](TExtensionList& e) { e.TmPeriod = {tmLastDays, trModify, 1, 0, 0, 0}; }},
      {" [older than 30 days]", false, [](TExtensionList& e) { e.TmPeriod = {tmPrevDays, trModify, 30, 0, 0, 0}; }},
      {" [U]", false, [](TExtensionList& e) { e.TmPeriod.Mode = tmUpdate; }},
      // A name filter alone: no time part and no comma.
      {" [all except R:^tmp]", false, [&](TExtensionList& e) { filter(e, fmExclude, "^tmp", true); }},
      {" [only a-very-long-file-name-pat..]", true, [&](TExtensionList& e) { filter(e, fmInclude, longName); }},
      {" [only a-very-long-file-name-pattern-*.txt]", false, [&](TExtensionList& e) { filter(e, fmInclude, longName); }},
      {" [F] [only " + files.left(75) + "..]", false,
       [&](TExtensionList& e) {
         e.SubDirMode = sdmFiles;
         filter(e, fmInclude, files);
       }},
      {" [P] [all [-r +s] 1.00 KiB..2.00 KiB]", false,
       [](TExtensionList& e) {
         e.SubDirMode = sdmPortable;
         e.Attributes.ReadOnly = amExclude;
         e.Attributes.System = amInclude;
         e.SizeLimits = {szBetween, 1024, 2048};
       }},
      {" [+0] [all >1.00 KiB]", false,
       [](TExtensionList& e) {
         e.IncludeDirs = true;
         e.SizeLimits = {szLarger, 1024, kDefaultMaxSize};
       }},
      {" [+1] [all] [E]", false,
       [](TExtensionList& e) {
         e.IncludeDirs = true;
         e.SubDirList.Add("/s/a", false);
         e.Exclude = MakeTypeList({"TMP"});
       }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.expected.toStdString());
    TExtensionList entry(NewPeriod(), sdmNormal);
    // Replaces whatever mode NewPeriod() supplies, so a row that leaves the period alone has no
    // time part. It must come before row.set, which may choose another mode.
    entry.TmPeriod.Mode = tmAll;
    row.set(entry);
    EXPECT_EQ(GetSelectionInfo(entry, row.shortForm, binary_), row.expected);
  }
}

TEST_F(Texts, ActionLogModeAndIndent) {
  TVkLogSettings prefs;
  prefs.LogMode = 0x1FE;
  EXPECT_EQ(ActionLogMode(prefs, 8), 0x46);
  prefs.LogMode = 0x32;
  // 0x32 contains bit 0x10 but not 0x08. Asked with 8 it therefore yields 0, and asked with 16 it
  // yields 0x02.
  EXPECT_EQ(ActionLogMode(prefs, 8), 0);
  EXPECT_EQ(ActionLogMode(prefs, 16), 0x02);
  QString indent;
  LogIndent(3, indent);
  EXPECT_EQ(indent, "     -> ");
  // The text is replaced, not extended: level 2 leaves six spaces and nothing of the arrow from
  // level 3.
  LogIndent(2, indent);
  EXPECT_EQ(indent, "      ");
  EXPECT_TRUE(ExtActive(0, 0x2001));
  EXPECT_FALSE(ExtActive(0x1FFF, 0));
}

TEST_F(Texts, LocaleFormats) {
  // InitLocaleFormats overwrites these globals, and TearDown resets just the locale. The order
  // here must match the indexes used for restoring at the end.
  const QStringList saved = {TimeFmtPicker, TimeFmtShort, TimeFmtLong, DateFmtPicker, DateFmtShort};
  const struct {
    QLocale locale;
    const char* picker;
    // Minutes are "nn" in the short time format but "mm" in the picker format, so the two strings
    // are not interchangeable.
    const char* shortTime;
    const char* date;
  } rows[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "hh:mm tt", "hh:nn am/pm", "MM/dd/yyyy"},
      {QLocale(QLocale::German, QLocale::Germany), "HH:mm", "hh:nn", "dd.MM.yyyy"},
      {QLocale(QLocale::Swedish, QLocale::Sweden), "HH:mm", "hh:nn", "yyyy-MM-dd"},
  };
  for (const auto& row : rows) {
    QLocale::setDefault(row.locale);
    InitLocaleFormats();
    EXPECT_EQ(TimeFmtPicker, row.picker) << row.locale.name().toStdString();
    EXPECT_EQ(TimeFmtShort, row.shortTime);
    EXPECT_EQ(DateFmtShort, row.date);
  }
  // The loop ends on Swedish, so German has to be set and the formats rebuilt before the combined
  // date and time is checked.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  InitLocaleFormats();
  EXPECT_EQ(DateTimeToShortText(EncodeDateTime(2026, 2, 3, 14, 5, 0, 0)), "03.02.2026 14:05");
  // The checks above are EXPECTs, which carry on after a failure, so a mismatch does not skip this
  // restoring.
  TimeFmtPicker = saved[0];
  TimeFmtShort = saved[1];
  TimeFmtLong = saved[2];
  DateFmtPicker = saved[3];
  DateFmtShort = saved[4];
}
