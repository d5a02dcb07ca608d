/*
 * Turns the prefix and suffix settings of security copies into wildcard masks, and removes the
 * folder levels such copies add to a path. RestoreSecCopyMasks derives what to leave out from the
 * Selection bits and passes it to SecCopyMasks, whose file masks SetSecCopyFilter then loads into
 * a text filter as exclusions.
 */
#include "tools/sec_copy_filter.h"

#include <QStringList>

#include "foundation/text_filter.h"
#include "run/sec_copy_names.h"

TSecCopyMasks SecCopyMasks(const TSecSettings& bak, uint8_t bakLeftOut, const TSecSettings& sync,
                           uint8_t syncLeftOut, const TVkSecCopySettings& prefs) {
  TSecCopyMasks m;
  QStringList files;
  if ((bakLeftOut & ssFiles) && !bak.FileSuffix.isEmpty()) {
    for (const QString& part : bak.FileSuffix.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const qsizetype hash = part.indexOf(QLatin1Char('#'));
      // For "bak#1;old" the first part gives "*.bak*", and "old" goes through BakSuffixMask.
      files << QStringLiteral("*.") + (hash >= 0 ? part.left(hash) : BakSuffixMask(part)) + QLatin1Char('*');
    }
  }
  if ((syncLeftOut & ssFiles) && !sync.FileSuffix.isEmpty())
    files << QStringLiteral("*.") + SyncSuffixMask(sync.FileSuffix, prefs) + QLatin1Char('*');
  m.Files = files.join(QLatin1Char('|'));
  if ((bakLeftOut & ssDirs) && !bak.DirPrefix.isEmpty()) m.BakDirs = BakSuffixMask(bak.DirPrefix) + QLatin1Char('*');
  if ((syncLeftOut & ssDirs) && !sync.DirPrefix.isEmpty())
    m.SyncDirs = BakSuffixMask(sync.DirPrefix) + QLatin1Char('*');
  return m;
}

TSecCopyMasks RestoreSecCopyMasks(const TSecSettings& bak, const TSecSettings& sync,
                                  const TVkSecCopySettings& prefs) {
  const uint8_t all = ssDirs | ssFiles;
  // Selection names what to include, so its complement is left out: ssDirs alone yields ssFiles.
  return SecCopyMasks(bak, uint8_t(all & ~bak.Selection), sync, uint8_t(all & ~sync.Selection), prefs);
}

void SetSecCopyFilter(TTextFilter& filter, const TSecCopyMasks& masks) {
  filter.SetRegular(false);
  try {
    filter.SetFilter(masks.Files);
  } catch (const EFilterError&) {
    // The filter now matches everything: excluding by it would hide every file.
    filter.SetMode(fmOff);
    return;
  }
  filter.SetMode(masks.Files.isEmpty() ? fmOff : fmExclude);
}

bool StripSecCopyDirs(const TSecSettings& s, const QString& relPath, QString& result) {
  if (!(s.Selection & ssDirs)) {
    result = relPath;
    return false;
  }
  const QString start = s.DirPrefix + s.DirSuffix;
  QStringList kept;
  // Every text starts with an empty one, so without the isEmpty test an empty prefix and suffix
  // would drop all levels. With the start "old_", "docs/old_1/a.txt" becomes "docs/a.txt".
  for (const QString& part : relPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (start.isEmpty() || !part.startsWith(start, Qt::CaseInsensitive)) kept << part;
  result = kept.join(QLatin1Char('/'));
  // Splitting loses a final "/", so it is put back, but not when no level is left: a lone "/"
  // would look like the root.
  if (!result.isEmpty() && relPath.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
  return true;
}
