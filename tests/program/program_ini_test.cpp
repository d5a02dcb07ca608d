/*
 * Checks the program INI from loading to saving, plus the separate file for update and proxy
 * settings. TProgramIni works on a TVkSettings it is given: LoadFromIni fills it together with the
 * window position, the task slots, the task lists and several globals, and SaveToIni writes them
 * back. InitDefaultSettings runs on the settings first. Numbers that cannot be used are replaced
 * and noted in LoadProblems and in the system log. The fixture keeps files and folders in a
 * temporary directory and restores the globals that loading changes.
 */
#include "program/program_ini.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/date_time.h"
#include "foundation/unicode_ini_file.h"
#include "platform/event_log.h"
#include "platform/posix_file.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/update_settings.h"
#include "program/vk_settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// A whole day without a time part; as a TDateTime it is 46092.
const TDateTime kToday = EncodeDate(2026, 3, 11);

// Every [Config] key in the order SaveToIni writes it, with values that read
// back unchanged.
const char kFullConfig[] =
    "PixelsPerInch=144\n"
    "Left=10\nTop=20\nMultLeft=-1500\nMultTop=30\nWidth=900\nHeight=700\n"
    "ErrorCount=3\nLastError=204\nLastExport=/home/u/export\n"
    "JobDir=@TASKS@/\n"
    "NoCompress=7z,abc,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,"
    "ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx\n"
    "BufferSize=1048576\nFtpBufferSize=65536\nCompPref=2\n"
    "BakPrefix=#\nSyncPrefix=!\nBakSuffix=old\nSyncSuffix=gone\n"
    "SizeProgress=1\nInstantShow=1\nStatusOnTop=1\nPlaySound=0\nShowHints=0\nShowNotifications=1\n"
    "WaitTime=9\nCommentBgColor=255\nCommentFgColor=65280\nCustomColors=ColorA=FFFFFF\n"
    "Startup=30\nNoSplash=1\nNotifyFailure=0\nScanDir=0\n"
    "Shutdown=4\nShutdownDelay=60\nLockComputer=1\n"
    "Protocol=$0143\nProtocolSize=2000\nDecimalSizes=1\nMailLogPrefix=XX\nProtocolDelete=$12002\n"
    "ProtDir=@LOGS@/\nTempDir=@TEMP@/\n"
    "DefaultTask=/home/u/a.buj\nDriveId=Disk?\nMinPwdLength=12\nMaxWaitTime=7\nUseWizard=0\nLogFiles=3\n"
    "SysTray=1\nOldIcon=2\nTaskCount=16\n";

// Loading creates folders and sets TaskFolder, DefaultLogFile, WorkTempDir and ErrorCount, so a
// test that loads an INI has to use this fixture to leave the process as it found it.
class ProgramIni : public ::testing::Test {
 protected:
  void SetUp() override {
    // Noon rather than midnight: a date that equals kToday then proves that the time of day was
    // cut off.
    SetClock([] { return kToday + 0.5; });
    // TearDown restores these by index, so both places have to keep the same order.
    saved_ = {TaskFolder, DefaultLogFile, WorkTempDir};
    savedErrors_ = ErrorCount;
    env_.set("XDG_CONFIG_HOME", (tmp_.path() + "/config").toUtf8());
    env_.set("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
    ASSERT_TRUE(ForceDirectories(tmp_.path() + "/tmp"));
    // Task folder for the case that neither the INI nor the command line names one. It is not
    // created here, because loading is expected to do that.
    start_.DefTaskDir = tmp_.path() + "/deftasks/";
    // The window position used when the INI has none: the first 100 becomes xprim, 800 the width
    // and 96 the pixels per inch.
    start_.DesignedPos = {100, 100, 120, 120, 800, 600, 0, 96};
    start_.MinWidth = 640;
    start_.MinHeight = 480;
    start_.DocumentsDir = "/home/u/Documents/";
    iniName_ = tmp_.file("cfg/Vaultkeep.ini");
    // StoredPasswordsAreScrambled saves into this folder without writing a file there first, so it
    // has to exist by then.
    ASSERT_TRUE(ForceDirectories(tmp_.path() + "/cfg"));
  }
  void TearDown() override {
    SetClock({});
    TaskFolder = saved_[0];
    DefaultLogFile = saved_[1];
    WorkTempDir = saved_[2];
    ErrorCount = savedErrors_;
  }
  // Takes the text by value because replace changes it in place. Input and expected lines go
  // through the same markers, so both name the temporary folder of this run.
  QString Fill(QString text) const {
    return text.replace("@TASKS@", tmp_.path() + "/tasks")
        .replace("@LOGS@", tmp_.path() + "/logs")
        .replace("@TEMP@", tmp_.path() + "/work");
  }
  // The text is written as UTF-8 without a byte-order mark, while SaveToIni writes UTF-16, so
  // reading has to cope with both.
  void WriteIni(const QString& text) { tmp_.write("cfg/Vaultkeep.ini", Fill(text).toUtf8()); }
  // Factory defaults, then the INI.
  bool Load(TProgramIni& p) { return p.LoadFromIni(iniName_, start_); }
  // The same, collecting what goes to the system log.
  bool LoadLogging(TProgramIni& p, QStringList& logged) {
    // The sink refers to the caller's list, so it is removed again before returning.
    SetEventLogSink([&](const QString&, int, const QString& message) { logged << message; });
    const bool loaded = Load(p);
    SetEventLogSink({});
    return loaded;
  }

  TTempDir tmp_;
  TEnvGuard env_;
  QStringList saved_;
  int savedErrors_ = 0;
  TProgramIniStart start_;
  QString iniName_;
};

// Rebuilds "Key=Value" lines in the order ReadSection gives them, so that one comparison covers
// names, values and order.
QStringList SectionLines(const TMemIniFile& ini, const QString& section) {
  QStringList lines;
  for (const QString& key : ini.ReadSection(section)) lines << key + "=" + ini.ReadString(section, key, QString());
  return lines;
}

// Loads kFullConfig, saves it and expects the same lines again. The values there must already have
// the form SaveToIni writes, for example $0143 rather than 323 and a sorted NoCompress list, or
// the comparison fails.
TEST_F(ProgramIni, EveryConfigKeyRoundTrips) {
  WriteIni(QString("[Config]\n") + kFullConfig);
  TVkSettings s;
  InitDefaultSettings(s, start_.DefTaskDir);
  TProgramIni p(s);
  ASSERT_TRUE(Load(p));
  EXPECT_EQ(p.LoadProblems, QStringList());
  EXPECT_EQ(s.Directories.TaskDir, tmp_.path() + "/tasks/");
  EXPECT_EQ(TaskFolder, tmp_.path() + "/tasks/");
  EXPECT_TRUE(DirectoryExists(tmp_.path() + "/tasks"));
  EXPECT_EQ(DefaultLogFile, tmp_.path() + "/logs/Vaultkeep.log");
  EXPECT_EQ(WorkTempDir, tmp_.path() + "/work/");
  EXPECT_EQ(s.LogSettings.LogMode, 0x143);
  // $12002 is taken apart as 1, 2 and 002; the digits are explained at PackedAndMergedValues.
  EXPECT_EQ(s.LogSettings.LogDelSettings.Mode, 2);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Count, 2);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Auto, 2);
  EXPECT_EQ(s.ShutdownSettings.DownMode, dmRestart);
  EXPECT_TRUE(s.OtherSettings.VssLog && s.OtherSettings.SMTPLog);
  EXPECT_EQ(p.FormPos.xmult, -1500);
  EXPECT_EQ(p.FormPos.dpi, 144);
  EXPECT_EQ(ErrorCount, 3);
  EXPECT_EQ(p.AutoTasks.size(), 16u);

  p.SaveToIni();
  const QByteArray bytes = ReadWholeFile(iniName_);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16 LE with byte-order mark";
  // The mark takes two bytes and a UTF-16 unit two more, so the length is (size - 2) / 2. Using
  // the bytes as units directly relies on a little-endian machine.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.startsWith("[Unicode]\r\n")) << text.left(80).toStdString();
  const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(iniName_);
  EXPECT_EQ(back.ReadString("Unicode", "Program", ""), "Vaultkeep");
  // SkipEmptyParts drops the empty piece after the last line break, which would otherwise count as
  // one more expected line.
  QStringList expected = Fill(kFullConfig).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(SectionLines(back, "Config"), expected);
  // The input has no slot sections at all, so these are free slots, written in full with 16 keys.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back.ReadSection(AutoTaskSection(i)).size(), 16) << i;
}

// Without an INI, LoadFromIni returns false but still leaves a complete state: settings, folders,
// window position and 16 slots. It creates the task folder, yet not the INI itself.
TEST_F(ProgramIni, MissingIniGivesFactoryDefaults) {
  TVkSettings s;
  InitDefaultSettings(s, start_.DefTaskDir);
  TProgramIni p(s);
  EXPECT_FALSE(Load(p));
  TVkSettings factory;
  InitDefaultSettings(factory, start_.DefTaskDir);
  factory.Directories.TaskDir.clear();  // the default folder needs no entry
  // Mode 3, count 6, not automatic, dated today: the same values that are stored as $3006.
  factory.LogSettings.LogDelSettings = {3, 6, 1, kToday};
  // Comparing the whole structures also catches changes in fields the test does not name, as far
  // as operator== covers them.
  EXPECT_TRUE(s == factory);
  EXPECT_EQ(s.CopySettings.CompMode, 1);
  EXPECT_EQ(s.OtherSettings.MinPwdLength, 8);
  EXPECT_EQ(TaskFolder, start_.DefTaskDir);
  EXPECT_TRUE(DirectoryExists(start_.DefTaskDir));
  // With no log folder set, the log goes beside the INI.
  EXPECT_EQ(DefaultLogFile, tmp_.path() + "/cfg/Vaultkeep.log");
  EXPECT_EQ(p.FormPos.xprim, 100);
  EXPECT_EQ(p.FormPos.w, 800);
  EXPECT_EQ(p.LastExpDir, "/home/u/Documents/");
  EXPECT_EQ(p.AutoTasks.size(), 16u);
  EXPECT_FALSE(p.AutoActive);
  EXPECT_FALSE(FileExists(iniName_));
}

// Follows two packed numbers through loading and saving. Protocol may be decimal, 57, or
// hexadecimal, $0039; both mean 0x39 and are saved as $0039. In ProtocolDelete the lowest three
// hex digits are the count, the next one is the mode, and a 1 in front turns on automatic
// deletion: $13002 gives count 2, mode 3 and Auto 2, while $0005 gives count 5, mode 0 and Auto 1.
TEST_F(ProgramIni, PackedAndMergedValues) {
  const struct {
    const char* name;
    const char* config;
    int logMode, delMode, delCount, delAuto;
    const char* protocol;
    const char* protocolDelete;
  } cases[] = {
      {"decimal log mode, two weeks automatic", "Protocol=57\nProtocolDelete=$12002\n", 0x39, 2, 2, 2, "$0039", "$12002"},
      {"two months automatic", "ProtocolDelete=$13002\n", 0x39, 3, 2, 2, "$0039", "$13002"},
      {"hexadecimal log mode, fixed date", "Protocol=$0039\nProtocolDelete=$0005\n", 0x39, 0, 5, 1, "$0039", "$0005"},
      {"missing keys", "", 0x39, 3, 6, 1, "$0039", "$3006"},
  };
  for (const auto& c : cases) {
    WriteIni(QString("[Config]\n") + c.config);
    TVkSettings s;
    InitDefaultSettings(s);
    TProgramIni p(s);
    ASSERT_TRUE(Load(p));
    const TDateSelection& d = s.LogSettings.LogDelSettings;
    EXPECT_EQ(s.LogSettings.LogMode, c.logMode) << c.name;
    EXPECT_EQ(d.Mode, c.delMode) << c.name;
    EXPECT_EQ(d.Count, c.delCount) << c.name;
    EXPECT_EQ(d.Auto, c.delAuto) << c.name;
    // None of the configurations has a date for this, so the day comes from the clock.
    EXPECT_EQ(d.Date, kToday) << c.name;
    p.SaveToIni();
    const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(iniName_);
    EXPECT_EQ(back.ReadString("Config", "Protocol", ""), c.protocol) << c.name;
    EXPECT_EQ(back.ReadString("Config", "ProtocolDelete", ""), c.protocolDelete) << c.name;
  }

  // The built-in types come back when removed; one more is sorted in.
  WriteIni("[Config]\nNoCompress=zzz,PDF,abc\n");
  TVkSettings s;
  InitDefaultSettings(s);
  TProgramIni p(s);
  Load(p);
  const QStringList types = s.CopySettings.NoCompress.split(',');
  // The list in kFullConfig has 37 types, and zzz makes 38. PDF is not added beside pdf, as upper
  // and lower case count as the same type.
  EXPECT_EQ(types.size(), 38);
  EXPECT_EQ(types.first(), "7z");
  EXPECT_EQ(types[1], "abc");
  EXPECT_EQ(types.last(), "zzz");
  EXPECT_EQ(types.count("pdf") + types.count("PDF"), 1);
}

// Numbers no preference can hold give the default and are logged, the rest of [Config] stays.
TEST_F(ProgramIni, UnsoundConfigValuesAreResetAndLogged) {
  // Thirteen values are refused here, among them ProtocolDelete $1000, which has mode 1 but a
  // count of 0. ErrorCount and StatusOnTop are valid and show that the section is still read to
  // its end.
  WriteIni(
      "[Config]\nPixelsPerInch=0\nBufferSize=0\nFtpBufferSize=2147483647\nCompPref=7\nWaitTime=-4\nSvgFactory=5\n"
      "Startup=1\nShutdown=9\nShutdownDelay=100000\nProtocolSize=0\nProtocolDelete=$1000\nMinPwdLength=1000\n"
      "MaxWaitTime=0\nErrorCount=2\nStatusOnTop=1\n");
  TVkSettings s;
  InitDefaultSettings(s);
  TProgramIni p(s);
  QStringList logged;
  ASSERT_TRUE(LoadLogging(p, logged));
  EXPECT_EQ(p.FormPos.dpi, 96);
  EXPECT_EQ(s.CopySettings.BufferSize, 4194304);
  EXPECT_EQ(s.CopySettings.FTPBufferSize, 262144);
  // A refused value need not become the one used when there is no INI: in that case CompMode is 1
  // and MinPwdLength 8, but here they end as 0 and 6.
  EXPECT_EQ(s.CopySettings.CompMode, 0);
  EXPECT_EQ(s.ViewSettings.AutoWaitTime, 5);
  EXPECT_EQ(s.ViewSettings.SvgFactory, svgImage32);
  EXPECT_EQ(s.StartSettings.StartupDelay, 10);
  EXPECT_EQ(s.ShutdownSettings.DownMode, dmShutdown);
  EXPECT_EQ(s.ShutdownSettings.ShutdownDelay, 0);
  EXPECT_EQ(s.LogSettings.LogSize, 1000);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Mode, 3);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Count, 6);
  EXPECT_EQ(s.OtherSettings.MinPwdLength, 6);
  EXPECT_EQ(s.OtherSettings.MaxWaitTime, 2);
  EXPECT_TRUE(s.ViewSettings.StatusOnTop);
  EXPECT_EQ(ErrorCount, 2);
  const QStringList expected = {
      "Program settings: reset PixelsPerInch (0)",      "Program settings: reset BufferSize (0)",
      "Program settings: reset FtpBufferSize (2147483647)", "Program settings: reset CompPref (7)",
      "Program settings: reset WaitTime (-4)",          "Program settings: reset SvgFactory (5)",
      "Program settings: reset Startup (1)",            "Program settings: reset Shutdown (9)",
      "Program settings: reset ShutdownDelay (100000)", "Program settings: reset ProtocolSize (0)",
      "Program settings: reset ProtocolDelete ($1000)", "Program settings: reset MinPwdLength (1000)",
      "Program settings: reset MaxWaitTime (0)"};
  // The messages are compared in order and quote the value as it was stored, with $ for a
  // hexadecimal one. The system log receives the same lines.
  EXPECT_EQ(p.LoadProblems, expected);
  EXPECT_EQ(logged, expected);
}

// The INI asks for 20 slots, but 16 are kept. Slot 0 names a file in a folder that is gone; a file
// of the same name lies in the task folder, so the path is changed to that one. Slot 1 has no such
// file and keeps its path.
TEST_F(ProgramIni, AutomaticTaskSlots) {
  ASSERT_TRUE(ForceDirectories(tmp_.path() + "/tasks"));
  tmp_.write("tasks/moved.buj", "[Global]\n");
  QString text = "[Config]\nJobDir=@TASKS@\nTaskCount=20\n";
  text += "[AutoTask0]\nName=/gone/old/moved.buj\nMode=3\n";
  // Step mode 2 with 1000 leaves a cycle length of 0, which resets the alternating schedule and
  // gives the one problem expected below.
  text += "[AutoTask1]\nName=@TASKS@/missing.buj\nMode=4\nStepMode=2\nCycles=1000\n";
  for (int i = 2; i < 20; ++i) text += QString("[AutoTask%1]\nName=\n").arg(i);
  WriteIni(text);
  TVkSettings s;
  InitDefaultSettings(s);
  TProgramIni p(s);
  QStringList logged;
  ASSERT_TRUE(LoadLogging(p, logged));
  ASSERT_EQ(p.AutoTasks.size(), 16u);
  EXPECT_EQ(p.AutoTasks[0].TaskPath, tmp_.path() + "/tasks/moved.buj");
  EXPECT_EQ(p.AutoTasks[0].TaskName, "moved");
  EXPECT_EQ(p.AutoTasks[1].TaskPath, tmp_.path() + "/tasks/missing.buj");
  EXPECT_TRUE(p.AutoActive && p.WaitActive && p.LogOffActive);
  EXPECT_TRUE(p.SysTray);
  ASSERT_EQ(p.LoadProblems.size(), 1);
  // Section names count from 0 and messages from 1, so AutoTask1 is reported as task 2.
  EXPECT_TRUE(p.LoadProblems[0].startsWith("Automatic task 2 (missing): reset alternating schedule"))
      << p.LoadProblems[0].toStdString();
  EXPECT_EQ(logged, p.LoadProblems);
  p.SaveToIni();
  const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(iniName_);
  EXPECT_EQ(back.ReadString("Config", "TaskCount", ""), "16");
  EXPECT_TRUE(back.SectionExists("AutoTask15"));
  // Sections beyond the sixteenth slot are removed on saving, not just ignored.
  for (int i = 16; i < 20; ++i) EXPECT_FALSE(back.SectionExists(QString("AutoTask%1").arg(i))) << i;
  EXPECT_EQ(back.ReadString("AutoTask1", "StepMode", ""), "0");

  // This change stays in memory: with false, SaveAutoTaskState writes the error status but not the
  // last run, so LastDate is still 0 in the file.
  p.AutoTasks[0].LastTime = kToday + 0.25;
  p.AutoTasks[0].SchedProps.AktZyk = 1;
  p.SaveAutoTaskState(0, 4, false);
  const TUnicodeIniFile after = TUnicodeIniFile::CreateForRead(iniName_);
  EXPECT_EQ(after.ReadString("AutoTask0", "ErrorStatus", ""), "4");
  EXPECT_EQ(after.ReadString("AutoTask0", "LastDate", ""), "0");
}

// An & marks a comment line, which needs no file. Of the other entries, "kept" is found as
// kept.buj in the task folder, while the deleted file and the empty name are dropped, so saving
// writes Count=2.
TEST_F(ProgramIni, TaskListsAndOldSections) {
  ASSERT_TRUE(ForceDirectories(tmp_.path() + "/tasks"));
  tmp_.write("tasks/kept.buj", "[Global]\n");
  tmp_.write("tasks/restore.vkr", "x");
  WriteIni(
      "[Config]\nJobDir=@TASKS@\n"
      "[MyBackup]\nCount=4\nTask0=&Daily tasks\nTask1=kept\nTask2=deleted.buj\nTask3=\n"
      "[Backup]\nLastFile=deleted.buj\n"
      "[RestoreList]\nHistory0=@TASKS@/restore.vkr\nHistory1=/x/y.vkr\n"
      "[MyVerify]\nCount=2000000000\nTask0=&only a comment\n");
  TVkSettings s;
  InitDefaultSettings(s);
  TProgramIni p(s);
  ASSERT_TRUE(Load(p));
  ASSERT_EQ(p.BackupList.Items.size(), 2u);
  EXPECT_TRUE(p.BackupList.Items[0].Comment);
  EXPECT_EQ(p.BackupList.Items[0].Text, "Daily tasks");
  EXPECT_EQ(p.BackupList.Items[1].Text, "kept");
  // The history takes over tasks but no comment lines.
  EXPECT_EQ(p.BackupList.History, QStringList({"kept"}));
  EXPECT_EQ(p.BackupList.LastFile, "deleted.buj");  // the selection stays
  EXPECT_EQ(p.RestoreList.Items.size(), 2u);        // taken over from the old history
  // Count claims two billion entries and one exists. The list gets one, so Count alone must not
  // decide its size.
  EXPECT_EQ(p.VerifyList.Items.size(), 1u);
  p.SaveToIni();
  const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(iniName_);
  EXPECT_EQ(SectionLines(back, "MyBackup"), QStringList({"Count=2", "Task0=&Daily tasks", "Task1=kept"}));
  EXPECT_EQ(back.ReadString("Backup", "LastFile", ""), "deleted.buj");
  // Once its entries are saved under MyRestore, the old section is gone, so they are not taken
  // over a second time.
  EXPECT_FALSE(back.SectionExists("RestoreList"));
  EXPECT_EQ(back.ReadString("MyRestore", "Count", ""), "2");
}

// Folders from the command line win while the program runs, but saving must write back what the
// INI had, or a single start with other folders would change the settings for good.
TEST_F(ProgramIni, CommandLineFoldersAreNotStored) {
  WriteIni("[Config]\nJobDir=@TASKS@\nProtDir=@LOGS@\nSvgFactory=1\n");
  start_.CmdTaskDir = tmp_.path() + "/cmdtasks/";
  start_.CmdLogDir = "cmdlogs";
  TVkSettings s;
  InitDefaultSettings(s);
  TProgramIni p(s);
  ASSERT_TRUE(Load(p));
  // False while the command line overrides JobDir; the folder named in the INI is then not even
  // created.
  EXPECT_FALSE(s.Directories.UseTaskDir);
  EXPECT_EQ(TaskFolder, tmp_.path() + "/cmdtasks/");
  EXPECT_FALSE(DirectoryExists(tmp_.path() + "/tasks"));
  EXPECT_EQ(s.Directories.LogDir, tmp_.path() + "/cmdtasks/cmdlogs/");  // relative to the task folder
  EXPECT_EQ(DefaultLogFile, tmp_.path() + "/cmdtasks/cmdlogs/Vaultkeep.log");
  EXPECT_EQ(s.ViewSettings.SvgFactory, svgDirect2D);
  p.SaveToIni();
  const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(iniName_);
  EXPECT_EQ(back.ReadString("Config", "JobDir", ""), tmp_.path() + "/tasks");
  // LogDir now holds the command-line folder, so the value to store cannot be taken from that
  // field.
  EXPECT_EQ(back.ReadString("Config", "ProtDir", ""), tmp_.path() + "/logs");
  EXPECT_EQ(back.ReadString("Config", "SvgFactory", ""), "1");
}

// These two writers change one key each in the file. Left and the Utilities section stay, and none
// of the other settings held in memory is added.
TEST_F(ProgramIni, SingleValueWritersKeepTheRest) {
  WriteIni("[Config]\nLeft=5\n[Utilities]\nCount=1\n");
  TVkSettings s;
  InitDefaultSettings(s);
  TProgramIni p(s);
  ASSERT_TRUE(Load(p));
  p.LastError = 305;
  p.SaveLastError();
  s.OtherSettings.DefaultTask = "/t/x.buj";
  p.SaveDefaultTask();
  const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(iniName_);
  EXPECT_EQ(SectionLines(back, "Config"), QStringList({"Left=5", "LastError=305", "DefaultTask=/t/x.buj"}));
  EXPECT_EQ(back.ReadString("Utilities", "Count", ""), "1");
}

// Update and proxy settings have a .cfg file beside the INI. Four calls write to it in turn, and
// loading afterwards finds the values of all four, so a writer has to keep what the others stored.
TEST_F(ProgramIni, StoredPasswordsAreScrambled) {
  const QString cfg = tmp_.file("cfg/Vaultkeep.cfg");
  TVkSettings s;
  InitDefaultSettings(s);
  // A reference into s, so the assignment below fills the settings that SaveUpdateSettings writes.
  TProxyParams& proxy = s.StartSettings.ProxySettings;
  proxy = {true, "proxy.example", "walter", "Pr0xy-Secret", 3128};
  s.StartSettings.CheckUpdates = false;
  SaveUpdateSettings(cfg, s);
  TUpdateSettings u;
  u.DownloadDir = "/home/u/dl";
  SaveCheckedVersion(cfg, u, "6.4.3");
  u.UpdateDay = 3;
  SaveUpdateDay(cfg, u);
  SaveUpdateCheckDate(cfg, u, kToday);
  const QByteArray bytes = ReadWholeFile(cfg);
  EXPECT_FALSE(bytes.contains("Pr0xy-Secret"));
  // Searched once more without regard to case, so that a mere change of case does not pass as
  // scrambling.
  EXPECT_FALSE(QString::fromUtf8(bytes).contains("Pr0xy-Secret", Qt::CaseInsensitive));
  // Here the day number is the plain TDateTime one, 46092, and not 739686 as in the LastDate of a
  // task slot.
  EXPECT_TRUE(bytes.contains("LastCheck=46092 ; 2026-03-11")) << bytes.constData();

  TVkSettings read;
  InitDefaultSettings(read);
  TUpdateSettings ru;
  LoadUpdateSettings(cfg, read, ru);
  EXPECT_TRUE(read.StartSettings.ProxySettings == proxy);
  EXPECT_FALSE(read.StartSettings.CheckUpdates);
  EXPECT_EQ(ru.DownloadDir, "/home/u/dl");
  EXPECT_EQ(ru.LastCheckedVersion, "6.4.3");
  EXPECT_EQ(ru.UpdateDay, 3);
  EXPECT_EQ(ru.LastUpdateCheck, kToday);
  EXPECT_EQ(ru.CheckHash, 2);

  // Nothing there: the last check counts as yesterday; damaged values are ignored.
  tmp_.write("cfg/other.cfg", "[Updates]\nWeekDay=9\nLastCheck=junk\nUseMd5Checksum=1\n");
  TUpdateSettings du;
  LoadUpdateSettings(tmp_.file("cfg/other.cfg"), read, du);
  // 9 is no day this setting knows, so it becomes 0.
  EXPECT_EQ(du.UpdateDay, 0);
  EXPECT_EQ(du.LastUpdateCheck, kToday - 1);
  // With no UseHashCheck in the file, the value of UseMd5Checksum is taken.
  EXPECT_EQ(du.CheckHash, 1);
  // An unknown hash kind keeps the strongest check; a port no socket has keeps the one before.
  tmp_.write("cfg/bad.cfg", "[Updates]\nUseHashCheck=7\n[Proxy]\nPort=70000\n");
  LoadUpdateSettings(tmp_.file("cfg/bad.cfg"), read, du);
  EXPECT_EQ(du.CheckHash, 2);
  // The settings object still has port 3128 from the first load. 70000 is above 65535, the highest
  // port number, so the earlier value has to survive; with a fresh object this check would no
  // longer show that.
  EXPECT_EQ(read.StartSettings.ProxySettings.Port, 3128);
  tmp_.write("cfg/bad.cfg", "[Updates]\nUseMd5Checksum=-2\n");
  LoadUpdateSettings(tmp_.file("cfg/bad.cfg"), read, du);
  EXPECT_EQ(du.CheckHash, 2);
  SaveUpdateDay(QString(), du);  // no configuration file: nothing to do
}

// The writer has to make the folder config/vaultkeep itself, as SetUp does not. Storing an empty
// path brings back the caller's default, just like having no entry.
TEST_F(ProgramIni, IniPathInTheRegistryFile) {
  QString path;
  ReadIniPathFromRegistry("default", path);
  EXPECT_EQ(path, "default");
  WriteIniPathToRegistry("/srv/vk-config/");
  EXPECT_TRUE(FileExists(tmp_.path() + "/config/vaultkeep/registry.ini"));
  ReadIniPathFromRegistry("default", path);
  EXPECT_EQ(path, "/srv/vk-config/");
  WriteIniPathToRegistry(QString());
  ReadIniPathFromRegistry("default", path);
  EXPECT_EQ(path, "default");
}

}  // namespace
