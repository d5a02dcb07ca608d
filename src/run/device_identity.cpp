#include "run/device_identity.h"

#include <QCryptographicHash>

#include "foundation/path_utils.h"
#include "platform/archive_ledger.h"
#include "platform/block_device.h"
#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"
#include "platform/whole_file.h"

namespace {

// Names and identities may hold any byte, a tab or a line break: each field
// is kept percent-encoded, one entry a line.
QByteArray EncodeField(const QString& text) { return EncodeFileName(text).toPercentEncoding("/:@+, "); }
QString DecodeField(const QByteArray& field) { return DecodeFileName(QByteArray::fromPercentEncoding(field)); }

QString AbsoluteName(const QString& name) {
  return name.startsWith(kPathDelim) ? name : AddTrailingDelimiter(GetCurrentDir()) + name;
}

}  // namespace

QString VolumeIdentity(const QString& path) {
  const QString p = NormalizeMountPath(AbsoluteName(path));
  const TMountTable table = ReadMountTable();
  const qsizetype i = p.isEmpty() ? -1 : FindMountOf(table, p);
  if (i < 0) return {};
  const TMountEntry& m = table[i];
  QString id;
  if (m.Source.startsWith(QLatin1String("/dev/"))) {
    TVolumeProbe probe;
    id = ProbeVolume(m.Source, probe) && !probe.Uuid.isEmpty()
             ? QStringLiteral("uuid ") + probe.Uuid
             : QStringLiteral("device %1:%2").arg(m.Major).arg(m.Minor);
  } else {
    // Anonymous device numbers change with every mount; the source names it.
    id = QStringLiteral("source ") + m.Source;
  }
  return m.FsType + QLatin1Char(' ') + id + QStringLiteral(" root ") + m.Root;
}

TDeviceState::TDeviceState(const QString& taskFile) {
  if (taskFile.isEmpty()) return;
  task_ = AbsoluteName(taskFile);
  const QByteArray hash = QCryptographicHash::hash(EncodeFileName(task_), QCryptographicHash::Sha256).toHex().left(16);
  file_ = ExtractFilePath(DefaultArchiveLedgerFile()) + QStringLiteral("devices/") + QString::fromLatin1(hash) +
          QStringLiteral(".txt");
  QByteArray text;
  if (ReadFileBytes(file_, text) != 0) return;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> f = line.split('\t');
    // The first line names the task; a file of another task (a hash collision) is not ours.
    if (f.size() == 2 && f[0] == "Task" && DecodeField(f[1]) != task_) {
      entries_.clear();
      return;
    }
    if (f.size() == 3) entries_.append({DecodeField(f[0]), DecodeField(f[1]), DecodeField(f[2])});
  }
}

QString TDeviceState::Kept(const QString& key, const QString& path) const {
  for (const TEntry& e : entries_)
    if (e.Key == key && e.Path == path) return e.Identity;
  return {};
}

void TDeviceState::Set(const QString& key, const QString& path, const QString& identity) {
  for (TEntry& e : entries_)
    if (e.Key == key && e.Path == path) {
      e.Identity = identity;
      return;
    }
  entries_.append({key, path, identity});
}

int TDeviceState::Save() const {
  if (file_.isEmpty()) return 0;
  QByteArray text =
      "# Vaultkeep: the devices of the last completed backup of a task. Remove a line (or this file)\n"
      "# when that folder really moved to another disk.\n"
      "Task\t" + EncodeField(task_) + '\n';
  for (const TEntry& e : entries_)
    text += EncodeField(e.Key) + '\t' + EncodeField(e.Path) + '\t' + EncodeField(e.Identity) + '\n';
  if (!ForceDirectories(ExtractFilePath(file_), 0700)) return GetLastWinError();
  return ReplaceFileBytes(file_, text, 0600);
}
