/*
 * Sorts the file system below a path into the few kinds a run decides by. GetFileSystemKind first
 * rules out missing volumes and shares, then KindOfType maps the magic number, falling back to
 * KindOfName for FUSE, where one magic covers many file systems. The remaining functions derive
 * the display name, the POSIX and case rules and the allowed file names from the kind alone.
 */
#include "run/file_system_kind.h"

#include "platform/file_system_type.h"
#include "platform/volumes.h"
#include "run/volume_paths.h"

namespace {

// File systems in user space tell their kind only by name.
TFileSystem KindOfName(const QString& name) {
  // The "fuse." prefix is cut off first, so "fuse.exfat" and "exFAT" both match "exfat".
  const QString n = name.startsWith(QLatin1String("fuse.")) ? name.mid(5).toLower() : name.toLower();
  if (n == QLatin1String("vfat") || n == QLatin1String("msdos") || n == QLatin1String("fat") ||
      n == QLatin1String("fusefat"))
    return fsFat;
  if (n == QLatin1String("exfat")) return fsExtFat;
  if (n == QLatin1String("ntfs") || n == QLatin1String("ntfs-3g") || n == QLatin1String("ntfs3")) return fsNtfs;
  if (n == QLatin1String("ltfs")) return fsLtfs;
  if (n.contains(QLatin1String("cryptomator"))) return fsCryptomat;
  return fsNotAvail;
}

TFileSystem KindOfType(const TFileSystemType& t) {
  switch (t.Magic) {
    // An unknown mount type is taken as ext4; "ext3" gives fsPosix.
    case FsMagicExt:
      // ext2 and ext3 share the magic; only ext4 is named apart.
      return t.MountType.isEmpty() || t.MountType == QLatin1String("ext4") ? fsExt4 : fsPosix;
    case FsMagicBtrfs:
      return fsBTRFS;
    case FsMagicMsdos:
      return fsFat;
    case FsMagicExfat:
      return fsExtFat;
    case FsMagicNtfs:
    case FsMagicNtfs3:
      return fsNtfs;
    case FsMagicNfs:
    case FsMagicSmb:
    case FsMagicCifs:
    case FsMagicSmb2:
    case FsMagicV9fs:
    case FsMagicCeph:
    case FsMagicAfs:
    case FsMagicCoda:
      return fsRemote;
    case FsMagicFuse: {
      // The device type is tried first and the mount type only when it names no known kind. A FUSE
      // file system that neither names becomes fsPosix, so IsPosixCapable accepts it.
      TFileSystem k = KindOfName(t.DeviceType);
      if (k == fsNotAvail) k = KindOfName(t.MountType);
      return k == fsNotAvail ? fsPosix : k;
    }
    default:
      return fsPosix;
  }
}

}  // namespace

TFileSystem GetFileSystemKind(const QString& path) {
  QString p = path;
  QString label;
  // The null prompter means that a missing volume is reported at once and nobody is asked for it.
  if (ResolveVolumePath(p, label, nullptr) == kVolumeMissing) return fsNotAvail;
  if (p.isEmpty()) return fsNotAvail;
  switch (GetPathKind(p)) {
    case PATH_NETWORK:
      return fsRemote;
    case PATH_UNKNOWN:
    case PATH_NO_DRIVE:
      return fsNotAvail;
    default:
      break;
  }
  TFileSystemType t;
  // A mounted volume that cannot be asked counts as LTFS, as an unreadable name does.
  if (!QueryFileSystemType(p, t)) return fsLtfs;
  return KindOfType(t);
}

QString FileSystemName(TFileSystem kind) {
  switch (kind) {
    case fsNotAvail: return QStringLiteral("n/a");
    case fsNtfs: return QStringLiteral("NTFS");
    case fsExtFat: return QStringLiteral("exFAT");
    case fsLtfs: return QStringLiteral("LTFS");
    case fsRemote: return QStringLiteral("Remote");
    case fsReFS: return QStringLiteral("ReFS");
    case fsBTRFS: return QStringLiteral("BTRFS");
    case fsCryptomat: return QStringLiteral("CryptomatorFS");
    case fsExt4: return QStringLiteral("Ext4");
    case fsPosix: return QStringLiteral("POSIX");
    // Covers fsFat; a kind added to the enum without a case here would also be shown as FAT.
    default: return QStringLiteral("FAT/FAT32");
  }
}

bool IsPosixCapable(TFileSystem kind) {
  return kind == fsExt4 || kind == fsBTRFS || kind == fsPosix;
}

bool FoldsCase(TFileSystem kind) { return kind == fsFat || kind == fsExtFat; }

QString ReplaceRefusedChars(const QString& name, QChar ch, TFileSystem kind) {
  static const QString kDosRefused = QStringLiteral("\\:*?\"<>|/");
  const bool posix = IsPosixCapable(kind);
  QString r = name;
  for (QChar& c : r)
    if (c.unicode() == 0 || c == QLatin1Char('/') || (!posix && (c.unicode() < 32 || kDosRefused.contains(c)))) c = ch;
  return r;
}
