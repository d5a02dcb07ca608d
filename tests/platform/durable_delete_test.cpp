// Deletions in batches: each name deleted once with its result, nothing
// else touched, and no name of ours left behind, on a file system whose
// deleted files go at once and on ext without a journal, where they wait
// for the batch's shared flushes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <map>

#include "platform/durable_delete.h"
#include "platform/file_system_type.h"
#include "platform/name_codec.h"
#include "support/temp_dir.h"

namespace {

void Write(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(data), data.size());
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

QStringList Names(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

// Deletes in a batch in the folder Root: files of two folders, a file with
// a second name, a link, a missing name and a name another file takes
// before the batch finishes. Waits: the files wait for the batch (ext
// without a journal).
void DeleteInBatch(const QString& root, bool waits) {
  ASSERT_TRUE(QDir().mkpath(root + "/a") && QDir().mkpath(root + "/b"));
  {
    const int fd = ::open(EncodeFileName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(OnExt(fd) && !OrdersNamesAfterData(fd), waits) << root.toStdString();
    ::close(fd);
  }
  const QByteArray data(20000, 'd');
  for (const char* name : {"a/one", "a/two", "a/keep", "a/swap", "a/new", "b/three", "b/linked"})
    Write(root + "/" + name, data + name);
  ASSERT_EQ(::link(EncodeFileName(root + "/b/linked").constData(), EncodeFileName(root + "/b/other").constData()), 0);
  ASSERT_EQ(::symlink("../a/keep", EncodeFileName(root + "/b/link").constData()), 0);
  const int a = ::open(EncodeFileName(root + "/a").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int b = ::open(EncodeFileName(root + "/b").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::map<QString, std::vector<int>> results;
  {
    TDurableDeletions scope;
    TDeletionBatch batch;
    const auto remove = [&](int dir, const char* folder, const char* name) {
      const QString key = QString(folder) + "/" + name;
      batch.Remove(dir, name, [&results, key](int e) { results[key].push_back(e); });
    };
    remove(a, "a", "one");
    remove(b, "b", "three");
    remove(a, "a", "two");
    remove(b, "b", "linked");
    remove(b, "b", "link");
    remove(a, "a", "none");
    remove(a, "a", "swap");
    EXPECT_EQ(results.count("a/one"), waits ? 0u : 1u) << "a file of ext without a journal waits for its batch";
    ASSERT_EQ(::rename(EncodeFileName(root + "/a/new").constData(), EncodeFileName(root + "/a/swap").constData()), 0);
    batch.Finish();
    EXPECT_EQ(scope.Flush(), 0);
  }
  ::close(a);
  ::close(b);
  const std::map<QString, std::vector<int>> want = {
      {"a/one", {0}}, {"a/two", {0}},      {"b/three", {0}},
      {"b/linked", {0}}, {"b/link", {0}}, {"a/none", {ENOENT}},
      // Deleted at once, or kept as another file's name when the batch came to it.
      {"a/swap", {waits ? ESTALE : 0}}};
  EXPECT_EQ(results, want);
  EXPECT_EQ(Names(root + "/a"), QStringList({"keep", "swap"}));
  EXPECT_EQ(Names(root + "/b"), QStringList({"other"}));
  EXPECT_EQ(Read(root + "/b/other"), data + "b/linked") << "a file with another name keeps its data";
  EXPECT_EQ(Read(root + "/a/keep"), data + "a/keep") << "a link's target stays";
  EXPECT_EQ(Read(root + "/a/swap"), data + "a/new");
}

TEST(DeletionBatch, DeletesEachNameOnceAndNothingElse) {
  TTempDir dir;
  if (::geteuid() != 0) GTEST_SKIP() << "the mounts need root";
  QByteArray out;
  // Where deleted files go at once.
  const QString shm = dir.file("shm");
  ASSERT_TRUE(QDir().mkpath(shm));
  ASSERT_EQ(RunShell("mount -t tmpfs -o size=16m tmpfs '" + shm + "' 2>&1", &out), 0) << out.toStdString();
  {
    struct TUnmount {
      QString mnt;
      ~TUnmount() { RunShell("umount '" + mnt + "'"); }
    } unmount{shm};
    DeleteInBatch(shm + "/t", false);
  }
  const QString img = dir.file("nj.img"), mount = dir.file("nj");
  ASSERT_TRUE(QDir().mkpath(mount));
  ASSERT_EQ(RunShell("truncate -s 64M '" + img + "' && mkfs.ext4 -q -F -O ^has_journal '" + img + "' && mount -o loop '" +
                         img + "' '" + mount + "' 2>&1",
                     &out),
            0)
      << out.toStdString();
  struct TUnmount {
    QString mnt;
    ~TUnmount() {
      if (!mnt.isEmpty()) RunShell("umount '" + mnt + "'");
    }
  } unmount{mount};
  DeleteInBatch(mount + "/t", true);
  // What the batch did leaves the file system whole.
  ASSERT_EQ(RunShell("umount '" + mount + "'"), 0);
  unmount.mnt.clear();
  EXPECT_EQ(RunShell("e2fsck -fn '" + img + "' 2>&1", &out), 0) << out.toStdString();
}

}  // namespace
