#pragma once
// The rules of the file comparison dialog: which compare modes a caller
// offers, the button a mode opens with, the limits of the time tolerance,
// and what OK stores. Compare modes: 0 newer timestamps only, 1 differing
// timestamps, 2 differing timestamps or sizes, 3 differing sizes only.
// Plain data; any thread.

constexpr int kMinTimeTolerance = 1;     // seconds
constexpr int kMaxTimeTolerance = 7200;

class TTimeCompareRules {
 public:
  // IsBackup offers the compare modes; NoSzComp (sizes cannot be compared,
  // as on an FTP destination of packed or encrypted files) hides the two
  // modes that look at sizes.
  TTimeCompareRules(bool isBackup, bool noSzComp) : isBackup_(isBackup), noSzComp_(noSzComp) {}

  bool ModeShown() const { return isBackup_; }
  bool SizeModesShown() const { return isBackup_ && !noSzComp_; }
  // The mode whose button is checked when the dialog opens: 1 to 3 as given,
  // else 0. Without the modes the caller's mode becomes 0 at once, whatever
  // the answer.
  int OpenMode(int& aMode) const;
  // The tolerance shown: within the field's limits.
  static int ShownTolerance(int aDiff);
  // OK: the tolerance, the summer-time choice and the checked mode.
  void Store(int checkedMode, int tolerance, bool dstIgnore, int& aMode, int& aDiff, bool& aDlSt) const;

 private:
  bool isBackup_;
  bool noSzComp_;
};
