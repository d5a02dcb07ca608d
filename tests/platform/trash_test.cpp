#include "platform/trash.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QList>
#include <functional>
#include <map>

#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/env_guard.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"

namespace {

QByteArray Bytes(const QString& path) { return EncodeFileName(path); }

bool Exists(const QByteArray& path) {
  struct stat st;
  return lstat(path.constData(), &st) == 0;
}

mode_t ModeOf(const QByteArray& path) {
  struct stat st;
  return lstat(path.constData(), &st) == 0 ? st.st_mode : 0;
}

QByteArray RealPath(const QByteArray& path) {
  char* r = realpath(path.constData(), nullptr);
  QByteArray out = r ? QByteArray(r) : QByteArray();
  free(r);
  return out;
}

QByteArray PercentDecode(const QByteArray& s) { return QByteArray::fromPercentEncoding(s); }

QByteArray Now() { return QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss").toLatin1(); }

// The keys of a .trashinfo file; "group" holds its first line.
std::map<QByteArray, QByteArray> ReadInfo(const QByteArray& file) {
  std::map<QByteArray, QByteArray> keys;
  QList<QByteArray> lines = ReadWholeFile(DecodeFileName(file)).split('\n');
  if (!lines.isEmpty()) keys["group"] = lines[0];
  for (const QByteArray& line : lines) {
    qsizetype eq = line.indexOf('=');
    if (eq > 0) keys[line.left(eq)] = line.mid(eq + 1);
  }
  return keys;
}

// A tmpfs mounted for one test and detached when it ends.
class TTmpfsMount {
 public:
  TTmpfsMount(const QByteArray& dir, const char* options) : dir_(dir) {
    ::mkdir(dir.constData(), 0755);
    ok_ = ::mount("tmpfs", dir.constData(), "tmpfs", 0, options) == 0;
  }
  ~TTmpfsMount() {
    if (ok_) ::umount2(dir_.constData(), MNT_DETACH);
  }
  bool ok() const { return ok_; }
  bool RemountReadOnly() { return ::mount(nullptr, dir_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  QByteArray dir_;
  bool ok_ = false;
};

#define ASSERT_MOUNTED(m) \
  ASSERT_TRUE((m).ok()) << "mounting a tmpfs failed: the volume-trash tests need root (as in CI)"

class Trash : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = RealPath(Bytes(dir_.path()));
    data_ = root_ + "/data";
    env_.set("XDG_DATA_HOME", data_);
    ::mkdir((root_ + "/src").constData(), 0755);
  }
  QByteArray Write(const QByteArray& relative, const QByteArray& content) {
    return Bytes(dir_.write(DecodeFileName(relative), content));
  }

  TTempDir dir_;
  TEnvGuard env_;
  QByteArray root_, data_;
};

TEST_F(Trash, FileAndFolderGoToTheHomeTrashWithTheirInfo) {
  const QByteArray file = Write("src/report.txt", "report");
  Write("src/folder/a.txt", "a");
  Write("src/folder/sub/b.txt", "b");
  const QByteArray before = Now();

  ASSERT_EQ(ShellItemDeleteFile(DecodeFileName(file), true), 0);
  ASSERT_EQ(ShellItemDeleteDir(DecodeFileName(root_ + "/src/folder/"), true), 0);
  const QByteArray after = Now();

  const QByteArray trash = data_ + "/Trash";
  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(Exists(root_ + "/src/folder"));
  EXPECT_EQ(ReadWholeFile(DecodeFileName(trash + "/files/report.txt")), "report");
  EXPECT_EQ(ReadWholeFile(DecodeFileName(trash + "/files/folder/sub/b.txt")), "b");
  for (const char* d : {"", "/files", "/info"}) EXPECT_EQ(ModeOf(trash + d) & 0777, 0700u) << d;

  for (const char* name : {"report.txt", "folder"}) {
    SCOPED_TRACE(name);
    const QByteArray infoFile = trash + "/info/" + name + ".trashinfo";
    auto info = ReadInfo(infoFile);
    EXPECT_EQ(info["group"], "[Trash Info]");
    EXPECT_EQ(PercentDecode(info["Path"]), root_ + "/src/" + name);  // absolute in the home trash
    EXPECT_GE(info["DeletionDate"], before);
    EXPECT_LE(info["DeletionDate"], after);
    EXPECT_EQ(ReadWholeFile(DecodeFileName(infoFile)),
              "[Trash Info]\nPath=" + info["Path"] + "\nDeletionDate=" + info["DeletionDate"] + "\n");
  }

  // A second item of the same name gets a free name; the first stays as it is.
  const QByteArray again = Write("src/report.txt", "second");
  ASSERT_EQ(MoveToTrash(DecodeFileName(again)), 0);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(trash + "/files/report.txt")), "report");
  EXPECT_EQ(ReadWholeFile(DecodeFileName(trash + "/files/report.txt.2")), "second");
  EXPECT_EQ(PercentDecode(ReadInfo(trash + "/info/report.txt.2.trashinfo")["Path"]), root_ + "/src/report.txt");
}

// Runs Body in a child process; its exit code, or 128 + the signal that ended it.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Kills the calling process at its next rename that must not replace.
void KillAtTheNextRename() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    _exit(3);
}

// A move killed after its info file and before its item leaves an info file
// that names nothing: the next process's first move removes it, and no info
// file of anyone else's.
TEST_F(Trash, AnInfoFileAKilledMoveLeftIsRemovedByTheNextProcess) {
  TLedgerSandbox ledger;
  const QByteArray trash = data_ + "/Trash";
  const QByteArray first = Write("src/first.txt", "1"), doc = Write("src/doc.txt", "doc");
  const QByteArray later = Write("src/later.txt", "later");
  EXPECT_EQ(InChild([&] {
              if (MoveToTrash(DecodeFileName(first)) != 0) return 2;
              KillAtTheNextRename();
              MoveToTrash(DecodeFileName(doc));
              return 0;
            }),
            128 + SIGSYS);
  ASSERT_TRUE(Exists(trash + "/info/doc.txt.trashinfo"));
  EXPECT_TRUE(Exists(doc));
  Write("data/Trash/info/foreign.trashinfo", "[Trash Info]\nPath=/gone\nDeletionDate=2020-01-01T00:00:00\n");

  EXPECT_EQ(InChild([&] { return MoveToTrash(DecodeFileName(later)); }), 0);
  EXPECT_FALSE(Exists(trash + "/info/doc.txt.trashinfo"));
  EXPECT_TRUE(Exists(trash + "/info/foreign.trashinfo"));
  for (const char* name : {"first.txt", "later.txt"}) {
    EXPECT_TRUE(Exists(trash + "/info/" + name + ".trashinfo")) << name;
    EXPECT_TRUE(Exists(trash + "/files/" + name)) << name;
  }
  // The item moves under its own name after all.
  ASSERT_EQ(MoveToTrash(DecodeFileName(doc)), 0);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(trash + "/files/doc.txt")), "doc");
}

TEST_F(Trash, NamesThatAreNotUtf8SurviveTheTrip) {
  const QByteArray name("caf\xE9 \xFF%#.txt", 12);
  const QByteArray file = Write("src/" + name, "bytes");
  ASSERT_EQ(MoveToTrash(DecodeFileName(file)), 0);
  EXPECT_FALSE(Exists(file));
  const QByteArray trash = data_ + "/Trash";
  EXPECT_EQ(ReadWholeFile(DecodeFileName(trash + "/files/" + name)), "bytes");
  const QByteArray path = ReadInfo(trash + "/info/" + name + ".trashinfo")["Path"];
  EXPECT_TRUE(path.endsWith("/caf%E9%20%FF%25%23.txt")) << path.constData();
  EXPECT_EQ(PercentDecode(path), root_ + "/src/" + name);
}

TEST_F(Trash, LinksAreMovedNotFollowedAndLongNamesFit) {
  Write("target/keep.txt", "keep");
  const QByteArray link = root_ + "/src/link";
  ASSERT_EQ(symlink((root_ + "/target").constData(), link.constData()), 0);
  ASSERT_EQ(MoveToTrash(DecodeFileName(link)), 0);
  EXPECT_TRUE(S_ISLNK(ModeOf(data_ + "/Trash/files/link")));
  EXPECT_EQ(ReadWholeFile(DecodeFileName(root_ + "/target/keep.txt")), "keep");

  // A 255-byte name: its info file would be too long, so the trashed copy gets a shorter name.
  const QByteArray longName(255, 'n');
  const QByteArray file = Write("src/" + longName, "long");
  ASSERT_EQ(MoveToTrash(DecodeFileName(file)), 0);
  const QByteArray shortName(255 - 10, 'n');
  EXPECT_EQ(ReadWholeFile(DecodeFileName(data_ + "/Trash/files/" + shortName)), "long");
  EXPECT_EQ(PercentDecode(ReadInfo(data_ + "/Trash/info/" + shortName + ".trashinfo")["Path"]),
            root_ + "/src/" + longName);

  EXPECT_EQ(MoveToTrash(DecodeFileName(root_ + "/src/missing")), ERROR_FILE_NOT_FOUND);
}

TEST_F(Trash, OtherFileSystemsUseTheirVolumeTrash) {
  const QByteArray mnt = root_ + "/mnt";
  TTmpfsMount mount(mnt, "size=8m,mode=0755");
  ASSERT_MOUNTED(mount);
  const QByteArray uid = QByteArray::number(getuid());
  Write("mnt/sub/f.txt", "f");
  const QByteArray own = mnt + "/.Trash-" + uid;
  // Asking makes nothing; a folder still to be made counts by the one above it.
  EXPECT_TRUE(TrashAvailable(DecodeFileName(mnt + "/sub/new/deeper")));
  EXPECT_FALSE(Exists(own));
  ASSERT_EQ(MoveToTrash(DecodeFileName(mnt + "/sub/f.txt")), 0);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(own + "/files/f.txt")), "f");
  EXPECT_EQ(ReadInfo(own + "/info/f.txt.trashinfo")["Path"], "sub/f.txt");  // relative to the mount point
  EXPECT_EQ(ModeOf(own) & 0777, 0700u);
  EXPECT_FALSE(Exists(data_ + "/Trash/files/f.txt"));

  // A shared, sticky .Trash comes first.
  ASSERT_EQ(mkdir((mnt + "/.Trash").constData(), 0777), 0);
  ASSERT_EQ(chmod((mnt + "/.Trash").constData(), 01777), 0);
  Write("mnt/sub/g.txt", "g");
  ASSERT_EQ(MoveToTrash(DecodeFileName(mnt + "/sub/g.txt")), 0);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(mnt + "/.Trash/" + uid + "/files/g.txt")), "g");
  EXPECT_EQ(ReadInfo(mnt + "/.Trash/" + uid + "/info/g.txt.trashinfo")["Path"], "sub/g.txt");

  // Without the sticky bit it is not safe and not used.
  ASSERT_EQ(chmod((mnt + "/.Trash").constData(), 0777), 0);
  Write("mnt/sub/h.txt", "h");
  ASSERT_EQ(MoveToTrash(DecodeFileName(mnt + "/sub/h.txt")), 0);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(own + "/files/h.txt")), "h");
}

TEST_F(Trash, NoUsableTrashIsAnErrorAndTheItemStays) {
  // The home trash cannot be made: a file stands where its folder must go.
  Write("blocker", "x");
  env_.set("XDG_DATA_HOME", root_ + "/blocker/data");
  const QByteArray file = Write("src/keep.txt", "keep");
  EXPECT_FALSE(TrashAvailable(DecodeFileName(root_ + "/src")));
  EXPECT_NE(MoveToTrash(DecodeFileName(file)), 0);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(file)), "keep");

  // A read-only volume.
  env_.set("XDG_DATA_HOME", data_);
  const QByteArray ro = root_ + "/ro";
  TTmpfsMount roMount(ro, "size=8m,mode=0755");
  ASSERT_MOUNTED(roMount);
  Write("ro/keep.txt", "keep");
  ASSERT_TRUE(roMount.RemountReadOnly());
  EXPECT_FALSE(TrashAvailable(DecodeFileName(ro)));
  EXPECT_EQ(MoveToTrash(DecodeFileName(ro + "/keep.txt")), ERROR_WRITE_PROTECT);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(ro + "/keep.txt")), "keep");

  // A volume whose top folder the user may not write: no .Trash-$uid can be made.
  const QByteArray mnt = root_ + "/mnt";
  TTmpfsMount mount(mnt, "size=8m,mode=0755");
  ASSERT_MOUNTED(mount);
  const QByteArray victim = Write("mnt/open/keep.txt", "keep");
  ASSERT_EQ(chmod((mnt + "/open").constData(), 0777), 0);
  ASSERT_EQ(chmod(root_.constData(), 0755), 0);
  ASSERT_EQ(mkdir((root_ + "/nobody-data").constData(), 0777), 0);
  ASSERT_EQ(chmod((root_ + "/nobody-data").constData(), 0777), 0);
  env_.set("XDG_DATA_HOME", root_ + "/nobody-data");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(250);
    _exit(MoveToTrash(DecodeFileName(victim)) & 0xFF);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 250) << "could not drop to the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(victim)), "keep");
  EXPECT_FALSE(Exists(mnt + "/.Trash-65534"));
}

TEST_F(Trash, DeletingForGood) {
  const QByteArray file = Write("src/f.txt", "f");
  EXPECT_EQ(ShellItemDeleteFile(DecodeFileName(root_ + "/src"), false), ERROR_ACCESS_DENIED);
  ASSERT_EQ(ShellItemDeleteFile(DecodeFileName(file), false), 0);
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(ShellItemDeleteFile(DecodeFileName(file), false), ERROR_FILE_NOT_FOUND);

  // A tree with a link to a folder outside it: the link goes, the folder it names stays.
  Write("outside/keep.txt", "keep");
  Write("tree/a/b/c.txt", "c");
  ASSERT_EQ(symlink((root_ + "/outside").constData(), (root_ + "/tree/a/out").constData()), 0);
  EXPECT_EQ(ShellItemDeleteDir(DecodeFileName(root_ + "/tree/a/b/c.txt"), false), ERROR_DIRECTORY);
  ASSERT_EQ(ShellItemDeleteDir(DecodeFileName(root_ + "/tree/"), false), 0);
  EXPECT_FALSE(Exists(root_ + "/tree"));
  EXPECT_EQ(ReadWholeFile(DecodeFileName(root_ + "/outside/keep.txt")), "keep");
  EXPECT_FALSE(Exists(data_ + "/Trash"));  // nothing went to the trash

  // Another file system mounted inside the tree is not entered.
  Write("tree2/x.txt", "x");
  TTmpfsMount mount(root_ + "/tree2/m", "size=8m");
  ASSERT_MOUNTED(mount);
  Write("tree2/m/keep.txt", "keep");
  EXPECT_NE(ShellItemDeleteDir(DecodeFileName(root_ + "/tree2"), false), 0);
  EXPECT_EQ(ReadWholeFile(DecodeFileName(root_ + "/tree2/m/keep.txt")), "keep");
}

}  // namespace
