/*
 * Converts stored security-copy records into dialog fields and back, for backup, synchronization
 * and restore. A TSecDirMode is split into a location and flags when a dialog opens and joined
 * again on OK. On the way in, values the destination cannot use are reduced and the counter mark
 * is cut from the suffix; on the way out the mark is added again. The functions share no state and
 * change only the records or fields passed to them.
 */
#include "editor/sec_copy_rules.h"

#include <algorithm>

#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "foundation/stream.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "program/vk_settings.h"

namespace {

// The three root modes all become Root; callers keep the difference in UseBuDate and SepDrives.
TSecLocation LocationOf(TSecDirMode mode) {
  switch (mode) {
    case sdSubDir: return TSecLocation::Dir;
    case sdSepDir: return TSecLocation::SepDir;
    case sdRootDir:
    case sdRootDate:
    case sdRootDrive: return TSecLocation::Root;
    case sdNone: break;
  }
  return TSecLocation::Org;
}

// Root comes back as plain sdRootDir, so the store functions must refine it from the flags
// afterwards.
TSecDirMode PlainModeOf(TSecLocation location) {
  switch (location) {
    case TSecLocation::Dir: return sdSubDir;
    case TSecLocation::SepDir: return sdSepDir;
    case TSecLocation::Root: return sdRootDir;
    case TSecLocation::Org: break;
  }
  return sdNone;
}

}  // namespace

TSuffixOffer SuffixOffer(TBakOptions options) {
  TSuffixOffer offer;
  offer.Age = options != boFTP;
  offer.SepDirAndRoot = offer.Age && options != boZip;
  offer.Placeholders = options != boZip;
  return offer;
}

TSuffixFields SuffixFields(TBakOptions options, bool sepDrives, const TSecSettings& bakSec) {
  TSuffixFields f;
  TSecDirMode mode = bakSec.DirMode;
  // The comparison depends on the order of TSecDirMode: each value after sdSubDir is reduced to
  // it. Both reductions come before Location and the flags are derived, so that these agree with
  // each other.
  if (options == boFTP && mode > sdSubDir) mode = sdSubDir;
  if (!sepDrives && mode == sdRootDrive) mode = sdRootDir;
  f.Location = LocationOf(mode);
  f.UseBuDate = mode == sdRootDate;
  // "Separated by backup date" stands for drives kept apart too.
  f.SepDrives = mode == sdRootDrive || mode == sdRootDate;
  f.DirPrefix = bakSec.DirPrefix;
  f.DirSuffix = bakSec.DirSuffix;
  if (bakSec.MaxHist < 2) {
    f.Suffix = bakSec.FileSuffix;
  } else {
    // The "#" has to go before the "-" in front of it can be reached: "bak-#" becomes "bak-" and
    // then "bak", and a lone "#" becomes empty. With MaxHist below 2 the suffix is shown as
    // stored.
    f.Suffix = TrimTrailingChar(TrimTrailingChar(bakSec.FileSuffix, QLatin1Char('#')), QLatin1Char('-'));
  }
  f.MaxCounter = std::clamp(bakSec.MaxHist, 1, kMaxSecCounter);
  // The upper bound is the MaxCounter clamped just above, which is at least 1, so std::clamp never
  // gets a range turned around. MaxHist 0 with MinHist 5 opens as 1 and 1.
  f.MinCounter = std::clamp(bakSec.MinHist, 1, f.MaxCounter);
  f.Age = std::clamp(bakSec.AgeInWeeks, 0, kMaxSecAgeWeeks);
  return f;
}

bool SuffixAccepted(const TSuffixFields& fields) {
  if (fields.Suffix.isEmpty()) return fields.Location != TSecLocation::Org;
  return IsValidFileName(fields.Suffix);
}

void StoreSuffix(const TSuffixFields& fields, const TVkSecCopySettings& prefs, TSecSettings& bakSec) {
  // The counters are stored as given, without clamping, and MaxHist then decides the form of the
  // suffix: with 5 copies ".bak" is stored as "bak-#" and an empty suffix as "#", while a single
  // copy keeps ".bak" unchanged.
  bakSec.MaxHist = fields.MaxCounter;
  bakSec.MinHist = fields.MinCounter;
  if (bakSec.MaxHist < 2) {
    bakSec.FileSuffix = fields.Suffix;
  } else if (fields.Suffix.isEmpty()) {
    bakSec.FileSuffix = QStringLiteral("#");
  } else {
    bakSec.FileSuffix = TrimLeadingChar(fields.Suffix, QLatin1Char('.')) + QStringLiteral("-#");
  }
  bakSec.AgeInWeeks = fields.Age;
  TSecDirMode mode = PlainModeOf(fields.Location);
  if (mode == sdRootDir) {
    // UseBuDate is tested first because SuffixFields sets both flags for sdRootDate; the other
    // order would turn that mode into sdRootDrive. The suffix built above, its counter mark
    // included, is dropped for this mode.
    if (fields.UseBuDate) {
      mode = sdRootDate;
      bakSec.FileSuffix.clear();
    } else if (fields.SepDrives) {
      mode = sdRootDrive;
    }
  }
  bakSec.DirMode = mode;
  if (mode != sdNone) bakSec.DirPrefix = fields.DirPrefix;
  else if (bakSec.DirPrefix.isEmpty()) bakSec.DirPrefix = prefs.BakPrefix;
}

bool MaxCounterAllowed(const QString& suffix) {
  for (const char* code : {"%fdate%", "%bdate%", "%btime%"})
    if (suffix.contains(QLatin1String(code), Qt::CaseInsensitive)) return false;
  return true;
}

TSyncSuffixFields SyncSuffixFields(bool isFtp, bool sepDrives, const TSecSettings& syncSec,
                                   const TVkSecCopySettings& prefs) {
  TSyncSuffixFields f;
  TSecDirMode mode = syncSec.DirMode;
  if (isFtp && mode == sdSepDir) mode = sdSubDir;
  if (!sepDrives && mode == sdRootDrive) mode = sdRootDir;
  f.Location = LocationOf(mode);
  f.SepDrives = mode == sdRootDrive;
  f.DirPrefix = syncSec.DirPrefix;
  f.DirSuffix = syncSec.DirSuffix;
  f.Suffix = syncSec.FileSuffix;
  f.DirText = prefs.SyncSuffix;
  return f;
}

void StoreSyncSuffix(const TSyncSuffixFields& fields, const TVkSecCopySettings& prefs, TSecSettings& syncSec) {
  TSecDirMode mode = PlainModeOf(fields.Location);
  if (mode == sdRootDir && fields.SepDrives) mode = sdRootDrive;
  syncSec.DirMode = mode;
  syncSec.FileSuffix = TrimLeadingChar(fields.Suffix, QLatin1Char('.'));
  // Tested after the leading dot is trimmed, so a suffix of just "." also takes the preference.
  if (mode == sdNone && syncSec.FileSuffix.isEmpty()) syncSec.FileSuffix = prefs.SyncSuffix;
  syncSec.DirPrefix = fields.DirPrefix.isEmpty() ? prefs.SyncPrefix : fields.DirPrefix;
  syncSec.DirSuffix = fields.DirSuffix;
}

const char* RestBakHint(TTaskKind action) {
  switch (action) {
    case tkVerify: return N_("Specify the same settings used for the backup to be verified.");
    case tkCleanup: return N_("Specify the same settings used for the backup to be cleaned up.");
    case tkRestore:
    case tkBackup: break;
  }
  return N_("Specify the same settings used for the backup to be restored.");
}

TRestBakFields RestBakFields(const TSecSettings& bakSec, const TSecSettings& syncSec) {
  TRestBakFields f;
  f.BakDirs = bakSec.Selection & ssDirs;
  f.BakFiles = bakSec.Selection & ssFiles;
  f.SyncDirs = syncSec.Selection & ssDirs;
  f.SyncFiles = syncSec.Selection & ssFiles;
  f.BakPrefix = bakSec.DirPrefix;
  f.BakSuffix = bakSec.FileSuffix;
  f.SyncPrefix = syncSec.DirPrefix;
  f.SyncSuffix = syncSec.FileSuffix;
  return f;
}

void StoreRestBak(const TRestBakFields& fields, TSecSettings& bakSec, TSecSettings& syncSec) {
  // Selection is rebuilt from the two flags alone, so a bit other than ssDirs and ssFiles does not
  // survive.
  bakSec.Selection = uint8_t((fields.BakDirs ? ssDirs : 0) | (fields.BakFiles ? ssFiles : 0));
  syncSec.Selection = uint8_t((fields.SyncDirs ? ssDirs : 0) | (fields.SyncFiles ? ssFiles : 0));
  bakSec.DirPrefix = fields.BakPrefix;
  bakSec.FileSuffix = fields.BakSuffix;
  syncSec.DirPrefix = fields.SyncPrefix;
  syncSec.FileSuffix = fields.SyncSuffix;
}

bool ImportRestBakFields(const QString& taskFile, const TVkSettings& prefs, TRestBakFields& fields) {
  // The file is read into local records and copied only after success, which leaves fields
  // untouched when EReadError is thrown.
  TSecSettings bak, sync;
  try {
    const TMemIniFile ini(taskFile);
    ReadSecSettingsFromTask(ini, bak, sync, prefs);
  } catch (const EReadError&) {
    return false;
  }
  fields.BakPrefix = bak.DirPrefix;
  fields.BakSuffix = bak.FileSuffix;
  fields.SyncPrefix = sync.DirPrefix;
  fields.SyncSuffix = sync.FileSuffix;
  return true;
}
