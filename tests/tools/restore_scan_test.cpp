// The scans that read a backup for a restore: rules, targets and backups
// whose names try to leave the target.
#include "tools/restore_scan.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

#include "engine/core/prompter.h"
#include "engine/password_scrambler.h"
#include "foundation/path_utils.h"
#include "program/vk_settings.h"
#include "run/drive_ids.h"
#include "support/core_app.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "task/status_view.h"
#include "task/task_test_files.h"
#include "tools/restore_backup_fixture.h"

namespace {

// "kind|display|destination|flags|selected" of each entry, destinations below
// Target as "~/"; kinds by name.
QStringList Lines(const TFileTransferList& list, const QString& target) {
  // Indexed directly by FType, so the names have to stand in the order of the enumerators.
  static const char* kinds[] = {"root", "zipname", "dir", "file", "zipfile", "dirup", "empty",
                                "target", "link", "subroot", "error", "none"};
  QStringList out;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    QString dest = e.FDest;
    // Target has to end in a slash, as the cut takes exactly its length. A destination outside it
    // keeps its full path and so shows up in a failed comparison.
    if (dest.startsWith(target)) dest = "~/" + dest.mid(target.size());
    // The letters come in the fixed order c, z, e, f: a gzip file that is also encrypted gives
    // "ce", a deflated entry of a whole archive "cf".
    const QString flags = QString(e.Compressed ? "c" : "") + (e.ZipCompressed ? "z" : "") +
                          (e.Encrypted ? "e" : "") + (e.FromZip ? "f" : "");
    // The four strings go in together, and the flag after them fills the place that is left,
    // printed as 1 or 0.
    out << QString("%1|%2|%3|%4|%5").arg(kinds[e.FType], list.Strings(i), dest, flags).arg(e.IsSelected);
  }
  return out;
}

// Each file entry as "folder :: kind|display|destination|flags|selected",
// under the display text of the folder entry before it, sorted (a folder's
// files come in the file system's order).
QStringList Grouped(const TFileTransferList& list, const QString& target) {
  // Lines gives one line per entry in list order, so lines[i] belongs to entry i below.
  const QStringList lines = Lines(list, target);
  QStringList out;
  QString folder;
  for (int i = 0; i < list.Count(); ++i) {
    // An empty folder's entry takes over as the current folder too. This relies on the scan
    // listing a folder's entry ahead of its files.
    if (list.GetFileType(i) == ftDir || list.GetFileType(i) == ftEmpty) folder = list.Strings(i);
    // Entries turned into ftNone are kept, so a file that was wrongly filtered out appears as
    // "none" in the comparison.
    if (IsFileEntry(list.GetFileType(i)) || list.GetFileType(i) == ftNone) out << folder + " :: " + lines[i];
  }
  out.sort();
  return out;
}

// The tree's files as the table expects them: Folder is the display text of
// the folder entry, Prefix the path below the target.
QStringList TreeFiles(const QString& folder, const QString& prefix, const QString& flags, bool link, bool empty,
                      const QString& subFolders = "./") {
  // A lone low surrogate is not a character and has no valid UTF-8 form, so this name shows that
  // the scan hands on names that are not clean text unchanged.
  const QString cafe = QString("caf") + QChar(0xDCE9) + ".txt";
  QStringList out;
  // A.txt and a.txt differ in case alone and have to come out as two files.
  for (const QString& name : {QString("top.txt"), QString("A.txt"), QString("a.txt"), QString("noext"), cafe})
    out << folder + " :: file|" + name + "|~/" + prefix + name + "|" + flags + "|1";
  // An empty file is stored, not deflated, in an archive.
  if (empty) out << folder + " :: file|empty.txt|~/" + prefix + "empty.txt|" + (flags == "cf" ? "f" : flags) + "|1";
  // A link description's destination is the link's own path.
  if (link) out << folder + " :: link|dirlink.vklink|~/" + prefix + "dirlink||1";
  // Files below sub stand under a display text of their own. With the default SubFolders that is
  // "./sub"; an archive that holds the whole source path needs "./" plus that path before it.
  out << subFolders + "sub :: file|c.doc|~/" + prefix + "sub/c.doc|" + flags + "|1";
  out << subFolders + "sub/deeper :: file|b.bin|~/" + prefix + "sub/deeper/b.bin|" + flags + "|1";
  // Sorted like the result of Grouped, so the two lists can be compared directly. With Empty and
  // Link both set there are nine lines: five names, the empty file, the link and two below sub.
  out.sort();
  return out;
}

// Appends the low 16 bits, low byte first; higher bits are dropped, so 0x0314 becomes the bytes 14
// 03.
void Le16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
// The same for 32 bits: the shifts by 0, 8, 16 and 24 put out the lowest byte first, as gzip and
// zip want it.
void Le32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// A gzip file whose header names Name, holding Data stored in one block.
QByteArray GzipBytes(const QByteArray& name, const QByteArray& data) {
  QByteArray b("\x1f\x8b\x08\x0c", 4);  // deflate, FEXTRA, FNAME
  // The header's modification time, in Unix seconds.
  Le32(b, 1714521600);
  b.append('\0').append('\x03');  // no extra flags, Unix
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  // The extra field is 6 bytes long: a two-letter id, a length of 2 and a value of 1.
  b.append("\x06\x00VK\x02\x00\x01\x00", 8);  // our mark: a file the backup packed
  // The name follows the extra field, in the order gzip lays down, and ends at the zero byte. It
  // is written as given, path parts included, which is what lets a test store "../../x".
  b.append(name).append('\0');
  b.append('\x01');  // a final stored block
  // A stored block has a 16-bit length, so Data may have at most 65535 bytes.
  Le16(b, int(data.size()));
  // The length again with its bits inverted, which inflate checks: 7 bytes give 0x0007 and then
  // 0xFFF8.
  Le16(b, int(~data.size() & 0xFFFF));
  b.append(data);
  // The trailer covers the unpacked data: first its CRC, then its size.
  Le32(b, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))));
  Le32(b, uint32_t(data.size()));
  return b;
}

// A zip archive of stored entries; Flag goes into every entry's headers
// (0x0080 marks a per-file zip).
QByteArray ZipBytes(const QList<QPair<QByteArray, QByteArray>>& entries, int flag) {
  // Both parts grow in one pass: Out takes the local headers with their data, Central the
  // directory records, which have to follow after the last entry.
  QByteArray out, central;
  // The high half is the date, with years counted from 1980 (44 for 2024), the month from bit 21
  // and the day from bit 16; the hour starts at bit 11 of the low half.
  const uint32_t dosTime = (44u << 25) | (5u << 21) | (1u << 16) | (12u << 11);  // 2024-05-01 12:00
  for (const auto& [name, data] : entries) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    // Taken before the local header is appended, because the directory record has to point at the
    // header's first byte; for the first entry that is 0.
    const uint32_t offset = uint32_t(out.size());
    out.append("PK\x03\x04", 4);
    Le16(out, 20);
    Le16(out, flag);
    Le16(out, 0);  // stored
    Le32(out, dosTime);
    Le32(out, crc);
    // Packed and unpacked size are the same, as the data is stored as it is.
    Le32(out, uint32_t(data.size()));
    Le32(out, uint32_t(data.size()));
    Le16(out, int(name.size()));
    Le16(out, 0);
    out.append(name).append(data);
    central.append("PK\x01\x02", 4);
    // The high byte 3 names the system, the low byte 20 the zip version 2.0.
    Le16(central, 0x0314);  // made on Unix
    Le16(central, 20);
    Le16(central, flag);
    Le16(central, 0);
    Le32(central, dosTime);
    Le32(central, crc);
    Le32(central, uint32_t(data.size()));
    Le32(central, uint32_t(data.size()));
    Le16(central, int(name.size()));
    // From here on: the lengths of extra field and comment, the disk number, the internal and the
    // external attributes, all zero. The entries thus carry no Unix mode.
    Le16(central, 0);
    Le16(central, 0);
    Le16(central, 0);
    Le16(central, 0);
    Le32(central, 0);
    Le32(central, offset);
    central.append(name);
  }
  // Read before the directory is appended; the end record needs the place where the directory
  // begins.
  const uint32_t start = uint32_t(out.size());
  out.append(central);
  out.append("PK\x05\x06", 4);
  // Two disk numbers, both zero for an archive in one piece.
  Le16(out, 0);
  Le16(out, 0);
  // The count goes in twice, for this disk and for the whole archive.
  Le16(out, int(entries.size()));
  Le16(out, int(entries.size()));
  Le32(out, uint32_t(central.size()));
  Le32(out, start);
  Le16(out, 0);
  return out;
}

// Adds nothing to the fixture but a suite name; the temporary folder, the settings, the target and
// the helpers that make and run a backup come from the base.
class RestoreScan : public TRestoreBackupFixture {};

// A packed single file carries a name inside it. Where that name has path parts, the scan has to
// fall back to the name of the packed file itself; in an archive of many files there is no such
// fallback, and the entry is refused.
TEST_F(RestoreScan, HostileNamesNeverLeaveTheTarget) {
  tmp.write("b/evil.txt.gz", GzipBytes("../../x", "gz data"));
  tmp.write("b/slash.gz", GzipBytes("a/b", "gz data"));
  tmp.write("b/dots.gz", GzipBytes("..", "gz data"));
  // The counterpart: a plain name in the header is used, so fine.gz comes out as named.txt and not
  // as fine.
  tmp.write("b/fine.gz", GzipBytes("named.txt", "gz data"));
  // The flag makes it a per-file zip, whose inner name is treated like that of a gzip header.
  tmp.write("b/pz.zip", ZipBytes({{"a/../b", "zip data"}}, 0x0080));
  tmp.write("b/abs.zip", ZipBytes({{"/etc/passwd", "zip data"}}, 0x0080));
  TRestoreScan scan(prefs);
  TScanCounters c;
  TFileTransferList list;
  scan.ScanBackupTree(tmp.file("b"), Target(), c, list, false);
  QStringList files;
  for (const QString& line : Lines(list, Target()))
    if (line.startsWith("file|")) files << line;
  // The scan lists a folder in the file system's order, which is not fixed.
  files.sort();
  // For example evil.txt.gz, which names "../../x" inside, becomes evil.txt, and abs.zip becomes
  // abs.
  EXPECT_EQ(files, QStringList({"file|abs|~/abs|cz|1", "file|dots|~/dots|c|1", "file|evil.txt|~/evil.txt|c|1",
                                "file|named.txt|~/named.txt|c|1", "file|pz|~/pz|cz|1", "file|slash|~/slash|c|1"}));
  for (int i = 0; i < list.Count(); ++i)
    if (!list.GetFileTransferInfo(i).FDest.isEmpty()) {
      EXPECT_TRUE(IsInDir(Target(), list.GetFileTransferInfo(i).FDest)) << list.GetFileTransferInfo(i).FDest.Path().toStdString();
    }

  // A whole backup in one archive: names that leave it are listed as errors.
  tmp.write("z/whole.zip",
            ZipBytes({{"/etc/x", "a"}, {"../x", "b"}, {"in/../../y", "c"}, {"ok/y.txt", "d"}, {"./z.txt", "e"}}, 0));
  TFileTransferList whole;
  TScanCounters wc;
  scan.ScanSingleZip(tmp.file("z"), "whole.zip", wc, whole, Target());
  const QStringList lines = Lines(whole, Target());
  // Each refused name is an error of the run naming it and its archive.
  const QString in = " (" + tmp.file("z/whole.zip") + ")";
  // The first two entries head the list and are skipped. "in/../../y" goes one folder down and two
  // up and so ends above the target, while "./z.txt" stays in it. A refused name has no
  // destination and is not selected.
  EXPECT_EQ(lines.mid(2), QStringList({"error|Unsafe name in the zip archive: \"/etc/x\"" + in + "|||0",
                                       "error|Unsafe name in the zip archive: \"../x\"" + in + "|||0",
                                       "error|Unsafe name in the zip archive: \"in/../../y\"" + in + "|||0",
                                       "dir|./ok|~/ok/||1", "file|y.txt|~/ok/y.txt|f|1", "dir|./|~/||1",
                                       "file|z.txt|~/z.txt|f|1"}))
      << lines.join("\n").toStdString();
  EXPECT_EQ(scan.Errors.size(), 3);
  // Of the five entries the three refused ones are not counted.
  EXPECT_EQ(wc.Added, 2);
}

// Runs a real backup of the same tree in each layout and scans it with the method that fits the
// layout. Files, destinations and flags have to match the tree, whatever form the backup gave
// them.
TEST_F(RestoreScan, EveryLayoutAndKindListsTheTreeInsideTheTarget) {
  MakeTree();
  // The source folder's path without a leading slash, as the layouts that keep the path repeat it
  // in the backup.
  const QString src = PathBelowDrive(tmp.file("src"));
  const QString crypt =
      "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), "a secret phrase", 64, false) + "\n";
  struct {
    const char* name;
    QString extra;
    // Picks the scan method in the loop below.
    int mode;
    QString folder;  // below the destination
    QString archive;
    // Handed to ScanBackupTree alone; for the archive modes the value has no effect.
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
      {"layout 4, one archive", "DestMode=4\nCompress=1\nEmptyDirs=0\n", rmSingleZip, "", "set.zip", true,
       TreeFiles("./" + src, src + "/", "cf", false, true, "./" + src + "/")},
      {"layout 5, archive per root", "DestMode=5\nCompress=1\nEmptyDirs=0\n", rmSingleZip, "", "src.zip", true,
       TreeFiles("./", "", "cf", false, true, "./")},
      {"layout 6, archives per drive folder", "DestMode=6\nCompress=1\n", rmZipPerDir, "DrvR/" + src, "set.zip", true,
       TreeFiles("./", "", "cf", false, true)},
      {"layout 7, archives per folder", "DestMode=7\nCompress=1\n", rmZipPerDir, src, "set.zip", true,
       TreeFiles("./", "", "cf", false, true)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case (d0, d1 and so on), so that no backup meets the files of the one
    // before.
    const QString dest = tmp.file(QString("d%1").arg(n++));
    ASSERT_EQ(Backup(dest, c.extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    TRestoreScan scan(prefs);
    // The same phrase that the encrypted cases store in their task, set here for the other cases
    // too.
    scan.DefPwd = "a secret phrase";
    TScanCounters counters;
    TFileTransferList list;
    const QString folder = dest + "/" + c.folder;
    if (c.mode == rmFiles) {
      scan.ScanBackupTree(folder, Target(), counters, list, c.links);
    } else if (c.mode == rmSingleZip) {
      scan.ScanSingleZip(folder, c.archive, counters, list, Target());
    } else {
      // The archive's password is settled before the tree is read; 1 lets the scan go ahead.
      ASSERT_EQ(scan.CheckZipPassword(folder, c.archive), 1);
      scan.ScanZipTree(folder, c.archive, counters, list, QString(), Target());
      // Works on the finished list, as it has to compare the entries of a folder with one another.
      SelectNewestVersions(list);
    }
    const QStringList lines = Lines(list, Target());
    EXPECT_EQ(Grouped(list, Target()), c.want) << lines.join("\n").toStdString();
    // No filter is set, so what was matched is also what was added. Link descriptions count as
    // files here.
    EXPECT_EQ(counters.Added, c.want.size());
    EXPECT_EQ(counters.Matched, c.want.size());
    // The scan's own entries: a root first, not selected; folders selected.
    ASSERT_GT(list.Count(), 2);
    EXPECT_EQ(list.GetFileType(0), ftRoot);
    EXPECT_FALSE(list.GetSelected(0));
    for (int i = 0; i < list.Count(); ++i) {
      const TFileTransferInfo& e = list.GetFileTransferInfo(i);
      // Entries without a destination, such as the root, have nothing to check.
      if (!e.FDest.isEmpty()) { EXPECT_TRUE(IsInDir(Target(), e.FDest)) << lines[i].toStdString(); }
      if (e.FType == ftDir) { EXPECT_TRUE(e.IsSelected) << lines[i].toStdString(); }
      if (e.FType == ftZipName) { EXPECT_FALSE(e.IsSelected) << lines[i].toStdString(); }
      // The size is that of the original file, also where the backup holds it packed or encrypted.
      if (list.Strings(i) == "b.bin") { EXPECT_EQ(e.USize, 3000); }
    }
    // An archive's own entry of the empty folder lists it, as empty.
    if (c.mode != rmSingleZip) continue;
    // The display text ends without a slash and the destination with one: "emptydir|" finds the
    // entry by its text, "emptydir/|" then checks its destination.
    const QStringList empty = lines.filter("emptydir|");
    ASSERT_EQ(empty.size(), 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(empty.front().startsWith("empty|") && empty.front().contains("emptydir/|"))
        << empty.front().toStdString();
  }
}

// Backups made twice, the second run keeping the replaced versions of a.txt
// and sub/c.doc (last written in 2020) as security copies.
TEST_F(RestoreScan, SecurityCopiesAreLeftOutOrTakeTheirFilesPlace) {
  MakeTree();
  // Gives both files an old time, so that the age window can tell the kept versions from the new
  // ones.
  const QString old = "touch -d '2020-01-02 12:00' '" + tmp.file("src/a.txt") + "' '" + tmp.file("src/sub/c.doc") + "'";
  struct {
    const char* name;
    const char* extra;
    // 0xFF is this table's mark for leaving SecCopies off. With it on, 0 ignores the copies, and
    // the ss flags say where copies are looked for.
    uint8_t selection;
    bool ageWindow;  // only files older than 2021
    QStringList want;  // a.txt and c.doc: "destination <= source below the backup"
  } cases[] = {
      {"suffix, not taken into account", "BakFiles=1\nBakSuffix=old\n", 0xFF, false,
       {"~/a.txt <= a.txt", "~/a.old.txt <= a.old.txt", "~/sub/c.doc <= sub/c.doc", "~/sub/c.old.doc <= sub/c.old.doc"}},
      {"suffix, copies ignored", "BakFiles=1\nBakSuffix=old\n", 0, false,
       {"~/a.txt <= a.txt", "~/sub/c.doc <= sub/c.doc"}},
      {"suffix, copies included", "BakFiles=1\nBakSuffix=old\n", ssFiles, true,
       {"~/a.txt <= a.old.txt", "~/sub/c.doc <= sub/c.old.doc"}},
      {"folder, copies ignored", "BakFiles=1\nBakSecMode=1\n", 0, false,
       {"~/a.txt <= a.txt", "~/sub/c.doc <= sub/c.doc"}},
      {"folder, copies included", "BakFiles=1\nBakSecMode=1\n", ssDirs | ssFiles, true,
       {"~/a.txt <= ~bak/a.bak.txt", "~/sub/c.doc <= sub/~bak/c.bak.doc"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back what the case before changed. Writing also renews the file times, so the touch has
    // to come after it.
    tmp.write("src/a.txt", "lower");
    tmp.write("src/sub/c.doc", "c");
    ASSERT_EQ(RunShell(old), 0);
    const QString dest = tmp.file(QString("s%1").arg(n++));
    ASSERT_EQ(Backup(dest, QString("DestMode=3\nCompress=0\n") + c.extra), 0);
    // The new text differs in length and time from the first, so the second run replaces both
    // files and keeps the old versions as security copies.
    tmp.write("src/a.txt", "changed");
    tmp.write("src/sub/c.doc", "changed");
    ASSERT_EQ(Backup(dest, QString("DestMode=3\nCompress=0\n") + c.extra), 0);

    TRestoreScan scan(prefs);
    scan.SecCopies = c.selection != 0xFF;
    // As the tools read a task's names: the folder name as prefix.
    scan.BakSec.DirPrefix = "~bak";
    // The suffix has to be the one the backup used: "old" where the task names it, otherwise
    // "bak", as in a.bak.txt.
    scan.BakSec.FileSuffix = QString(c.extra).contains("old") ? "old" : "bak";
    scan.BakSec.Selection = c.selection == 0xFF ? 0 : c.selection;
    // Has to follow the lines above, as the masks are made from the names and the selection set
    // there.
    scan.BuildSecCopyMasks();
    // The current files were written just now and fail this limit, while the copies from 2020
    // pass. That is why a.txt is expected to come from a.old.txt.
    if (c.ageWindow) scan.Age = GetAgeLimits(1, 1, EncodeDate(2021, 1, 1));
    TScanCounters counters;
    TFileTransferList list;
    // The slash at the end makes mid() below leave a path relative to the backup.
    const QString backup = dest + "/src/";
    scan.ScanBackupTree(backup, Target(), counters, list, false);
    QStringList got;
    for (int i = 0; i < list.Count(); ++i) {
      const TFileTransferInfo& e = list.GetFileTransferInfo(i);
      // The comparison minds the case, so A.txt stays out. Current files that failed the age
      // window are no longer ftFile and drop out as well.
      if (e.FType == ftFile && (e.FName().startsWith("a.") || e.FName().startsWith("c.")))
        got << "~/" + e.FDest.Path().mid(Target().size()) + " <= " + e.FSource.Path().mid(backup.size());
      // Files that fail the age window hold their place without counting.
      if (c.ageWindow && e.FName() == "top.txt") { EXPECT_EQ(e.FType, ftNone); }
    }
    got.sort();
    QStringList want = c.want;
    want.sort();
    EXPECT_EQ(got, want) << Lines(list, Target()).join("\n").toStdString();
    // The two security copies; the files that failed the window are not in the count.
    if (c.ageWindow) { EXPECT_EQ(counters.Added, 2); }
  }
}

// Three spellings show that the name is matched without regard to case; kept.txt shows that the
// scan did read the folder.
TEST_F(RestoreScan, TimeStampFilesAreNeverListed) {
  for (const char* name : {"$TimeStamp.vku", "$TIMESTAMP.VKU", "$timestamp.Vku"}) tmp.write(QString("b/") + name, "12345678");
  tmp.write("b/kept.txt", "k");
  TRestoreScan scan(prefs);
  TScanCounters counters;
  TFileTransferList list;
  scan.ScanBackupTree(tmp.file("b"), Target(), counters, list, true);
  EXPECT_EQ(Grouped(list, Target()), QStringList({"./ :: file|kept.txt|~/kept.txt||1"}));
}

// Answers password questions from a list; cancels when it runs out.
struct TPasswordScript : THeadlessPrompter {
  TPasswordScript() : THeadlessPrompter({}, nullptr) {}
  // Lets the scan put its questions, which InputPassword then answers from the list.
  bool CanAsk() const override { return true; }
  bool InputPassword(const QString&, const QString& prompt, QString& password) override {
    // Noted before the answer is looked up, so a question that ends in a cancel is counted too.
    asked << prompt;
    if (answers.isEmpty()) return false;
    password = answers.takeFirst();
    return true;
  }
  // Answers are used up from the front; Asked keeps the prompts in the order they came.
  QStringList answers, asked;
};

TEST_F(RestoreScan, AWrongZipPasswordIsAskedAgainAndACancelListsNothing) {
  MakeTree();
  const QString crypt =
      "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), "a secret phrase", 64, false) + "\n";
  // With the names encrypted, the archive cannot even be listed without the password, so the scan
  // itself has to ask.
  ASSERT_EQ(Backup(tmp.file("d"), "DestMode=4\nCompress=1\nEncryptFilenames=1\n" + crypt), 0);
  TPasswordScript prompts;
  prompts.answers = QStringList({"wrong", "a secret phrase"});
  TRestoreScan scan(prefs);
  scan.Prompts = &prompts;
  TScanCounters counters;
  TFileTransferList list;
  scan.ScanSingleZip(tmp.file("d"), "set.zip", counters, list, Target());
  // Stops the test on a wrong count, as both prompts are read by index below.
  ASSERT_EQ(prompts.asked.size(), 2) << Lines(list, Target()).join("\n").toStdString();
  EXPECT_TRUE(prompts.asked[0].startsWith("The zip archive \"set.zip\" \nhas encrypted filenames"));
  EXPECT_EQ(prompts.asked[1], "The password entered for\nset.zip\nis invalid! Please try again!");
  // The accepted phrase stays in the scan, not the first, wrong one.
  EXPECT_EQ(scan.CryptPwd, "a secret phrase");
  // Eight and not nine: the archive holds no link description.
  EXPECT_EQ(counters.Added, 8);

  // With no answers set, the first question is already a cancel, and no second one may follow.
  TPasswordScript cancel;
  TRestoreScan none(prefs);
  none.Prompts = &cancel;
  TFileTransferList empty;
  TScanCounters zero;
  none.ScanSingleZip(tmp.file("d"), "set.zip", zero, empty, Target());
  EXPECT_EQ(cancel.asked.size(), 1);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(zero.Added, 0);
}

// A folder's archive that cannot be read lists nothing of that folder, not
// even an older version, and is an error naming it; the folders below have
// archives of their own and still come.
TEST_F(RestoreScan, AnUnreadableArchiveIsAnErrorAndTheFoldersBelowStillCome) {
  MakeTree();
  ASSERT_EQ(Backup(tmp.file("d"), "DestMode=7\nCompress=1\n"), 0);
  const QString folder = tmp.file("d") + "/" + PathBelowDrive(tmp.file("src"));
  // The path is cut down to its part below the temporary folder, which write() expects. The file
  // starts with a zip signature, but no archive follows.
  tmp.write(folder.mid(tmp.path().size() + 1) + "/set.zip", QByteArray("PK\x03\x04") + " not what it claims");
  TRestoreScan scan(prefs);
  TScanCounters counters;
  TFileTransferList list;
  // The damage does not show here: the check lets the archive pass, and the scan reports it.
  ASSERT_EQ(scan.CheckZipPassword(folder, "set.zip"), 1);
  scan.ScanZipTree(folder, "set.zip", counters, list, QString(), Target());
  const QStringList lines = Lines(list, Target());
  ASSERT_GT(list.Count(), 3) << lines.join("\n").toStdString();
  // The error stands right after the two entries that head the list.
  EXPECT_EQ(list.GetFileType(2), ftError);
  ASSERT_EQ(scan.Errors.size(), 1);
  EXPECT_TRUE(scan.Errors[0].contains(folder + "/set.zip")) << scan.Errors[0].toStdString();
  EXPECT_EQ(list.Strings(2), scan.Errors[0]);
  // Only the folders below: nothing of the damaged archive's own folder.
  EXPECT_EQ(lines.filter("|~/sub/deeper/b.bin|").size(), 1) << lines.join("\n").toStdString();
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetFileType(i) == ftZipFile) {
      EXPECT_TRUE(list.GetFileTransferInfo(i).FDest.Path().startsWith(Target() + "sub/"));
    }
}

// A target file is surplus if the backup has neither the file itself nor a packed or encrypted
// form of it. The names in t are chosen so that each of these forms has its partner.
TEST_F(RestoreScan, TheTargetsSurplusFilesAreThoseTheBackupHoldsInNoForm) {
  tmp.write("b/a.txt.gze", "stored");
  tmp.write("b/p.zip", ZipBytes({{"p", "zip data"}}, 0x0080));
  tmp.write("b/two.zip", ZipBytes({{"two", "x"}, {"more", "y"}}, 0));  // no per-file zip
  tmp.write("b/plain.txt", "p");
  tmp.write("b/sub/deep.txt.enc", "e");
  // The content is not gzip data, yet sub/z is not expected as surplus: the name with its ending
  // is enough.
  tmp.write("b/sub/z.gz", "z");
  // The two link descriptions are not in the backup and still must not be listed, whatever the
  // case of their ending.
  for (const char* name : {"a.txt", "p", "two", "plain.txt", "surplus.txt", "x.vklink", "sub/deep.txt", "sub/z",
                           "sub/more.txt", "sub/y.VKLINK", "elsewhere/file.txt"})
    tmp.write(QString("t/") + name, "t");
  // A linked folder must not be entered, or elsewhere/file.txt would come a second time as
  // linked/file.txt and the count would be 5.
  ASSERT_EQ(RunShell("ln -s '" + tmp.file("t/elsewhere") + "' '" + tmp.file("t/linked") + "'"), 0);
  TRestoreScan scan(prefs);
  TFileTransferList list;
  int count = 0;
  scan.ScanDestForSync(tmp.file("b"), tmp.file("t"), count, list);
  QStringList surplus;
  // FDest is the surplus file in the target, FSource the place it would have in the backup, where
  // nothing is.
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetFileType(i) == ftFile)
      surplus << list.GetFileTransferInfo(i).FDest.Path().mid(tmp.path().size() + 1) + " <= " +
                     list.GetFileTransferInfo(i).FSource.Path().mid(tmp.path().size() + 1);
  surplus.sort();
  EXPECT_EQ(surplus, QStringList({"t/elsewhere/file.txt <= b/elsewhere/file.txt", "t/sub/more.txt <= b/sub/more.txt",
                                  "t/surplus.txt <= b/surplus.txt", "t/two <= b/two"}));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(list.GetFileType(0), ftRoot);
  EXPECT_EQ(list.Strings(1), tmp.file("t"));
}

TEST_F(RestoreScan, TheTargetScanStaysOnTheTargetsFileSystem) {
  tmp.write("b/kept.txt", "k");
  tmp.write("t/kept.txt", "t");
  tmp.write("t/own/surplus.txt", "t");
  // Mounted before other.txt is written, so that this file lies on the other file system and not
  // in the folder beneath the mount.
  TTmpfsMount mount(tmp.file("t/own/mnt"));
  if (!mount.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  tmp.write("t/own/mnt/other.txt", "o");
  TRestoreScan scan(prefs);
  TFileTransferList list;
  int count = 0;
  scan.ScanDestForSync(tmp.file("b"), tmp.file("t"), count, list);
  QStringList seen;
  for (int i = 0; i < list.Count(); ++i) seen << list.Strings(i);
  // Just own/surplus.txt: kept.txt is in the backup, and other.txt lies behind the mount point.
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(seen.contains("surplus.txt")) << seen.join(", ").toStdString();
  EXPECT_FALSE(seen.contains("other.txt")) << seen.join(", ").toStdString();
  // The mount point itself is left out as well, not just its files.
  EXPECT_FALSE(seen.contains("./own/mnt")) << seen.join(", ").toStdString();
}

TEST_F(RestoreScan, NewestVersionsAreChosenPerFolderAndExactName) {
  TFileTransferList list;
  // Only name, type and time differ between the entries, as these are what the choice depends on.
  const auto add = [&list](const QString& name, TFileType type, double time) {
    list.AddItem(name, type, name, "/t/" + name, TDateTime(time), 0, 0, 0, 0, false, false, false, true);
  };
  add("./", ftDir, 0);
  add("archive-1.zip", ftZipName, 0);
  add("A.txt", ftFile, 3);
  add("a.txt", ftFile, 1);
  add("archive-2.zip", ftZipName, 0);
  // Entry 5 beats entry 3, though an archive's name stands between them: the comparison runs over
  // all archives of a folder.
  add("a.txt", ftFile, 2);
  add("b.txt", ftFile, 5);
  add("b.txt", ftFile, 5);  // equal times: the first one
  add("./sub", ftDir, 0);
  add("a.txt", ftFile, 0.5);  // another folder: a file of its own
  SelectNewestVersions(list);
  QStringList selected;
  for (int i = 0; i < list.Count(); ++i)
    if (IsFileEntry(list.GetFileType(i)) && list.GetSelected(i)) selected << QString::number(i);
  // Positions in the order of the calls above, from 0. Entry 2, A.txt, is newer than both a.txt
  // but has another name, so 5 is still chosen; 9 is the oldest of all, but alone in its folder.
  EXPECT_EQ(selected, QStringList({"2", "5", "6", "9"}));
}

// A status window whose stop button is pressed once it showed StopAfter folders.
struct TStoppingStatus : StatusView {
  void ShowStatus(const QString&, const QString&, bool, int) override {}
  void SetStatus(const QString& text) override { folders << text; }
  void SetInfo(const QString& text) override { info = text; }
  // Becomes true as soon as enough folders were shown, that is, while the scan is at the last of
  // them.
  bool Stopped() const override { return folders.size() >= stopAfter; }
  void Close() override {}
  QStringList folders;
  QString info;
  // Far more folders than the test makes, so by default the scan runs to its end.
  qsizetype stopAfter = 1000;
};

TEST_F(RestoreScan, TheStatusWindowShowsTheScanAndStopsIt) {
  for (const char* name : {"b/one.txt", "b/two.txt", "b/sub/three.txt", "b/sub/deeper/four.txt"}) tmp.write(name, "x");
  TStoppingStatus status;
  TRestoreScan scan(prefs);
  scan.Status = &status;
  TScanCounters counters;
  TFileTransferList list;
  scan.ScanBackupTree(tmp.file("b"), Target(), counters, list, false);
  // A folder is shown before those below it, with a slash at the end.
  EXPECT_EQ(status.folders, QStringList({tmp.file("b/"), tmp.file("b/sub/"), tmp.file("b/sub/deeper/")}));
  EXPECT_EQ(status.info, "Found: 4 files");

  // Stopped in the second folder: nothing of it or below is listed.
  TStoppingStatus stopping;
  // The second folder shown is b/sub/, so the scan stops there.
  stopping.stopAfter = 2;
  scan.Status = &stopping;
  TScanCounters partial;
  TFileTransferList part;
  scan.ScanBackupTree(tmp.file("b"), Target(), partial, part, false);
  // one.txt and two.txt of the first folder.
  EXPECT_EQ(partial.Added, 2);
  // The folder's own entry was already in the list when the stop was noticed, so it is the last
  // one.
  EXPECT_EQ(part.GetFileType(part.Count() - 1), ftDir);
  EXPECT_EQ(part.Strings(part.Count() - 1), "./sub");
}

TEST_F(RestoreScan, OverwriteRuleOneWithAndWithoutSummerTime) {
  struct {
    int64_t newer;  // seconds the backup file is newer
    // Leaves out a difference of about one hour, give or take the tolerance of 2 seconds: 3598 and
    // 3602 are then not taken, 3597 and 3603 are. Without it 3602 is simply newer.
    bool dstIgnore;
    bool taken;
  } cases[] = {{2, false, false},    {3, false, true},     {3602, true, false}, {3602, false, true},
               {3603, true, true},   {3603, false, true},  {-5, false, false},  {-3605, true, false},
               {3598, true, false},  {3597, true, true}};
  // Just a base for the differences; its own value does not matter.
  const int64_t dest = 1714521600;
  for (const auto& c : cases) {
    EXPECT_EQ(OverwriteRuleTakes(orNewer, true, dest + c.newer, dest, 2, c.dstIgnore), c.taken)
        << c.newer << " " << c.dstIgnore;
    // With the second argument false the times play no part, so even the older files are taken.
    EXPECT_TRUE(OverwriteRuleTakes(orNewer, false, dest + c.newer, dest, 2, c.dstIgnore));
    // These two rules do not look at the times either, and give the same answer in every case.
    EXPECT_TRUE(OverwriteRuleTakes(orAll, true, dest + c.newer, dest, 2, c.dstIgnore));
    EXPECT_FALSE(OverwriteRuleTakes(orNone, true, dest + c.newer, dest, 2, c.dstIgnore));
  }
}

}  // namespace

namespace {

// A backup with one real drive folder, DrvR, and several things beside it that must not be taken
// for one. ResolveTargets has to find from the chosen folder alone where its files belong.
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
    // Stands in for the root of the file system, so the targets lie in the temporary folder.
    scan.RootDir = tmp.file("root");
  }
  // The destinations of the file entries, below the injected root.
  QStringList Dests() const {
    // RootDir has no slash at its end, so the paths that are left begin with one, as in
    // "/top.txt".
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
      if (IsFileEntry(list.GetFileType(i))) out << list.GetFileTransferInfo(i).FDest.Path().mid(scan.RootDir.size());
    out.sort();
    return out;
  }

  TTempDir tmp;
  // Declared before Scan, which is built from it; members are initialised in this order.
  TVkSettings prefs = FactorySettings();
  TRestoreScan scan{prefs};
  TScanCounters counters;
  TFileTransferList list;
  QString targets;
};

TEST_F(RestoreTarget, InsideADriveFolderRestoresBelowItsDrive) {
  // The drive folder is found above the chosen one, and the path between them is kept: DrvR/home/u
  // becomes home/u below the root.
  ASSERT_EQ(scan.ResolveTargets(rmFiles, tmp.file("b/DrvR/home/u"), QString(), "Drv?", false, counters, list, targets),
            1);
  EXPECT_EQ(targets, scan.RootDir + "/home/u/");
  ASSERT_GT(list.Count(), 0);
  // This list begins with the target found, where a plain scan begins with a root.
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
  // windows.txt, label.txt and loose.txt are missing, as they lie in no drive folder of this
  // system.
  EXPECT_EQ(Dests(), QStringList({"/home/u/f.txt", "/home/u/sub/g.txt", "/top.txt"}));
}

TEST_F(RestoreTarget, AFolderOnlyNamedLikeADriveFolderIsNone) {
  // A backup may lie below a folder whose name is like a drive folder's but
  // not the one a backup writes: its own drive folders still count.
  for (const char* parent : {"drv0", "DRVA", "drvr", "DrvR.old"}) {
    SCOPED_TRACE(parent);
    // A folder of its own for each parent, so the backups do not mix.
    TTempDir t;
    t.write(QString(parent) + "/bk/DrvR/top.txt", "t");
    t.write(QString(parent) + "/bk/drvr/lower.txt", "another case is no drive folder");
    // The list belongs to the fixture, and Dests reads all of it; without this the files of the
    // parent before would be counted again.
    list.Clear();
    TScanCounters c;
    ASSERT_EQ(scan.ResolveTargets(rmFiles, t.file(QString(parent) + "/bk"), QString(), "Drv?", false, c, list, targets),
              1);
    EXPECT_EQ(targets, scan.RootDir + "/");
    EXPECT_EQ(Dests(), QStringList({"/top.txt"}));
  }
}

TEST_F(RestoreTarget, ZipArchivesOutsideADriveFolderHaveNoTarget) {
  // 0 means that no target was found. It differs from -1 below, where the drive folder is there
  // but the archive is not.
  EXPECT_EQ(scan.ResolveTargets(rmZipPerDir, tmp.file("b/MYDISK"), "set.zip", "Drv?", false, counters, list, targets),
            0);
  EXPECT_EQ(scan.ResolveTargets(rmZipPerDir, tmp.file("b"), "set.zip", "Drv?", false, counters, list, targets), 0);
  // Checked before the next call, which gets the same list.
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
