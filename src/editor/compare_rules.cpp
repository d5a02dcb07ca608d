/*
 * Limits the dialog's compare mode to 0 through 3 and its tolerance to 1 through 7200 seconds,
 * both for display and when OK stores them.
 */
#include "editor/compare_rules.h"

#include <algorithm>

int TTimeCompareRules::OpenMode(int& aMode) const {
  if (!isBackup_) aMode = 0;
  return aMode >= 1 && aMode <= 3 ? aMode : 0;
}

int TTimeCompareRules::ShownTolerance(int aDiff) { return std::clamp(aDiff, kMinTimeTolerance, kMaxTimeTolerance); }

void TTimeCompareRules::Store(int checkedMode, int tolerance, bool dstIgnore, int& aMode, int& aDiff,
                              bool& aDlSt) const {
  aDiff = ShownTolerance(tolerance);
  aDlSt = dstIgnore;
  aMode = isBackup_ && checkedMode >= 1 && checkedMode <= 3 ? checkedMode : 0;
}
