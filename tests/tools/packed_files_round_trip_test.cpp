// A user's own packed files (".gz", ".zip", ".enc") beside ordinary ones:
// every kind of separated files backs them up, restores them and verifies
// them byte for byte; only what the backup packed itself is unpacked.
#include <gtest/gtest.h>

#include "engine/password_scrambler.h"
#include "support/random_bytes.h"
#include "tools/restore_backup_fixture.h"

namespace {

const char* kPhrase = "a secret phrase";

QString CryptLines() {
  return "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), kPhrase, 64, false) + "\n";
}

struct TKind {
  const char* name;
  QString lines;
};

// Every kind of separated files. The program's defaults copy ".gz" and
// ".zip" files as they are; "#" compresses every type.
const TKind kKinds[] = {
    {"plain copy", "Compress=0\n"},
    {"per-file gzip", "Compress=1\n"},
    {"per-file gzip of every type", "Compress=1\nNoCompTypes=#\n"},
    {"per-file zip", "Compress=1\nCompressAsZip=1\n"},
    {".enc", "Compress=0\n" + CryptLines()},
    {".gze", "Compress=1\nNoCompTypes=#\n" + CryptLines()},
};

// The mark of our gzip and zip files, and the same field under another
// name: a reader then finds an earlier version's layout.
const QByteArray kMark("VK\x02\x00\x01\x00", 6);
const QByteArray kNoMark("XX\x02\x00\x01\x00", 6);

}  // namespace

class PackedFilesRoundTrip : public TRestoreBackupFixture {
 protected:
  void SetUp() override {
    TRestoreBackupFixture::SetUp();
    tmp.write("src/ordinary.txt", "ordinary text");
    tmp.write("src/sub/deep.bin", RandomBytes(5000, 11));
    // The user's own packed files, made by the usual tools.
    tmp.write("src/x.enc", RandomBytes(700, 12));
    tmp.write("make/a.txt", "archived");
    ASSERT_EQ(RunShell("cd '" + tmp.path() + "' && tar czf src/x.tar.gz -C make a.txt && "
                       "gzip -c make/a.txt > src/notes.txt.gz && "
                       "/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], \"w\").writestr(\"a.txt\", "
                       "\"zipped\")' src/x.zip"),
              0);
  }

  // Restores the backup folder Dest into an empty target with the unpack
  // choices Gz and Zip; false when the run failed.
  void RestoreAll(const QString& dest, bool gz, bool zip) {
    ASSERT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
    TRestoreTask task(prefs);
    task.Source = dest;
    task.RestoreMode = rmFiles;
    task.Dest = Target();
    task.Overwrite = orAll;
    task.GzUnpack = gz;
    task.ZipUnpack = zip;
    task.FixedPwd = kPhrase;
    const QStringList log = Restore(task);
    EXPECT_EQ(RunStatus, "OK") << log.join("\n").toStdString();
    EXPECT_EQ(Counts.Errors, 0) << log.join("\n").toStdString();
  }

  // Names and contents of the tree below Dir.
  QByteArray Tree(const QString& dir) {
    QByteArray out;
    RunShell("cd '" + dir + "' && find . -type f -exec md5sum {} + | LC_ALL=C sort -k2", &out);
    return out;
  }
};

TEST_F(PackedFilesRoundTrip, EveryKindRestoresAndVerifiesTheUsersOwnPackedFiles) {
  const QByteArray source = Tree(tmp.file("src"));
  int n = 0;
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const QString dest = tmp.file(QString("backup%1").arg(n++));
    ASSERT_EQ(Backup(dest, "DestMode=2\n" + kind.lines), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    RestoreAll(dest, true, true);
    EXPECT_EQ(Tree(Target()).toStdString(), source.toStdString()) << TreeNames(dest).toStdString();

    QString log;
    const TVerifyCounts counts = VerifyQuietly(dest, vmFiles, tmp.file("src"), kPhrase, log);
    EXPECT_EQ(counts.Taken, 6) << log.toStdString();
    EXPECT_EQ(counts.Errors, 0) << log.toStdString();
    EXPECT_EQ(counts.NotFound, 0) << log.toStdString();
  }
}

// Files of earlier versions carry the layout without the mark: unpacked as
// "Uncompress" says, else restored as stored.
TEST_F(PackedFilesRoundTrip, BackupsWithoutTheMarkFollowUncompress) {
  const QByteArray source = Tree(tmp.file("src"));
  struct TCase {
    TKind kind;
    const char* packed;  // a packed file of the backup
    bool gz, zip;
  } cases[] = {
      {kKinds[2], "ordinary.txt.gz", true, false},
      {kKinds[3], "ordinary.txt.zip", false, true},
      {kKinds[5], "ordinary.txt.gze", true, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind.name);
    const QString dest = tmp.file(QString("old%1").arg(n++));
    ASSERT_EQ(Backup(dest, "DestMode=2\n" + c.kind.lines), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    QByteArray names;
    ASSERT_EQ(RunShell("cd '" + dest + "' && find . -type f -name '*.g*' -o -type f -name '*.zip'", &names), 0);
    int stripped = 0;
    for (const QByteArray& rel : names.split('\n')) {
      if (rel.isEmpty()) continue;
      const QString path = dest + "/" + QString::fromUtf8(rel);
      QByteArray bytes = ReadWholeFile(path);
      // The header's (a zip's local and central) field, before the data's bytes could match.
      for (int i = 0; i < (path.endsWith(".zip") ? 2 : 1); ++i) {
        const qsizetype at = i == 0 ? bytes.indexOf(kMark) : bytes.lastIndexOf(kMark);
        ASSERT_GE(at, 0) << path.toStdString();
        bytes.replace(at, kMark.size(), kNoMark);
      }
      tmp.write(path.mid(tmp.path().size() + 1), bytes);
      ++stripped;
    }
    ASSERT_EQ(stripped, 6);

    RestoreAll(dest, c.gz, c.zip);
    EXPECT_EQ(Tree(Target()).toStdString(), source.toStdString()) << TreeNames(dest).toStdString();
    QString log;
    EXPECT_EQ(VerifyQuietly(dest, vmFiles, tmp.file("src"), kPhrase, log).Errors, 0) << log.toStdString();

    // Left packed: every file as stored, under its stored name.
    RestoreAll(dest, false, false);
    EXPECT_EQ(ReadWholeFile(Target() + c.packed), ReadWholeFile(dest + "/" + c.packed));
  }
}
