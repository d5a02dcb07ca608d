#pragma once
// The mounted file systems as the kernel lists them (mountinfo), the mount
// points planned in fstab and in the administrator's systemd mount units, and
// the lookup of the mount that holds a path.
// Reading is thread-safe; SetSystemTables is for tests and start-up only.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TMountEntry {
  QString MountPoint;  // absolute, no trailing "/" except for "/" itself
  QString Root;        // folder of the file system mounted there; "/" for a whole volume
  QString FsType;      // "ext4", "nfs4", "fuse.sshfs"
  QString Source;      // "/dev/sdb1", "//server/share", "server:/export"
  unsigned Major = 0;  // device number of the mount (0:N for anonymous ones)
  unsigned Minor = 0;
  QString Options;     // the file system's own options ("rw,data=ordered"); mountinfo only
};
using TMountTable = QList<TMountEntry>;

// Where the system's tables are read from. Tests point them at fixtures.
struct TSystemTables {
  QString MountInfo = QStringLiteral("/proc/self/mountinfo");
  QString Fstab = QStringLiteral("/etc/fstab");
  QString Sysfs = QStringLiteral("/sys");
  QString Proc = QStringLiteral("/proc");
  // Folders of systemd mount units ("*.mount", their Where= key).
  QString MountUnits = QStringLiteral("/etc/systemd/system");
  // Where automounters make a folder only while a medium is mounted.
  QStringList Media = {QStringLiteral("/media"), QStringLiteral("/run/media")};
};
TSystemTables SystemTables();
// Not thread-safe against concurrent readers: call before they start.
void SetSystemTables(const TSystemTables& tables);

// Parses mountinfo text; octal escapes (\040 for a blank) are decoded. Bad lines are skipped.
TMountTable ParseMountInfo(const QByteArray& text);
// Parses fstab text into MountPoint, Source and FsType; swap and "none" entries are skipped.
TMountTable ParseFstab(const QByteArray& text);
TMountTable ReadMountTable();  // empty when it cannot be read
TMountTable ReadFstab();
// Parses a systemd mount unit into MountPoint (Where=), Source (What=) and
// FsType (Type=); an entry without Where= is not appended.
void ParseMountUnit(const QByteArray& text, TMountTable& table);
// The mount points planned in fstab and in the mount units.
TMountTable ReadPlannedMounts();

// "/" + the components of an absolute path with ".", ".." and doubled "/"
// resolved as text, and symbolic links of its existing leading part resolved.
// Empty for a relative path.
QString NormalizeMountPath(const QString& path);
// True when Dir is Path or one of its parent folders (both normalised).
bool IsMountPrefix(const QString& dir, const QString& path);
// Index of the entry with the longest mount point holding Path (normalised);
// of equal mount points the last one (mounted on top) wins; -1 when none.
qsizetype FindMountOf(const TMountTable& table, const QString& path);
