#pragma once
// When the account and the encryption-password dialogs refuse OK, and with
// which message. Plain data; any thread.
#include <QString>

enum class TPwdRefusal { None, TooShort, Mismatch };

// The account dialog: without Confirm nothing is refused; with it the two
// fields must match and, with MinLen above 0, be at least MinLen long.
TPwdRefusal AccountPwdRefusal(bool confirm, int minLen, const QString& pwd, const QString& repeat);
// The encryption password: both fields the same, and that text empty or at
// least MinLen long (an empty password means no encryption).
TPwdRefusal CryptPwdRefusal(int minLen, const QString& pwd, const QString& repeat);
