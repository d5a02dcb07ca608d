/*
 * Runs two password checks over tables of cases and compares the reason each returns with the
 * expected one. Both tables share one row type, with the texts as UTF-8 that is converted to
 * QString before the call. The second check takes no confirm flag, so that column has no effect
 * there.
 */
#include "editor/password_rules.h"

#include <gtest/gtest.h>

namespace {

struct TPwdCase {
  const char* name;
  bool confirm;
  int minLen;
  const char* pwd;
  const char* repeat;
  TPwdRefusal expected;
};

// Length is judged before the repeat: "abc" against "xyz" with a minimum of 8 gives TooShort, not
// Mismatch. Without confirmation neither rule applies, so even an empty password passes.
TEST(AccountDialogRules, RefusesOnlyWithConfirmation) {
  const TPwdCase cases[] = {
      {"short typed twice", true, 8, "abc", "abc", TPwdRefusal::TooShort},
      {"long enough but different", true, 8, "abcdefgh", "abcdefgX", TPwdRefusal::Mismatch},
      {"short and different", true, 8, "abc", "xyz", TPwdRefusal::TooShort},
      {"long enough twice", true, 8, "abcdefgh", "abcdefgh", TPwdRefusal::None},
      {"no minimum, different", true, 0, "", "x", TPwdRefusal::Mismatch},
      {"empty with a minimum", true, 8, "", "", TPwdRefusal::TooShort},
      {"no confirmation, empty", false, 8, "", "", TPwdRefusal::None},
      {"no confirmation, different", false, 8, "abc", "xyz", TPwdRefusal::None},
  };
  for (const TPwdCase& c : cases)
    EXPECT_EQ(AccountPwdRefusal(c.confirm, c.minLen, QString::fromUtf8(c.pwd), QString::fromUtf8(c.repeat)),
              c.expected)
        << c.name;
}

// Two empty fields pass despite the minimum of 8, but an empty password with "abcdefgh" as repeat
// is a Mismatch.
TEST(CryptPwdDialogRules, AcceptsEmptyOrLongEnoughTypedTwice) {
  const TPwdCase cases[] = {
      {"two empty fields", true, 8, "", "", TPwdRefusal::None},
      {"short typed twice", true, 8, "abc", "abc", TPwdRefusal::TooShort},
      {"long enough twice", true, 8, "abcdefgh", "abcdefgh", TPwdRefusal::None},
      {"long enough but different", true, 8, "abcdefgh", "abcdefgX", TPwdRefusal::Mismatch},
      {"only the repeat typed", true, 8, "", "abcdefgh", TPwdRefusal::Mismatch},
      // Lengths count characters, not bytes.
      {"eight umlauts", true, 8, "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4",
       "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4", TPwdRefusal::None},
  };
  for (const TPwdCase& c : cases)
    EXPECT_EQ(CryptPwdRefusal(c.minLen, QString::fromUtf8(c.pwd), QString::fromUtf8(c.repeat)), c.expected)
        << c.name;
}

}  // namespace
