// The preferences dialog's rules without widgets: what its pages show of the
// record, what OK writes back, the handlers that change other controls, the
// custom colours, the folder context menu and the INI folder's check.
#include "desktop/prefs_rules.h"

#include <gtest/gtest.h>

#include "desktop/folder_menu.h"
#include "platform/posix_file.h"
#include "program/program_folders.h"
#include "support/core_app.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

TVkSettings Defaults() {
  TVkSettings s;
  InitDefaultSettings(s, QStringLiteral("/home/u/Tasks"));
  // A row whose Use flag is off comes up as Fixed, as the log row does in
  // FolderRowsRememberTheSelectedFolder. With the three flags on, these rows start free to change.
  s.Directories.UseTaskDir = s.Directories.UseLogDir = s.Directories.UseTempDir = true;
  return s;
}

// Opens S, lets Change edit the controls, and returns what OK stores.
TVkSettings Edited(TVkSettings s, const std::function<void(TPrefsModel&)>& change, TPrefsEnv env = {}) {
  TPrefsModel model(std::move(env));
  // Open can change the record before OK: without a menu file it clears ContextMenu. S is a copy,
  // so the caller's record is not touched by that or by Apply.
  model.Open(s);
  change(model);
  // EXPECT and not ASSERT, because a gtest ASSERT leaves with a plain return and cannot stand in a
  // function that returns a value.
  EXPECT_TRUE(model.Apply(s));
  return s;
}

TEST(Preferences, OkWithoutChangesKeepsTheRecord) {
  const TVkSettings before = Defaults();
  TVkSettings after = Edited(before, [](TPrefsModel&) {});
  after.LogSettings.LogDelSettings = before.LogSettings.LogDelSettings;  // unset: OK gives it a unit
  after.ViewSettings.CustomCols = before.ViewSettings.CustomCols;        // gets the comment colours
  after.CopySettings.NoCompress = before.CopySettings.NoCompress;        // sorted
  // Compares the whole record, so a field that OK changes unasked fails here unless it was set
  // back above.
  EXPECT_EQ(after, before);
}

TEST(Preferences, OkReplacesEmptiedAndCorrectsTypedValues) {
  struct Case {
    const char* what;
    std::function<void(TPrefsModel&)> change;
    std::function<void(const TVkSettings&)> check;
  };
  // Each row edits one freshly opened model and then looks at the stored record. The buffer
  // control counts KiB and the record bytes: 128 * 1024 = 131072. A drive id with a "?" anywhere
  // stays as typed; without one it gets a "?" at its end. The file types are stored as one
  // comma-separated text, so the commas plus one give the number of entries.
  const std::vector<Case> cases = {
      {"emptied prefixes and suffixes",
       [](TPrefsModel& m) { m.C.BakPrefix = m.C.SyncPrefix = m.C.BakSuffix = m.C.SyncSuffix = QString(); },
       [](const TVkSettings& s) {
         EXPECT_EQ(s.SecCopySettings.BakPrefix, "~");
         EXPECT_EQ(s.SecCopySettings.SyncPrefix, "_");
         EXPECT_EQ(s.SecCopySettings.BakSuffix, "bak");
         EXPECT_EQ(s.SecCopySettings.SyncSuffix, "sync");
       }},
      {"drive id without ?", [](TPrefsModel& m) { m.C.DriveId = "Backup"; },
       [](const TVkSettings& s) { EXPECT_EQ(s.OtherSettings.DefDriveId, "Backup?"); }},
      {"drive id with ?", [](TPrefsModel& m) { m.C.DriveId = "B?ackup"; },
       [](const TVkSettings& s) { EXPECT_EQ(s.OtherSettings.DefDriveId, "B?ackup"); }},
      {"buffer in KiB", [](TPrefsModel& m) { m.C.BufKiB = 128; },
       [](const TVkSettings& s) { EXPECT_EQ(s.CopySettings.BufferSize, 131072); }},
      {"hybrid sleep is not offered", [](TPrefsModel& m) { m.C.Down = dcHybrid; },
       [](const TVkSettings& s) { EXPECT_EQ(s.ShutdownSettings.DownMode, dmShutdown); }},
      {"restart", [](TPrefsModel& m) { m.C.Down = dcRestart; },
       [](const TVkSettings& s) { EXPECT_EQ(s.ShutdownSettings.DownMode, dmRestart); }},
      {"gz", [](TPrefsModel& m) { m.C.Compression = 2; },
       [](const TVkSettings& s) { EXPECT_EQ(s.CopySettings.CompMode, 2); }},
      {"default file types", [](TPrefsModel& m) { m.C.FileTypes = DefaultFileTypes(); },
       [](const TVkSettings& s) { EXPECT_EQ(s.CopySettings.NoCompress.count(u',') + 1, 36); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(Edited(Defaults(), c.change));
  }
}

TEST(Preferences, OpeningShowsBuffersInKiBAndTheLevelsControls) {
  TVkSettings s = Defaults();
  s.CopySettings.BufferSize = 4194304;
  // Not a whole number of KiB, to fix the rounding: 263144 / 1024 is a little under 257 and is
  // shown as 256.
  s.CopySettings.FTPBufferSize = 262144 + 1000;
  // The two low bits hold the level, here 2. The others stand for check boxes: 0x04 the warning
  // box, 0x200 and 0x100 the task log and its delete box, 0x40 the print box.
  s.LogSettings.LogMode = 2 | 0x04 | 0x200 | 0x100 | 0x40;
  s.ShutdownSettings.DownMode = dmHybrid;
  TPrefsModel m({});
  m.Open(s);
  EXPECT_EQ(m.C.BufKiB, 4096);
  EXPECT_EQ(m.C.FtpBufKiB, 256);
  EXPECT_EQ(m.C.Down, dcPowerOff);
  EXPECT_EQ(m.C.LogLevel, 2);
  EXPECT_TRUE(m.C.WarningVisible);
  EXPECT_EQ(m.C.WarningCaption, "Show skipped files in log");
  EXPECT_TRUE(m.C.Warning && m.C.TaskLog && m.C.DelLogEnabled && m.C.DelLog && m.C.Print);
  EXPECT_TRUE(m.Apply(s));
  // Nothing was edited, so OK must put the same bits together again from the controls.
  EXPECT_EQ(s.LogSettings.LogMode, 2 | 0x04 | 0x200 | 0x100 | 0x40);
}

TEST(Preferences, LogLevelDecidesWhichBitsAreStored) {
  struct Case {
    const char* what;
    int mode;
    std::function<void(TPrefsModel&)> change;
    int stored;
  };
  // The stored value is the complete mode, so a bit wrongly kept fails as surely as one wrongly
  // lost. In the verbose row the warning box is checked after the level is set and still adds no
  // 0x04: the level decides, not the box alone. In the last row 0x4B8 becomes 0x38, as 0x80 and
  // 0x400 are not carried over.
  const std::vector<Case> cases = {
      {"off with task log stores neither 0x200 nor 0x100", 0x200 | 0x100 | 1,
       [](TPrefsModel& m) { m.SetLogLevel(0); m.C.DelLog = true; }, 0},
      {"off to short makes the print box usable", 0x40,
       [](TPrefsModel& m) {
         // The mode has the print bit, but its level is 0, so the choices start disabled.
         // SetLogLevel must enable them at once, without waiting for OK; the print box then gives
         // 1 | 0x40.
         EXPECT_FALSE(m.C.LogChoicesEnabled);
         m.SetLogLevel(1);
         EXPECT_TRUE(m.C.LogChoicesEnabled);
         m.C.Print = true;
       },
       1 | 0x40},
      {"print kept while off is dropped", 0x40, [](TPrefsModel&) {}, 0},
      {"level change unchecks the warning box", 1 | 0x04, [](TPrefsModel& m) { m.SetLogLevel(2); }, 2},
      {"verbose hides the warning box", 1 | 0x04, [](TPrefsModel& m) { m.SetLogLevel(3); m.C.Warning = true; }, 3},
      {"default log file clears the delete box", 1 | 0x200 | 0x100, [](TPrefsModel& m) { m.SetTaskLog(false); }, 1},
      {"verify, restore and cleanup", 0x08 | 0x10 | 0x20 | 0x80 | 0x400, [](TPrefsModel&) {}, 0x08 | 0x10 | 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVkSettings s = Defaults();
    s.LogSettings.LogMode = c.mode;
    EXPECT_EQ(Edited(s, c.change).LogSettings.LogMode, c.stored);
  }
}

TEST(Preferences, OnlyUpdateAndProxyChangesSetUpdateChg) {
  struct Case {
    const char* what;
    std::function<void(TPrefsModel&)> change;
    bool updateChg;
  };
  // The server row leaves the server's text alone and sets just the modified mark, which is enough
  // to count as a change.
  const std::vector<Case> cases = {
      {"nothing", [](TPrefsModel&) {}, false},
      {"splash", [](TPrefsModel& m) { m.C.NoSplash = !m.C.NoSplash; }, false},
      {"port", [](TPrefsModel& m) { m.C.ProxyPort = 8080; }, true},
      {"server edited", [](TPrefsModel& m) { m.C.ProxyServerModified = true; }, true},
      {"password", [](TPrefsModel& m) { m.C.ProxyPwd = "x"; }, true},
      {"update check", [](TPrefsModel& m) { m.C.Update = !m.C.Update; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVkSettings s = Defaults();
    // Starting from true gives the false rows their meaning: OK has to clear the mark, not merely
    // leave it unset.
    s.StartSettings.UpdateChg = true;  // from an earlier OK
    EXPECT_EQ(Edited(s, c.change).StartSettings.UpdateChg, c.updateChg);
  }
}

TEST(Preferences, ToggledToolTipsAreReportedAsAWindowAction) {
  TVkSettings s = Defaults();
  // An action left over from before. OK writes the field anew and does not add to it, so the
  // result is 0 without a change and waToolTips alone after the toggle.
  s.ViewSettings.WindowActions = waDefPos;
  EXPECT_EQ(Edited(s, [](TPrefsModel&) {}).ViewSettings.WindowActions, 0);
  const TVkSettings toggled = Edited(s, [](TPrefsModel& m) { m.C.ShowTips = !m.C.ShowTips; });
  EXPECT_EQ(toggled.ViewSettings.WindowActions, waToolTips);
  EXPECT_NE(toggled.ViewSettings.ShowToolTips, s.ViewSettings.ShowToolTips);
  // The 0x10 bit marks the style as fixed and disables its control. OK stores the style without
  // the mark: 0x11 becomes 1.
  s.ViewSettings.ViewStyle = 0x11;  // fixed on the command line
  TPrefsModel m({});
  m.Open(s);
  EXPECT_FALSE(m.C.StyleEnabled);
  ASSERT_TRUE(m.Apply(s));
  EXPECT_EQ(s.ViewSettings.ViewStyle, 1);
}

TEST(Preferences, CustomColorsTakeEachColourOnce) {
  QStringList cols;
  AddCustomColor(cols, 0xA0FFFF, 0);
  // The same colour as the call before, since only the spelling of the number differs; slot 1
  // therefore stays free for the next call.
  AddCustomColor(cols, 0xa0ffff, 1);
  AddCustomColor(cols, 0xFF, 1);
  EXPECT_EQ(cols, QStringList({"ColorA=a0ffff", "ColorB=0000ff"}));
  cols = {"ColorA=123456", "ColorB=FFFFFFFF", "ColorC=FFFFFFFF"};
  // Slot 0 is asked for but holds 123456. The colour goes to the first entry with FFFFFFFF, which
  // stands for a free slot, and ColorC remains free.
  AddCustomColor(cols, 0xFF, 0);
  EXPECT_EQ(cols, QStringList({"ColorA=123456", "ColorB=0000ff", "ColorC=FFFFFFFF"}));
  QStringList full;
  // Fills the sixteen slots, ColorA=000001 to ColorP=000016, so none is free when Open adds its
  // two colours. They replace A and B, and C keeps 000003.
  for (int i = 0; i < 16; ++i) full << QStringLiteral("Color%1=%2").arg(QChar(u'A' + i)).arg(i + 1, 6, 10, QChar(u'0'));
  TVkSettings s = Defaults();
  s.ViewSettings.CustomCols = full.join(u',');
  TPrefsModel m({});
  m.Open(s);
  ASSERT_EQ(m.C.CustomColors.size(), 16);
  EXPECT_EQ(m.C.CustomColors[0], "ColorA=a0ffff");
  EXPECT_EQ(m.C.CustomColors[1], "ColorB=0000ff");
  EXPECT_EQ(m.C.CustomColors[2], "ColorC=000003");
  s.ViewSettings.CustomCols = "ColorA=0000FF";
  // Opening again builds the list anew from the record. 0000FF is found there in spite of its
  // capitals, so a0ffff is the one colour added, in slot B.
  m.Open(s);
  EXPECT_EQ(m.C.CustomColors, QStringList({"ColorA=0000FF", "ColorB=a0ffff"}));
}

TEST(Preferences, RemovingFileTypesSelectsTheNeighbour) {
  struct Case {
    QList<int> removed;
    QStringList left;
    int selected;
  };
  // Selected is an index into the list that is left. Removing row 4 of five leaves rows 0 to 3, so
  // 3 is selected; removing row 1 keeps index 1, which is now "c".
  const std::vector<Case> cases = {
      {{4}, {"a", "b", "c", "d"}, 3},
      {{1}, {"a", "c", "d", "e"}, 1},
      {{0, 2, 4}, {"b", "d"}, 0},
      {{}, {"a", "b", "c", "d", "e"}, 0},
  };
  for (const Case& c : cases) {
    TPrefsModel m({});
    m.C.FileTypes = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(m.RemoveFileTypes(c.removed), c.selected);
    EXPECT_EQ(m.C.FileTypes, c.left);
  }
  TPrefsModel m({});
  m.C.FileTypes = {"a"};
  // An emptied list has no row to select, hence -1.
  EXPECT_EQ(m.RemoveFileTypes({0}), -1);
  // The leading dot is dropped before storing. AddFileType returns the row of the type: "b" then
  // sorts in before "Zz", though by character code "Z" comes first, and "ZZ" finds "Zz" at row 1
  // and adds nothing.
  EXPECT_EQ(m.AddFileType(".Zz"), 0);
  EXPECT_EQ(m.AddFileType("b"), 0);
  EXPECT_EQ(m.AddFileType("ZZ"), 1);
  EXPECT_EQ(m.C.FileTypes, QStringList({"b", "Zz"}));
}

TEST(Preferences, LockingTakesBackHybridSleep) {
  // SetLock works on the controls alone, so this model needs no opened record.
  TPrefsModel m({});
  m.C.Down = dcHybrid;
  m.SetLock(true);
  EXPECT_EQ(m.C.Down, dcPowerOff);
  EXPECT_FALSE(m.C.HybridEnabled);
  m.SetLock(false);
  EXPECT_TRUE(m.C.HybridEnabled);
}

TEST(Preferences, ContextMenuFollowsTheMenuFileAndTheDefaultTask) {
  TTempDir dir;
  const QString task = dir.write("t.buj", "x");
  TVkSettings s = Defaults();
  s.OtherSettings.DefaultTask = task;
  s.OtherSettings.ContextMenu = true;
  std::vector<bool> calls;
  TPrefsEnv env;
  env.FileExists = [](const QString& f) { return FileExists(f); };
  // The argument means remove: true takes the menu away and false sets it up. The tests below read
  // the recorded calls in that sense.
  env.SetFolderContextMenu = [&calls](bool remove) { calls.push_back(remove); };
  {
    TPrefsModel m(env);  // no menu file: not set, and Cancel keeps that
    m.Open(s);
    EXPECT_FALSE(s.OtherSettings.ContextMenu);
    EXPECT_FALSE(m.C.ContextMenu);
  }
  env.FolderMenuExists = true;
  // The block above left ContextMenu false in s, so the record itself does not change here. The
  // call to remove follows from the menu file's existence.
  TVkSettings unchecked = Edited(s, [](TPrefsModel& m) { m.C.ContextMenu = false; }, env);
  EXPECT_EQ(calls, std::vector<bool>{true});
  EXPECT_FALSE(unchecked.OtherSettings.ContextMenu);
  calls.clear();
  env.FolderMenuExists = false;
  TVkSettings checked = Edited(s, [](TPrefsModel& m) { m.C.ContextMenu = true; }, env);
  EXPECT_EQ(calls, std::vector<bool>{false});
  EXPECT_TRUE(checked.OtherSettings.ContextMenu);
  calls.clear();
  // A menu installed for all users disables the box. Even when the box is checked past that, OK
  // makes no call and stores false.
  env.FolderMenuForAllUsers = true;
  TVkSettings all = Edited(s, [](TPrefsModel& m) {
    EXPECT_FALSE(m.C.ContextMenuEnabled);
    m.C.ContextMenu = true;
  }, env);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(all.OtherSettings.ContextMenu);
}

TEST(Preferences, FolderRowsRememberTheSelectedFolder) {
  TTempDir dir;
  TVkSettings s = Defaults();
  s.Directories.TaskDir = dir.path();
  // With the flag off, the log folder counts as fixed: its row cannot be chosen, and OK must leave
  // LogDir as it came in.
  s.Directories.UseLogDir = false;
  s.Directories.LogDir = "/from/command";
  TPrefsEnv env;
  env.DefTaskDir = "/home/u/Tasks";
  env.IniDir = "/home/u/.config/vaultkeep";
  TPrefsModel m(env);
  m.Open(s);
  EXPECT_TRUE(m.C.Rows[frTask].Selected);
  EXPECT_TRUE(m.C.Rows[frLog].Fixed);
  EXPECT_EQ(m.C.Rows[frTemp].Text, QString());
  EXPECT_FALSE(m.C.Rows[frTemp].Selected);
  m.SelectDefault(frTask);
  EXPECT_EQ(m.C.Rows[frTask].Text, "/home/u/Tasks");
  // Choosing the default replaced the row's text but not the remembered folder, so it can be
  // brought back. The temp row had no folder at opening, so the same call returns false for it.
  EXPECT_TRUE(m.SelectRemembered(frTask));
  EXPECT_EQ(m.C.Rows[frTask].Text, dir.path());
  EXPECT_FALSE(m.SelectRemembered(frTemp));
  m.ChooseFolder(frTemp, dir.path() + "/tmp");
  EXPECT_EQ(m.ChooserStart(frTemp), dir.path());  // the nearest existing folder
  ASSERT_TRUE(m.Apply(s));
  EXPECT_EQ(s.Directories.TaskDir, dir.path());
  EXPECT_EQ(s.Directories.TempDir, dir.path() + "/tmp");
  EXPECT_EQ(s.Directories.LogDir, "/from/command");
}

TEST(Preferences, TheIniFolderIsStoredOnlyWhenItChangesAndTakesAFile) {
  TTempDir dir;
  TEnvGuard env;
  // The test uses the real StoreIniDir and ReadIniPathFromRegistry, so the configuration folder is
  // moved into the temporary one first.
  env.set("XDG_CONFIG_HOME", dir.file("config").toUtf8());
  const QString chosen = dir.file("ini");
  ASSERT_TRUE(ForceDirectories(chosen, 0755, 0755));
  TVkSettings s = Defaults();
  TPrefsEnv penv;
  penv.IniDir = dir.file("config/vaultkeep/");
  penv.DirExists = [](const QString& d) { return DirectoryExists(d); };
  int writes = 0;
  // Counts the calls and still stores the folder, so the test can check both how often it was
  // written and what can be read back.
  penv.WriteIniDir = [&writes](const QString& d) {
    ++writes;
    return StoreIniDir(d);
  };
  // Selected: stored in the registry file.
  TPrefsModel m(penv);
  m.Open(s);
  m.ChooseFolder(frIni, chosen);
  ASSERT_TRUE(m.Apply(s));
  EXPECT_TRUE(m.IniDirChanged);
  EXPECT_EQ(s.Directories.IniLoc, ilRegistry);
  QString stored;
  ReadIniPathFromRegistry(QString(), stored);
  EXPECT_EQ(stored, chosen);
  // The same folder in other letter case: nothing written.
  penv.RegistryIniPath = chosen;
  TPrefsModel same(penv);
  same.Open(s);
  // Set directly on the row, in capitals. The comparison with RegistryIniPath ignores case, so the
  // folder counts as unchanged and writes stays at 1.
  same.C.Rows[frIni].Text = chosen.toUpper();
  ASSERT_TRUE(same.Apply(s));
  EXPECT_FALSE(same.IniDirChanged);
  EXPECT_EQ(writes, 1);
  // A folder that cannot take a file: an error, and the stored folder stays.
  const QString file = dir.write("plain", "x");
  TPrefsModel bad(penv);
  bad.Open(s);
  // The parent is a plain file, so no folder can exist or be made at this path.
  bad.ChooseFolder(frIni, file + "/sub");
  EXPECT_FALSE(bad.Apply(s));
  EXPECT_NE(bad.Error, QString());
  EXPECT_EQ(s.Directories.IniLoc, ilRegistry);
  ReadIniPathFromRegistry(QString(), stored);
  EXPECT_EQ(stored, chosen);
  // Back to the default: the key goes.
  TPrefsModel back(penv);
  back.Open(s);
  back.SelectDefault(frIni);
  ASSERT_TRUE(back.Apply(s));
  EXPECT_EQ(s.Directories.IniLoc, ilNormal);
  // The first argument comes back when the key is missing. Getting "none" shows that the key
  // itself is gone, not just emptied.
  ReadIniPathFromRegistry(QStringLiteral("none"), stored);
  EXPECT_EQ(stored, "none");
}

TEST(Preferences, TheFolderMenuPassesTheFolderAsOneArgument) {
  TTempDir dir;
  TEnvGuard env;
  env.set("XDG_DATA_HOME", dir.file("data").toUtf8());
  // The per-user and the system menus are looked up in separate places. This folder has no menu
  // file until the test writes one, so FolderMenuForAllUsers is false first and true later.
  env.set("XDG_DATA_DIRS", dir.file("system").toUtf8());
  // A stand-in program that records its arguments, one per line.
  const QString record = dir.file("args");
  // The program's path has a space, so the scripts and the menu file must quote it as well. Each
  // run overwrites the record, which therefore holds the arguments of one call.
  const QString program = dir.write("bin/vault keep", ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                       record + "'\n").toUtf8());
  ASSERT_EQ(RunShell("chmod +x '" + program + "'"), 0);
  EXPECT_FALSE(FolderMenuExists());
  SetFolderContextMenu(false, program);
  ASSERT_TRUE(FolderMenuExists());
  QByteArray out;
  // Needs desktop-file-validate on the machine. Its messages are caught in out and shown when the
  // check fails.
  EXPECT_EQ(RunShell("desktop-file-validate '" + FolderMenuFile() + "' 2>&1", &out), 0) << out.constData();
  // Spaces, quotes and a command substitution in one folder name. If a script let the shell expand
  // it, touch would create x in the temporary folder, where the loop below runs; the check for x
  // looks for that.
  const QString hostile = dir.file("a \"b\" $(touch x)");
  ASSERT_TRUE(ForceDirectories(hostile, 0755, 0755));
  const QString scripts = dir.file("data/nautilus/scripts");
  ASSERT_EQ(RunShell("cd '" + dir.path() + "' && for s in '" + scripts + "'/*; do \"$s\" '" + hostile +
                     "'; done"),
            0);
  // Exactly two lines: a name split at its spaces would give more.
  EXPECT_EQ(ReadWholeFile(record), ("/hide\n/dir:" + hostile + "\n").toUtf8());
  EXPECT_FALSE(FileExists(dir.file("x")));
  // KDE passes the folder the same way: quoted, as one argument.
  EXPECT_TRUE(ReadWholeFile(FolderMenuFile()).contains("vault keep\" /hide \"/dir:%f\"\n"));
  EXPECT_FALSE(FolderMenuForAllUsers());
  dir.write("system/kio/servicemenus/vaultkeep-folder.desktop", "x");
  EXPECT_TRUE(FolderMenuForAllUsers());
  SetFolderContextMenu(true, program);
  EXPECT_FALSE(FolderMenuExists());
  QByteArray left;
  // The -A option lists hidden files too, so empty output means that no script of either kind is
  // left.
  RunShell("ls -A '" + scripts + "'", &left);
  EXPECT_EQ(left, QByteArray());
}

// The printer a start keeps, and whether the shown window asks for one.
TEST(Preferences, AStartKeepsAnInstalledPrinterAndTheWindowAsksOnlyWithoutOne) {
  const QStringList two = {"Office", "Lab"};
  const struct {
    QStringList printers;
    const char *defaultPrinter, *stored, *kept;
    bool asks;
    const char* chosen;
  } cases[] = {
      {{}, "", "Office", "", false, ""},                // no printers: nothing kept, nothing asked
      {two, "Lab", "Office", "Office", false, "Office"},  // the stored one is installed
      {two, "Lab", "Gone", "Lab", false, "Lab"},          // else the default one
      {two, "", "Gone", "", true, "Office"},              // no default: the first, and the page opens
      {two, "", "", "", true, "Office"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    QString kept = StartPrinter(c.printers, c.defaultPrinter, c.stored);
    EXPECT_EQ(kept, c.kept);
    // PrinterPageDue also fills in kept, so the check of StartPrinter's result has to come before
    // it. With "Gone" stored and no default printer, kept goes in empty, comes out as "Office",
    // the first printer, and the answer is true.
    EXPECT_EQ(PrinterPageDue(c.printers, kept), c.asks);
    EXPECT_EQ(kept, c.chosen);
  }
}

}  // namespace
