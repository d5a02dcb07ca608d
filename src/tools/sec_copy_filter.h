#pragma once
// How restore, verify and clean-up recognise the security copies a backup
// made: masks of the stored file names and folders to leave out, and the
// folder levels that included copies drop. Plain text; any thread.
#include <QString>
#include <cstdint>

#include "task/sec_settings.h"

class TTextFilter;
struct TVkSecCopySettings;

struct TSecCopyMasks {
  QString Files;    // "*.<suffix mask>*" parts separated by "|"; empty: none
  QString BakDirs;  // folders of backup copies; empty: none
  QString SyncDirs; // folders of sync copies; empty: none
};

// The masks of the kinds that are left out: Bak/SyncLeftOut are TSecSelection
// bits (ssFiles: files with the suffix, ssDirs: folders with the prefix). A
// suffix is split at ";"; a part with "#" is matched by its text before the
// "#", a part without by BakSuffixMask; an empty sync suffix stands for the
// preference.
TSecCopyMasks SecCopyMasks(const TSecSettings& bak, uint8_t bakLeftOut, const TSecSettings& sync,
                           uint8_t syncLeftOut, const TVkSecCopySettings& prefs);
// A restore leaves out the kinds its Selection does not include.
TSecCopyMasks RestoreSecCopyMasks(const TSecSettings& bak, const TSecSettings& sync,
                                  const TVkSecCopySettings& prefs);
// Filter excludes names matching Masks.Files; off when there are none.
void SetSecCopyFilter(TTextFilter& filter, const TSecCopyMasks& masks);

// With ssDirs in S.Selection: RelPath (components separated by "/") without
// every component that begins, ignoring case, with DirPrefix + DirSuffix;
// true. Otherwise Result := RelPath and false.
bool StripSecCopyDirs(const TSecSettings& s, const QString& relPath, QString& result);
