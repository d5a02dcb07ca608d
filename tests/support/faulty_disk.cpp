#include "support/faulty_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/name_codec.h"

namespace {

constexpr qint64 kImageSize = 160 << 20;  // above the smallest btrfs mkfs makes
constexpr qint64 kBlock = 4096;

QString Quote(const QString& s) { return QLatin1Char('\'') + s + QLatin1Char('\''); }

bool WriteFile(const QString& path, const QByteArray& data) {
  int fd = ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  qsizetype done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n <= 0) break;
    done += n;
  }
  bool ok = done == data.size() && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// A loop device reused many times may still be registered with btrfs for an
// image it held before, and mounting the next image on it then fails
// ("open_ctree failed: -5"): the registrations of devices that no mounted
// file system holds go first (a file system being mounted holds its own).
void ForgetStaleBtrfsDevices() { RunShell(QStringLiteral("btrfs device scan --forget >/dev/null 2>&1")); }

}  // namespace

void TFaultyDisk::AddFile(const QString& name, const QByteArray& data, QList<std::pair<qint64, qint64>> badRanges) {
  files_.append({name, data, std::move(badRanges)});
}

QString TFaultyDisk::Mount() {
  if (::geteuid() != 0) return QStringLiteral("a faulty disk needs root (loop devices, mounts)");
  image_ = dir_.write(QStringLiteral("disk.img"), {});
  mountPoint_ = dir_.file(QStringLiteral("mnt"));
  ::mkdir(EncodeFileName(mountPoint_).constData(), 0755);
  if (::truncate(EncodeFileName(image_).constData(), kImageSize) != 0) return QStringLiteral("cannot size the image");
  QByteArray out;
  if (RunShell("mkfs.btrfs -q -f " + Quote(image_) + " 2>&1", &out) != 0)
    return QStringLiteral("mkfs.btrfs failed (package btrfs-progs): ") + QString::fromUtf8(out);
  ForgetStaleBtrfsDevices();
  if (RunShell("mount -t btrfs -o loop " + Quote(image_) + " " + Quote(mountPoint_) + " 2>&1", &out) != 0)
    return QStringLiteral("mounting the image failed: ") + QString::fromUtf8(out);
  mounted_ = true;
  for (const TFile& f : files_)
    if (!WriteFile(file(f.name), f.data)) return QStringLiteral("cannot write ") + f.name;
  if (RunShell("umount " + Quote(mountPoint_) + " 2>&1") != 0) return QStringLiteral("umount failed");
  mounted_ = false;

  // Change one byte of each bad block where the image holds it.
  QByteArray disk = ReadWholeFile(image_);
  if (disk.size() != kImageSize) return QStringLiteral("cannot read the image");
  for (const TFile& f : files_) {
    for (const auto& [offset, length] : f.bad) {
      for (qint64 at = offset / kBlock * kBlock; at < offset + length && at < f.data.size(); at += kBlock) {
        const QByteArray block = f.data.mid(at, kBlock);
        const qsizetype where = disk.indexOf(block);
        if (where < 0 || disk.indexOf(block, where + 1) >= 0)
          return QStringLiteral("block %1 of %2 not found once in the image").arg(at).arg(f.name);
        disk[where] = char(disk[where] ^ 0x5A);
      }
    }
  }
  int fd = ::open(EncodeFileName(image_).constData(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && ::pwrite(fd, disk.constData(), size_t(disk.size()), 0) == disk.size() && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok) return QStringLiteral("cannot write the image");

  ForgetStaleBtrfsDevices();
  if (RunShell("mount -t btrfs -o loop,ro " + Quote(image_) + " " + Quote(mountPoint_) + " 2>&1", &out) != 0)
    return QStringLiteral("mounting the damaged image failed: ") + QString::fromUtf8(out);
  mounted_ = true;
  return {};
}

TFaultyDisk::~TFaultyDisk() {
  if (mounted_ && ::umount2(EncodeFileName(mountPoint_).constData(), 0) != 0)
    ::umount2(EncodeFileName(mountPoint_).constData(), MNT_DETACH);
}
