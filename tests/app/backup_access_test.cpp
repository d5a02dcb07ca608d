// Runs as root over folders that another user may write to: copies that are
// no more readable than their sources, files planted at the destination that
// gain nothing, pipes, sockets and devices that are skipped, and files that
// change while they are read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "app/run_vaultkeep.h"
#include "backup/backup_form.h"
#include "engine/core/file_errors.h"
#include "engine/password_scrambler.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "task/task_test_files.h"

namespace {

struct stat Stat(const QString& path) {
  struct stat st {};
  ::stat(path.toUtf8().constData(), &st);
  return st;
}

// For each path "1" when user nobody can open it for reading, else "0".
QString ReadableByNobody(const QStringList& paths) {
  return RunUnprivileged([&] {
    QString out;
    for (const QString& path : paths) {
      const int fd = ::open(path.toUtf8().constData(), O_RDONLY);
      out += fd >= 0 ? QLatin1Char('1') : QLatin1Char('0');
      if (fd >= 0) ::close(fd);
    }
    return out;
  });
}

class BackupAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "these runs need root and a second user";
    // Nobody may pass through the test's folder: what it cannot read is the files' doing.
    ASSERT_EQ(::chmod(home.path().toUtf8().constData(), 0755), 0);
  }
  QString Task(const QString& extra, const QString& source, const QString& dest) {
    const QString text = "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") + "\nLogFile=3\n" +
                         extra + "DirCount=1\n[Dir000]\nSource=" + source + "\nBackupMode=1\n";
    return WriteTaskText(home, "t.buj", text);
  }
  int Run(const QString& task) {
    QFile::remove(home.file("run.log"));
    return RunVaultkeep(home, "-force -prompt:quiet '" + task + "'");
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }
  // A file of Owner (uid and gid) with Mode.
  QString Source(const QString& name, const QByteArray& data, unsigned mode, unsigned owner = 0) {
    const QString path = home.write(name, data);
    EXPECT_EQ(::chown(path.toUtf8().constData(), owner, owner == 0 ? 0 : 65534), 0);
    EXPECT_EQ(::chmod(path.toUtf8().constData(), mode), 0);
    return path;
  }
  // Lets nobody through every folder below Dest, so that only the files decide.
  void OpenFolders(const QString& dest) { RunShell("find '" + dest + "' -type d -exec chmod 0755 {} +"); }

  TTempDir home;
};

TEST_F(BackupAccess, NoCopyIsReadableByAUserWhoCouldNotReadItsSource) {
  struct TFile {
    const char* name;
    unsigned mode;
    unsigned owner;
  };
  const TFile files[] = {{"secret.txt", 0600, 0}, {"group.txt", 0640, 0}, {"public.txt", 0644, 0}, {"theirs.txt", 0640, 65534}};
  QStringList sources;
  for (const TFile& f : files) sources << Source(QString("src/") + f.name, QByteArray(3000, 'x'), f.mode, f.owner);
  const QString readable = ReadableByNobody(sources);
  ASSERT_EQ(readable, "0011");
  const QString password = EncryptString(StoredPasswordKey(), "a secret phrase", 64, false);
  struct TForm {
    const char* name;
    QString extra;
    const char* ext;
  } forms[] = {
      {"plain", "Compress=0\n", ""},
      {"gzip", "Compress=1\n", ".gz"},
      {"encrypted", "Compress=0\nEncrypt=1\nFixPassword=1\nPassword=" + password + "\n", ".enc"},
      {"gzip-encrypted", "Compress=1\nEncrypt=1\nFixPassword=1\nPassword=" + password + "\n", ".gze"},
      {"zip", "Compress=1\nCompressAsZip=1\n", ".zip"},
  };
  for (const TForm& f : forms) {
    SCOPED_TRACE(f.name);
    const QString dest = home.file(QString("dest-") + f.name);
    ASSERT_EQ(Run(Task(f.extra + "DestMode=2\n", home.file("src"), dest)), 0) << Log().toStdString();
    OpenFolders(dest);
    QStringList copies;
    for (int i = 0; i < 4; ++i) {
      const QString copy = dest + "/" + files[i].name + f.ext;
      copies << copy;
      const struct stat st = Stat(copy);
      EXPECT_EQ(st.st_mode & 07777, files[i].mode) << copy.toStdString();
      EXPECT_EQ(st.st_uid, files[i].owner) << copy.toStdString();
    }
    EXPECT_EQ(ReadableByNobody(copies), readable);
  }

  // A file open to everyone in a folder that not everyone may enter.
  Source("closed/open.txt", "open", 0644);
  ASSERT_EQ(::chmod(home.file("closed").toUtf8().constData(), 0700), 0);
  ASSERT_EQ(Run(Task("DestMode=2\nCompress=0\n", home.file("closed"), home.file("dest-closed"))), 0) << Log().toStdString();
  OpenFolders(home.file("dest-closed"));
  EXPECT_EQ(Stat(home.file("dest-closed/open.txt")).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadableByNobody({home.file("dest-closed/open.txt")}), "0");
  // The same a level down, between open siblings: only the closed folder's file is kept private.
  Source("tree/a/open.txt", "a", 0644);
  Source("tree/b/deep/open.txt", "b", 0644);
  Source("tree/c/open.txt", "c", 0644);
  ASSERT_EQ(::chmod(home.file("tree/b").toUtf8().constData(), 0700), 0);
  ASSERT_EQ(Run(Task("DestMode=2\nCompress=0\n", home.file("tree"), home.file("dest-tree"))), 0) << Log().toStdString();
  OpenFolders(home.file("dest-tree"));
  for (const auto& [name, mode] : {std::pair{"a/open.txt", 0644u}, {"b/deep/open.txt", 0600u}, {"c/open.txt", 0644u}}) {
    QByteArray found;
    RunShell("find '" + home.file("dest-tree") + "' -path '*/" + name + "'", &found);
    const QString copy = QString::fromUtf8(found.trimmed());
    ASSERT_FALSE(copy.isEmpty()) << name;
    EXPECT_EQ(Stat(copy).st_mode & 07777, mode) << name;
  }

  // An archive is no more open than its most private member.
  Source("pub/a.txt", "a", 0644);
  Source("pub/b.txt", "b", 0664);
  struct TArchive {
    const char* name;
    const char* source;
    int destMode;
    unsigned mode;
  } archives[] = {
      {"one archive", "src", 4, 0600},
      {"one public archive", "pub", 4, 0644},
      {"archive per folder", "src", 6, 0600},
  };
  for (const TArchive& a : archives) {
    SCOPED_TRACE(a.name);
    const QString dest = home.file(QString("dest-") + a.name).replace(' ', '-');
    ASSERT_EQ(Run(Task("Compress=1\nZipName=set\nDestMode=" + QString::number(a.destMode) + "\n",
                       home.file(a.source), dest)),
              0)
        << Log().toStdString();
    OpenFolders(dest);
    QByteArray found;
    RunShell("find '" + dest + "' -name set.zip", &found);
    const QString archive = QString::fromUtf8(found.trimmed());
    ASSERT_FALSE(archive.isEmpty() || archive.contains('\n')) << found.toStdString();
    EXPECT_EQ(Stat(archive).st_mode & 07777, a.mode);
    EXPECT_EQ(ReadableByNobody({archive}), a.mode == 0644 ? "1" : "0");
  }
}

TEST_F(BackupAccess, AFilePlantedAtTheDestinationGainsNothing) {
  Source("src/secret.txt", "top secret\n", 0600);
  struct TCase {
    const char* name;
    const char* extra;
    const char* copy;
  } cases[] = {
      {"plain", "DestMode=2\nCompress=0\n", "secret.txt"},
      {"gzip", "DestMode=2\nCompress=1\n", "secret.txt.gz"},
      {"security copies", "DestMode=2\nCompress=0\nBakFiles=1\n", "secret.txt"},
      {"archive", "DestMode=4\nCompress=1\nZipName=set\n", "set.zip"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = home.file(QString("dest-") + c.name).replace(' ', '-');
    QDir().mkpath(dest);
    ASSERT_EQ(::chmod(dest.toUtf8().constData(), 0777), 0);
    // Nobody puts an old file of their own, open to everyone, where the copy goes.
    const QString copy = dest + "/" + c.copy;
    ASSERT_EQ(RunUnprivileged([&] {
                QFile f(copy);
                if (!f.open(QIODevice::WriteOnly) || f.write("planted") != 7) return QStringLiteral("no");
                f.close();
                ::chmod(copy.toUtf8().constData(), 0666);
                return RunShell("touch -d '2001-01-01' '" + copy + "'") == 0 ? QStringLiteral("ok") : QStringLiteral("no");
              }),
              "ok");
    ASSERT_EQ(Run(Task(c.extra, home.file("src"), dest)), 0) << Log().toStdString();
    const struct stat st = Stat(copy);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadableByNobody({copy}), "0");
    EXPECT_NE(ReadWholeFile(copy), "planted");
    if (QByteArray(c.name) == "plain") {
      EXPECT_EQ(ReadWholeFile(copy), "top secret\n");
    }
  }

  // A copy of root's own that an older run left wider than its source now narrows.
  const QString dest = home.file("dest-own");
  const QString copy = Source("dest-own/secret.txt", "old", 0644);
  ASSERT_EQ(RunShell("touch -d '2001-01-01' '" + copy + "'"), 0);
  ASSERT_EQ(Run(Task("DestMode=2\nCompress=0\n", home.file("src"), dest)), 0) << Log().toStdString();
  EXPECT_EQ(Stat(copy).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadWholeFile(copy), "top secret\n");
}

TEST_F(BackupAccess, PipesSocketsAndDevicesAreLoggedAndSkipped) {
  home.write("src/a.txt", "a\n");
  home.write("src/sub/b.txt", "b\n");
  const QString src = home.file("src");
  // Nobody ever writes into the pipe: opening it to read would wait for ever.
  ASSERT_EQ(RunShell("cd '" + src + "' && mkfifo fifo && mknod null c 1 3 && "
                     "python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"sub/sock\")'"),
            0);
  struct TCase {
    int destMode;
    const char* extra;
  } cases[] = {{0, "Compress=0\n"}, {2, "Compress=0\n"}, {4, "Compress=1\nZipName=set\n"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.destMode);
    const QString dest = home.file("dest-" + QString::number(c.destMode));
    ASSERT_EQ(Run(Task(c.extra + QString("DestMode=%1\n").arg(c.destMode), src, dest)), 0) << Log().toStdString();
    const QString log = Log();
    for (const char* line : {"   Skipped - named pipe: \"fifo\"\r\n", "   Skipped - device: \"null\"\r\n",
                             "   Skipped - socket: \"sub/sock\"\r\n"})
      EXPECT_EQ(log.count(QString::fromLatin1(line)), 1) << line << log.toStdString();
    QByteArray listing;
    if (c.destMode == 4)
      RunShell("unzip -Z1 '" + dest + "/set.zip' | LC_ALL=C sort", &listing);
    else
      RunShell("cd '" + dest + "' && find . -type f -printf '%f\\n' | LC_ALL=C sort", &listing);
    // The rest of the tree, and nothing of the special files.
    EXPECT_TRUE(listing.contains("a.txt\n") && listing.contains("b.txt\n")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("fifo") || listing.contains("null") || listing.contains("sock"))
        << listing.toStdString();
  }
}

// A progress view that changes the source file Grow once its copy has read
// its first block: it appends to it or rewrites it in place, and gives it a
// modification time within the comparison's allowance of the old one.
struct TChangingSource : THeadlessProgressView {
  TChangingSource() : THeadlessProgressView(TVkLogSettings(), stderr, 0) {}
  void SetPrompt(const QString& text) override { current = text; }
  void SetStepProgress(int percent) override {
    if (grow.isEmpty() || current != grow || percent <= 0 || percent >= 100) return;
    if (append)
      RunShell("printf more >> '" + grow + "'");
    else
      RunShell("printf CHANGED | dd of='" + grow + "' conv=notrunc status=none");
    RunShell("touch -d '2020-01-01 00:00:01' '" + grow + "'");
    grow.clear();
  }
  QString current, grow;
  bool append = true;
};

class ChangingSource : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
  }
  int Run(const QString& extra, THeadlessProgressView& view) {
    const QString task = WriteTaskText(tmp, "t.buj",
                                       "[Global]\nDestination=" + tmp.file("dest") + "\nLogName=" + tmp.file("run.log") +
                                           "\nLogFile=2\nBufferSize=65536\n" + extra +
                                           "DirCount=1\n[Dir000]\nSource=" + tmp.file("src") + "\nBackupMode=1\n");
    QFile::remove(tmp.file("run.log"));
    THeadlessMainServices main;
    const TVkSettings prefs = FactorySettings();
    TBackupForm form(prefs);
    return RunHeadlessJob(form, view, main, 0, task);
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(tmp.file("run.log"))); }

  TLedgerSandbox ledger;
  TTempDir tmp;
  TProgramFolders folders_{tmp.path()};
};

TEST_F(ChangingSource, AFileThatChangesWhileItIsReadIsReportedAndCopiedAgain) {
  struct TCase {
    const char* name;
    const char* extra;
    bool append;
  } cases[] = {
      {"plain, appended", "DestMode=2\nCompress=0\n", true},
      {"plain, rewritten", "DestMode=2\nCompress=0\n", false},
      {"gzip, appended", "DestMode=2\nCompress=1\n", true},
      {"archive, rewritten", "DestMode=4\nCompress=1\nZipName=set\n", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf '" + tmp.file("dest") + "'");
    const QString grow = tmp.write("src/grow.log", QByteArray(3 * 65536, 'g'));
    tmp.write("src/still.txt", "still\n");
    ASSERT_EQ(RunShell("touch -d '2020-01-01 00:00:00' '" + grow + "'"), 0);
    TChangingSource view;
    view.grow = grow;
    view.append = c.append;
    // Warnings leave the exit code as it was.
    ASSERT_EQ(Run(c.extra, view), 0) << Log().toStdString();
    ASSERT_TRUE(view.grow.isEmpty()) << "the file was not changed during its copy";
    QString log = Log();
    EXPECT_TRUE(log.contains("Size mismatch") && log.contains("\"grow.log\"") && log.contains(ChangedWhileReadText()))
        << log.toStdString();
    EXPECT_EQ(log.count("Copied: \"grow.log\""), 1) << log.toStdString();
    if (QByteArray(c.name).startsWith("archive")) continue;  // an archive is written whole at every run

    // The next run copies it again, though its time stamp is within the
    // allowance of the one the first run saw.
    TChangingSource quiet;
    ASSERT_EQ(Run(c.extra, quiet), 0) << Log().toStdString();
    log = Log();
    EXPECT_EQ(log.count("Copied: \"grow.log\""), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("Size mismatch")) << log.toStdString();
    if (QByteArray(c.name).startsWith("plain")) {
      EXPECT_EQ(ReadWholeFile(tmp.file("dest/grow.log")), ReadWholeFile(grow));
    }
  }
}

}  // namespace
