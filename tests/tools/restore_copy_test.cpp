// The copy stage of a restore over lists the scans made of real backups:
// what it writes, and what it keeps when a file fails.
#include "tools/restore_copy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <cstdio>
#include <QDirIterator>
#include <QFileInfo>

#include "engine/core/prompter.h"
#include "engine/password_scrambler.h"
#include "run/drive_ids.h"
#include "foundation/path_utils.h"
#include "run/run_log.h"
#include "platform/temp_names.h"
#include "support/random_bytes.h"
#include "tools/restore_backup_fixture.h"
#include "tools/restore_scan.h"

namespace {

const char* kPhrase = "a secret phrase";

QString CryptLines(const char* pwd) {
  return "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), pwd, 64, false) + "\n";
}

struct stat Lstat(const QString& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.toUtf8().constData(), &st), 0) << path.toStdString();
  return st;
}

// The bytes of the file at a raw path ("<missing>" when it cannot be read).
QByteArray Bytes(const QByteArray& path) {
  FILE* f = fopen(path.constData(), "rb");
  if (!f) return "<missing>";
  QByteArray out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, qsizetype(n));
  fclose(f);
  return out;
}

// Every name below Dir, relative, sorted; links marked with "@".
QStringList Names(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    out << p.mid(dir.size()) + (QFileInfo(p).isSymLink() ? "@" : "");
  }
  out.sort();
  return out;
}

// Answers every question by stopping the run at the first progress report.
class TStopAtFirstStep : public TQuietProgressView {
 public:
  void SetStepProgress(int percent) override {
    if (percent > 0 && control && !stopped_) {
      stopped_ = true;
      control->CancelCopy(false);
    }
  }
  RunControl* control = nullptr;

 private:
  bool stopped_ = false;
};

// Counts the times the restored count is shown: once a batch when files are
// named in batches, once a file otherwise.
class TCountShows : public TQuietProgressView {
 public:
  void WriteStatus(int index, const QString& text) override {
    if (index == 0 && text.contains("restored")) ++shows;
  }
  int shows = 0;
};

// A backup's layout: the task lines that make it, and how the restore reads
// it (Folder or Archive below the backup's folder).
struct TLayout {
  const char* name;
  QString extra;
  int mode;
  QString folder;
  QString archive;
};

// A tmpfs of Size bytes mounted at Dir until the object goes (needs root).
class TTmpfsAt {
 public:
  TTmpfsAt(const QString& dir, const char* size) : dir_(dir.toUtf8()) {
    mkdir(dir_.constData(), 0755);
    mounted_ = mount("tmpfs", dir_.constData(), "tmpfs", 0, QByteArray("size=").append(size).constData()) == 0;
  }
  ~TTmpfsAt() {
    if (mounted_) umount2(dir_.constData(), MNT_DETACH);
  }
  TTmpfsAt(const TTmpfsAt&) = delete;
  TTmpfsAt& operator=(const TTmpfsAt&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  QByteArray dir_;
  bool mounted_ = false;
};

}  // namespace

class RestoreCopy : public TRestoreBackupFixture {
 protected:
  // Scans the backup Folder as Mode says into Target().
  void Scan(int mode, const QString& folder, const QString& archive, TFileTransferList& list, bool links = true,
            const QString& pwd = QString()) {
    TRestoreScan scan(prefs);
    scan.DefPwd = pwd;
    TScanCounters counters;
    if (mode == rmFiles) {
      scan.ScanBackupTree(folder, Target(), counters, list, links);
    } else if (mode == rmSingleZip) {
      scan.ScanSingleZip(folder, archive, counters, list, Target());
      notes = scan.Notes;
    } else {
      ASSERT_EQ(scan.CheckZipPassword(folder, archive), 1);
      scan.ScanZipTree(folder, archive, counters, list, QString(), Target());
      SelectNewestVersions(list);
    }
    keyMode = scan.KeyMode;
  }
  QStringList notes;  // the scan's lines for the log
  // Backs up the tree with the task lines Extra into a folder of its own,
  // empties the target and scans Folder or Archive of that backup as Mode
  // says; the backup's folder.
  QString BackupAndScan(const QString& extra, int mode, const QString& folder, const QString& archive,
                        TFileTransferList& list, bool links = false) {
    const QString dest = tmp.file(QString("d%1").arg(backups++));
    EXPECT_EQ(Backup(dest, extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    EXPECT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
    Scan(mode, dest + "/" + folder, archive, list, links, kPhrase);
    return dest;
  }
  // Runs the copy stage; the log's lines.
  QStringList Restore(TFileTransferList& list, TRestoreCopyOptions options, const QString& pwd = QString(),
                      ProgressView* progress = nullptr) {
    TRunLog log(prefs);
    const QString logName = tmp.file("restore.log");
    EXPECT_EQ(log.OpenLogFile(logLevel | pmSummary, logName, false), 0);
    TRestoreCopy copy(prefs, log);
    copy.Options = options;
    copy.DefPwd = pwd;
    copy.KeyMode = keyMode;
    copy.Progress = progress;
    copy.Prompts = prompts;
    if (auto* stop = dynamic_cast<TStopAtFirstStep*>(progress)) stop->control = &copy;
    restored = warnings = errors = 0;
    copy.RestoreFileList(list, restored, warnings, errors);
    log.CloseLogFile();
    const QStringList lines = QString::fromUtf8(ReadWholeFile(logName)).split(u'\n');
    QFile::remove(logName);
    return lines;
  }
  static QStringList ErrorLines(const QStringList& log) { return log.filter(QRegularExpression("^  \\*\\*\\* \\(\\d+\\) R: ")); }
  // The selected encrypted files of List.
  static int EncryptedFiles(const TFileTransferList& list) {
    int files = 0;
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetFileType(i) == ftFile && list.GetSelected(i) && list.GetFileTransferInfo(i).Encrypted) ++files;
    return files;
  }

  Prompter* prompts = nullptr;  // who answers the password questions
  int keyMode = 0;
  int backups = 0;
  int logLevel = 2;
  int restored = 0, warnings = 0, errors = 0;
};

TEST_F(RestoreCopy, EveryLayoutAndKindGivesBackTheSourceTree) {
  MakeTree();
  // A folder that holds only folders.
  tmp.write("src/only/inner/x.txt", "inner");
  ASSERT_EQ(chmod(tmp.file("src/A.txt").toUtf8().constData(), 0444), 0);
  ASSERT_EQ(chmod(tmp.file("src/top.txt").toUtf8().constData(), 0640), 0);
  ASSERT_EQ(RunShell("touch -d '2021-03-04 05:06:07' '" + tmp.file("src/top.txt") + "' '" +
                     tmp.file("src/sub/deeper/b.bin") + "'"),
            0);
  const QString src = PathBelowDrive(tmp.file("src"));
  struct {
    const char* name;
    QString extra;
    int mode;
    QString folder;
    QString archive;
    bool links;     // link files restored as links
    int timeSlack;  // seconds: archives hold DOS times
    bool fullMode;  // the whole mode comes back with "File permissions"
  } cases[] = {
      {"copies", "DestMode=0\nCompress=0\n", rmFiles, "DrvR/" + src, "", true, 0, true},
      {"gzip", "DestMode=1\nCompress=1\n", rmFiles, src, "", false, 0, false},
      {"zip per file", "DestMode=2\nCompress=1\nCompressAsZip=1\n", rmFiles, "", "", true, 2, false},
      // The encrypted file's header rounds its time to a whole second.
      {"encrypted", "DestMode=3\nCompress=0\n" + CryptLines(kPhrase), rmFiles, "src", "", true, 1, false},
      {"gzip encrypted", "DestMode=3\nCompress=1\n" + CryptLines(kPhrase), rmFiles, "src", "", true, 1, false},
      {"one archive", "DestMode=5\nCompress=1\n", rmSingleZip, "", "src.zip", false, 2, false},
      {"one encrypted archive", "DestMode=5\nCompress=1\n" + CryptLines(kPhrase), rmSingleZip, "", "src.zip", false,
       2, false},
      {"archives per folder", "DestMode=7\nCompress=1\n", rmZipPerDir, src, "set.zip", false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileTransferList list;
    const QString dest = BackupAndScan(c.extra, c.mode, c.folder, c.archive, list, c.links);
    ASSERT_FALSE(HasFailure());
    // A cut-off restore of this user's left temporary files and a folder in
    // the making (where no file of the restore goes) of the guard's sealed
    // form in the folders it writes, and its journal is lost: they go. The
    // user's own names of that form without the seal stay, as do one of
    // another user's and names of another form.
    const QStringList leftovers = {QString::fromLatin1(NewTempName()),
                                   "sub/deeper/" + QString::fromLatin1(NewTempName())};
    const QStringList users = {".vaultkeep-abc123.tmp", "sub/deeper/.vaultkeep-Z9z9Z9.tmp"};
    for (const QString& name : users) ASSERT_FALSE(IsSealedTempName(name.section('/', -1).toLatin1()));
    const QStringList others = {".vaultkeep-abc12.tmp", "sub/.vaultkeep-abc123.tmp.txt", "sub/deeper/x.tmp"};
    for (const QString& name : leftovers) tmp.write("target/" + name, "left by a cut");
    for (const QString& name : users + others) tmp.write("target/" + name, "the user's");
    QStringList kept = users;
    if (::geteuid() == 0) {
      kept << "sub/" + QString::fromLatin1(NewTempName());
      tmp.write("target/" + kept.back(), "the user's");
      ASSERT_EQ(::lchown(tmp.file("target/" + kept.back()).toUtf8().constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(QDir().mkpath(tmp.file("target/only/" + QString::fromLatin1(NewTempName()))));
    TRestoreCopyOptions options;
    options.Mode = c.mode;
    options.EmptyDirs = true;
    options.Permissions = true;
    options.Links = c.links;
    const QStringList log = Restore(list, options, kPhrase);
    EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
    EXPECT_EQ(warnings, 0) << log.join("\n").toStdString();

    for (const char* rel : {"top.txt", "A.txt", "a.txt", "noext", "empty.txt", "sub/c.doc", "sub/deeper/b.bin",
                            "caf\351.txt"}) {
      SCOPED_TRACE(rel);
      // Archives per folder hold no empty file.
      if (c.mode == rmZipPerDir && qstrcmp(rel, "empty.txt") == 0) continue;
      const QByteArray s = (tmp.path() + "/src/").toUtf8() + rel, d = Target().toUtf8() + rel;
      EXPECT_EQ(Bytes(d), Bytes(s)) << log.join("\n").toStdString();
      struct stat ss {}, ds {};
      ASSERT_EQ(lstat(s.constData(), &ss), 0);
      ASSERT_EQ(lstat(d.constData(), &ds), 0);
      EXPECT_LE(std::llabs(ss.st_mtime - ds.st_mtime), c.timeSlack);
      EXPECT_EQ(ss.st_mode & S_IWUSR, ds.st_mode & S_IWUSR);
      // The backup's copy holds the mode it recorded (narrowed where the
      // source's folders were private).
      if (c.fullMode) {
        const int at = list.IndexOfDestFile(Target() + QString::fromUtf8(rel));
        if (at >= 0) {
          EXPECT_EQ(Lstat(list.GetFileTransferInfo(at).FSource).st_mode & 07777, ds.st_mode & 07777);
        }
        EXPECT_EQ(ss.st_mode & 0700, ds.st_mode & 0700);
      }
      // Never more open than the backup's file or archive.
      if (c.mode == rmFiles) {
        EXPECT_EQ(ds.st_mode & ~ss.st_mode & 0077, 0u);
      }
    }
    if (c.links) {
      const QFileInfo link(Target() + "dirlink");
      EXPECT_TRUE(link.isSymLink());
      EXPECT_EQ(link.symLinkTarget(), Target() + "sub");
      EXPECT_FALSE(QFileInfo::exists(Target() + "dirlink.vklink"));
    }
    // No file of the guard's own is left behind, and nothing else goes.
    const QStringList names = Names(Target());
    kept.sort();
    EXPECT_EQ(names.filter(QRegularExpression("(^|/)\\.vaultkeep-\\w{6}\\.tmp$")), kept)
        << names.join("\n").toStdString();
    for (const QString& name : kept + others)
      EXPECT_EQ(ReadWholeFile(Target() + name), "the user's") << name.toStdString();
  }
}

// A file that fails - wrong fixed password, damaged data, a packed file
// that became a user's gzip file after the scan, cancel, full disk - leaves
// the file already at its destination as it was and no new name.
TEST_F(RestoreCopy, AFailedFileKeepsTheDestinationFile) {
  MakeTree();
  const QByteArray big = RandomBytes(3 << 20, 63);
  tmp.write("src/big.bin", big);
  // Several progress reports per file.
  prefs.CopySettings.BufferSize = 64 * 1024;
  const QString src = PathBelowDrive(tmp.file("src"));
  enum TFault { fNone, fFlip, fForeign, fCancel, fFull };
  struct {
    const char* name;
    QString extra;
    int mode;
    QString folder;
    QString archive;
    QString pwd;  // the task's fixed password at the restore
    TFault fault;
  } cases[] = {
      {"wrong password, gzip encrypted", "DestMode=3\nCompress=1\n" + CryptLines(kPhrase), rmFiles, "src", "", "wrong",
       fNone},
      {"wrong password, encrypted", "DestMode=3\nCompress=0\n" + CryptLines(kPhrase), rmFiles, "src", "", "wrong",
       fNone},
      {"wrong password, archive entry", "DestMode=5\nCompress=1\n" + CryptLines(kPhrase), rmSingleZip, "", "src.zip",
       "wrong", fNone},
      {"flipped byte, gzip", "DestMode=1\nCompress=1\n", rmFiles, src, "", "", fFlip},
      {"gzip's own file in place of ours", "DestMode=1\nCompress=1\n", rmFiles, src, "", "", fForeign},
      {"cancel", "DestMode=0\nCompress=0\n", rmFiles, "DrvR/" + src, "", "", fCancel},
      {"full disk", "DestMode=0\nCompress=0\n", rmFiles, "DrvR/" + src, "", "", fFull},
  };
  const QByteArray old = "the file that was at the destination";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileTransferList list;
    const QString dest = BackupAndScan(c.extra, c.mode, c.folder, c.archive, list);
    ASSERT_FALSE(HasFailure());
    // Only the large file is restored.
    const int at = list.IndexOfDestFile(Target() + "big.bin");
    ASSERT_GE(at, 0);
    for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, i == at);
    if (c.fault == fFlip) {
      const QByteArray stored = list.GetFileTransferInfo(at).FSource.Path().toUtf8();
      QByteArray bytes = Bytes(stored);
      bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
      FILE* f = fopen(stored.constData(), "wb");
      ASSERT_TRUE(f);
      ASSERT_EQ(fwrite(bytes.constData(), 1, size_t(bytes.size()), f), size_t(bytes.size()));
      fclose(f);
    }
    if (c.fault == fForeign) {
      const QString stored = list.GetFileTransferInfo(at).FSource;
      ASSERT_EQ(RunShell("gzip -c '" + tmp.file("src/top.txt") + "' > '" + stored + "'"), 0);
    }
    std::unique_ptr<TTmpfsAt> disk;
    if (c.fault == fFull) {
      disk = std::make_unique<TTmpfsAt>(tmp.file("target"), "1m");
      if (!disk->Mounted()) {
        EXPECT_NE(geteuid(), 0u) << "mounting a tmpfs failed as root";
        continue;  // needs root
      }
    }
    tmp.write("target/big.bin", old);
    const QStringList before = Names(Target());
    TStopAtFirstStep stop;
    TRestoreCopyOptions options;
    options.Mode = c.mode;
    const QStringList log = Restore(list, options, c.pwd, c.fault == fCancel ? &stop : nullptr);

    EXPECT_EQ(Bytes((Target() + "big.bin").toUtf8()), old);
    EXPECT_EQ(Names(Target()), before);
    EXPECT_EQ(warnings, 0);
    const QStringList entries = ErrorLines(log);
    if (c.fault == fCancel) {
      // Stopped by the user: nothing counted, no entry.
      EXPECT_EQ(restored, 0);
      EXPECT_EQ(errors, 0);
      EXPECT_TRUE(entries.isEmpty()) << log.join("\n").toStdString();
    } else {
      EXPECT_EQ(errors, 1);
      ASSERT_EQ(entries.size(), 1) << log.join("\n").toStdString();
      EXPECT_TRUE(entries[0].contains(Target() + "big.bin")) << entries[0].toStdString();
    }
    disk.reset();
  }
}

// Entries of one archive extracted side by side end as they would one after
// the other: a damaged entry in the middle fails alone, by its name, with no
// name of its own left; the later of two entries of one name wins; an entry
// below one that became a file fails, as its folder does.
TEST_F(RestoreCopy, EntriesExtractedSideBySideEndAsInTheArchivesOrder) {
  const QString zip = tmp.file("z/all.zip");
  const char* script = R"(
import random, sys, zipfile
r = random.Random(5)
path, ref = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(40):
        data = bytes(r.getrandbits(8) for _ in range(20000 + 700 * i)) + b'text' * 5000
        z.writestr('m%02d.bin' % i, data)
        open('%s/m%02d.bin' % (ref, i), 'wb').write(data)
    z.writestr('dup.txt', b'one')
    z.writestr('dup.txt', b'two')
    z.writestr('x', b'a file named x')
    z.writestr('x/y.txt', b'below a file')
    info = z.getinfo('m20.bin')
data = bytearray(open(path, 'rb').read())
at = info.header_offset + 30 + len(info.filename) + info.compress_size // 2
data[at] ^= 0x55
open(path, 'wb').write(data)
)";
  ASSERT_EQ(RunShell("mkdir -p '" + tmp.file("z") + "' '" + tmp.file("ref") + "' && python3 -W ignore -c \"$(cat <<'PYEOF'\n" +
                     QString::fromUtf8(script) + "PYEOF\n)\" '" + zip + "' '" + tmp.file("ref") + "'"),
            0);
  TFileTransferList list;
  Scan(rmSingleZip, tmp.file("z"), "all.zip", list);
  ASSERT_FALSE(HasFailure());
  TRestoreCopyOptions options;
  options.Mode = rmSingleZip;
  const QStringList log = Restore(list, options);
  const QStringList entries = ErrorLines(log);
  ASSERT_EQ(entries.size(), 3) << log.join("\n").toStdString();
  EXPECT_TRUE(entries[0].contains(Target() + "m20.bin")) << entries[0].toStdString();
  EXPECT_TRUE(entries[1].contains("Error creating directory: \"" + Target() + "x/\"")) << entries[1].toStdString();
  EXPECT_TRUE(entries[2].contains(Target() + "x/y.txt")) << entries[2].toStdString();
  EXPECT_EQ(errors, 2);
  for (int i = 0; i < 40; ++i) {
    const QByteArray name = QString("m%1.bin").arg(i, 2, 10, QChar('0')).toUtf8();
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(Bytes(Target().toUtf8() + name), i == 20 ? QByteArray("<missing>") : Bytes(tmp.file("ref/").toUtf8() + name));
  }
  EXPECT_EQ(Bytes(Target().toUtf8() + "dup.txt"), "two");
  EXPECT_EQ(notes, QStringList{"An entry of the same name before it is replaced: \"dup.txt\""});
  EXPECT_EQ(Bytes(Target().toUtf8() + "x"), "a file named x");
  EXPECT_TRUE(Names(Target()).filter(".vaultkeep-").isEmpty()) << Names(Target()).join("\n").toStdString();
}

// Folder entries as Java's jar and ZipOutputStream write them, deflated with
// an empty body, are folders: the files in them come back.
TEST_F(RestoreCopy, ADeflatedFolderEntryOfAForeignArchiveIsAFolder) {
  const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, data in (('META-INF/', b''), ('META-INF/MANIFEST.MF', b'Manifest-Version: 1.0\r\n'),
                       ('lib/', b''), ('lib/deep/', b''), ('lib/deep/a.class', b'\xca\xfe\xba\xbe' * 50)):
        info = zipfile.ZipInfo(name, (2020, 5, 6, 7, 8, 10))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o40755 << 16 | 0x10 if name.endswith('/') else 0o644 << 16
        z.writestr(info, data)
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    assert not i.filename.endswith('/') or i.compress_size == 2, i
)";
  const QString zip = tmp.file("z/app.jar");
  ASSERT_EQ(RunShell("mkdir -p '" + tmp.file("z") + "' && python3 -c \"$(cat <<'PYEOF'\n" + QString::fromUtf8(script) +
                     "PYEOF\n)\" '" + zip + "'"),
            0);
  TFileTransferList list;
  Scan(rmSingleZip, tmp.file("z"), "app.jar", list);
  ASSERT_FALSE(HasFailure());
  TRestoreCopyOptions options;
  options.Mode = rmSingleZip;
  options.EmptyDirs = true;
  const QStringList log = Restore(list, options);
  EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
  EXPECT_EQ(Bytes(Target().toUtf8() + "META-INF/MANIFEST.MF"), "Manifest-Version: 1.0\r\n");
  EXPECT_EQ(Bytes(Target().toUtf8() + "lib/deep/a.class"), QByteArray("\xca\xfe\xba\xbe").repeated(50));
  EXPECT_TRUE(QFileInfo(Target() + "lib").isDir());
}

// At log level 3 each file has its action, sizes and both time stamps.
// Small files are named in batches, also with "File permissions": more files
// than a batch holds come back whole, with their times and read-only bit (and
// the mode, ACL and owner of the backup's files), a file at a destination
// gives way, the log names them in the list's order, and with few
// descriptors left the batches stay within them.
TEST_F(RestoreCopy, SmallFilesNamedInBatchesComeBackWithinTheDescriptorLimit) {
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i)
    tmp.write(QString("src/d%1/f%2.txt").arg(i % 3).arg(i, 3, 10, QChar('0')), RandomBytes(i * 37, unsigned(i)));
  ASSERT_EQ(RunShell("cd '" + tmp.file("src") + "' && touch -d '2021-03-04 05:06:07' d0/* && chmod 0444 d1/f001.txt"),
            0);
  TFileTransferList list;
  BackupAndScan("DestMode=0\nCompress=0\n", rmFiles, "DrvR/" + PathBelowDrive(tmp.file("src")), "", list);
  ASSERT_FALSE(HasFailure());
  QStringList order;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetFileType(i) == ftFile && list.GetSelected(i)) order << list.GetFileTransferInfo(i).FDest;
  ASSERT_EQ(order.size(), kFiles);
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  const int open = int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
  // Permissions of some backup files that only "File permissions" brings back.
  const auto backupFile = [&](const QString& rel) {
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetFileTransferInfo(i).FDest == Target() + rel) return QString(list.GetFileTransferInfo(i).FSource);
    ADD_FAILURE() << rel.toStdString();
    return QString();
  };
  ASSERT_EQ(RunShell("chmod 0640 '" + backupFile("d0/f003.txt") + "' && chmod 0604 '" + backupFile("d1/f004.txt") +
                     "' && setfacl -m u:4321:rw '" + backupFile("d2/f005.txt") + "'"),
            0);
  const bool root = geteuid() == 0;
  if (root) { ASSERT_EQ(::chown(backupFile("d1/f004.txt").toUtf8().constData(), 4321, 4322), 0); }
  // Descriptors to spare: few (a batch of one file), and enough for full
  // batches of 40 written out on the helper thread while the next is copied.
  for (const auto& [spare, permissions] : {std::pair{40, false}, {128 + 8 * 40, false}, {128 + 8 * 40, true}}) {
    SCOPED_TRACE(spare + 10000 * permissions);
    ASSERT_TRUE(QDir(Target()).removeRecursively());
    tmp.write("target/d2/f002.txt", "the file that was at the destination");
    struct rlimit few = was;
    few.rlim_cur = rlim_t(open + spare);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    TRestoreCopyOptions options;
    options.Permissions = permissions;
    TCountShows shows;
    const QStringList log = Restore(list, options, QString(), &shows);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
    if (spare > 40) { EXPECT_LT(shows.shows, kFiles / 4) << "not named in batches"; }
    if (permissions) {
      EXPECT_EQ(Lstat(Target() + "d0/f003.txt").st_mode & 07777, 0640u);
      EXPECT_EQ(Lstat(Target() + "d1/f004.txt").st_mode & 07777, 0604u);
      if (root) { EXPECT_EQ(Lstat(Target() + "d1/f004.txt").st_uid, 4321u); }
      if (root) { EXPECT_EQ(Lstat(Target() + "d1/f004.txt").st_gid, 4322u); }
      QByteArray acl;
      RunShell("getfacl -c '" + Target() + "d2/f005.txt'", &acl);
      EXPECT_TRUE(acl.contains("user:4321:rw-")) << acl.toStdString();
    }
    EXPECT_EQ(errors, 0) << ErrorLines(log).join("\n").toStdString();
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(restored, kFiles);
    QStringList named;
    for (const QString& line : log)
      if (const qsizetype at = line.indexOf("Restored: "); at >= 0) named << line.mid(at + 10).trimmed();
    EXPECT_EQ(named, order);
    EXPECT_EQ(RunShell("diff -r '" + tmp.file("src") + "' '" + Target() + "'"), 0);
    for (const char* rel : {"d0/f000.txt", "d0/f297.txt", "d1/f001.txt", "d2/f002.txt"}) {
      SCOPED_TRACE(rel);
      const struct stat ss = Lstat(tmp.file("src/") + rel), ds = Lstat(Target() + rel);
      EXPECT_EQ(ss.st_mtime, ds.st_mtime);
      EXPECT_EQ(ss.st_mode & 0222, ds.st_mode & 0222);
    }
    EXPECT_TRUE(Names(Target()).filter(".vaultkeep-").isEmpty());
  }
}

TEST_F(RestoreCopy, LevelThreeLogsTheActionAndBothFiles) {
  MakeTree();
  const QString dest = tmp.file("d");
  ASSERT_EQ(Backup(dest, "DestMode=3\nCompress=1\n" + CryptLines(kPhrase)), 0);
  TFileTransferList list;
  Scan(rmFiles, dest + "/src", "", list, false, kPhrase);
  tmp.write("target/top.txt", "older");
  ASSERT_EQ(RunShell("touch -d '2020-01-02 03:04:05' '" + Target() + "top.txt'"), 0);
  logLevel = 3;
  const QStringList log = Restore(list, TRestoreCopyOptions(), kPhrase);
  EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
  const int top = list.IndexOfDestFile(Target() + "top.txt");
  ASSERT_GE(top, 0);
  const QString action = "Uncompressing and decrypting of \"" + list.GetFileTransferInfo(top).FSource + "\" (3 B) to \"" +
                         Target() + "top.txt\"";
  const int at = log.indexOf(QRegularExpression(".*" + QRegularExpression::escape(action) + "\r?$"));
  ASSERT_GE(at, 0) << log.join("\n").toStdString();
  EXPECT_TRUE(log[at + 1].contains(QRegularExpression(" -> \\S* ?2020-01-02 03:04:05\r?$"))) << log[at + 1].toStdString();
  // A file that was not there.
  EXPECT_TRUE(log.filter(QRegularExpression(" -> not present\r?$")).size() > 1) << log.join("\n").toStdString();
}

// Without "File permissions" a restored file is as open as the backup's file
// (or archive) that held it, never more; a file it replaces keeps no wider
// mode than that.
TEST_F(RestoreCopy, AFileIsNoMoreOpenThanItsBackupFile) {
  MakeTree();
  const QString src = PathBelowDrive(tmp.file("src"));
  const TLayout cases[] = {
      {"copies", "DestMode=0\nCompress=0\n", rmFiles, "DrvR/" + src, ""},
      {"gzip", "DestMode=1\nCompress=1\n", rmFiles, src, ""},
      {"zip per file", "DestMode=2\nCompress=1\nCompressAsZip=1\n", rmFiles, "", ""},
      {"encrypted", "DestMode=3\nCompress=0\n" + CryptLines(kPhrase), rmFiles, "src", ""},
      {"one archive", "DestMode=5\nCompress=1\n", rmSingleZip, "", "src.zip"},
  };
  // The stored file's mode, the mode of a file already at the destination
  // (0: none), the restored file's mode.
  const struct {
    const char* rel;
    mode_t stored, existing, restored;
  } files[] = {
      {"top.txt", 0640, 0, 0640},
      {"noext", 0604, 0, 0604},
      {"sub/c.doc", 0600, 0, 0600},
      {"a.txt", 0600, 0666, 0600},
      {"A.txt", 0644, 0600, 0600},
  };
  const mode_t archiveMode = 0640;
  const mode_t mask = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileTransferList list;
    const QString dest = BackupAndScan(c.extra, c.mode, c.folder, c.archive, list);
    ASSERT_FALSE(HasFailure());
    if (c.mode != rmFiles) {
      ASSERT_EQ(chmod((dest + "/" + c.archive).toUtf8().constData(), archiveMode), 0);
    }
    for (const auto& f : files) {
      const int at = list.IndexOfDestFile(Target() + f.rel);
      ASSERT_GE(at, 0) << f.rel;
      if (c.mode == rmFiles) {
        ASSERT_EQ(chmod(list.GetFileTransferInfo(at).FSource.Path().toUtf8().constData(), f.stored), 0) << f.rel;
      }
      if (f.existing != 0) {
        tmp.write("target/" + QString(f.rel), "was there");
        ASSERT_EQ(chmod((Target() + f.rel).toUtf8().constData(), f.existing), 0);
      }
    }
    TRestoreCopyOptions options;
    options.Mode = c.mode;
    const QStringList log = Restore(list, options, kPhrase);
    EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
    for (const auto& f : files) {
      SCOPED_TRACE(f.rel);
      const mode_t got = Lstat(Target() + f.rel).st_mode & 07777;
      if (c.mode == rmFiles) {
        EXPECT_EQ(got, f.restored);
      } else {
        // An archive's entry holds its file's mode, whatever the archive's
        // own; a file it replaces passes on no wider one.
        const mode_t source = Lstat(tmp.file("src/") + f.rel).st_mode & 0777;
        if (f.existing != 0)
          EXPECT_EQ(got & ~(source & f.existing), 0u);
        else
          EXPECT_EQ(got, source);
      }
    }
  }
  umask(mask);
}

// A run that cannot ask fails every encrypted file without a password with
// an entry saying so, and goes on with the next.
TEST_F(RestoreCopy, WithoutAPasswordAQuietRunFailsEachEncryptedFile) {
  MakeTree();
  const TLayout cases[] = {
      {"gzip encrypted", "DestMode=3\nCompress=1\n" + CryptLines(kPhrase), rmFiles, "src", ""},
      {"encrypted", "DestMode=3\nCompress=0\n" + CryptLines(kPhrase), rmFiles, "src", ""},
      {"one encrypted archive", "DestMode=5\nCompress=1\n" + CryptLines(kPhrase), rmSingleZip, "", "src.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileTransferList list;
    const QString dest = BackupAndScan(c.extra, c.mode, c.folder, c.archive, list);
    ASSERT_FALSE(HasFailure());
    const int files = EncryptedFiles(list);
    ASSERT_GE(files, 7);
    TRestoreCopyOptions options;
    options.Mode = c.mode;
    const QStringList log = Restore(list, options);
    EXPECT_EQ(errors, files);
    EXPECT_EQ(ErrorLines(log).size(), files) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("Not restored, a password is needed: \"").size(), files) << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter("Decryption failed").isEmpty()) << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter("Skipped: ").isEmpty());
    // No file came back, not even part of one.
    for (const QString& name : Names(Target())) EXPECT_TRUE(QFileInfo(Target() + name).isDir()) << name.toStdString();
  }
}

// A user who answers the password questions in turn: Skip, Cancel or a password.
class TPasswordAnswers : public THeadlessPrompter {
 public:
  TPasswordAnswers() : THeadlessPrompter({}, nullptr) {}
  bool CanAsk() const override { return true; }
  TModalResult InputPasswordOrSkip(const QString&, const QString& prompt, QString& password) override {
    Asked << prompt;
    if (Answers.isEmpty()) return mrCancel;
    const QString a = Answers.takeFirst();
    if (a == "<skip>") return mrYes;
    if (a == "<cancel>") return mrCancel;
    password = a;
    return mrOk;
  }
  QStringList Answers, Asked;
};

// Skip at the password question passes over that one file, counted and
// logged as skipped, and the next file is asked for again; Cancel stops the
// run at that file.
TEST_F(RestoreCopy, SkipAtThePasswordQuestionPassesOverOneFile) {
  MakeTree();
  const TLayout layouts[] = {
      {"encrypted", "DestMode=3\nCompress=0\n" + CryptLines(kPhrase), rmFiles, "src", ""},
      {"one encrypted archive", "DestMode=5\nCompress=1\n" + CryptLines(kPhrase), rmSingleZip, "", "src.zip"},
  };
  for (const auto& c : layouts) {
    for (const bool cancel : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (cancel ? ", cancel" : ", skip"));
      TFileTransferList list;
      BackupAndScan(c.extra, c.mode, c.folder, c.archive, list);
      ASSERT_FALSE(HasFailure());
      const int files = EncryptedFiles(list);
      ASSERT_GE(files, 7);
      TPasswordAnswers user;
      user.Answers = {cancel ? "<cancel>" : "<skip>", kPhrase};
      prompts = &user;
      TRestoreCopyOptions options;
      options.Mode = c.mode;
      const QStringList log = Restore(list, options);
      prompts = nullptr;
      EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
      EXPECT_TRUE(ErrorLines(log).isEmpty()) << log.join("\n").toStdString();
      const QStringList skipped = log.filter("      Skipped: ");
      ASSERT_EQ(skipped.size(), 1) << log.join("\n").toStdString();
      const QString skippedFile = skipped[0].trimmed().mid(QString("Skipped: ").size());
      EXPECT_FALSE(QFileInfo::exists(skippedFile)) << skippedFile.toStdString();
      EXPECT_EQ(user.Asked.size(), cancel ? 1 : 2) << user.Asked.join("\n").toStdString();
      EXPECT_EQ(restored, cancel ? 0 : files - 1) << log.join("\n").toStdString();
      EXPECT_EQ(log.filter("      Restored: ").size(), cancel ? 0 : files - 1);
    }
  }
}

// With "File permissions" a plain copy comes back with its whole mode, owner,
// group and ACL (root only), and with "Restore empty directories" an empty
// folder comes back with its mode.
TEST_F(RestoreCopy, FilePermissionsAndEmptyFoldersComeBack) {
  if (geteuid() != 0) GTEST_SKIP() << "owners and groups are given only by root";
  MakeTree();
  const QString top = tmp.file("src/top.txt");
  ASSERT_EQ(RunShell("chown 1234:2345 '" + top + "' && chmod 0640 '" + top + "' && setfacl -m u:1235:r '" + top + "'"),
            0);
  QByteArray acl;
  ASSERT_EQ(RunShell("getfacl -cnp '" + top + "'", &acl), 0);
  ASSERT_TRUE(acl.contains("user:1235:r--")) << acl.constData();
  const QString dest = tmp.file("d");
  ASSERT_EQ(Backup(dest, "DestMode=0\nCompress=0\nCopyPermissions=1\nEmptyDirs=0\n"), 0)
      << ReadWholeFile(tmp.file("run.log")).toStdString();
  // The folder's mode as the backup's folder holds it.
  const QString backup = dest + "/DrvR" + tmp.file("src");
  ASSERT_EQ(chmod((backup + "/emptydir").toUtf8().constData(), 0750), 0);
  TFileTransferList list;
  Scan(rmFiles, backup, "", list);
  TRestoreCopyOptions options;
  options.EmptyDirs = true;
  options.Permissions = true;
  const QStringList log = Restore(list, options);
  EXPECT_EQ(errors + warnings, 0) << log.join("\n").toStdString();

  const struct stat restored = Lstat(Target() + "top.txt");
  EXPECT_EQ(restored.st_uid, 1234u);
  EXPECT_EQ(restored.st_gid, 2345u);
  QByteArray restoredAcl;
  ASSERT_EQ(RunShell("getfacl -cnp '" + Target() + "top.txt'", &restoredAcl), 0);
  EXPECT_EQ(restoredAcl, acl);
  EXPECT_EQ(Lstat(Target() + "top.txt").st_mode & 07777, Lstat(top).st_mode & 07777);
  const struct stat folder = Lstat(Target() + "emptydir");
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 07777, 0750u);
}

// Nobody plants a pipe at a name that root restores into a folder nobody may
// write, and reads from it - at once, or only when the run still waits
// after a long deadline. The pipe is replaced by the restored file; nothing
// of the file reaches it and the run never waits for a reader.
TEST_F(RestoreCopy, APipePlantedAtARestoredNameIsReplacedNeverWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as nobody";
  const QByteArray secret = "SECRET root-only content\n";
  tmp.write("src/secret.txt", secret);
  ASSERT_EQ(chmod(tmp.file("src/secret.txt").toUtf8().constData(), 0600), 0);
  const QString src = PathBelowDrive(tmp.file("src"));
  const TLayout layouts[] = {
      {"copies", "DestMode=0\nCompress=0\n", rmFiles, "DrvR/" + src, ""},
      {"gzip", "DestMode=1\nCompress=1\n", rmFiles, src, ""},
      {"encrypted", "DestMode=3\nCompress=0\n" + CryptLines(kPhrase), rmFiles, "src", ""},
  };
  for (const TLayout& c : layouts) {
    for (const bool readsAtOnce : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (readsAtOnce ? ", reader" : ", no reader"));
      TFileTransferList list;
      BackupAndScan(c.extra, c.mode, c.folder, c.archive, list);
      ASSERT_FALSE(HasFailure());
      const int at = list.IndexOfDestFile(Target() + "secret.txt");
      ASSERT_GE(at, 0);
      for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, i == at);
      ASSERT_EQ(RunShell("mkdir -p '" + Target() + "' && chmod 0777 '" + Target() + "'"), 0);
      // Nobody's process makes the pipe in the folder it is handed, says so,
      // reads until the restore is over (its end of Done closes) and reports
      // what came and whether it had to open the pipe to free a waiting run.
      int ready[2], done[2], report[2];
      ASSERT_EQ(pipe(ready), 0);
      ASSERT_EQ(pipe(done), 0);
      ASSERT_EQ(pipe(report), 0);
      const int folder = open(Target().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(folder, 0);
      const pid_t nobody = fork();
      ASSERT_GE(nobody, 0);
      if (nobody == 0) {
        close(ready[0]);
        close(done[1]);
        close(report[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0 ||
            mkfifoat(folder, "secret.txt", 0600) != 0)
          _exit(2);
        int fd = readsAtOnce ? openat(folder, "secret.txt", O_RDONLY | O_NONBLOCK) : -1;
        if (write(ready[1], "r", 1) != 1) _exit(3);
        long got = 0;
        int late = 0;
        for (bool over = false; !over;) {
          pollfd watch[2] = {{done[0], POLLIN, 0}, {fd, POLLIN, 0}};
          const int n = poll(watch, fd >= 0 ? 2 : 1, 120000);
          if (n == 0 && fd < 0) {
            late = 1;
            fd = openat(folder, "secret.txt", O_RDONLY | O_NONBLOCK);
            continue;
          }
          char buf[4096];
          if (watch[0].revents) over = read(done[0], buf, sizeof buf) <= 0;
          if (fd >= 0 && watch[1].revents) {
            const ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) got += r;
            else fd = -1;
          }
        }
        char line[64];
        const int len = snprintf(line, sizeof line, "late=%d got=%ld", late, got);
        _exit(write(report[1], line, size_t(len)) == len ? 0 : 4);
      }
      close(folder);
      close(ready[1]);
      close(done[0]);
      close(report[1]);
      char r = 0;
      ASSERT_EQ(read(ready[0], &r, 1), 1);
      TRestoreCopyOptions options;
      options.Mode = c.mode;
      const QStringList log = Restore(list, options, kPhrase);
      close(done[1]);
      char line[64] = {};
      EXPECT_GT(read(report[0], line, sizeof line - 1), 0);
      int status = 0;
      ASSERT_EQ(waitpid(nobody, &status, 0), nobody);
      EXPECT_EQ(status, 0);
      for (int fd : {ready[0], report[0]}) close(fd);
      EXPECT_STREQ(line, "late=0 got=0") << log.join("\n").toStdString();
      const struct stat st = Lstat(Target() + "secret.txt");
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, 0u);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(Bytes((Target() + "secret.txt").toUtf8()), secret);
      EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
    }
  }
}
