/*
 * Starts a small recording script in place of a viewer or comparison program and reads back which
 * arguments and working folder it got. The record may be read only after WaitEnded, since the
 * script runs as a separate process. Further tests check when showing and comparing are offered,
 * and that the settings survive a round through the INI file without disturbing its other keys.
 */
#include "tools/external_viewers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "support/temp_dir.h"

namespace {

// A stand-in program that writes its arguments and its working folder,
// each followed by a NUL byte, into Record.
QString RecordingProgram(const TTempDir& dir, const QString& record) {
  // The folder from pwd ends in a newline and not in a NUL, so splitting at NUL gives one field
  // for each argument and a last one with the folder: one argument makes two fields.
  const QString script = dir.write(
      "bin/recorder", QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'\n"
                                     "pwd >> '%1'\n")
                          .arg(record)
                          .toUtf8());
  ::chmod(script.toUtf8().constData(), 0755);
  return script;
}

QList<QByteArray> Recorded(const QString& record) { return ReadWholeFile(record).split('\0'); }

// The exit code is only meaningful once the process has ended by itself, hence the order of the
// checks. A failed ASSERT leaves this helper but not the calling test.
void WaitEnded(TChildProcess& child) {
  ASSERT_EQ(child.Wait(60000), TChildProcess::kEnded);
  ASSERT_TRUE(WIFEXITED(child.Status()));
  EXPECT_EQ(WEXITSTATUS(child.Status()), 0);
}

// A shell would split this name at the blank and the semicolon and run the touch, leaving a file x
// behind.
const QString kHostileName = QStringLiteral("a b;$(touch x).txt");

TEST(ExternalViewer, ViewerGetsTheNameAsOneArgumentAndNoShellRunsIt) {
  TTempDir dir;
  const QString record = dir.file("viewer.rec");
  const QString viewer = RecordingProgram(dir, record);
  const QString shown = dir.write("preview/" + kHostileName, "plain");
  TChildProcess child;
  ASSERT_EQ(StartViewer(viewer, shown, child), 0);
  WaitEnded(child);
  const QList<QByteArray> args = Recorded(record);
  ASSERT_EQ(args.size(), 2);
  EXPECT_EQ(args[0], shown.toUtf8());
  EXPECT_EQ(args[1], dir.file("preview").toUtf8() + "\n");  // started in the file's folder
  EXPECT_FALSE(PathExists(dir.file("preview/x")));
  EXPECT_FALSE(PathExists(dir.file("x")));
}

TEST(ExternalViewer, ComparisonGetsBothFilesAndItsSplitOptions) {
  TTempDir dir;
  const QString record = dir.file("compare.rec");
  const QString program = RecordingProgram(dir, record);
  const QString current = dir.write("current/" + kHostileName, "now");
  const QString shown = dir.write("preview/" + kHostileName, "then");
  TChildProcess child;
  // Options are split at blanks, and two blanks in a row make no empty argument. Double quotes
  // hold words together and are removed; single quotes and $( ) are passed on as plain characters.
  // Two files, five options and the folder make eight fields.
  ASSERT_EQ(StartComparison(program, current, shown, QStringLiteral("/e  \"two words\" $(touch y) 'q'"), child),
            0);
  WaitEnded(child);
  const QList<QByteArray> args = Recorded(record);
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[0], current.toUtf8());
  EXPECT_EQ(args[1], shown.toUtf8());
  EXPECT_EQ(args[2], "/e");
  EXPECT_EQ(args[3], "two words");
  EXPECT_EQ(args[4], "$(touch");
  EXPECT_EQ(args[5], "y)");
  EXPECT_EQ(args[6], "'q'");
  // The working folder is that of the shown file, not of the current one.
  EXPECT_EQ(args[7], dir.file("preview").toUtf8() + "\n");
  for (const char* planted : {"x", "y", "preview/x", "preview/y"}) EXPECT_FALSE(PathExists(dir.file(planted)));
}

TEST(ExternalViewer, AMissingProgramIsNotStarted) {
  TTempDir dir;
  TChildProcess child;
  EXPECT_NE(StartViewer(dir.file("no-such-viewer"), dir.file("f"), child), 0);
  EXPECT_FALSE(child.IsValid());
  // With no viewer set, showing still works through the desktop, but comparing has no such
  // fallback. A program that is set but does not exist rules out both.
  const TExternalViewers none;
  EXPECT_TRUE(CanShowFile(none));  // the desktop opens the file
  EXPECT_FALSE(CanCompareFile(none, cmAll));
  const TExternalViewers missing{dir.file("gone"), dir.file("gone"), ""};
  EXPECT_FALSE(CanShowFile(missing));
  EXPECT_FALSE(CanCompareFile(missing, cmAll));
  // A bare name without a folder is looked up in the search path.
  const TExternalViewers found{"sh", "sh", ""};
  EXPECT_TRUE(CanShowFile(found));
  EXPECT_TRUE(CanCompareFile(found, cmAll));
  EXPECT_FALSE(CanCompareFile(found, cmView));
  EXPECT_FALSE(CanCompareFile(found, cmNone));
}

TEST(ExternalViewer, UtilitiesKeysRoundTripAndTheOthersStay) {
  TTempDir dir;
  const QString iniName = dir.file("vaultkeep.ini");
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
    ini.WriteString("Utilities", "Tool0", "/usr/bin/tool");
    ini.WriteString("Utilities", "Viewer", "old");
    ini.WriteString("Restore", "RSource", "/backup");
    ini.Save();
  }
  // The old value is read first, so the comparison after saving proves that it was replaced. Tool0
  // in the same section has to stay.
  EXPECT_EQ(LoadExternalViewers(iniName).ViewProg, "old");
  const TExternalViewers viewers{"/usr/bin/less", "/opt/WinMerge/winmergeu", "/e /x"};
  SaveExternalViewers(iniName, viewers);
  EXPECT_EQ(LoadExternalViewers(iniName), viewers);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  EXPECT_EQ(ini.ReadString("Utilities", "Tool0", ""), "/usr/bin/tool");
  EXPECT_EQ(ini.ReadString("Restore", "RSource", ""), "/backup");
  EXPECT_EQ(ini.ReadString("Utilities", "CompareOptions", ""), "/e /x");
  // A missing INI file is no error; it gives the empty settings.
  EXPECT_EQ(LoadExternalViewers(dir.file("missing.ini")), TExternalViewers());
}

// The program is recognised by its file name without regard to case, even with .exe at the end;
// another program gets no options.
TEST(ExternalViewer, WinMergeGetsItsPreset) {
  EXPECT_EQ(CompareOptionsFor("/opt/WinMerge/WINMERGEU.exe"), "/e /x /s /u /wl /wr");
  EXPECT_EQ(CompareOptionsFor("/usr/bin/meld"), "");
}

}  // namespace
