/*
 * Joins the scrambler to the settings file; reading and writing must use the same key and the same
 * printable form.
 */
#include "engine/stored_password.h"

#include "engine/password_scrambler.h"
#include "foundation/unicode_ini_file.h"

namespace {
// Prefix, password and padding together.
constexpr int kStoredPasswordLength = 64;
}

QString ReadStoredPassword(const TUnicodeIniFile& ini, const QString& section, const QString& ident) {
  return DecryptString(StoredPasswordKey(), ini.ReadString(section, ident, QString()), false);
}

void WriteStoredPassword(TUnicodeIniFile& ini, const QString& section, const QString& ident, const QString& password) {
  ini.WriteString(section, ident, EncryptString(StoredPasswordKey(), password, kStoredPasswordLength, false));
}
