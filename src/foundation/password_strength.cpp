/*
 * Adds up points for length and variety, takes off points for regularity, and bends the sum into a
 * percentage. One pass counts the classes, a nested one weighs repeated characters, and
 * CountSequences searches a lower-cased copy for runs; the totals meet in the integer score s,
 * which is clamped before the exponential curve is applied. Nothing is kept between calls.
 */
#include "foundation/password_strength.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

enum TCharClass { ccUpper, ccLower, ccDigit, ccSymbol };

// Only ASCII letters and digits have classes of their own; an accented letter counts as a symbol.
TCharClass ClassOf(QChar c) {
  if (c >= u'A' && c <= u'Z') return ccUpper;
  if (c >= u'a' && c <= u'z') return ccLower;
  if (c >= u'0' && c <= u'9') return ccDigit;
  return ccSymbol;
}

// How many triples of consecutive characters of Row occur in Text, forwards or
// backwards; each triple counts once.
int CountSequences(const QString& text, const QString& row) {
  int count = 0;
  for (qsizetype i = 0; i + 3 <= row.size(); ++i) {
    QString triple = row.mid(i, 3);
    QString reversed = QString(triple[2]) + triple[1] + triple[0];
    if (text.contains(triple) || text.contains(reversed)) ++count;
  }
  return count;
}

}  // namespace

int GetPasswordStrength(const QString& password) {
  QString t = password;
  t.remove(u' ');
  const int n = int(t.size());
  if (n == 0) return 0;

  int counts[4] = {0, 0, 0, 0};
  int consec[4] = {0, 0, 0, 0};
  int middle = 0;
  for (int i = 0; i < n; ++i) {
    const TCharClass c = ClassOf(t[i]);
    ++counts[c];
    if (i > 0 && ClassOf(t[i - 1]) == c) ++consec[c];
    if ((c == ccDigit || c == ccSymbol) && i > 0 && i < n - 1) ++middle;
  }
  const int upper = counts[ccUpper], lower = counts[ccLower], digits = counts[ccDigit], symbols = counts[ccSymbol];

  // Repeated characters: each repeat weighs more the closer its twins stand.
  double repeatIncrement = 0;
  int repeated = 0;
  for (int i = 0; i < n; ++i) {
    bool exists = false;
    for (int j = 0; j < n; ++j) {
      if (j != i && t[j] == t[i]) {
        exists = true;
        repeatIncrement += double(n) / std::abs(j - i);
      }
    }
    if (exists) {
      ++repeated;
      const int unique = n - repeated;
      // The sum so far is divided again at each repeated character, rounding up: in "aab" it goes
      // 3, 2, 5, 5. Unique is 0 once every character is a repeat, hence the test.
      repeatIncrement = unique ? std::ceil(repeatIncrement / unique) : std::ceil(repeatIncrement);
    }
  }

  const QString lowered = t.toLower();
  const int seqLetters = CountSequences(lowered, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  const int seqDigits = CountSequences(lowered, QStringLiteral("0123456789"));
  const int seqSymbols = CountSequences(lowered, QStringLiteral("!@#$%^&+-/*=?()[]{}~"));
  const int lettersOnly = (upper + lower > 0 && digits == 0 && symbols == 0) ? n : 0;
  const int digitsOnly = (digits == n) ? n : 0;
  const int requirements = (n >= 8) + (upper > 0) + (lower > 0) + (digits > 0) + (symbols > 0);

  int s = n * 4;
  if (upper > 0 && upper < n) s += (n - upper) * 2;
  if (lower > 0 && lower < n) s += (n - lower) * 2;
  if (digits > 0 && digits < n) s += digits * 4;
  s += symbols * 6;
  if (digitsOnly == 0) s += middle * 2;
  if (requirements > 3) s += requirements * 2;
  s -= lettersOnly + digitsOnly + int(repeatIncrement);
  s -= (consec[ccUpper] + consec[ccLower] + consec[ccDigit]) * 2;
  s -= (seqLetters + seqDigits + seqSymbols) * 3;
  s = std::clamp(s, 0, 500);

  // A score of 48, as for "Ab1!", gives 38, and the cap of 500 gives 99. The divisor pushes a
  // score of 0 slightly below zero, which the max in the next line lifts back to 0.
  const double strength = std::nearbyint((1 - std::exp(-s / 100.0) / 0.993) * 100);
  return std::max(0, int(strength));
}
