#include "editor/password_rules.h"

TPwdRefusal AccountPwdRefusal(bool confirm, int minLen, const QString& pwd, const QString& repeat) {
  if (!confirm) return TPwdRefusal::None;
  const bool tooShort = minLen > 0 && pwd.size() < minLen;
  if (tooShort) return TPwdRefusal::TooShort;
  return pwd == repeat ? TPwdRefusal::None : TPwdRefusal::Mismatch;
}

TPwdRefusal CryptPwdRefusal(int minLen, const QString& pwd, const QString& repeat) {
  const bool tooShort = !pwd.isEmpty() && pwd.size() < minLen;
  if (pwd == repeat && !tooShort) return TPwdRefusal::None;
  // An empty first field with a typed repeat is a mismatch, not a short password.
  return tooShort ? TPwdRefusal::TooShort : TPwdRefusal::Mismatch;
}
