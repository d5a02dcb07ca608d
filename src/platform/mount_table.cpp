/*
 * Turns the kernel's mount list, fstab and systemd mount units into one kind of table and finds
 * the entry that holds a path. The readers take the file locations from a shared, locked set, read
 * the text and pass it to a parser; a file that cannot be read gives empty text and so no entries.
 * Paths should go through NormalizeMountPath before FindMountOf, because the lookup compares plain
 * text.
 */
#include "platform/mount_table.h"

#include <dirent.h>
#include <stdlib.h>

#include <QFile>
#include <QStringList>
#include <mutex>

#include "platform/name_codec.h"
#include "platform/posix_file.h"

namespace {

std::mutex g_tablesMutex;
TSystemTables g_tables;  // guarded by g_tablesMutex

// Undoes the kernel's octal escapes (\040 blank, \011 tab, \012 newline, \134 backslash).
QString DecodeField(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  auto oct = [&](qsizetype k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
  for (qsizetype i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits behind it is kept as it is. Example: \134 gives 1 *
    // 64 + 3 * 8 + 4 = 92, the backslash itself.
    if (field[i] == '\\' && oct(i + 1) && oct(i + 2) && oct(i + 3)) {
      out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
      i += 3;
    } else {
      out.append(field[i]);
    }
  }
  // Decoded only after all escapes are undone, since a character's UTF-8 bytes may stand partly
  // escaped in the field.
  return DecodeFileName(out);
}

QByteArray ReadSmallFile(const QString& path) {
  // Our own fixed system files: Qt's file class is fine here.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// "/mnt/usb/" becomes "/mnt/usb", while "/" keeps its only character. IsMountPrefix relies on this
// form.
QString StripTrailingDelimiters(QString p) {
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

}  // namespace

// Hands out a copy, so a caller works on one consistent set after the lock is gone.
TSystemTables SystemTables() {
  std::lock_guard lock(g_tablesMutex);
  return g_tables;
}

void SetSystemTables(const TSystemTables& tables) {
  std::lock_guard lock(g_tablesMutex);
  g_tables = tables;
}

TMountTable ParseMountInfo(const QByteArray& text) {
  TMountTable table;
  for (const QByteArray& line : text.split('\n')) {
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    QList<QByteArray> f = line.split(' ');
    // Six fields are fixed and any number of optional ones follow, so the type is found from the
    // dash, not by a fixed index. In "40 25 8:17 / /data rw shared:5 - ext4 /dev/sdb1 rw" the dash
    // is field 7, the type 8 and the source 9. Starting at 6 keeps a mount point or root from
    // being taken for the separator.
    qsizetype dash = f.indexOf(QByteArrayLiteral("-"), 6);
    if (f.size() < 7 || dash < 0 || dash + 2 >= f.size()) continue;
    TMountEntry e;
    QList<QByteArray> dev = f[2].split(':');
    if (dev.size() == 2) {
      e.Major = dev[0].toUInt();
      e.Minor = dev[1].toUInt();
    }
    e.Root = DecodeField(f[3]);
    e.MountPoint = StripTrailingDelimiters(DecodeField(f[4]));
    e.FsType = DecodeField(f[dash + 1]);
    e.Source = DecodeField(f[dash + 2]);
    if (dash + 3 < f.size()) e.Options = DecodeField(f[dash + 3]);
    if (e.MountPoint.startsWith(QLatin1Char('/'))) table.append(e);
  }
  return table;
}

TMountTable ParseFstab(const QByteArray& text) {
  TMountTable table;
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    // Runs of blanks and tabs shrink to one blank before the split. Names with blanks survive this
    // because they are still escaped here and are decoded field by field afterwards.
    QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 3) continue;
    TMountEntry e;
    e.Source = DecodeField(f[0]);
    e.MountPoint = StripTrailingDelimiters(DecodeField(f[1]));
    e.FsType = DecodeField(f[2]);
    if (!e.MountPoint.startsWith(QLatin1Char('/')) || e.FsType == QLatin1String("swap")) continue;
    table.append(e);
  }
  return table;
}

TMountTable ReadMountTable() { return ParseMountInfo(ReadSmallFile(SystemTables().MountInfo)); }

TMountTable ReadFstab() { return ParseFstab(ReadSmallFile(SystemTables().Fstab)); }

// Gives at most one entry per unit; a key that comes twice keeps its last value. Keys outside
// [Mount] are ignored, and a commented line like "#Where=/x" fails to match because its key is
// "#Where".
void ParseMountUnit(const QByteArray& text, TMountTable& table) {
  TMountEntry e;
  bool inMount = false;
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();
    if (line.startsWith('[')) {
      inMount = line == "[Mount]";
      continue;
    }
    // Splits at the first "=", so a source such as "UUID=..." keeps its own.
    const qsizetype eq = line.indexOf('=');
    if (!inMount || eq < 0) continue;
    const QByteArray key = line.left(eq).trimmed();
    const QString value = DecodeFileName(line.mid(eq + 1).trimmed());
    if (key == "Where")
      e.MountPoint = StripTrailingDelimiters(value);
    else if (key == "What")
      e.Source = value;
    else if (key == "Type")
      e.FsType = value;
  }
  if (e.MountPoint.startsWith(QLatin1Char('/'))) table.append(e);
}

TMountTable ReadPlannedMounts() {
  const TSystemTables tables = SystemTables();
  TMountTable table = ParseFstab(ReadSmallFile(tables.Fstab));
  const QByteArray dir = EncodeFileName(tables.MountUnits);
  // An empty folder setting leaves only the fstab entries; so does a folder that cannot be opened.
  if (DIR* d = dir.isEmpty() ? nullptr : ::opendir(dir.constData())) {
    while (const dirent* ent = ::readdir(d)) {
      const QByteArray name(ent->d_name);
      // Units are appended behind fstab, so a mount point planned in both appears twice.
      if (name.endsWith(".mount") && !name.startsWith('.'))
        ParseMountUnit(ReadSmallFile(DecodeFileName(dir + '/' + name)), table);
    }
    ::closedir(d);
  }
  return table;
}

QString NormalizeMountPath(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return {};
  QStringList parts;
  for (const QString& c : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (c == QLatin1String(".")) continue;
    if (c == QLatin1String("..")) {
      // ".." at the top has nothing to remove: "/../a" gives "/a". It is applied before links are
      // resolved, so "/a/link/.." gives "/a" wherever the link leads.
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(c);
  }
  // Resolve links of the longest existing leading part; the rest stays as text.
  for (qsizetype n = parts.size(); n > 0; --n) {
    QString head = QLatin1Char('/') + parts.mid(0, n).join(QLatin1Char('/'));
    if (!PathExists(head)) continue;
    char* real = ::realpath(EncodeFileName(head).constData(), nullptr);
    if (!real) break;
    QString resolved = DecodeFileName(real);
    ::free(real);
    QStringList rest = parts.mid(n);
    if (rest.isEmpty()) return resolved;
    // A head that resolves to "/" counts as empty here, or the result would begin with "//".
    return (resolved == QLatin1String("/") ? QString() : resolved) + QLatin1Char('/') + rest.join(QLatin1Char('/'));
  }
  return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool IsMountPrefix(const QString& dir, const QString& path) {
  if (dir == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  // The character behind the prefix must be "/": "/mnt/a" holds "/mnt/a/b" but not "/mnt/ab". The
  // root is handled before, as its own slash is already part of the prefix.
  return path == dir || (path.startsWith(dir) && path[dir.size()] == QLatin1Char('/'));
}

qsizetype FindMountOf(const TMountTable& table, const QString& path) {
  qsizetype best = -1;
  for (qsizetype i = 0; i < table.size(); ++i) {
    if (!IsMountPrefix(table[i].MountPoint, path)) continue;
    // The >= lets a later entry of equal length win: with "/", "/mnt" and "/mnt" again, "/mnt/x"
    // gives index 2.
    if (best < 0 || table[i].MountPoint.size() >= table[best].MountPoint.size()) best = i;
  }
  return best;
}
