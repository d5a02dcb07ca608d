// The scans that read a backup for a restore: rules, targets and backups
// whose names try to leave the target.
#include "tools/restore_scan.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "engine/password_scrambler.h"
#include "foundation/path_utils.h"
#include "program/vk_settings.h"
#include "run/drive_ids.h"
#include "support/core_app.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

// "kind|display|destination|flags|selected" of each entry, destinations below
// Target as "~/"; kinds by name.
QStringList Lines(const TFileTransferList& list, const QString& target) {
  static const char* kinds[] = {"root", "zipname", "dir", "file", "zipfile", "dirup", "empty",
                                "target", "link", "subroot", "error", "none"};
  QStringList out;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    QString dest = e.FDest;
    if (dest.startsWith(target)) dest = "~/" + dest.mid(target.size());
    const QString flags = QString(e.Compressed ? "c" : "") + (e.ZipCompressed ? "z" : "") +
                          (e.Encrypted ? "e" : "") + (e.FromZip ? "f" : "");
    out << QString("%1|%2|%3|%4|%5").arg(kinds[e.FType], list.Strings(i), dest, flags).arg(e.IsSelected);
  }
  return out;
}

// Each file entry as "folder :: kind|display|destination|flags|selected",
// under the display text of the folder entry before it, sorted (a folder's
// files come in the file system's order).
QStringList Grouped(const TFileTransferList& list, const QString& target) {
  const QStringList lines = Lines(list, target);
  QStringList out;
  QString folder;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetFileType(i) == ftDir || list.GetFileType(i) == ftEmpty) folder = list.Strings(i);
    if (IsFileEntry(list.GetFileType(i)) || list.GetFileType(i) == ftNone) out << folder + " :: " + lines[i];
  }
  out.sort();
  return out;
}

// The tree's files as the table expects them: Folder is the display text of
// the folder entry, Prefix the path below the target.
QStringList TreeFiles(const QString& folder, const QString& prefix, const QString& flags, bool link, bool empty,
                      const QString& subFolders = "./") {
  const QString cafe = QString("caf") + QChar(0xDCE9) + ".txt";
  QStringList out;
  for (const QString& name : {QString("top.txt"), QString("A.txt"), QString("a.txt"), QString("noext"), cafe})
    out << folder + " :: file|" + name + "|~/" + prefix + name + "|" + flags + "|1";
  // An empty file is stored, not deflated, in an archive.
  if (empty) out << folder + " :: file|empty.txt|~/" + prefix + "empty.txt|" + (flags == "cf" ? "f" : flags) + "|1";
  if (link) out << folder + " :: link|dirlink.vklink|~/" + prefix + "dirlink.vklink||1";
  out << subFolders + "sub :: file|c.doc|~/" + prefix + "sub/c.doc|" + flags + "|1";
  out << subFolders + "sub/deeper :: file|b.bin|~/" + prefix + "sub/deeper/b.bin|" + flags + "|1";
  out.sort();
  return out;
}

void Le16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void Le32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// A gzip file whose header names Name, holding Data stored in one block.
QByteArray GzipBytes(const QByteArray& name, const QByteArray& data) {
  QByteArray b("\x1f\x8b\x08\x08", 4);  // deflate, FNAME
  Le32(b, 1714521600);
  b.append('\0').append('\x03');  // no extra flags, Unix
  b.append(name).append('\0');
  b.append('\x01');  // a final stored block
  Le16(b, int(data.size()));
  Le16(b, int(~data.size() & 0xFFFF));
  b.append(data);
  Le32(b, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))));
  Le32(b, uint32_t(data.size()));
  return b;
}

// A zip archive of stored entries; Flag goes into every entry's headers
// (0x0080 marks a per-file zip).
QByteArray ZipBytes(const QList<QPair<QByteArray, QByteArray>>& entries, int flag) {
  QByteArray out, central;
  const uint32_t dosTime = (44u << 25) | (5u << 21) | (1u << 16) | (12u << 11);  // 2024-05-01 12:00
  for (const auto& [name, data] : entries) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    const uint32_t offset = uint32_t(out.size());
    out.append("PK\x03\x04", 4);
    Le16(out, 20);
    Le16(out, flag);
    Le16(out, 0);  // stored
    Le32(out, dosTime);
    Le32(out, crc);
    Le32(out, uint32_t(data.size()));
    Le32(out, uint32_t(data.size()));
    Le16(out, int(name.size()));
    Le16(out, 0);
    out.append(name).append(data);
    central.append("PK\x01\x02", 4);
    Le16(central, 0x0314);  // made on Unix
    Le16(central, 20);
    Le16(central, flag);
    Le16(central, 0);
    Le32(central, dosTime);
    Le32(central, crc);
    Le32(central, uint32_t(data.size()));
    Le32(central, uint32_t(data.size()));
    Le16(central, int(name.size()));
    Le16(central, 0);
    Le16(central, 0);
    Le16(central, 0);
    Le16(central, 0);
    Le32(central, 0);
    Le32(central, offset);
    central.append(name);
  }
  const uint32_t start = uint32_t(out.size());
  out.append(central);
  out.append("PK\x05\x06", 4);
  Le16(out, 0);
  Le16(out, 0);
  Le16(out, int(entries.size()));
  Le16(out, int(entries.size()));
  Le32(out, uint32_t(central.size()));
  Le32(out, start);
  Le16(out, 0);
  return out;
}

class RestoreScan : public ::testing::Test {
 protected:
  void SetUp() override { EnsureCoreApplication(); }
  QString Target() const { return tmp.file("target") + "/"; }
  // The source tree the backup runs save.
  void MakeTree() {
    tmp.write("src/top.txt", "top");
    tmp.write("src/A.txt", "upper");
    tmp.write("src/a.txt", "lower");
    tmp.write("src/noext", "no extension");
    tmp.write("src/empty.txt", QByteArray());
    tmp.write("src/sub/c.doc", "c");
    tmp.write("src/sub/deeper/b.bin", QByteArray(3000, 'b'));
    ASSERT_EQ(RunShell("cd '" + tmp.file("src") +
                       "' && mkdir emptydir && printf 'latin' > \"$(printf 'caf\\351.txt')\" && ln -s sub dirlink"),
              0);
  }
  // Backs up the tree into Dest with the task lines Extra; the exit code.
  int Backup(const QString& dest, const QString& extra) {
    WriteTaskText(tmp, "t.buj",
                  "[Global]\nDestination=" + dest + "\nLogName=" + tmp.file("run.log") +
                      "\nLogFile=2\nIgnoreJunctions=0\nEmptyDirs=1\nZipName=set\n" + extra +
                      "DirCount=1\n[Dir000]\nSource=" + tmp.file("src") + "\nBackupMode=1\n");
    THeadlessProgressView quiet(TVkLogSettings(), nullptr, 0);
    THeadlessMainServices main;
    TBackupForm form(prefs);
    return RunHeadlessJob(form, quiet, main, 0, tmp.file("t.buj"));
  }

  TLedgerSandbox ledger;
  TTempDir tmp;
  TProgramFolders folders{tmp.path()};
  TVkSettings prefs = FactorySettings();
};

TEST_F(RestoreScan, HostileNamesNeverLeaveTheTarget) {
  tmp.write("b/evil.txt.gz", GzipBytes("../../x", "gz data"));
  tmp.write("b/slash.gz", GzipBytes("a/b", "gz data"));
  tmp.write("b/dots.gz", GzipBytes("..", "gz data"));
  tmp.write("b/fine.gz", GzipBytes("named.txt", "gz data"));
  tmp.write("b/pz.zip", ZipBytes({{"a/../b", "zip data"}}, 0x0080));
  tmp.write("b/abs.zip", ZipBytes({{"/etc/passwd", "zip data"}}, 0x0080));
  TRestoreScan scan(prefs);
  TScanCounters c;
  TFileTransferList list;
  scan.ScanBackupTree(tmp.file("b"), Target(), c, list, false);
  QStringList files;
  for (const QString& line : Lines(list, Target()))
    if (line.startsWith("file|")) files << line;
  files.sort();
  EXPECT_EQ(files, QStringList({"file|abs|~/abs|cz|1", "file|dots|~/dots|c|1", "file|evil.txt|~/evil.txt|c|1",
                                "file|named.txt|~/named.txt|c|1", "file|pz|~/pz|cz|1", "file|slash|~/slash|c|1"}));
  for (int i = 0; i < list.Count(); ++i)
    if (!list.GetFileTransferInfo(i).FDest.isEmpty())
      EXPECT_TRUE(IsInDir(Target(), list.GetFileTransferInfo(i).FDest)) << list.GetFileTransferInfo(i).FDest.toStdString();

  // A whole backup in one archive: names that leave it are listed as errors.
  tmp.write("z/whole.zip",
            ZipBytes({{"/etc/x", "a"}, {"../x", "b"}, {"in/../../y", "c"}, {"ok/y.txt", "d"}, {"./z.txt", "e"}}, 0));
  TFileTransferList whole;
  TScanCounters wc;
  scan.ScanSingleZip(tmp.file("z"), "whole.zip", wc, whole, Target());
  const QStringList lines = Lines(whole, Target());
  EXPECT_EQ(lines.mid(2), QStringList({"error|Unsafe name in the zip archive: \"/etc/x\"|||0",
                                       "error|Unsafe name in the zip archive: \"../x\"|||0",
                                       "error|Unsafe name in the zip archive: \"in/../../y\"|||0",
                                       "dir|./ok|~/ok/||1", "file|y.txt|~/ok/y.txt|f|1", "dir|./|~/||1",
                                       "file|z.txt|~/z.txt|f|1"}))
      << lines.join("\n").toStdString();
  EXPECT_EQ(wc.Added, 2);
}

TEST_F(RestoreScan, EveryLayoutAndKindListsTheTreeInsideTheTarget) {
  MakeTree();
  const QString src = PathBelowDrive(tmp.file("src"));
  const QString crypt =
      "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), "a secret phrase", 64, false) + "\n";
  struct {
    const char* name;
    QString extra;
    int mode;
    QString folder;  // below the destination
    QString archive;
    bool links;
    QStringList want;
  } cases[] = {
      {"layout 0, copies", "DestMode=0\nCompress=0\n", rmFiles, "DrvR/" + src, "", true,
       TreeFiles("./", "", "", true, true)},
      {"layout 1, gzip, no links", "DestMode=1\nCompress=1\n", rmFiles, src, "", false,
       TreeFiles("./", "", "c", false, true)},
      {"layout 2, zip per file", "DestMode=2\nCompress=1\nCompressAsZip=1\n", rmFiles, "", "", true,
       TreeFiles("./", "", "cz", true, true)},
      {"layout 3, encrypted", "DestMode=3\nCompress=0\n" + crypt, rmFiles, "src", "", true,
       TreeFiles("./", "", "e", true, true)},
      {"layout 3, gzip encrypted", "DestMode=3\nCompress=1\n" + crypt, rmFiles, "src", "", true,
       TreeFiles("./", "", "ce", true, true)},
      {"layout 4, one archive", "DestMode=4\nCompress=1\n", rmSingleZip, "", "set.zip", true,
       TreeFiles("./" + src, src + "/", "cf", false, true, "./" + src + "/")},
      {"layout 5, archive per root", "DestMode=5\nCompress=1\n", rmSingleZip, "", "src.zip", true,
       TreeFiles("./", "", "cf", false, true, "./")},
      {"layout 6, archives per drive folder", "DestMode=6\nCompress=1\n", rmZipPerDir, "DrvR/" + src, "set.zip", true,
       TreeFiles("./", "", "cf", false, false)},
      {"layout 7, archives per folder", "DestMode=7\nCompress=1\n", rmZipPerDir, src, "set.zip", true,
       TreeFiles("./", "", "cf", false, false)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = tmp.file(QString("d%1").arg(n++));
    ASSERT_EQ(Backup(dest, c.extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    TRestoreScan scan(prefs);
    scan.DefPwd = "a secret phrase";
    TScanCounters counters;
    TFileTransferList list;
    const QString folder = dest + "/" + c.folder;
    if (c.mode == rmFiles) {
      scan.ScanBackupTree(folder, Target(), counters, list, c.links);
    } else if (c.mode == rmSingleZip) {
      scan.ScanSingleZip(folder, c.archive, counters, list, Target());
    } else {
      ASSERT_EQ(scan.CheckZipPassword(folder, c.archive), 1);
      scan.ScanZipTree(folder, c.archive, counters, list, QString(), Target());
      SelectNewestVersions(list);
    }
    const QStringList lines = Lines(list, Target());
    EXPECT_EQ(Grouped(list, Target()), c.want) << lines.join("\n").toStdString();
    EXPECT_EQ(counters.Added, c.want.size());
    EXPECT_EQ(counters.Matched, c.want.size());
    // The scan's own entries: a root first, not selected; folders selected.
    ASSERT_GT(list.Count(), 2);
    EXPECT_EQ(list.GetFileType(0), ftRoot);
    EXPECT_FALSE(list.GetSelected(0));
    for (int i = 0; i < list.Count(); ++i) {
      const TFileTransferInfo& e = list.GetFileTransferInfo(i);
      if (!e.FDest.isEmpty()) EXPECT_TRUE(IsInDir(Target(), e.FDest)) << lines[i].toStdString();
      if (e.FType == ftDir) EXPECT_TRUE(e.IsSelected) << lines[i].toStdString();
      if (e.FType == ftZipName) EXPECT_FALSE(e.IsSelected) << lines[i].toStdString();
      if (list.Strings(i) == "b.bin") EXPECT_EQ(e.USize, 3000);
    }
  }
}

TEST_F(RestoreScan, OverwriteRuleOneWithAndWithoutSummerTime) {
  struct {
    int64_t newer;  // seconds the backup file is newer
    bool dstIgnore;
    bool taken;
  } cases[] = {{2, false, false},    {3, false, true},     {3602, true, false}, {3602, false, true},
               {3603, true, true},   {3603, false, true},  {-5, false, false},  {-3605, true, false},
               {3598, true, false},  {3597, true, true}};
  const int64_t dest = 1714521600;
  for (const auto& c : cases) {
    EXPECT_EQ(OverwriteRuleTakes(orNewer, true, dest + c.newer, dest, 2, c.dstIgnore), c.taken)
        << c.newer << " " << c.dstIgnore;
    EXPECT_TRUE(OverwriteRuleTakes(orNewer, false, dest + c.newer, dest, 2, c.dstIgnore));
    EXPECT_TRUE(OverwriteRuleTakes(orAll, true, dest + c.newer, dest, 2, c.dstIgnore));
    EXPECT_FALSE(OverwriteRuleTakes(orNone, true, dest + c.newer, dest, 2, c.dstIgnore));
  }
}

}  // namespace

namespace {

class RestoreTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    tmp.write("b/DrvR/home/u/f.txt", "f");
    tmp.write("b/DrvR/home/u/sub/g.txt", "g");
    tmp.write("b/DrvR/top.txt", "t");
    tmp.write("b/DrvC/windows.txt", "not a drive here");
    tmp.write("b/MYDISK/label.txt", "a volume label is no drive folder");
    tmp.write("b/loose.txt", "outside any drive folder");
    scan.RootDir = tmp.file("root");
  }
  // The destinations of the file entries, below the injected root.
  QStringList Dests() const {
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
      if (IsFileEntry(list.GetFileType(i))) out << list.GetFileTransferInfo(i).FDest.mid(scan.RootDir.size());
    out.sort();
    return out;
  }

  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  TRestoreScan scan{prefs};
  TScanCounters counters;
  TFileTransferList list;
  QString targets;
};

TEST_F(RestoreTarget, InsideADriveFolderRestoresBelowItsDrive) {
  ASSERT_EQ(scan.ResolveTargets(rmFiles, tmp.file("b/DrvR/home/u"), QString(), "Drv?", false, counters, list, targets),
            1);
  EXPECT_EQ(targets, scan.RootDir + "/home/u/");
  ASSERT_GT(list.Count(), 0);
  EXPECT_EQ(list.GetFileType(0), ftTarget);
  EXPECT_EQ(list.Strings(0), "=> " + scan.RootDir + "/home/u/");
  EXPECT_EQ(Dests(), QStringList({"/home/u/f.txt", "/home/u/sub/g.txt"}));
  EXPECT_EQ(counters.Added, 2);
  // A pattern without "?" gets one.
  TFileTransferList again;
  TScanCounters c;
  EXPECT_EQ(scan.ResolveTargets(rmFiles, tmp.file("b/DrvR/home/u"), QString(), "Drv", false, c, again, targets), 1);
}

TEST_F(RestoreTarget, AFolderOfDriveFoldersRestoresEachToItsDrive) {
  ASSERT_EQ(scan.ResolveTargets(rmFiles, tmp.file("b"), QString(), "Drv?", false, counters, list, targets), 1);
  EXPECT_EQ(targets, scan.RootDir + "/");
  EXPECT_EQ(list.Strings(0), "=> " + scan.RootDir + "/");
  EXPECT_EQ(Dests(), QStringList({"/home/u/f.txt", "/home/u/sub/g.txt", "/top.txt"}));
}

TEST_F(RestoreTarget, ZipArchivesOutsideADriveFolderHaveNoTarget) {
  EXPECT_EQ(scan.ResolveTargets(rmZipPerDir, tmp.file("b/MYDISK"), "set.zip", "Drv?", false, counters, list, targets),
            0);
  EXPECT_EQ(scan.ResolveTargets(rmZipPerDir, tmp.file("b"), "set.zip", "Drv?", false, counters, list, targets), 0);
  EXPECT_EQ(list.Count(), 0);
  // Inside one, a missing archive says so.
  EXPECT_EQ(scan.ResolveTargets(rmZipPerDir, tmp.file("b/DrvR/home"), "set.zip", "Drv?", false, counters, list,
                                targets),
            -1);
  // Separated files outside any drive folder have none either.
  TFileTransferList none;
  EXPECT_EQ(scan.ResolveTargets(rmFiles, tmp.file("b/MYDISK"), QString(), "Drv?", false, counters, none, targets), 0);
  EXPECT_EQ(none.Count(), 0);
}

}  // namespace
