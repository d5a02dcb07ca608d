/*
 * Takes paths apart and puts them together as plain text, and matches names against wildcard
 * masks; the disk is asked only by NearestExistingDir. A path counts as absolute when it starts
 * with the delimiter or with a label between colons, as ":Data:/x", and that label then plays the
 * part of the drive. The splitters cut around the position from LastDelimiter. Comparisons of
 * folders go through AddTrailingDelimiter first, so that a final delimiter makes no difference and
 * "/ab" is not taken to lie in "/a"; they heed case, while masks ignore it.
 */
#include "foundation/path_utils.h"

#include <QStringList>

#include "platform/posix_file.h"

namespace {

// Index of the last "/" of the last component (a trailing "/" excluded), or -1.
qsizetype LastDelimiter(const QString& s) { return s.lastIndexOf(QChar(kPathDelim)); }

// Whether a name's character matches a mask's plain one, case-insensitively.
bool SameChar(QChar c, QChar m) {
  if (c.unicode() < 0x80 && m.unicode() < 0x80) {
    // ASCII, the usual case: folded without the Unicode tables.
    const auto fold = [](char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u | 0x20) : u; };
    return fold(c.unicode()) == fold(m.unicode());
  }
  // Both foldings are tried since some letters agree in one direction only: the two small sigmas
  // differ in lower case but share their capital.
  return c.toLower() == m.toLower() || c.toUpper() == m.toUpper();
}

// Tells whether name from ni on matches mask from mi on. It walks both in step and calls itself
// only after a star, to try the places where the rest of the mask could begin.
bool MaskMatch(const QString& name, qsizetype ni, const QString& mask, qsizetype mi) {
  while (mi < mask.size()) {
    QChar m = mask[mi];
    if (m == QLatin1Char('*')) {
      while (mi < mask.size() && mask[mi] == QLatin1Char('*')) ++mi;
      if (mi == mask.size()) return true;
      // A plain character next: only the places holding it can go on.
      const QChar next = mask[mi];
      const bool plain = next != QLatin1Char('?') && next != QLatin1Char('[');
      // With "*.txt" and "a.b.txt" the point at index 1 is tried and fails, then the one at 3
      // succeeds.
      for (qsizetype k = ni; k <= name.size(); ++k) {
        if (plain && (k == name.size() || !SameChar(name[k], next))) continue;
        if (MaskMatch(name, k, mask, mi)) return true;
      }
      return false;
    }
    if (ni >= name.size()) return false;
    if (m == QLatin1Char('?')) {
      ++ni;
      ++mi;
      continue;
    }
    if (m == QLatin1Char('[')) {
      // A bracket that is never closed falls through to the comparison below and stands for
      // itself.
      qsizetype close = mask.indexOf(QLatin1Char(']'), mi + 1);
      if (close > mi) {
        bool negate = mi + 1 < close && mask[mi + 1] == QLatin1Char('!');
        QChar c = name[ni].toLower();
        bool hit = false;
        for (qsizetype k = mi + (negate ? 2 : 1); k < close; ++k) {
          QChar lo = mask[k].toLower();
          // A range needs a character on both sides of the dash, so in "[a-]" the dash is a plain
          // member.
          if (k + 2 < close && mask[k + 1] == QLatin1Char('-')) {
            QChar hi = mask[k + 2].toLower();
            if (c >= lo && c <= hi) hit = true;
            k += 2;
          } else if (c == lo) {
            hit = true;
          }
        }
        if (hit == negate) return false;
        ++ni;
        mi = close + 1;
        continue;
      }
    }
    if (!SameChar(name[ni], m)) return false;
    ++ni;
    ++mi;
  }
  return ni == name.size();
}

}  // namespace

bool IsVolumeLabelPath(const QString& path) {
  if (!path.startsWith(QLatin1Char(':'))) return false;
  qsizetype close = path.indexOf(QLatin1Char(':'), 1);
  // Close above 1 rules out an empty label, and the label must end the path or be followed by the
  // delimiter.
  return close > 1 && (close + 1 == path.size() || path[close + 1] == kPathDelim);
}

QString ExtractFileDrive(const QString& path) {
  if (IsVolumeLabelPath(path)) return path.left(path.indexOf(QLatin1Char(':'), 1) + 1);
  if (path.startsWith(kPathDelim)) return QStringLiteral("/");
  return {};
}

QString ExtractFilePath(const QString& path) { return path.left(LastDelimiter(path) + 1); }

QString ExtractFileDir(const QString& path) {
  qsizetype i = LastDelimiter(path);
  if (i == 0) return QStringLiteral("/");
  return i < 0 ? QString() : path.left(i);
}

QString ExtractFileName(const QString& path) { return path.mid(LastDelimiter(path) + 1); }

QString ExtractFileExt(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // A dot further left belongs to a folder, as in "/a.b/c", which has no extension.
  return dot > LastDelimiter(path) ? path.mid(dot) : QString();
}

QString ExtractRelativePath(const QString& baseName, const QString& destName) {
  // Both are file names: the folder of BaseName is the base.
  QStringList base = ExtractFilePath(baseName).split(kPathDelim, Qt::SkipEmptyParts);
  QStringList dest = ExtractFilePath(destName).split(kPathDelim, Qt::SkipEmptyParts);
  // No chain of "../" leads from one drive to another, so the name is returned as it is.
  if (ExtractFileDrive(baseName) != ExtractFileDrive(destName)) return destName;
  qsizetype common = 0;
  while (common < base.size() && common < dest.size() && base[common] == dest[common]) ++common;
  QString out;
  // One step up for each base folder not shared: from "/a/b/x" to "/a/c/y" the result is "../c/y".
  for (qsizetype i = common; i < base.size(); ++i) out += QStringLiteral("../");
  for (qsizetype i = common; i < dest.size(); ++i) out += dest[i] + QChar(kPathDelim);
  return out + ExtractFileName(destName);
}

QString IncludeTrailingPathDelimiter(const QString& path) {
  return path.endsWith(kPathDelim) ? path : path + QChar(kPathDelim);
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
  return path.endsWith(kPathDelim) ? path.left(path.size() - 1) : path;
}

bool IsPathDelimiter(const QString& s, qsizetype index) {
  return index >= 0 && index < s.size() && s[index] == kPathDelim;
}

bool MatchesMask(const QString& fileName, const QString& mask) { return MaskMatch(fileName, 0, mask, 0); }

// Empty stays empty, since turning it into "/" would make a missing folder the root.
QString AddTrailingDelimiter(const QString& dir) { return dir.isEmpty() ? dir : IncludeTrailingPathDelimiter(dir); }

bool SameDirPath(const QString& a, const QString& b) { return AddTrailingDelimiter(a) == AddTrailingDelimiter(b); }

bool SameDirText(const QString& a, const QString& b) {
  return !a.isEmpty() && AddTrailingDelimiter(a) == AddTrailingDelimiter(b);
}

QString GetExtNoDot(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot > LastDelimiter(fileName) ? fileName.mid(dot + 1) : QString();
}

QString RemoveFileExt(const QString& fileName) {
  qsizetype start = LastDelimiter(fileName) + 1;
  qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot >= start ? fileName.left(dot) : fileName;
}

QString ReplaceFileExt(const QString& fileName, const QString& ext) {
  if (fileName.isEmpty()) return {};
  QString e = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
  QString r = RemoveFileExt(fileName);
  return e.isEmpty() ? r : r + QLatin1Char('.') + e;
}

// Mode 0 appends unless the name already ends in the extension, whatever its case, so "a.b" with
// "txt" becomes "a.b.txt"; mode 1 replaces; other values append regardless.
QString AddFileExt(const QString& fileName, const QString& ext, int mode) {
  QString result = fileName;
  if (fileName.isEmpty() || ext.isEmpty()) return result;
  QString bare = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
  if (mode == 0) {
    QString own = GetExtNoDot(fileName);
    if (!own.isEmpty() && own.compare(bare, Qt::CaseInsensitive) == 0) return result;
  } else if (mode == 1) {
    return ReplaceFileExt(fileName, ext);
  }
  // Avoids a doubled dot: "a." with "txt" becomes "a.txt".
  if (result.endsWith(QLatin1Char('.'))) result.chop(1);
  return ext.startsWith(QLatin1Char('.')) ? result + ext : result + QLatin1Char('.') + ext;
}

QString JoinPath(const QString& path, const QString& name) {
  if (name.isEmpty()) return path;
  if (path.isEmpty()) return name;
  return AddTrailingDelimiter(path) + name;
}

QString ExpandToDir(const QString& dir, const QString& fileName, const QString& defaultExt) {
  QString ext = defaultExt.startsWith(QLatin1Char('.')) ? defaultExt.mid(1) : defaultExt;
  QString name = fileName;
  if (!name.contains(QLatin1Char('.')) && !ext.isEmpty()) name += QLatin1Char('.') + ext;
  if (IsAbsolutePath(name) || dir.isEmpty()) return name;
  return dir.endsWith(kPathDelim) ? dir + name : dir + QChar(kPathDelim) + name;
}

QString ExpandToDirEx(const QString& dir, const QString& fileName, const QString& defaultExt) {
  return ExpandToDir(dir, fileName, defaultExt);
}

QString InsertBeforeNewExt(const QString& fileName, const QString& text, const QString& ext) {
  QString e = ext;
  if (!e.isEmpty() && !e.startsWith(QLatin1Char('.'))) e.prepend(QLatin1Char('.'));
  return RemoveFileExt(fileName) + text + e;
}

// The extension goes over without its dot, which InsertBeforeNewExt puts back: "a.txt" with "_1"
// gives "a_1.txt".
QString InsertBeforeExt(const QString& fileName, const QString& text) {
  return InsertBeforeNewExt(fileName, text, GetExtNoDot(fileName));
}

// The arguments come in the opposite order to MatchesMask, and an empty mask matches nothing, not
// even an empty name.
bool MatchesMaskNonEmpty(const QString& mask, const QString& fileName) {
  return !mask.isEmpty() && MatchesMask(fileName, mask);
}

QString ShortenPath(const QString& path, int maxLen) {
  const qsizetype len = path.size();
  if (maxLen <= 3 || len < maxLen) return path;
  auto tail = [&]() { return QStringLiteral("...") + path.right(maxLen - 2); };
  qsizetype end = path.endsWith(kPathDelim) ? len - 2 : len - 1;
  qsizetype i = end >= 0 ? path.lastIndexOf(kPathDelim, end) : -1;  // 0-based index of the last component's "/"
  if (i < 0) return tail();
  // Gives up folders from the right, next to the last component, until the text fits:
  // "/home/user/docs/file.txt" with 20 characters gives "/home/.../file.txt". The tests for i > 0
  // and d > 0 matter because lastIndexOf takes -1 as the end of the text.
  for (qsizetype d = path.lastIndexOf(kPathDelim, i - 1); d >= 0 && i > 0; d = d > 0 ? path.lastIndexOf(kPathDelim, d - 1) : -1) {
    QString candidate = path.left(d + 1) + QStringLiteral("...") + path.mid(i);
    if (candidate.size() <= maxLen) return candidate;
    if (d == 0) break;
  }
  return tail();
}

// The root is its own parent, and so is a relative name without delimiter, so a walk upwards can
// stop when nothing changes. After a label the rest is handled as a path of its own: ":Data:/x/y"
// gives ":Data:/x".
QString ExtractParentDir(const QString& path) {
  if (IsVolumeLabelPath(path)) {
    QString drive = ExtractFileDrive(path);
    QString rest = path.mid(drive.size());
    QString parent = ExtractParentDir(rest.isEmpty() ? QStringLiteral("/") : rest);
    return parent == QLatin1String("/") ? drive + parent : drive + parent;
  }
  if (path == QLatin1String("/")) return path;
  QString p = ExcludeTrailingPathDelimiter(path);
  qsizetype i = p.lastIndexOf(kPathDelim);
  if (i > 0) return p.left(i);
  if (i == 0) return QStringLiteral("/");  // the parent of /Data is the root
  return p;
}

QString ExtractLastDirName(const QString& path) { return ExtractFileName(ExcludeTrailingPathDelimiter(path)); }

bool IsInDir(const QString& dir, const QString& path) {
  // Holds for the folder itself too, and an empty dir contains nothing.
  return !dir.isEmpty() && AddTrailingDelimiter(path).startsWith(AddTrailingDelimiter(dir));
}

bool IsDriveRoot(const QString& path) {
  if (path.isEmpty() || path == QLatin1String("/")) return true;
  if (IsVolumeLabelPath(path)) return ExcludeTrailingPathDelimiter(path) == ExtractFileDrive(path);
  return false;
}

bool IsAbsolutePath(const QString& path) { return path.startsWith(kPathDelim) || IsVolumeLabelPath(path); }

QString MakeRelativePath(const QString& base, const QString& path) {
  if (AddTrailingDelimiter(base) == AddTrailingDelimiter(path)) return {};
  if (IsInDir(base, path)) return path.mid(AddTrailingDelimiter(base).size());
  // A path outside base comes back whole; steps upwards are left to ExtractRelativePath.
  return path;
}

QString MakeAbsolutePath(const QString& base, const QString& path) {
  return IsAbsolutePath(path) ? path : AddTrailingDelimiter(base) + path;
}

// Resolves "." and ".." by text alone, without looking at links on disk: "../c/./d" on "/a/b"
// gives "/a/c/d". An absolute path is returned before that, with its dots.
QString ExpandRelativePath(const QString& base, const QString& path) {
  if (IsAbsolutePath(path)) return path;
  QString full = (base.isEmpty() ? QStringLiteral("/") : AddTrailingDelimiter(base)) + path;
  QString drive = ExtractFileDrive(full);
  bool trailing = full.endsWith(kPathDelim);
  QStringList out;
  for (const QString& part : full.mid(drive.size()).split(kPathDelim, Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      // A ".." too many is dropped, so the result cannot climb above the root.
      if (!out.isEmpty()) out.removeLast();
      continue;
    }
    out << part;
  }
  QString root = drive.isEmpty() ? QString() : AddTrailingDelimiter(drive);
  if (!drive.isEmpty() && drive != QLatin1String("/")) root = drive + QChar(kPathDelim);
  QString result = root + out.join(QChar(kPathDelim));
  // Without parts only the root, if any, is left, and that has its delimiter already.
  if (trailing && !out.isEmpty()) result += QChar(kPathDelim);
  return result;
}

QString CommonPath(const QString& a, const QString& b) {
  QString pa = AddTrailingDelimiter(a), pb = AddTrailingDelimiter(b);
  qsizetype n = 0, start = 0;
  while (true) {
    qsizetype da = pa.indexOf(kPathDelim, start), db = pb.indexOf(kPathDelim, start);
    if (da < 0 || da != db) break;
    if (QStringView(pa).mid(start, da - start) != QStringView(pb).mid(start, da - start)) break;
    n = da + 1;
    start = da + 1;
  }
  // N can lie one past the end when a lacks its final delimiter; left then returns all of a.
  return a.left(n);
}

QString NearestExistingDir(const QString& path, const QString& defaultDir) {
  if (path.isEmpty() || !IsAbsolutePath(path) || IsVolumeLabelPath(path)) return defaultDir;
  if (DirectoryExists(path)) return path;
  QString drive = ExtractFileDrive(path);
  QString p = ExcludeTrailingPathDelimiter(path);
  // Walk up; reaching the root ends the walk.
  while (true) {
    QString parent = ExtractParentDir(p);
    // The root itself does not count as a find: if no folder on the way up exists, the default is
    // returned.
    if (parent == drive || parent == p) return defaultDir;
    if (DirectoryExists(parent)) return parent;
    p = parent;
  }
}

QString ChangeDriveLetter(const QString& path, const QString& drive) {
  if (path.isEmpty() || drive.isEmpty()) return path;
  QString r = path;
  r[0] = drive[0];
  return r;
}

QString RemoveDrive(const QString& fileName) {
  QString drive = ExtractFileDrive(fileName);
  if (drive.isEmpty()) return fileName;
  // The delimiter after a label goes as well: "/a/b" gives "a/b" and ":Data:/x" gives "x".
  return MakeRelativePath(drive, fileName);
}

bool IsValidFileName(const QString& name) {
  for (QChar c : name)
    if (c.unicode() < 32 || c == kPathDelim) return false;
  return true;
}

QString ReplaceInvalidChars(const QString& name, QChar ch) {
  QString r = name;
  for (auto& c : r)
    if (c.unicode() < 32 || c == kPathDelim) c = ch;
  return r;
}

bool IsNotDotDirEx(const QString& name, std::initializer_list<QChar> firstChars) {
  if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
  // FirstChars adds unwanted beginnings; with a dot in it, hidden names are refused too.
  for (QChar c : firstChars)
    if (name.startsWith(c)) return false;
  return true;
}

bool IsNotDotDir(const QString& name) { return IsNotDotDirEx(name, {}); }

QString UnixPathToDosPath(const QString& path) {
  QString r = path;
  return r.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A backslash may be part of a Unix name, and such a name is changed here too.
QString DosPathToUnixPath(const QString& path) {
  QString r = path;
  return r.replace(QLatin1Char('\\'), QLatin1Char('/'));
}
