#include "foundation/password_strength.h"

#include <gtest/gtest.h>

// Expected values worked out by hand from the rating's rules:
// score S, strength = round((1 - e^(-S/100) / 0.993) * 100).
TEST(PasswordStrength, HandComputedRatings) {
  const struct {
    const char* password;
    int strength;
  } rows[] = {
      // N 9: 36 + upper 16 + lower 6 + digit 4 + symbol 6 + middle 2 + requirements 10
      // - repeat ("ss": ceil(9/8) = 2, then ceil(11/7) = 2) 2 - consecutive lower 4 x 2 = 70.
      {"Passw0rd!", 50},
      // N 8: 32 + 12 + 12 + 8 + 12 + middle 3 x 2 + 10 - repeat 6 (each twin 4 apart) = 86.
      {"Ab1!Ab1!", 57},
      // N 3: 12 - letters only 3 - consecutive lower 2 x 2 - sequence "abc" 3 = 2.
      {"abc", 1},
      // N 3: 12 + symbols 18 + middle 2 - sequence "#$%" 3 = 29; no deduction for runs of symbols.
      {"#$%", 25},
      // Digits only: 20 - 5 - consecutive 4 x 2 - sequences 123, 234, 345 x 3 < 0.
      {"12345", 0},
      // Repeats: ceil(7.33 / 3) = 3, ceil(13 / 2) = 7, 17, ceil(24.33) = 25; 16 - 4 - 25 - 6 < 0.
      {"aaaa", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(GetPasswordStrength(QString::fromUtf8(r.password)), r.strength) << r.password;
}

TEST(PasswordStrength, BlanksAndBounds) {
  EXPECT_EQ(GetPasswordStrength(QString()), 0);
  EXPECT_EQ(GetPasswordStrength(QStringLiteral("     ")), 0);
  EXPECT_EQ(GetPasswordStrength(QStringLiteral(" Ab1! Ab1! ")), GetPasswordStrength(QStringLiteral("Ab1!Ab1!")));
  EXPECT_EQ(GetPasswordStrength(QStringLiteral("Xq7#mP2$vL9!wR4&zT8*kJ3%nB6^hF5(gD1)Yc0[sN]e{Ua},'Zo<Wi>")), 99);
  // The backward form counts for the same triple.
  EXPECT_EQ(GetPasswordStrength(QStringLiteral("cba#9Q")), GetPasswordStrength(QStringLiteral("abc#9Q")));
}
