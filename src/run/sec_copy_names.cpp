/*
 * Names security copies, rotates the numbered ones and recognises copies by name later. A suffix
 * goes through ExpandCodes when a copy is named and through MaskCodes when copies are searched
 * for, so the two must agree on the length of each code. MakeBakCopyNames collects the parts of a
 * name, TBakCopyNames joins them, and RotateBakVersions moves files along that series through a
 * TSecCopyFiles, which does the actual file work.
 */
#include "run/sec_copy_names.h"

#include <algorithm>

#include "foundation/file_copy.h"
#include "foundation/long_path.h"
#include "foundation/number_format.h"
#include "foundation/path_utils.h"
#include "program/vk_settings.h"

namespace {

const QString kFDate = QStringLiteral("%fdate%");
const QString kBDate = QStringLiteral("%bdate%");
const QString kBTime = QStringLiteral("%btime%");

QString ReplaceCode(QString s, const QString& code, const QString& text) {
  return s.replace(code, text, Qt::CaseInsensitive);
}

// The date codes of S expanded; %fdate% only when FileTime is given.
QString ExpandCodes(const QString& s, const TDateTime* fileTime) {
  // Read once, so that %bdate% and %btime% in one name belong to the same moment, even around
  // midnight.
  const TDateTime now = Now();
  QString r = s;
  if (fileTime) r = ReplaceCode(r, kFDate, FormatDateTime(QStringLiteral("yyyy-mm-dd-hh-nn"), *fileTime));
  r = ReplaceCode(r, kBDate, FormatDateTime(QStringLiteral("yyyy-mm-dd"), now));
  return ReplaceCode(r, kBTime, FormatDateTime(QStringLiteral("hh-nn-ss"), now));
}

// A wildcard for every digit of a date pattern ("9999-99-99").
QString Wildcards(const char* pattern) { return QString::fromLatin1(pattern).replace(QLatin1Char('9'), QLatin1Char('?')); }

QString MaskCodes(const QString& s) {
  QString r = ReplaceCode(s, kFDate, Wildcards("9999-99-99-99-99"));
  r = ReplaceCode(r, kBDate, Wildcards("9999-99-99"));
  return ReplaceCode(r, kBTime, Wildcards("99-99-99"));
}

// Takes exactly count ASCII digits, no sign or blank. A negative pos or a short text fails before
// any access. After a failure value may hold part of a number.
bool ReadDigits(const QString& text, qsizetype pos, int count, int& value) {
  if (pos < 0 || pos + count > text.size()) return false;
  value = 0;
  for (qsizetype i = pos; i < pos + count; ++i) {
    const QChar c = text[i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    value = value * 10 + c.digitValue();
  }
  return true;
}

class TLocalFiles : public TSecCopyFiles {
 public:
  bool Exists(const QString& path) override { return FileExistsXL(path, false); }
  TDateTime FileDate(const QString& path) override { return FileAgeXL(path, false); }
  bool Delete(const QString& path) override { return DeleteExistingFileXL(path, true) == 0; }
  bool Rename(const QString& from, const QString& to) override { return RenameFileXL(from, to) == 0; }
  bool SameFile(const QString& a, const QString& b) override { return ::SameFile(a, b); }
};

}  // namespace

QString ExpandBakSuffix(const QString& suffix, TDateTime fileTime, const TVkSecCopySettings& prefs) {
  if (suffix.isEmpty()) return prefs.BakSuffix;
  return ExpandCodes(suffix, &fileTime);
}

QString ExpandBackupDateTime(const QString& suffix, const TVkSecCopySettings& prefs) {
  if (suffix.isEmpty()) return prefs.BakSuffix;
  return ExpandCodes(suffix, nullptr);
}

QString ExpandSyncSuffix(const QString& suffix, TDateTime fileTime) {
  return suffix.isEmpty() ? QString() : QLatin1Char('-') + ExpandCodes(suffix, &fileTime);
}

QString ExpandSyncDirSuffix(const QString& suffix) {
  return suffix.isEmpty() ? QString() : QLatin1Char('-') + ExpandCodes(suffix, nullptr);
}

QString ExpandSyncExtSuffix(const QString& suffix, TDateTime fileTime) {
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + ExpandCodes(suffix, &fileTime);
}

QString BakSuffixMask(const QString& s) { return MaskCodes(s); }

QString SyncSuffixMask(const QString& s, const TVkSecCopySettings& prefs) {
  return s.isEmpty() ? prefs.SyncSuffix : MaskCodes(s);
}

void UpdateBDateSeparator(TSecSettings& settings) { settings.GetBDateSeparator(); }

QString SecurityCopyDir(TSecDirMode mode, const QString& folderName, const QString& base, const QString& entryDir,
                        const QString& dir, TDateTime now) {
  const QString d = AddTrailingDelimiter(dir);
  // The part of D below Root; D whole (without its leading delimiter) should
  // it lie elsewhere, so that copies never land outside the security folder.
  auto below = [&d](const QString& root) {
    // The trailing delimiter keeps a root "/b" from matching "/backup/"; the comparison is
    // case-sensitive.
    const QString r = AddTrailingDelimiter(root);
    if (!r.isEmpty() && d.startsWith(r)) return d.mid(r.size());
    return d.startsWith(QLatin1Char(kPathDelim)) ? d.mid(1) : d;
  };
  const QString s = AddTrailingDelimiter(folderName);
  switch (mode) {
    case sdNone: return d;
    case sdSubDir: return d + s;
    case sdSepDir: return AddTrailingDelimiter(entryDir) + s + below(entryDir);
    case sdRootDir: return AddTrailingDelimiter(base) + s + below(base);
    case sdRootDate:
    case sdRootDrive: {
      const QString rel = below(base);
      // D ends with a delimiter, so a folder below Base has a cut: "docs/work/" splits into
      // "docs/" and "work/", and sdRootDrive with S = "Sec" gives Base + "docs/Sec/work/". When
      // Dir is Base itself there is no cut and the security folder lies directly in Base.
      const qsizetype cut = rel.indexOf(QLatin1Char(kPathDelim));
      const QString first = cut < 0 ? QString() : rel.left(cut + 1);
      const QString rest = cut < 0 ? QString() : rel.mid(cut + 1);
      const QString folder = mode == sdRootDrive
                                 ? s
                                 : folderName + QLatin1Char('-') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), now) +
                                       QLatin1Char(kPathDelim);
      return AddTrailingDelimiter(base) + first + folder + rest;
    }
  }
  return d;
}

QString BakSecFolderName(const TSecSettings& bak) { return bak.DirPrefix + bak.DirSuffix; }

QString SyncSecFolderName(const TSecSettings& sync, const TVkSecCopySettings& prefs) {
  return sync.DirPrefix + prefs.SyncSuffix;
}

QString TBakCopyNames::Single() const { return Dir + InsertBeforeExt(Name, Suffix) + Extra; }

// Needs a "#" in Suffix, since without one every k gives the same name. ".bak#" with k = 3 and
// width 2 becomes ".bak03".
QString TBakCopyNames::Version(int k, int width) const {
  QString suffix = Suffix;
  suffix.replace(QLatin1Char('#'), IntToZeroStr(width, k));
  return Dir + InsertBeforeExt(Name, suffix) + Extra;
}

TBakCopyNames MakeBakCopyNames(const TSecSettings& s, const QString& secDir, const QString& name,
                               const QString& extra, TDateTime fileTime, const TVkSecCopySettings& prefs) {
  TBakCopyNames names;
  names.Dir = AddTrailingDelimiter(secDir);
  names.Name = name;
  names.Extra = extra;
  names.MaxHist = s.MaxHist;
  // With sdNone the copy lies beside the file and cannot share its name, so an empty FileSuffix is
  // replaced by the preference there; in a separate folder it leaves Suffix empty.
  if (s.DirMode == sdNone || !s.FileSuffix.isEmpty())
    names.Suffix = QLatin1Char('.') + ExpandBakSuffix(s.FileSuffix, fileTime, prefs);
  return names;
}

QString DatedBakCopyMask(const QString& name, const QString& extra, const QString& fileSuffix) {
  return InsertBeforeExt(name, BakSuffixMask(QLatin1Char('.') + fileSuffix)) + extra;
}

TDateTime BakCutOff(TDateTime today, int ageInWeeks) { return today - 7.0 * ageInWeeks; }

TSecCopyFiles& LocalSecCopyFiles() {
  static TLocalFiles files;
  return files;
}

bool RotateBakVersions(const TBakCopyNames& names, const QString& current, const TSecSettings& s,
                       TDateTime today, TSecCopyFiles& files) {
  const int maxHist = std::min(names.MaxHist, kMaxBakVersion);
  const int width = names.Width();
  const QString first = names.Version(1, width);
  // Must come before the moves: shifting two names of one file would keep the same content as
  // versions 1 and 2 and could push out an older version.
  if (files.SameFile(current, first)) return files.Delete(current);
  const TDateTime cutOff = BakCutOff(today, s.AgeInWeeks);
  // Runs downwards so that each slot is emptied before the next younger version moves in. With a
  // count of 3, version 2 goes to 3, then 1 to 2, and Current becomes 1 after the loop.
  for (int k = maxHist; k >= 2; --k) {
    // Versions below 10 may stand with one digit or, from another count, two.
    QString source = names.Version(k - 1, k - 1 <= 9 ? 1 : 2);
    if (k - 1 <= 9 && !files.Exists(source)) source = names.Version(k - 1, 2);
    if (!files.Exists(source)) continue;
    // k is the number the version would get, not the one it has: with MinHist 3 an outdated
    // version 3 is deleted instead of becoming 4, while 2 becomes 3 whatever its age. AgeInWeeks 0
    // turns pruning by age off.
    if (s.AgeInWeeks > 0 && k > s.MinHist && files.FileDate(source) <= cutOff) {
      files.Delete(source);
      continue;
    }
    const QString target = names.Version(k, width);
    // Rename never replaces, so an occupied target is deleted first; if that fails, the source is
    // not moved.
    if (!files.Exists(target) || files.Delete(target)) files.Rename(source, target);
  }
  // Clears what a higher count left behind: after a change from 5 to 3, versions 4 and 5 go here.
  // Numbers below 10 are tried in both widths.
  for (int k = maxHist + 1; k <= kMaxBakVersion; ++k) {
    for (int w : {1, 2}) {
      if (k > 9 && w == 1) continue;
      const QString old = names.Version(k, w);
      if (files.Exists(old)) files.Delete(old);
    }
  }
  // Version 1 can still be here when its move failed or when the count is below 2. If it cannot be
  // deleted, Current stays untouched.
  if (files.Exists(first) && !files.Delete(first)) return false;
  return files.Rename(current, first);
}

// "+old" turns "a.txt" into "a.txt.old", while "old" gives "a.old.txt". An empty suffix or a lone
// "+" leaves the name unchanged.
QString MakeSyncCopyName(const QString& name, const QString& suffix, TDateTime fileTime) {
  if (suffix.startsWith(QLatin1Char('+'))) return name + ExpandSyncExtSuffix(suffix.mid(1), fileTime);
  return InsertBeforeExt(name, ExpandSyncExtSuffix(suffix, fileTime));
}

QString SyncDirCopyName(const TSecSettings& sync, const QString& name, TDateTime folderTime) {
  return sync.DirPrefix + name + ExpandSyncSuffix(sync.DirSuffix, folderTime);
}

QString SyncFtpDirCopyName(const TSecSettings& sync, const QString& name) {
  return sync.DirPrefix + name + ExpandSyncDirSuffix(sync.DirSuffix);
}

// "bak-%bdate%" gives "bak-" and "bak#" gives "bak". A suffix that begins with a code has an empty
// stem, and HasBakSuffix and RemoveBakSuffix then find nothing.
QString SuffixStem(const QString& suffix) {
  qsizetype end = suffix.indexOf(QLatin1Char('%'));
  if (end < 0) end = suffix.indexOf(QLatin1Char('#'));
  return end < 0 ? suffix : suffix.left(end);
}

bool HasBakSuffix(const QString& fileName, const QString& suffix, bool withoutExt) {
  const QString stem = SuffixStem(suffix);
  if (stem.isEmpty()) return false;
  const QString name = withoutExt ? RemoveFileExt(fileName) : fileName;
  return name.contains(QLatin1Char('.') + stem, Qt::CaseInsensitive);
}

QString RemoveBakSuffix(const QString& fileName, const QString& suffix) {
  const QString stem = SuffixStem(suffix);
  if (stem.isEmpty()) return fileName;
  const qsizetype i = fileName.indexOf(QLatin1Char('.') + stem, 0, Qt::CaseInsensitive);
  if (i < 0) return fileName;
  // In "report.bak3.txt" with the stem "bak", i is 6, the search starts at 10 and finds the dot at
  // 11, so five characters go. Without a later dot the rest goes: "report.bak3" gives "report".
  qsizetype end = fileName.indexOf(QLatin1Char('.'), i + 1 + stem.size());
  if (end < 0) end = fileName.size();
  QString r = fileName;
  return r.remove(i, end - i);
}

bool IsNotSyncCopy(const QString& fileName, const QString& suffix, bool asZip, bool encrypted, bool gzip,
                   const TVkSecCopySettings& prefs) {
  if (suffix.startsWith(QLatin1Char('+'))) {
    // The suffix follows the whole name here, and the extension of the destination form comes
    // last: "+old" with asZip gives "*.old.zip", which fits "a.txt.old.zip".
    QString mask = QStringLiteral("*.") + SyncSuffixMask(suffix.mid(1), prefs);
    if (asZip)
      mask += QStringLiteral(".zip");
    else if (gzip)
      mask += QStringLiteral(".gz*");
    else if (encrypted)
      mask += QStringLiteral(".enc");
    return !MatchesMask(fileName, mask);
  }
  const QString mask = QLatin1Char('.') + SyncSuffixMask(suffix, prefs);
  // The suffix may be the last extension, as in "readme.old", or stand before the file's own, as
  // in "a.old.txt", which the second mask "*.old.*" finds.
  if (MatchesMask(ExtractFileExt(fileName), mask)) return false;
  return !MatchesMask(fileName, QLatin1Char('*') + mask + QStringLiteral(".*"));
}

bool ParseDateAt(const QString& text, qsizetype pos, TDateTime& date) {
  date = 0;
  int y, m, d;
  if (!ReadDigits(text, pos, 4, y) || !ReadDigits(text, pos + 5, 2, m) || !ReadDigits(text, pos + 8, 2, d))
    return false;
  // Digits alone are not enough: 30 February gets this far and is refused here.
  if (TryEncodeDate(y, m, d, date)) return true;
  date = 0;
  return false;
}

bool ParseDateUnixTime(const QString& text, qsizetype pos, int64_t& seconds) {
  TDateTime date;
  seconds = 0;
  if (!ParseDateAt(text, pos, date)) return false;
  // A TDateTime counts days, so the difference is cut to whole days and multiplied in 64 bits:
  // 1970-01-02 gives 86400, earlier years negative values.
  seconds = int64_t(date - kUnixEpochDateTime) * 86400;
  return true;
}
