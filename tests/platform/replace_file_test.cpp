#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/archive_ledger.h"
#include "platform/deferred_flush.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/temp_files.h"
#include "platform/win_errors.h"
#include "platform/write_out_together.h"
#include "support/fat_disk.h"
#include "support/ledger_sandbox.h"
#include "support/random_bytes.h"
#include "support/run_as.h"
#include "support/short_disk.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

struct stat Lstat(const QString& path) {
  struct stat st {};
  ::lstat(EncodeFileName(path).constData(), &st);
  return st;
}

QStringList Entries(const QString& dir) {
  QByteArray out;
  RunShell(QStringLiteral("ls -A '%1'").arg(dir), &out);
  QStringList names = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  names.sort();
  return names;
}

int WriteNew(const QString& path, const QByteArray& data, bool replace = true, unsigned keep = rkKeepAll) {
  TReplaceFile file;
  if (int code = file.Open(path, replace)) return code;
  if (::write(file.Handle(), data.constData(), size_t(data.size())) != data.size()) return -1;
  return file.Commit(keep);
}

// A plain folder in memory (anonymous temporary files) and a vfat mount
// (named ones).
struct TTwoKinds {
  TTempDir dir{"/dev/shm"};
  TFatDisk fat{dir, 8};
  QString plain = dir.file(QStringLiteral("plain"));
  void Prepare() {
    ASSERT_EQ(::geteuid(), 0u) << "mounting vfat needs root";
    ASSERT_TRUE(fat.Mounted()) << "mkfs.vfat (dosfstools) or the mount (kernel or fusefat) failed";
    ASSERT_TRUE(ForceDirectories(plain));
  }
};

}  // namespace

TEST(ReplaceFile, ReplacingKeepsModeOwnerAclAndAttributes) {
  ASSERT_EQ(::geteuid(), 0u) << "setting another owner needs root";
  TTempDir dir;
  const QString target = dir.write(QStringLiteral("t"), "old");
  const QByteArray p = EncodeFileName(target);
  // The running user's file, in another group.
  ASSERT_EQ(::chown(p.constData(), 0, 65534), 0);
  ASSERT_EQ(::chmod(p.constData(), 0600), 0);
  ASSERT_EQ(RunShell("setfacl -m u:daemon:r '" + target + "'"), 0) << "setfacl missing (acl)";
  ASSERT_EQ(::setxattr(p.constData(), "user.note", "kept", 4, 0), 0);
  struct Row {
    const char* name;
    std::function<int()> write;
  } rows[] = {
      {"guard", [&] { return WriteNew(target, "new"); }},
      {"whole file", [&] { return ReplaceFileBytes(target, "new"); }},
      {"complete file renamed", [&] { return ReplaceFileName(dir.write(QStringLiteral("w"), "new"), target); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(r.write(), 0);
    EXPECT_EQ(ReadWholeFile(target), "new");
    const struct stat st = Lstat(target);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 65534u);
    QByteArray acl;
    RunShell("getfacl -c '" + target + "' 2>/dev/null", &acl);
    EXPECT_TRUE(acl.contains("user:daemon:r--")) << acl.constData();
    EXPECT_TRUE(acl.contains("user::rw-")) << acl.constData();
    EXPECT_TRUE(acl.contains("other::---")) << acl.constData();
    char value[8] = {};
    EXPECT_EQ(::getxattr(p.constData(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  // What the caller sets itself is not taken over.
  ASSERT_EQ(WriteNew(target, "newer", true, rkOwner), 0);
  EXPECT_EQ(Lstat(target).st_gid, 65534u);
  EXPECT_EQ(::getxattr(p.constData(), "user.note", nullptr, 0), -1);
  EXPECT_EQ(Entries(dir.path()), QStringList{"t"});

  // A folder's default ACL does not reach a file that replaces one without an ACL.
  ASSERT_EQ(RunShell("setfacl -d -m u:daemon:rw '" + dir.path() + "'"), 0);
  ASSERT_EQ(RunShell("setfacl -b '" + target + "' && chmod 0640 '" + target + "'"), 0);
  ASSERT_EQ(WriteNew(target, "plain"), 0);
  QByteArray acl;
  RunShell("getfacl -c '" + target + "' 2>/dev/null", &acl);
  EXPECT_FALSE(acl.contains("daemon")) << acl.constData();
  EXPECT_EQ(Lstat(target).st_mode & 07777, 0640u);
  EXPECT_EQ(ReplaceFileName(dir.file(QStringLiteral("none")), target), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadWholeFile(target), "plain");
}

// A copy with an origin: the origin's mode (never wider), owner and group.
int WriteCopy(const QString& path, const QByteArray& data, unsigned mode, long long uid, long long gid,
              struct stat* whileWriting = nullptr) {
  TReplaceFile file;
  if (int code = file.SetOrigin(mode, uid, gid)) return code;
  if (int code = file.Open(path, true)) return code;
  if (whileWriting) ::fstat(file.Handle(), whileWriting);
  if (::write(file.Handle(), data.constData(), size_t(data.size())) != data.size()) return -1;
  return file.Commit();
}

TEST(ReplaceFile, ACopyTakesItsOriginsModeAndOwnerNeverWider) {
  ASSERT_EQ(::geteuid(), 0u) << "giving a file another owner needs root";
  TTempDir dir;
  const QString target = dir.file(QStringLiteral("t"));
  struct Row {
    unsigned mode;
    long long uid, gid;
    unsigned expectMode, expectUid, expectGid;
  } rows[] = {
      {0600, 65534, 65534, 0600, 65534, 65534},
      {0640, 0, 65534, 0640, 0, 65534},
      // Set-id bits never reach a copy; its owner always reads and writes it.
      {04755, 65534, 65534, 0755, 65534, 65534},
      {0044, 65534, 65534, 0644, 65534, 65534},
      // Without a group (an archive of many files) the group gets no more than everyone.
      {0640, -1, -1, 0600, 0, 0},
      {0664, -1, -1, 0644, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(QString::number(r.mode, 8).toStdString());
    ::unlink(EncodeFileName(target).constData());
    struct stat writing {};
    ASSERT_EQ(WriteCopy(target, "data", r.mode, r.uid, r.gid, &writing), 0);
    const struct stat st = Lstat(target);
    EXPECT_EQ(st.st_mode & 07777, r.expectMode);
    EXPECT_EQ(writing.st_mode & 07777, r.expectMode);
    EXPECT_EQ(st.st_uid, r.expectUid);
    EXPECT_EQ(st.st_gid, r.expectGid);
  }
  // An archive learns its mode at its end: private until then.
  TReplaceFile file;
  ASSERT_EQ(file.SetOrigin(0600), 0);
  ASSERT_EQ(file.Open(target, true), 0);
  struct stat st {};
  ::fstat(file.Handle(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(file.SetOrigin(0644), 0);
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(Lstat(target).st_mode & 07777, 0644u);
}

// Without root the copy stays in the writer's group where the origin's is
// not one of theirs, and its group bits go with it, also while it is written.
TEST(ReplaceFile, ACopyByAUserKeepsTheGroupBitsOfItsOwnGroupOnly) {
  TTempDir dir;
  ASSERT_EQ(::chmod(EncodeFileName(dir.path()).constData(), 0777), 0);
  const gid_t nogroup = 65534;
  struct Row {
    unsigned mode;
    long long gid;
    const char* expect;  // mode while written, mode and group of the copy
  } rows[] = {
      {0660, 0, "600 600 65534"},
      {0664, 0, "644 644 65534"},
      {0640, nogroup, "640 640 65534"},
      {0666, -1, "666 666 65534"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(QString::number(r.mode, 8).toStdString() + " " + std::to_string(r.gid));
    const QString target = dir.file(QStringLiteral("t%1").arg(r.mode, 0, 8) + QString::number(r.gid));
    const QString got = RunUnprivileged([&] {
      struct stat writing {};
      if (int code = WriteCopy(target, "data", r.mode, 0, r.gid, &writing)) return QString::number(code);
      const struct stat st = Lstat(target);
      return QStringLiteral("%1 %2 %3")
          .arg(writing.st_mode & 07777, 0, 8)
          .arg(st.st_mode & 07777, 0, 8)
          .arg(st.st_gid);
    });
    EXPECT_EQ(got, QString::fromLatin1(r.expect));
  }
}

TEST(ReplaceFile, APlantedFilePassesNothingOn) {
  ASSERT_EQ(::geteuid(), 0u) << "planting a file of another user needs root";
  TTempDir dir;
  const QString target = dir.file(QStringLiteral("t"));
  const QByteArray p = EncodeFileName(target);
  // Another user's file, readable and writable by everyone and by one more user.
  auto plant = [&] {
    ::unlink(p.constData());
    dir.write(QStringLiteral("t"), "planted");
    ASSERT_EQ(::chown(p.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(p.constData(), 0666), 0);
    ASSERT_EQ(RunShell("setfacl -m u:daemon:rw '" + target + "'"), 0) << "setfacl missing (acl)";
    ASSERT_EQ(::setxattr(p.constData(), "user.note", "planted", 7, 0), 0);
  };
  auto nothingPassed = [&](unsigned mode) {
    const struct stat st = Lstat(target);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, mode);
    QByteArray acl;
    RunShell("getfacl -c '" + target + "' 2>/dev/null", &acl);
    EXPECT_FALSE(acl.contains("daemon")) << acl.constData();
    EXPECT_EQ(::getxattr(p.constData(), "user.note", nullptr, 0), -1);
  };
  struct Row {
    const char* name;
    std::function<int()> write;
    unsigned mode;
  } rows[] = {
      {"copy of root's file", [&] { return WriteCopy(target, "secret", 0600, 0, 0); }, 0600},
      {"settings", [&] { return ReplaceFileBytes(target, "secret", 0640); }, 0640},
      {"complete file renamed",
       [&] {
         const QString from = dir.write(QStringLiteral("w"), "secret");
         ::chmod(EncodeFileName(from).constData(), 0600);
         return ReplaceFileName(from, target);
       },
       0600},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    plant();
    ASSERT_EQ(r.write(), 0);
    EXPECT_EQ(ReadWholeFile(target), "secret");
    nothingPassed(r.mode);
  }
  // The file of the source's own owner keeps its owner and ACL, and a mode no wider than the source's.
  plant();
  ASSERT_EQ(WriteCopy(target, "theirs", 0640, 65534, 65534), 0);
  const struct stat st = Lstat(target);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  QByteArray acl;
  RunShell("getfacl -c '" + target + "' 2>/dev/null", &acl);
  EXPECT_TRUE(acl.contains("user:daemon:rw-")) << acl.constData();
  EXPECT_TRUE(acl.contains("mask::r--")) << acl.constData();
}

TEST(ReplaceFile, NothingShowsBeforeCommitAndNothingStaysWithout) {
  // In memory the new file is anonymous: not even a temporary name shows.
  TTempDir dir("/dev/shm");
  const QString target = dir.file(QStringLiteral("t"));
  {
    TReplaceFile file;
    ASSERT_EQ(file.Open(target, true), 0);
    ASSERT_EQ(::write(file.Handle(), "abc", 3), 3);
    EXPECT_EQ(Entries(dir.path()), QStringList());
  }
  EXPECT_EQ(Entries(dir.path()), QStringList());
  dir.write(QStringLiteral("t"), "old");
  {
    TReplaceFile file;
    ASSERT_EQ(file.Open(target, true), 0);
    ASSERT_EQ(::write(file.Handle(), "abc", 3), 3);
  }
  EXPECT_EQ(ReadWholeFile(target), "old");
  // Data flushed ahead of Commit still has no name until Commit.
  {
    TReplaceFile file;
    ASSERT_EQ(file.Open(target, true), 0);
    ASSERT_EQ(::write(file.Handle(), "flushed", 7), 7);
    ASSERT_EQ(file.FlushData(), 0);
    EXPECT_EQ(ReadWholeFile(target), "old");
    ASSERT_EQ(file.Commit(), 0);
  }
  EXPECT_EQ(ReadWholeFile(target), "flushed");
  // Without Replace an existing file is refused, at once and at Commit.
  EXPECT_EQ(WriteNew(target, "x", false), ERROR_FILE_EXISTS);
  TReplaceFile late;
  const QString other = dir.file(QStringLiteral("u"));
  ASSERT_EQ(late.Open(other, false), 0);
  dir.write(QStringLiteral("u"), "came first");
  EXPECT_EQ(late.Commit(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadWholeFile(other), "came first");
  // A caller that listed the name as absent is not asked again; Commit still refuses it.
  TReplaceFile listed;
  listed.SetAbsent(true);
  ASSERT_EQ(listed.Open(target, false), 0);
  EXPECT_EQ(listed.Commit(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadWholeFile(target), "flushed");
  EXPECT_EQ(Entries(dir.path()), (QStringList{"t", "u"}));
}

// Guards started and moved into a batch, as a run that names files in
// batches holds them: nothing has a name before its Commit, a guard left
// behind by a move takes nothing with it, one dropped uncommitted leaves
// nothing, and each Commit names its whole file (anonymous and named
// temporary files alike).
TEST(ReplaceFile, StartedGuardsMovedIntoABatchNameTheirFilesAtCommit) {
  TTwoKinds kinds;
  ASSERT_NO_FATAL_FAILURE(kinds.Prepare());
  for (const QString& folder : {kinds.plain, kinds.fat.path()}) {
    SCOPED_TRACE(folder.toStdString());
    ASSERT_EQ(ReplaceFileBytes(folder + QStringLiteral("/f1"), "old"), 0);
    std::vector<TReplaceFile> batch;
    batch.reserve(4);
    for (int i = 0; i < 4; ++i) {
      TReplaceFile file;
      file.SetDeferredFlush(true);
      ASSERT_EQ(file.Open(folder + QStringLiteral("/f%1").arg(i), true), 0);
      const QByteArray data = RandomBytes(5000 * (i + 1), i);
      ASSERT_EQ(::write(file.Handle(), data.constData(), size_t(data.size())), data.size());
      batch.push_back(std::move(file));
    }
    // Written out together where the file system allows; each Commit checks its own.
    const int together = WriteOutTogether(batch.front().Handle());
    if (folder == kinds.plain) {
      EXPECT_TRUE(together == 0 || together == ERROR_NOT_SUPPORTED) << together;
    } else {
      EXPECT_EQ(together, int(ERROR_NOT_SUPPORTED));  // FAT: each Commit flushes its own
    }
    EXPECT_EQ(Entries(folder).filter(QRegularExpression("^f")), QStringList{"f1"});
    EXPECT_EQ(ReadWholeFile(folder + QStringLiteral("/f1")), "old");
    batch.pop_back();  // f3, never committed
    for (TReplaceFile& file : batch) EXPECT_EQ(file.Commit(), 0);
    batch.clear();
    EXPECT_EQ(FlushDeferredCommits(), 0);
    EXPECT_EQ(Entries(folder), (QStringList{"f0", "f1", "f2"}));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ReadWholeFile(folder + QStringLiteral("/f%1").arg(i)), RandomBytes(5000 * (i + 1), i));
  }
}

TEST(ReplaceFile, LinksAndFolders) {
  TTempDir dir;
  // Another hard link keeps the old content; this name gets the new one.
  const QString target = dir.write(QStringLiteral("t"), "old");
  ASSERT_EQ(::link(EncodeFileName(target).constData(), EncodeFileName(dir.file("twin")).constData()), 0);
  ASSERT_EQ(WriteNew(target, "new"), 0);
  EXPECT_EQ(ReadWholeFile(dir.file("twin")), "old");
  EXPECT_EQ(ReadWholeFile(target), "new");
  // A symbolic link is replaced, or followed when asked.
  const QString outside = dir.write(QStringLiteral("outside"), "keep me");
  const QString link = dir.file(QStringLiteral("link"));
  ASSERT_EQ(::symlink("outside", EncodeFileName(link).constData()), 0);
  ASSERT_EQ(ReplaceFileBytes(link, "through"), 0);
  EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode));
  EXPECT_EQ(ReadWholeFile(outside), "through");
  ASSERT_EQ(WriteNew(link, "instead"), 0);
  EXPECT_FALSE(S_ISLNK(Lstat(link).st_mode));
  EXPECT_EQ(ReadWholeFile(outside), "through");
  // A folder is refused.
  EXPECT_NE(WriteNew(dir.path(), "x"), 0);
  EXPECT_EQ(WriteNew(dir.file("none/t"), "x"), ERROR_FILE_NOT_FOUND);
}

// A save follows a link only where no other user could have put it or may
// change it; any other link is refused and neither it nor the file it names
// changes.
TEST(ReplaceFile, ASaveFollowsOnlyLinksNoOtherUserCouldPlant) {
  ASSERT_EQ(::geteuid(), 0u) << "a second user's links need root";
  TTempDir dir;
  ASSERT_EQ(::chmod(EncodeFileName(dir.path()).constData(), 0755), 0);
  const QString secret = dir.write(QStringLiteral("secret"), "root only");
  ASSERT_EQ(::chmod(EncodeFileName(secret).constData(), 0600), 0);
  const struct {
    const char* name;
    mode_t mode;
    uid_t owner;
  } folders[] = {{"mine", 0755, 0}, {"theirs", 0755, 65534}, {"sticky", 01777, 0}, {"open", 0777, 0}};
  for (const auto& f : folders) {
    const QByteArray path = EncodeFileName(dir.file(QLatin1String(f.name)));
    ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
    ASSERT_EQ(::chown(path.constData(), f.owner, f.owner), 0);
    ASSERT_EQ(::chmod(path.constData(), f.mode), 0);
  }
  // Another user's link in the sticky folder, to the secret: a relay.
  const QByteArray relay = EncodeFileName(dir.file(QStringLiteral("sticky/relay")));
  ASSERT_EQ(RunAsNobody([&] { return ::symlink(EncodeFileName(secret).constData(), relay.constData()) == 0 ? 0 : 1; }), 0);
  const struct {
    const char* name;
    const char* link;
    bool byNobody;
    const char* to;  // empty: the secret
    bool followed;
  } rows[] = {
      {"root's link in root's folder", "mine/l", false, "", true},
      {"root's link in a sticky folder", "sticky/l", false, "", true},
      {"another user's link in their folder", "theirs/l", true, "", false},
      {"another user's link in a sticky folder", "sticky/n", true, "", false},
      {"root's link in another user's folder", "theirs/r", false, "", false},
      {"root's link in a folder everyone may change", "open/l", false, "", false},
      {"root's link on to another user's link", "mine/via", false, "../sticky/relay", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const QString link = dir.file(QLatin1String(r.link));
    const QByteArray to = *r.to ? QByteArray(r.to) : EncodeFileName(secret);
    const QByteArray l = EncodeFileName(link);
    ASSERT_EQ(r.byNobody ? RunAsNobody([&] { return ::symlink(to.constData(), l.constData()) == 0 ? 0 : 1; })
                         : ::symlink(to.constData(), l.constData()),
              0);
    const QStringList before = Entries(link.left(link.lastIndexOf(QLatin1Char('/'))));
    const int code = ReplaceFileBytes(link, "written");
    EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode));
    EXPECT_EQ(Entries(link.left(link.lastIndexOf(QLatin1Char('/')))), before);
    const struct stat st = Lstat(secret);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (r.followed) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(ReadWholeFile(secret), "written");
    } else {
      EXPECT_EQ(code, ERROR_STOPPED_ON_SYMLINK);
      EXPECT_EQ(ReadWholeFile(secret), "root only");
    }
    dir.write(QStringLiteral("secret"), "root only");
  }
}

// A process whose named temporary files all reached their names or went
// takes its journal with it when it ends; one that left a file leaves its
// journal for the next run. The process is a program of its own: a forked
// child of this one would end through the exit handlers of what earlier
// tests started here (threads the child does not have).
TEST(ReplaceFile, AProcessThatEndsSettledLeavesNoJournal) {
  TLedgerSandbox state;
  TTempDir dir;
  const QString journals =
      QFileInfo(DefaultArchiveLedgerFile()).path() + QStringLiteral("/temporaries");
  auto journalCount = [&] {
    return QDir(journals).entryList({QStringLiteral("temporaries-*")}, QDir::Files | QDir::Hidden).size();
  };
  for (const bool settled : {true, false}) {
    SCOPED_TRACE(settled ? "settled" : "a file left");
    const int before = journalCount();
    QProcess probe;
    probe.start(QStringLiteral(VK_SETTLE_PROBE),
                {dir.path(), settled ? QStringLiteral("settled") : QStringLiteral("left")});
    ASSERT_TRUE(probe.waitForFinished(120000)) << probe.errorString().toStdString();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(journalCount(), settled ? before : before + 1);
  }
}

TEST(ReplaceFile, AKilledWriterLeavesNothingPastTheNextRun) {
  // A journal of its own: a run of another test would take the leftover up.
  TLedgerSandbox state;
  TTwoKinds kinds;
  ASSERT_NO_FATAL_FAILURE(kinds.Prepare());
  const QString& plain = kinds.plain;
  const TFatDisk& fat = kinds.fat;
  // A user's file (a backup of one) that only has a name of the guard's form.
  const QString mimic = QStringLiteral(".vaultkeep-abc123.tmp");
  for (const QString& folder : {plain, fat.path()}) {
    SCOPED_TRACE(folder.toStdString());
    const QString target = folder + QStringLiteral("/t");
    ASSERT_EQ(ReplaceFileBytes(folder + QLatin1Char('/') + mimic, "a user's file"), 0);
    ASSERT_EQ(ReplaceFileBytes(target, "old"), 0);
    // Killed while writing, and with the data on its way to the disk (as a
    // batch holds it before naming it).
    enum TStage { sWriting, sStarted, sTemp };
    // (A file unlinked while open shows for a moment as ".fuse_hidden..." under FUSE.)
    for (TStage stage : {sWriting, sStarted, sTemp}) {
      if (stage == sTemp && folder != plain) continue;
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int fd = -1;
        TReplaceFile file;
        file.SetDeferredFlush(true);
        if (stage == sTemp)
          fd = CreatePrivateTempFile(folder, QStringLiteral("encrypt.tmp"));
        else if (file.Open(target, true) == 0)
          fd = file.Handle();
        if (fd >= 0 && ::write(fd, "partial", 7) == 7 && (stage != sStarted || WriteOutTogether(fd) >= 0))
          ::raise(SIGKILL);
        ::_exit(1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(ReadWholeFile(target), "old");
    }
    // Only a named writer may leave its file, under a name that says whose
    // it is (the last one's: each child's guard took up the one before).
    QStringList left = Entries(folder);
    ASSERT_EQ(left.removeAll(mimic), 1);
    ASSERT_EQ(left.removeAll(QStringLiteral("t")), 1);
    EXPECT_EQ(left.size(), folder == fat.path() ? 1 : 0) << left.join(' ').toStdString();
    for (const QString& name : left)
      EXPECT_TRUE(name.startsWith(QStringLiteral(".vaultkeep-")) && name.endsWith(QStringLiteral(".tmp")));
    // The next run removes it, and leaves a file in use alone: a child holds
    // one while another writes.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      TReplaceFile busy;
      char c = 0;
      bool ok = busy.Open(folder + QStringLiteral("/busy"), true) == 0 && ::write(ready[1], "r", 1) == 1 &&
                ::read(go[0], &c, 1) == 1 && busy.Commit() == 0;
      ::_exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    QStringList held = Entries(folder);
    ASSERT_EQ(held.removeAll(mimic), 1);
    ASSERT_EQ(held.removeAll(QStringLiteral("t")), 1);
    EXPECT_EQ(held.size(), folder == fat.path() ? 1 : 0) << held.join(' ').toStdString();
    for (const QString& name : held) EXPECT_FALSE(left.contains(name));
    EXPECT_EQ(RunInChild([&] { return WriteNew(target, "done"); }), 0);
    QStringList after = QStringList(held) << mimic << QStringLiteral("t");
    after.sort();
    EXPECT_EQ(Entries(folder), after);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Entries(folder), (QStringList{mimic, QStringLiteral("busy"), QStringLiteral("t")}));
    EXPECT_EQ(ReadWholeFile(folder + QLatin1Char('/') + mimic), "a user's file");
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  }
}

// New files named without waiting for the disk: a disk that fails afterwards
// is reported by the flush, and until a run takes that report no archive bit
// is reset; data that cannot be written out fails the commit itself.
TEST(DeferredFlush, ADiskThatFailsLaterIsReportedAndNothingCountsAsSaved) {
  TTempDir dir;
  TShortDisk disk(dir);
  if (!disk.Error().isEmpty()) GTEST_SKIP() << disk.Error().toStdString();
  ASSERT_EQ(FlushDeferredCommits(), 0);
  auto write = [&](const QString& name, const QByteArray& data) {
    TReplaceFile file;
    file.SetDeferredFlush(true);
    if (int code = file.Open(disk.path() + QLatin1Char('/') + name, false)) return code;
    if (::write(file.Handle(), data.constData(), size_t(data.size())) != data.size()) return -1;
    if (int code = file.FlushData()) return code;
    return file.Commit();
  };
  const QByteArray data = RandomBytes(300000, 7);
  ASSERT_EQ(write(QStringLiteral("a"), data), 0);
  EXPECT_EQ(FlushDeferredCommits(false), 0);
  ASSERT_EQ(write(QStringLiteral("b"), data), 0);
  EXPECT_EQ(ReadWholeFile(disk.path() + QStringLiteral("/b")), data);

  ASSERT_TRUE(disk.RunOut());
  const int failed = FlushDeferredCommits(false);
  EXPECT_NE(failed, 0);
  // A flush on the way keeps the report for the run's end, and a ledger
  // refuses to reset a bit meanwhile.
  TArchiveLedger ledger(dir.file(QStringLiteral("ledger.db")));
  const TLedgerStamp stamp{1, 2, 3, 4, 5};
  ledger.ClearArchiveBit("/src/b", stamp);
  EXPECT_NE(ledger.Flush(), 0);
  EXPECT_TRUE(ledger.HasArchiveBit("/src/b", stamp));
  EXPECT_EQ(FlushDeferredCommits(), failed);
  EXPECT_EQ(FlushDeferredCommits(), 0);

  // Written into the cache, refused by the device: no name appears.
  EXPECT_NE(write(QStringLiteral("c"), data), 0);
  EXPECT_EQ(Lstat(disk.path() + QStringLiteral("/c")).st_nlink, 0u);
  (void)FlushDeferredCommits();
}

// A pipe, socket or device at the name is never opened, not even between
// Open and Commit: with Replace the file takes its place, without it the
// guard fails; a reader of the pipe gets nothing either way.
TEST(ReplaceFile, APipeSocketOrDeviceAtTheNameIsReplacedNeverOpened) {
  TTempDir dir;
  enum TKind { kPipe, kSocket, kDevice };
  for (const TKind kind : {kPipe, kSocket, kDevice}) {
    for (const bool replace : {true, false}) {
      for (const bool early : {true, false}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << (replace ? " replace" : "") << (early ? " early" : ""));
        const QString target = dir.file(QStringLiteral("t"));
        const QByteArray p = EncodeFileName(target);
        ::unlink(p.constData());
        // Early: there before Open; else put there while the guard writes.
        auto plant = [&] {
          switch (kind) {
            case kPipe: return ::mkfifo(p.constData(), 0666);
            case kSocket: return ::mknod(p.constData(), S_IFSOCK | 0666, 0);
            case kDevice: return ::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3));
          }
          return -1;
        };
        if (early && plant() != 0) {
          EXPECT_NE(::geteuid(), 0u) << "root may make a device";
          continue;
        }
        int reader = -1;
        auto openReader = [&] {
          if (kind == kPipe) reader = ::open(p.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        };
        if (early) openReader();
        TReplaceFile file;
        int code = file.Open(target, replace);
        if (early && !replace) {
          EXPECT_EQ(code, ERROR_FILE_EXISTS);
          EXPECT_FALSE(S_ISREG(Lstat(target).st_mode));
          if (reader >= 0) ::close(reader);
          continue;
        }
        ASSERT_EQ(code, 0);
        if (!early) {
          ASSERT_EQ(plant(), 0);
          openReader();
        }
        ASSERT_EQ(::write(file.Handle(), "new", 3), 3);
        code = file.Commit();
        if (replace) {
          EXPECT_EQ(code, 0);
          EXPECT_TRUE(S_ISREG(Lstat(target).st_mode));
          EXPECT_EQ(ReadWholeFile(target), "new");
        } else {
          EXPECT_EQ(code, ERROR_FILE_EXISTS);
          EXPECT_FALSE(S_ISREG(Lstat(target).st_mode));
        }
        if (reader >= 0) {
          char c;
          EXPECT_LE(::read(reader, &c, 1), 0);
          ::close(reader);
        }
      }
    }
  }
  EXPECT_EQ(Entries(dir.path()), QStringList{"t"});
}
