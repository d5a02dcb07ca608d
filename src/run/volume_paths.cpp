/*
 * Translates between paths by mount point and paths by volume label. ResolveVolumePath does the
 * work from label to mount point, and ExpandVolumePath and VolumePathAvailable call it without a
 * prompter on a copy of the path. The other direction goes through SplitVolumeRoot, which reads
 * the mount table anew on each call, so a result holds only for the mounts of that moment.
 */
#include "run/volume_paths.h"

#include <QtGlobal>

#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/mount_table.h"
#include "platform/volumes.h"
#include "task/extension_list.h"

namespace {

void ShowVolumeError(Prompter* prompts, const QString& message) {
  if (prompts)
    prompts->ShowError(message, 0);
  else
    qWarning("%s", qUtf8Printable(message));
}

// The mount point of Path's volume and Path below the volume's root (a bind
// mount of a sub-folder counts from the volume's root). False when no volume
// holds it.
bool SplitVolumeRoot(const QString& path, QString& mountPoint, QString& belowRoot) {
  const QString normal = NormalizeMountPath(path);
  if (normal.isEmpty()) return false;
  const TMountTable table = ReadMountTable();
  const qsizetype i = FindMountOf(table, normal);
  if (i < 0) return false;
  mountPoint = table[i].MountPoint;
  const QString rel = MakeRelativePath(mountPoint, normal);
  // Root is the folder of the volume that is mounted here. With "/data/photos" mounted at
  // "/mnt/p", the path "/mnt/p/2024" gives rel "2024", root "data/photos" and belowRoot
  // "data/photos/2024".
  const QString root = table[i].Root == QLatin1String("/") ? QString() : table[i].Root.mid(1);
  belowRoot = root.isEmpty() ? rel : rel.isEmpty() ? root : root + QLatin1Char('/') + rel;
  // A folder written with its trailing "/" keeps it.
  if (path.endsWith(QLatin1Char('/')) && !belowRoot.isEmpty()) belowRoot += QLatin1Char('/');
  return true;
}

bool OnLocalVolume(const QString& path) {
  const int kind = GetPathKind(path);
  return kind == PATH_LOCAL || kind == PATH_REMOVABLE;
}

}  // namespace

int ResolveVolumePath(QString& path, QString& label, Prompter* prompts) {
  label.clear();
  if (path.isEmpty()) return kVolumeMissing;
  if (!IsVolumeLabelPath(path)) return kVolumePlainPath;
  // The search starts at 1 to pass over the leading colon. For ":BACKUP:/docs/a" close is 7, name
  // is "BACKUP" and rest, from position 9, is "docs/a".
  const qsizetype close = path.indexOf(QLatin1Char(':'), 1);
  const QString name = path.mid(1, close - 1);
  const QString rest = path.mid(close + 2);  // after ":/"
  QString root = FindDriveByLabel(name);
  while (root.isEmpty() && prompts) {
    const QString message = TryFormat(Tr("Volume %s not found!"), {QLatin1Char('"') + name + QLatin1Char('"')}) +
                            QStringLiteral("\r\n") + Tr("Please insert medium!");
    // Each Retry looks the label up again, so there is no limit on the number of questions;
    // declining leaves root empty and ends in kVolumeMissing.
    if (!prompts->ConfirmRetry(message)) break;
    root = FindDriveByLabel(name);
  }
  if (root.isEmpty()) return kVolumeMissing;
  // Path and label are written only after the volume is found, so a caller keeps its stored path
  // on failure. The rest has no leading "/", so the join relies on root ending in one.
  path = root + rest;
  label = name;
  return kVolumeResolved;
}

QString ExpandVolumePath(const QString& path) {
  QString p = path;
  QString label;
  return ResolveVolumePath(p, label, nullptr) == kVolumeResolved ? p : path;
}

bool VolumePathAvailable(const QString& path) {
  if (!IsVolumeLabelPath(path)) return true;
  QString p = path;
  QString label;
  return ResolveVolumePath(p, label, nullptr) == kVolumeResolved;
}

QString MakeVolumePath(const QString& path, Prompter* prompts) {
  if (IsVolumeLabelPath(path)) {
    QString p = path;
    QString label;
    return ResolveVolumePath(p, label, prompts) == kVolumeResolved ? p : QString();
  }
  QString mountPoint, below;
  const bool onVolume = SplitVolumeRoot(path, mountPoint, below);
  if (onVolume && OnLocalVolume(path)) {
    const QString label = ReadVolumeLabel(path);
    if (!label.isEmpty()) return QLatin1Char(':') + label + QStringLiteral(":/") + below;
  }
  // This point is reached both when no volume holds the path and when its volume is not local or
  // removable or has no label; the message names the mount point if one was found, else the path
  // itself.
  ShowVolumeError(prompts, Tr("No volume name available for ") + (onVolume ? mountPoint : path));
  return {};
}

QString MakeVolumePathFor(const QString& path, const QString& label) {
  if (label.isEmpty() || IsVolumeLabelPath(path) || !OnLocalVolume(path)) return path;
  QString mountPoint, below;
  if (!SplitVolumeRoot(path, mountPoint, below)) return path;
  // The label is read from the volume mounted now. If another medium sits at the same mount point,
  // the labels differ and the plain path is returned.
  if (ReadVolumeLabel(path).compare(label, Qt::CaseInsensitive) != 0) return path;
  return QLatin1Char(':') + label + QStringLiteral(":/") + below;
}

QString FirstSourceVolume(const std::vector<std::unique_ptr<TExtensionList>>& sources) {
  if (sources.empty() || !sources.front()) return {};
  const QString& path = sources.front()->VPath;
  // The label is cut out of the stored path, so it is known even while the medium is absent; a
  // plain path needs its volume to be readable.
  if (IsVolumeLabelPath(path)) return path.mid(1, path.indexOf(QLatin1Char(':'), 1) - 1);
  return ReadVolumeLabel(path);
}
