// Power cuts during runs, on each kind of file system the program writes to.
// The file system lies on a disk that records every write and flush the
// kernel sends it (probe/write_log_disk.c under a loop device with direct
// I/O). After a run the disk's state at crash points is rebuilt from the
// record: every write up to a flush, and for some of them a random part of
// the writes after it, which the disk may have kept in any order. Each state
// is recovered as a reboot would (e2fsck -p, the journal replayed on mount)
// and compared with the trees before and after the run.
//
// Every flush point of a small case is checked, and an even spread of those
// of a large one; VK_POWER_CUT_POINTS=all checks every flush point (or =N
// that many). A case that cannot run (no root, no FUSE, no mkfs of its kind)
// is skipped with the reason; in CI (CI=true) as root it fails instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/run_vaultkeep.h"
#include "engine/formats/split_archive.h"
#include "engine/password_scrambler.h"
#include "program/interaction.h"
#include "program/vk_settings.h"
#include "scheduler/task_store.h"
#include "support/ledger_sandbox.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"
#include "platform/deferred_flush.h"
#include "platform/replace_file.h"
#include "platform/write_out_together.h"

namespace {

// Whether a case that cannot run fails: in CI, run as root, every case must run.
bool MustRun() { return qgetenv("CI") == "true" && ::geteuid() == 0; }

// A case that cannot run says why: skipped, or failed where it must run.
#define SKIP_OR_FAIL(why)               \
  do {                                  \
    if (MustRun()) FAIL() << (why);     \
    GTEST_SKIP() << (why);              \
  } while (false)

using TTree = std::map<QString, QByteArray>;  // path below the root -> content

QString Quote(const QString& s) { return "'" + QString(s).replace("'", "'\\''") + "'"; }

bool IsTempName(const QString& path) {
  static const QRegularExpression re(QStringLiteral("(^|/)\\.vaultkeep-[A-Za-z0-9]{6}\\.tmp$"));
  return re.match(path).hasMatch();
}

// Every file below Dir by its path below Dir.
TTree ReadTree(const QString& dir) {
  QByteArray out;
  RunShell("cd " + Quote(dir) + " 2>/dev/null && find . -type f -printf '%P\\n'", &out);
  TTree tree;
  for (const QString& f : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts)) tree[f] = ReadWholeFile(dir + "/" + f);
  return tree;
}

void WriteTree(const QString& dir, const TTree& tree, const QString& time) {
  RunShell("rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir));
  for (const auto& [name, data] : tree) {
    const QString path = dir + "/" + name;
    RunShell("mkdir -p \"$(dirname " + Quote(path) + ")\"");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(data);
  }
  RunShell("find " + Quote(dir) + " -type f -exec touch -m -d " + Quote(time) + " {} +");
}

QByteArray Sha256(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

// The names of a zip archive's entries and the SHA-256 of their contents,
// read by Python's zipfile (which checks each entry's CRC); empty when it
// cannot be read whole.
TTree ZipTree(const QString& zip) {
  QByteArray out;
  const int rc = RunShell(
      "python3 -c 'import sys,zipfile,hashlib\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist():\n"
      "  if not i.is_dir(): print(i.filename, hashlib.sha256(z.read(i)).hexdigest())' " +
          Quote(zip) + " 2>/dev/null",
      &out);
  TTree tree;
  if (rc != 0) return tree;
  for (const QByteArray& line : out.split('\n')) {
    const qsizetype blank = line.lastIndexOf(' ');
    if (blank > 0) tree[QString::fromUtf8(line.left(blank))] = QByteArray::fromHex(line.mid(blank + 1));
  }
  return tree;
}

struct TRecord {
  uint32_t kind;  // 1 write, 2 flush
  uint32_t length;
  uint64_t offset;
  qint64 data;  // where the bytes are in the log
  qint64 end;   // the log's size once the record was in it
};

// A file system of the kind Kind on a disk that logs its writes, mounted
// at Path(). Needs root, FUSE and the kind's mkfs.
class TLoggedDisk {
 public:
  explicit TLoggedDisk(const QString& kind) : kind_(kind) {
    char tmpl[] = "/dev/shm/vk-power-cut-XXXXXX";
    if (!::mkdtemp(tmpl)) {
      error_ = "no work folder";
      return;
    }
    work_ = QString::fromLatin1(tmpl);
    RunShell("mkdir -p " + Quote(work_ + "/dev") + " " + Quote(Path()) + " " + Quote(work_ + "/check"));
    if (::geteuid() != 0) {
      error_ = "needs root (loop devices and mounts)";
      return;
    }
#ifndef VK_WRITE_LOG_DISK
    error_ = "built without the disk that logs its writes (needs libfuse-dev at configure time)";
    return;
#else
    const qint64 size = kind == "btrfs" ? 128 : 64;
    QString mkfs = kind == "ext4"            ? "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0"
                   : kind == "ext4-nojournal" ? "mkfs.ext4 -q -F -O ^has_journal -E lazy_itable_init=0"
                   : kind == "xfs"            ? "TEST_DIR=1 TEST_DEV=1 QA_CHECK_FS=1 mkfs.xfs -q -f"
                                              : "mkfs.btrfs -q -f";
    QByteArray out;
    if (RunShell(QString("truncate -s %1M %2 && %3 %2 2>&1").arg(size).arg(Quote(Base()), mkfs), &out) != 0) {
      error_ = "mkfs failed: " + QString::fromUtf8(out);
      return;
    }
    RunShell("cp --sparse=always " + Quote(Base()) + " " + Quote(work_ + "/disk.img"));
    RunShell("(" + Quote(QString::fromUtf8(VK_WRITE_LOG_DISK)) + " " + Quote(work_ + "/disk.img") + " " +
             Quote(Log()) + " " + Quote(work_ + "/dev") + " >" + Quote(work_ + "/daemon.out") +
             " 2>&1 & echo $! >" + Quote(work_ + "/daemon.pid") + ")");
    daemon_ = true;
    for (int i = 0; i < 400 && !QFile::exists(work_ + "/dev/disk"); ++i) ::usleep(50000);
    if (!QFile::exists(work_ + "/dev/disk")) {
      error_ = "the logging disk did not appear: " + QString::fromUtf8(ReadWholeFile(work_ + "/daemon.out"));
      return;
    }
    out.clear();
    if (RunShell("losetup --find --show --direct-io=on " + Quote(work_ + "/dev/disk") + " 2>&1", &out) != 0) {
      error_ = "losetup failed: " + QString::fromUtf8(out);
      return;
    }
    loop_ = QString::fromUtf8(out.trimmed());
    out.clear();
    if (RunShell("mount -t " + Type() + " " + loop_ + " " + Quote(Path()) + " 2>&1", &out) != 0) {
      error_ = "mount failed: " + QString::fromUtf8(out);
      return;
    }
    mounted_ = true;
#endif
  }
  ~TLoggedDisk() {
    Stop();
    if (!work_.isEmpty()) RunShell("umount " + Quote(work_ + "/check") + " 2>/dev/null; rm -rf " + Quote(work_));
  }

  const QString& Error() const { return error_; }
  QString Path() const { return work_ + "/fs"; }
  QString Type() const { return kind_.startsWith("ext4") ? "ext4" : kind_; }
  // Everything written so far on the disk; the log's size then.
  qint64 Mark() {
    RunShell("sync -f " + Quote(Path()));
    return Position();
  }
  qint64 Position() const {
    struct stat st;
    return ::stat(Log().toUtf8().constData(), &st) == 0 ? qint64(st.st_size) : -1;
  }
  void Stop() {
    if (mounted_) RunShell("umount " + Quote(Path()));
    mounted_ = false;
    if (!loop_.isEmpty()) RunShell("losetup -d " + loop_);
    loop_.clear();
    if (daemon_) {
      RunShell("fusermount -u -z " + Quote(work_ + "/dev") + " 2>/dev/null; pid=$(cat " + Quote(work_ + "/daemon.pid") +
               "); for i in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done");
      daemon_ = false;
    }
  }

  // The records of the log (after Stop).
  std::vector<TRecord> Records() {
    log_ = ReadWholeFile(Log());
    std::vector<TRecord> records;
    for (qint64 at = 0; at + 16 <= log_.size();) {
      TRecord r{};
      std::memcpy(&r.kind, log_.constData() + at, 4);
      std::memcpy(&r.length, log_.constData() + at + 4, 4);
      std::memcpy(&r.offset, log_.constData() + at + 8, 8);
      r.data = at + 16;
      r.end = r.data + (r.kind == 1 ? r.length : 0);
      if (r.end > log_.size()) break;
      records.push_back(r);
      at = r.end;
    }
    return records;
  }

  // The disk after the records [0, Upto) and then those of Extra (indexes),
  // in Image. Records are applied to a copy kept between calls, so calls go
  // with growing Upto.
  bool Build(const std::vector<TRecord>& records, size_t upto, const std::vector<size_t>& extra, const QString& image) {
    const QString rolling = work_ + "/rolling.img";
    if (applied_ == 0 && RunShell("cp --sparse=always " + Quote(Base()) + " " + Quote(rolling)) != 0) return false;
    if (upto < applied_) return false;
    std::vector<size_t> first;
    for (size_t i = applied_; i < upto; ++i) first.push_back(i);
    if (!Apply(records, first, rolling)) return false;
    applied_ = upto;
    return RunShell("cp --sparse=always " + Quote(rolling) + " " + Quote(image)) == 0 && Apply(records, extra, image);
  }

  // Recovers Image as a reboot would and mounts it at CheckPath(); an empty
  // text, or what failed. A check that wants a hand is a failure, but for
  // the case the README names on ext without a journal: a cut just as a
  // folder was made can leave it without its entry ("Unconnected directory
  // inode"), without its first block ("block #0, offset 0: directory
  // corrupted"), or its temporary name on an inode not yet written, which
  // may still hold a file the run had just emptied ("incorrect filetype").
  // There the hand answers yes to all and Named tells; a file with data but
  // no name is a failure still, and so is a final name on such an inode.
  QString Recover(const QString& image, bool& named) {
    QByteArray out;
    named = false;
    if (kind_.startsWith("ext4")) {
      const int rc = RunShell("e2fsck -p " + Quote(image) + " 2>&1", &out);
      if (rc < 0 || rc >= 4) {
        static const QRegularExpression temporary(R"(Entry '\.vaultkeep-[A-Za-z0-9]{6}\.tmp' in .* has an incorrect filetype)");
        const bool folderInTheMaking = out.contains("Unconnected directory inode") ||
                                       out.contains("block #0, offset 0: directory corrupted") ||
                                       temporary.match(QString::fromUtf8(out)).hasMatch();
        if (kind_ != "ext4-nojournal" || !folderInTheMaking)
          return "e2fsck -p: " + QString::fromUtf8(out).trimmed();
        out.clear();
        const int hand = RunShell("e2fsck -fy " + Quote(image) + " 2>&1", &out);
        if (hand < 0 || hand >= 4 || out.contains("Unattached inode"))
          return "e2fsck -fy: " + QString::fromUtf8(out).trimmed();
        named = true;
      }
    }
    out.clear();
    // A process that made its own mount namespace meanwhile (other tests run
    // programs as a second user that way) keeps an earlier state mounted
    // there: XFS refuses a second mount of the same UUID without nouuid.
    const QString options = kind_ == "xfs" ? "loop,nouuid" : "loop";
    if (RunShell("mount -t " + Type() + " -o " + options + " " + Quote(image) + " " + Quote(CheckPath()) + " 2>&1", &out) != 0)
      return "mount: " + QString::fromUtf8(out).trimmed();
    return {};
  }
  QString CheckPath() const { return work_ + "/check"; }
  void Release() { RunShell("umount " + Quote(CheckPath())); }
  QString Work() const { return work_; }

 private:
  QString Base() const { return work_ + "/base.img"; }
  QString Log() const { return work_ + "/writes.log"; }
  bool Apply(const std::vector<TRecord>& records, const std::vector<size_t>& which, const QString& image) {
    const int fd = ::open(image.toUtf8().constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t i : which) {
      const TRecord& r = records[i];
      if (r.kind == 1 && ::pwrite(fd, log_.constData() + r.data, r.length, off_t(r.offset)) != ssize_t(r.length))
        ok = false;
    }
    ::close(fd);
    return ok;
  }

  QString kind_, work_, loop_, error_;
  QByteArray log_;
  bool daemon_ = false, mounted_ = false;
  size_t applied_ = 0;
};

// A crash point: every record before Upto, then the writes Extra of those after it.
struct TPoint {
  size_t upto;
  std::vector<size_t> extra;
  bool afterOk;  // the run had reported its result
};

// Every flush point of a case that has up to this many, else this many
// spread evenly over the run.
constexpr size_t kPointsPerCase = 32;

// The crash points between the records at log sizes From and the end: the
// flush points (all of a small case, an even spread of a large one), and
// after each a random part of the writes up to the next flush. The last
// flush before log size Ok and every point after it are "after OK".
std::vector<TPoint> CrashPoints(const std::vector<TRecord>& records, qint64 from, qint64 ok) {
  std::vector<size_t> flushes;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].kind == 2 && records[i].end > from) flushes.push_back(i);
  const QByteArray want = qgetenv("VK_POWER_CUT_POINTS");
  size_t count = want == "all" ? flushes.size() : want.isEmpty() ? kPointsPerCase : size_t(std::max(1, want.toInt()));
  count = std::min(count, flushes.size());
  std::set<size_t> chosen;
  for (size_t k = 0; k < count; ++k)
    chosen.insert(flushes[count == flushes.size() ? k : k * (flushes.size() - 1) / std::max<size_t>(1, count - 1)]);
  // The last flush before the result: one of the run, or where none came,
  // the one before the run (the state the result then leaves).
  size_t lastBefore = 0;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].kind == 2 && records[i].end <= ok) lastBefore = i;
  if (lastBefore) chosen.insert(lastBefore);
  std::vector<TPoint> points;
  std::mt19937 random(1234);
  for (size_t f : chosen) {
    if (f >= records.size() || f < 1) continue;
    const bool afterOk = f >= lastBefore && lastBefore != 0 && records[f].end >= records[lastBefore].end;
    points.push_back({f, {}, afterOk});
    // The writes after it up to the next flush, some of them, in any order.
    std::vector<size_t> after;
    for (size_t i = f + 1; i < records.size() && records[i].kind == 1; ++i) after.push_back(i);
    if (after.empty()) continue;
    std::vector<size_t> part;
    for (size_t i : after)
      if (random() % 2) part.push_back(i);
    std::shuffle(part.begin(), part.end(), random);
    const bool lastOk = afterOk && records[after.back()].end <= ok;
    points.push_back({f + 1, part, lastOk});
  }
  return points;
}

// What a case does while the disk logs: a backup of each form onto it (an
// update of an older backup, or the first, or one that keeps two older
// versions of each file in folders of many blocks), a restore onto it (one
// that synchronises the target too), a clean-up by
// age there (deleting, or moving into the trash), and the saves of a task
// file (as the task editor saves) and of the scheduler's store, made by
// this process.
enum TScenario {
  scBackup,
  scFirstBackup,
  scGzip,
  scAes,
  scVersions,
  scZip,
  scSplitZip,
  scRestore,
  scRestoreSync,
  scCleanUp,
  scTrashCleanUp,
  scEditorSave,
  scSchedulerStore
};

struct TCase {
  const char* kind;
  TScenario scenario;
};

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
  static const char* names[] = {"Backup",      "FirstBackup",  "Gzip",    "Aes",          "Versions",
                                "Zip",         "SplitZip",     "Restore", "RestoreSync",
                                "CleanUp",     "TrashCleanUp", "EditorSave", "SchedulerStore"};
  QString kind = QString::fromLatin1(info.param.kind).replace('-', '_');
  return (names[info.param.scenario] + QString("_") + kind).toStdString();
}

// The password of the encrypted copies.
const char kPassword[] = "a power cut";

// The task options of a backup scenario.
QString BackupOptions(TScenario scenario) {
  switch (scenario) {
    case scGzip:
      return "DestMode=2\nCompress=1\nSyncMode=1\n";
    case scAes:
      return "DestMode=2\nCompress=0\nSyncMode=1\nEncrypt=1\nFixPassword=1\nPassword=" +
             EncryptString(StoredPasswordKey(), kPassword, 64, false) + "\n";
    case scZip:
      return "DestMode=4\nCompress=1\nZipName=set\n";
    case scSplitZip:
      return "DestMode=4\nCompress=0\nZipName=set\nZipSize=600000\n";
    case scVersions:
      return "DestMode=2\nCompress=0\nBakFiles=1\nBakSuffix=bak#2\n";
    default:
      return "DestMode=2\nCompress=0\nSyncMode=1\n";
  }
}

// The tree before the run and the tree after it: kept files changed (one of
// them keeping its size), new files, deleted files.
void Trees(TTree& before, TTree& after) {
  for (int i = 0; i < 12; ++i) {
    const QString name = QString("d%1/f%2.bin").arg(i % 3).arg(i);
    before[name] = RandomBytes(i == 0 ? 0 : 3000 * i * i, unsigned(i + 1));
  }
  before["media/large.bin"] = RandomBytes(1 << 20, 99);
  after = before;
  for (int i = 1; i < 12; i += 2) after[QString("d%1/f%2.bin").arg(i % 3).arg(i)] = RandomBytes(5000 * i, unsigned(i + 50));
  after["d1/f4.bin"] = RandomBytes(int(before["d1/f4.bin"].size()), 77);  // same size, new bytes
  after.erase("d2/f8.bin");
  after.erase("d1/f10.bin");
  for (int i = 0; i < 8; ++i) after[QString("new/n%1.bin").arg(i)] = RandomBytes(7000 * (i + 1), unsigned(i + 200));
  after["media/newlarge.bin"] = RandomBytes(2 << 20, 300);
}

class PowerCut : public ::testing::TestWithParam<TCase> {
 protected:
  int Backup(const QString& task) {
    return RunVaultkeep(home, "-force -prompt:quiet " + Quote(task));
  }
  QString BackupTask(const QString& name, const QString& dest, const QString& extra) {
    return WriteTaskText(home, name,
                         "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") +
                             "\nLogFile=2\n" + extra + "DirCount=1\n[Dir000]\nSource=" + home.file("src") +
                             "\nBackupMode=1\n");
  }
  QString RestoreTask(const QString& source, const QString& dest, TScenario scenario = scRestore) {
    TRestoreTask task(prefs);
    task.Sync = scenario == scRestoreSync;
    task.Source = source;
    task.Dest = dest;
    task.Origin = false;
    task.RestoreMode = rmFiles;
    task.Overwrite = orAll;
    task.ProtMode = 2;
    task.TaskLogName = home.file("restore.log");
    const QString file = home.file("r.rsj");
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  // Verifies the backup of the task file Task against its source; the exit code.
  int Verify(const QString& task) {
    TVerifyTask verify(prefs);
    PresetVerifyTask(verify, task);
    verify.FixedPwd = kPassword;
    verify.ProtMode = 2;
    verify.TaskLogName = home.file("verify.log");
    EXPECT_TRUE(verify.SaveTaskFile(home.file("v.vfj"))) << verify.SaveError.toStdString();
    return RunVaultkeep(home, "-verify -prompt:quiet " + Quote(home.file("v.vfj")));
  }
  // A clean-up of the files of Dir older than 30 days, and of the folders it
  // empties; into the trash for scTrashCleanUp.
  QString CleanUpTask(const QString& dir, TScenario scenario) {
    return WriteTaskText(home, "c.cuj",
                         "[Cleanup]\nDirectory=" + dir + "\nMode=1\nTimeCount=30\nSubject=0\nLogFile=2\nLogName=" +
                             home.file("run.log") + "\n" + (scenario == scTrashCleanUp ? "UseRecycler=1\n" : ""));
  }
  // Runs of a cut-off program lose what their state folder had not written.
  void ForgetState() { RunShell("rm -rf " + Quote(home.file("state"))); }

  TLedgerSandbox sandbox;  // the journals of this process's own saves
  TTempDir home;
  TVkSettings prefs = FactorySettings();
};

// What a state of the disk shows against the trees Before and After: files
// with other content, files lost, names that are neither; with AfterOk the
// tree must be After exactly.
void CompareTree(const TTree& found, const TTree& before, const TTree& after, bool afterOk, const QString& at,
                 QStringList& problems) {
  for (const auto& [name, data] : found) {
    if (IsTempName(name)) {
      if (afterOk) problems << at + ": temporary file after the result: " + name;
      continue;
    }
    const auto b = before.find(name), a = after.find(name);
    if (b == before.end() && a == after.end()) {
      problems << at + ": unknown file " + name;
    } else if (afterOk ? (a == after.end() || a->second != data)
                       : !((b != before.end() && b->second == data) || (a != after.end() && a->second == data))) {
      problems << at + QString(": wrong content in %1 (%2 bytes)").arg(name).arg(data.size());
    }
  }
  for (const auto& [name, data] : after)
    if (!found.count(name) && (afterOk || before.count(name))) problems << at + ": lost " + name;
  if (afterOk)
    for (const auto& [name, data] : before)
      if (!after.count(name) && found.count(name)) problems << at + ": not deleted " + name;
}

// The names a switch of split archives passes through: the guard's
// temporary files, the older set gone aside, the switch's journal, and the
// new set under its work names.
bool IsSwitchName(const QString& name) { return name.startsWith(".vaultkeep-") || name.startsWith("set.tmp."); }

// A split archive's folder at a state: each file of the set shows one whole
// version of it (Before or After), whatever else lies there only on the way;
// with AfterOk it is After exactly.
void CompareSplitSet(const TTree& found, const TTree& before, const TTree& after, bool afterOk, const QString& at,
                     QStringList& problems) {
  for (const auto& [name, data] : found) {
    const auto b = before.find(name), a = after.find(name);
    if (IsSwitchName(name)) {
      if (afterOk) problems << at + ": left after the result: " + name;
    } else if (afterOk ? (a == after.end() || a->second != data)
                       : !((b != before.end() && b->second == data) || (a != after.end() && a->second == data))) {
      problems << at + QString(": %1 is no whole file of either set (%2 bytes)").arg(name).arg(data.size());
    }
  }
  if (afterOk)
    for (const auto& [name, data] : after)
      if (!found.count(name)) problems << at + ": lost " + name;
}

// The files of a split archive's folder that belong to no switch.
TTree SetOnly(const TTree& found) {
  TTree set;
  for (const auto& [name, data] : found)
    if (!IsSwitchName(name)) set[name] = data;
  return set;
}

// The data of After that Before held already (under any name) is somewhere in Found.
void KeepsData(const TTree& found, const TTree& before, const TTree& after, const QString& at, QStringList& problems) {
  std::set<QByteArray> had, has;
  for (const auto& [name, data] : before) had.insert(data);
  for (const auto& [name, data] : found) has.insert(data);
  for (const auto& [name, data] : after)
    if (had.count(data) && !has.count(data)) problems << at + ": the data of " + name + " is lost";
}

// A file of Before that Found lacks is in the trash (by its name, in Trash).
void InTrash(const TTree& found, const TTree& before, const QString& trash, const QString& at, QStringList& problems) {
  const TTree moved = ReadTree(trash);
  for (const auto& [name, data] : before) {
    if (found.count(name)) continue;
    const auto t = moved.find(name.mid(name.lastIndexOf('/') + 1));
    if (t == moved.end() || t->second != data) problems << at + ": neither in its folder nor in the trash: " + name;
  }
}

// The name of the file I of the versions case: long names, many to a folder block.
QString VersionedName(int i) { return QString("many/a-file-with-a-long-name-to-fill-the-folder-%1.bin").arg(i, 3, 10, QChar('0')); }
QString VersionName(const QString& name, int k) { return QString(name).insert(name.size() - 4, QString(".bak%1").arg(k)); }

bool IsRestore(TScenario s) { return s == scRestore || s == scRestoreSync; }
bool IsCleanUp(TScenario s) { return s == scCleanUp || s == scTrashCleanUp; }

TEST_P(PowerCut, LeavesNoWrongFileAndTheNextRunMendsTheRest) {
  const TCase c = GetParam();
  TLoggedDisk disk(c.kind);
  if (!disk.Error().isEmpty()) SKIP_OR_FAIL(disk.Error().toStdString());
  TTree before, after;
  Trees(before, after);
  const QString old = "2020-01-02 03:04:05", fresh = "2021-01-02 03:04:05";
  QString task, root = "/bk";
  std::function<int()> run;  // what the power cut falls into; 0 when it reported success
  std::unique_ptr<TBackupTask> edited;
  std::unique_ptr<TTaskStore> store;
  switch (c.scenario) {
    case scBackup:
    case scGzip:
    case scAes:
    case scZip:
    case scSplitZip:
      task = BackupTask("t.buj", disk.Path() + "/bk", BackupOptions(c.scenario));
      WriteTree(home.file("src"), before, old);
      ASSERT_EQ(Backup(task), 0) << ReadWholeFile(home.file("run.log")).toStdString();
      WriteTree(home.file("src"), after, fresh);
      run = [&] { return Backup(task); };
      break;
    case scFirstBackup:
      task = BackupTask("t.buj", disk.Path() + "/bk", BackupOptions(c.scenario));
      WriteTree(home.file("src"), after, fresh);
      before.clear();
      run = [&] { return Backup(task); };
      break;
    case scVersions: {
      task = BackupTask("t.buj", disk.Path() + "/bk", BackupOptions(c.scenario));
      TTree first;
      for (int i = 0; i < 160; ++i) first[VersionedName(i)] = RandomBytes(1200 + i, unsigned(i + 400));
      WriteTree(home.file("src"), first, old);
      ASSERT_EQ(Backup(task), 0) << ReadWholeFile(home.file("run.log")).toStdString();
      // Every eighth file changes in each of three runs: two older versions, then the run's.
      for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < 160; i += 8) {
          const QString path = home.file("src/" + VersionedName(i));
          QFile f(path);
          ASSERT_TRUE(f.open(QIODevice::WriteOnly));
          f.write(RandomBytes(1200 + i + 100 * round, unsigned(1000 * round + i)));
          f.close();
          RunShell(QString("touch -m -d '202%1-01-02 03:04:05' ").arg(round) + Quote(path));
        }
        if (round < 3) {
          ASSERT_EQ(Backup(task), 0) << ReadWholeFile(home.file("run.log")).toStdString();
        }
      }
      before = ReadTree(disk.Path() + "/bk");
      after = before;
      for (int i = 0; i < 160; i += 8) {
        const QString name = VersionedName(i);
        ASSERT_TRUE(before.count(VersionName(name, 2))) << VersionName(name, 2).toStdString();
        after[VersionName(name, 2)] = before[VersionName(name, 1)];
        after[VersionName(name, 1)] = before[name];
        after[name] = ReadWholeFile(home.file("src/" + name));
      }
      run = [&] { return Backup(task); };
      break;
    }
    case scRestore:
    case scRestoreSync: {
      WriteTree(home.file("src"), after, fresh);
      const QString fixture = BackupTask("fixture.buj", home.file("backup"), "DestMode=2\nCompress=0\n");
      ASSERT_EQ(Backup(fixture), 0) << ReadWholeFile(home.file("run.log")).toStdString();
      WriteTree(disk.Path() + "/target", before, old);
      task = RestoreTask(home.file("backup"), disk.Path() + "/target", c.scenario);
      root = "/target";
      // A restore replaces what the backup holds and leaves the rest, unless
      // it synchronises the target.
      if (c.scenario == scRestore)
        for (const auto& [name, data] : before) after.emplace(name, data);
      run = [&] { return RunVaultkeep(home, "-restore -prompt:quiet " + Quote(task)); };
      break;
    }
    case scCleanUp:
    case scTrashCleanUp: {
      // The old files go, d0 with its folder; those touched a day ago stay.
      WriteTree(disk.Path() + "/bk", before, old);
      after.clear();
      for (const char* name : {"d1/f4.bin", "d2/f5.bin", "d2/f11.bin", "media/large.bin"}) {
        after[name] = before[name];
        RunShell("touch -m -d '1 day ago' " + Quote(disk.Path() + "/bk/" + name));
      }
      task = CleanUpTask(disk.Path() + "/bk", c.scenario);
      run = [&] { return RunVaultkeep(home, "-clean -prompt:quiet " + Quote(task)); };
      break;
    }
    case scEditorSave: {
      root = "/tasks";
      RunShell("mkdir -p " + Quote(home.file("src")) + " " + Quote(disk.Path() + root));
      edited = std::make_unique<TBackupTask>(prefs);
      ASSERT_TRUE(edited->LoadTaskFile(BackupTask("e.buj", home.file("dest"), BackupOptions(scBackup)), true, iaNone))
          << edited->LoadError.toStdString();
      task = disk.Path() + root + "/t.buj";
      edited->Task.Info.TaskNote = QString(3000, 'a');
      ASSERT_TRUE(edited->SaveTaskFile(task));
      edited->Task.Info.TaskNote = QString(9000, 'b');
      edited->Task.Dest.Destination = home.file("elsewhere");
      run = [&] { return edited->SaveTaskFile(task) ? 0 : 1; };
      break;
    }
    case scSchedulerStore: {
      root = "/sched";
      store = std::make_unique<TTaskStore>(disk.Path() + root + "/config", disk.Path() + root + "/state");
      TTaskDefinition def;
      def.RegistrationInfo.Description = "nightly";
      store->RegisterTask("\\", "Nightly", def);
      TTaskRunState state;
      state.LastRunTime = "2026-12-15T03:00:00";
      store->SetRunState("\\", "Nightly", state);
      store->UpdateTickState([](QByteArray& tick) { tick = "1\n"; });
      run = [&] {
        TTaskDefinition changed;
        changed.RegistrationInfo.Description = QString(6000, 'w');
        store->RegisterTask("\\", "Nightly", changed);
        store->RegisterTask("\\", "Weekly", changed);
        store->UpdateRunState("\\", "Nightly", [](TTaskRunState& ran) {
          ran.LastRunTime = "2026-12-16T03:00:00";
          ran.LastResult = 0;
        });
        store->UpdateTickState([](QByteArray& tick) { tick = "2\n"; });
        return 0;
      };
      break;
    }
  }
  const TTree rawBefore = ReadTree(disk.Path() + root);
  const qint64 from = disk.Mark();
  const int rc = run();
  const qint64 ok = disk.Position();
  ASSERT_EQ(rc, 0) << ReadWholeFile(home.file("run.log")).toStdString() << ReadWholeFile(home.file("restore.log")).toStdString()
                   << ReadWholeFile(home.file("err")).toStdString();
  const TTree rawAfter = ReadTree(disk.Path() + root);
  disk.Stop();
  const std::vector<TRecord> records = disk.Records();
  const std::vector<TPoint> points = CrashPoints(records, from, ok);
  ASSERT_FALSE(points.empty());
  // The next runs, which take long, at a spread of the states.
  const bool programRuns = c.scenario <= scVersions || IsRestore(c.scenario) || IsCleanUp(c.scenario);
  const size_t mendEvery = std::max<size_t>(1, points.size() / 4);
  QStringList problems;
  int checked = 0, mended = 0, folders = 0;
  for (size_t index = 0; index < points.size(); ++index) {
    const TPoint& p = points[index];
    const QString at = QString("record %1 + %2 of the later writes%3").arg(p.upto).arg(p.extra.size())
                           .arg(p.afterOk ? " (after the result)" : "");
    const QString image = disk.Work() + "/state.img";
    ASSERT_TRUE(disk.Build(records, p.upto, p.extra, image));
    bool named = false;
    const QString failed = disk.Recover(image, named);
    if (!failed.isEmpty()) {
      problems << at + ": " + failed;
      RunShell("rm -f " + Quote(image));
      continue;
    }
    ++checked;
    // A folder being made is no state after the result.
    if (named && p.afterOk) problems << at + ": a folder without its entry after the result";
    folders += named;
    const QString dir = disk.CheckPath() + root;
    const TTree found = ReadTree(dir);
    switch (c.scenario) {
      case scBackup:
      case scFirstBackup:
      case scRestore:
      case scRestoreSync:
      case scCleanUp:
        CompareTree(found, before, after, p.afterOk, at, problems);
        break;
      case scTrashCleanUp:
        CompareTree(found, before, after, p.afterOk, at, problems);
        InTrash(found, before, disk.CheckPath() + "/.Trash-0/files", at, problems);
        break;
      case scVersions: {
        // A shift of versions frees a name for a moment: no name shows
        // wrong data, and no version that stays is lost.
        QStringList own;
        CompareTree(found, before, after, p.afterOk, at, own);
        for (const QString& line : own)
          if (p.afterOk || !line.contains(": lost ")) problems << line;
        KeepsData(found, before, after, at, problems);
        break;
      }
      case scGzip:
      case scAes:
      case scEditorSave:
      case scSchedulerStore:
        CompareTree(found, rawBefore, rawAfter, p.afterOk, at, problems);
        break;
      case scZip: {
        const TTree zip = ZipTree(dir + "/set.zip");
        // The archive names its entries by their paths, below the source or whole.
        auto same = [&](const TTree& want) {
          if (want.size() != zip.size()) return false;
          for (const auto& [name, data] : want) {
            bool hit = false;
            for (const auto& [zname, zdata] : zip)
              if ((zname == name || zname.endsWith("/" + name)) && zdata == Sha256(data)) hit = true;
            if (!hit) return false;
          }
          return true;
        };
        if (!(same(after) || (!p.afterOk && same(before))))
          problems << at + QString(": set.zip holds neither archive (%1 entries)").arg(zip.size());
        break;
      }
      case scSplitZip: {
        CompareSplitSet(found, rawBefore, rawAfter, p.afterOk, at, problems);
        // The next run first completes a switch that was cut: one whole set then.
        const int e = FinishZipSwitches(dir);
        const TTree set = SetOnly(ReadTree(dir));
        if (e != 0 || !(set == SetOnly(rawAfter) || (!p.afterOk && set == SetOnly(rawBefore)))) {
          QStringList names;
          for (const auto& [name, data] : set) names << name;
          problems << at + QString(": once the next run completed the switch (%1), the set is neither archive: %2")
                               .arg(e).arg(names.join(","));
        }
        ++mended;
        break;
      }
    }
    // The next run, its state folder lost too, brings the copy to the new tree.
    if (programRuns && index % mendEvery == 0) {
      ForgetState();
      QString next = task;
      if (IsRestore(c.scenario)) next = RestoreTask(home.file("backup"), disk.CheckPath() + "/target", c.scenario);
      else if (IsCleanUp(c.scenario)) next = CleanUpTask(disk.CheckPath() + "/bk", c.scenario);
      else next = BackupTask("next.buj", disk.CheckPath() + "/bk", BackupOptions(c.scenario));
      const int nrc = IsRestore(c.scenario)   ? RunVaultkeep(home, "-restore -prompt:quiet " + Quote(next))
                      : IsCleanUp(c.scenario) ? RunVaultkeep(home, "-clean -prompt:quiet " + Quote(next))
                                              : Backup(next);
      if (nrc != 0) problems << at + QString(": the next run ended with %1").arg(nrc);
      if (c.scenario == scGzip || c.scenario == scAes) {
        // The copies are encoded: the same names, and each matches its source.
        const TTree mendedTree = ReadTree(dir);
        std::set<QString> names, want;
        for (const auto& [name, data] : mendedTree) names.insert(name);
        for (const auto& [name, data] : rawAfter) want.insert(name);
        if (names != want) problems << at + ", next run: other names than the run's own";
        if (const int vrc = Verify(next))
          problems << at + QString(", next run: verify ended with %1: ").arg(vrc) +
                          QString::fromUtf8(ReadWholeFile(home.file("verify.log"))).split('\n').filter("***").join(" | ");
      } else {
        CompareTree(ReadTree(dir), before, after, true, at + ", next run", problems);
      }
      ++mended;
    }
    disk.Release();
    RunShell("rm -f " + Quote(image));
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems at " << points.size() << " points:\n"
                                  << problems.mid(0, 30).join("\n").toStdString();
  EXPECT_GT(checked, 0);
  std::printf("%s: %zu records, %zu points, %d checked, %d mended, %d with a folder in the making\n",
              CaseName({c, 0}).c_str(), records.size(), points.size(), checked, mended, folders);
}

// Each scenario on each file system.
std::vector<TCase> AllCases() {
  std::vector<TCase> cases;
  for (TScenario s : {scBackup, scFirstBackup, scGzip, scAes, scVersions, scZip, scSplitZip, scRestore, scRestoreSync,
                      scCleanUp, scTrashCleanUp, scEditorSave, scSchedulerStore})
    for (const char* kind : {"ext4", "ext4-nojournal", "xfs", "btrfs"}) {
      // On ext without a journal a new copy named in a folder of many blocks,
      // and the trash folder made by the first move into it, can still be
      // cut halfway (the README says so): no rows there yet.
      const bool open = qstrcmp(kind, "ext4-nojournal") == 0 && (s == scVersions || s == scTrashCleanUp);
      if (!open) cases.push_back({kind, s});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerCut, ::testing::ValuesIn(AllCases()), CaseName);

// Every state of the disk at each flush after log size From: the writes
// before it, and the writes between it and the next flush each kept alone
// and each left out alone (all their parts where there are few).
std::vector<TPoint> EveryFlushAndOrder(const std::vector<TRecord>& records, qint64 from) {
  std::vector<TPoint> points;
  for (size_t f = 0; f < records.size(); ++f) {
    if (records[f].kind != 2 || records[f].end <= from) continue;
    std::vector<size_t> after;
    for (size_t i = f + 1; i < records.size() && records[i].kind == 1; ++i) after.push_back(i);
    std::set<std::vector<size_t>> parts{{}};
    if (after.size() <= 4) {
      for (size_t mask = 1; mask < (size_t(1) << after.size()); ++mask) {
        std::vector<size_t> part;
        for (size_t k = 0; k < after.size(); ++k)
          if (mask & (size_t(1) << k)) part.push_back(after[k]);
        parts.insert(part);
      }
    } else {
      for (size_t k = 0; k < after.size(); ++k) {
        std::vector<size_t> without = after;
        without.erase(without.begin() + std::ptrdiff_t(k));
        parts.insert({after[k]});
        parts.insert(without);
      }
    }
    for (const std::vector<size_t>& part : parts) points.push_back({f + 1, part, false});
  }
  return points;
}

// Stops Disk and checks the folder "d" at every state EveryFlushAndOrder
// gives after log size From: each name shows its content Before or After,
// and from log size Ok on (-1: never) the tree is After.
void CheckEveryState(TLoggedDisk& disk, qint64 from, qint64 ok, const TTree& before, const TTree& after) {
  disk.Stop();
  const std::vector<TRecord> records = disk.Records();
  const std::vector<TPoint> points = EveryFlushAndOrder(records, from);
  ASSERT_FALSE(points.empty());
  QStringList problems;
  for (const TPoint& p : points) {
    const bool afterOk = ok >= 0 && records[p.upto - 1].end >= ok;
    const QString at = QString("record %1 + %2 of the later writes%3").arg(p.upto).arg(p.extra.size())
                           .arg(afterOk ? " (after the result)" : "");
    const QString image = disk.Work() + "/state.img";
    ASSERT_TRUE(disk.Build(records, p.upto, p.extra, image));
    bool named = false;
    const QString failed = disk.Recover(image, named);
    if (named) problems << at + ": a folder in the making without its entry";
    if (failed.isEmpty()) {
      CompareTree(ReadTree(disk.CheckPath() + "/d"), before, after, afterOk, at, problems);
      disk.Release();
    } else {
      problems << at + ": " + failed;
    }
    RunShell("rm -f " + Quote(image));
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems at " << points.size() << " states:\n"
                                  << problems.mid(0, 20).join("\n").toStdString();
}

// The guard's own steps on ext without a journal, where the disk keeps the
// writes between two flushes in any order: new files made side by side in
// one folder (as the copy workers make them), then a file replaced. Whatever
// part of those writes the disk kept, the check at boot mends it by itself
// and every name shows its old or its new content.
TEST(PowerCutGuard, TheCheckMendsEveryStateOfNewFilesByItself) {
  TLedgerSandbox sandbox;
  TLoggedDisk disk("ext4-nojournal");
  if (!disk.Error().isEmpty()) SKIP_OR_FAIL(disk.Error().toStdString());
  const QString dir = disk.Path() + "/d";
  TTree before{{"kept.bin", RandomBytes(20000, 1)}};
  TTree after = before;
  after["kept.bin"] = RandomBytes(30000, 2);
  for (int i = 0; i < 4; ++i) after[QString("new%1.bin").arg(i)] = RandomBytes(9000 * (i + 1), unsigned(10 + i));
  WriteTree(dir, before, "2020-01-02 03:04:05");
  const qint64 from = disk.Mark();
  {
    std::vector<TReplaceFile> files(4);
    for (int i = 0; i < 4; ++i) {
      const QString name = QString("new%1.bin").arg(i);
      ASSERT_EQ(files[size_t(i)].Open(dir + "/" + name, false), 0);
      const QByteArray& data = after[name];
      ASSERT_EQ(::write(files[size_t(i)].Handle(), data.constData(), size_t(data.size())), data.size());
    }
    for (TReplaceFile& f : files) ASSERT_EQ(f.Commit(), 0);
  }
  ASSERT_EQ(ReplaceFileBytes(dir + "/kept.bin", after["kept.bin"]), 0);
  disk.Stop();
  CheckEveryState(disk, from, -1, before, after);
}

// Opens F for the new file Dir/Name as a copy worker does (a copy of data,
// with a deferred flush) and writes the content Tree holds for Name into it;
// false on failure.
bool WriteDeferred(TReplaceFile& f, const QString& dir, const QString& name, const TTree& tree) {
  f.SetDeferredFlush(true);
  if (f.SetOrigin(0640) != 0) return false;
  if (f.Open(dir + "/" + name, false) != 0) return false;
  const QByteArray& data = tree.at(name);
  return ::write(f.Handle(), data.constData(), size_t(data.size())) == data.size();
}

// New files committed side by side from several threads (as the copy
// workers commit them: on btrfs meeting in one shared syncfs before their
// own flushes), then a batch written out together before it is named (as
// the backup and the restore name their small files). At every flush and
// any part of the writes after it, each name shows its whole content, and
// the check at boot mends the rest by itself; once the deferred flushes are
// done, every file is there.
class PowerCutNewFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(PowerCutNewFiles, AreNamedAfterTheirDataSideBySideOrWrittenOutTogether) {
  TLedgerSandbox sandbox;
  TLoggedDisk disk(GetParam());
  if (!disk.Error().isEmpty()) SKIP_OR_FAIL(disk.Error().toStdString());
  const QString dir = disk.Path() + "/d";
  TTree before{{"kept.bin", RandomBytes(20000, 1)}};
  TTree after = before;
  for (int i = 0; i < 12; ++i) after[QString("new%1.bin").arg(i)] = RandomBytes(5000 * (i + 1), unsigned(10 + i));
  WriteTree(dir, before, "2020-01-02 03:04:05");
  const qint64 from = disk.Mark();
  std::vector<int> codes(6, -1);
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
      threads.emplace_back([&, i] {
        TReplaceFile f;
        codes[size_t(i)] = WriteDeferred(f, dir, QString("new%1.bin").arg(i), after) ? f.Commit() : -2;
      });
    for (std::thread& t : threads) t.join();
  }
  for (int code : codes) EXPECT_EQ(code, 0);
  {
    std::vector<TReplaceFile> batch(6);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(WriteDeferred(batch[size_t(i)], dir, QString("new%1.bin").arg(i + 6), after));
    ASSERT_EQ(WriteOutTogether(batch[0].Handle()), 0);
    for (TReplaceFile& f : batch) f.SetWrittenTogether();
    for (TReplaceFile& f : batch) ASSERT_EQ(f.Commit(), 0);
  }
  ASSERT_EQ(FlushDeferredCommits(), 0);
  CheckEveryState(disk, from, disk.Position(), before, after);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerCutNewFiles, ::testing::Values("ext4-nojournal", "ext4", "xfs", "btrfs"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return QString(info.param).remove('-').toStdString();
                         });

}  // namespace
