#pragma once
// Scrambling of passwords and command lines stored in settings and task files:
// a length prefix, the text as UTF-8 and random padding, AES-encrypted under a
// program-wide key text and written as Ascii85 or upper-case hexadecimal.
// Plain functions without shared state; callable from any thread.
//
// Lives in the engine because it encrypts with the engine's AES stream.
#include <QByteArray>
#include <QString>
#include <stdexcept>

// The longest text the length prefix can carry, in UTF-8 bytes.
inline constexpr int kMaxScrambledLength = 8191;

// Raised for a text longer than kMaxScrambledLength bytes, which cannot be
// stored, and when the encryption itself fails.
class EScrambleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key text hidden in a constant of 48 hexadecimal digits (24 bytes): empty
// for an empty constant or one that is no even run of hexadecimal digits.
QByteArray KeyFromHexText(const QString& hexText);
// The program's key text, the same in every build and on every computer.
QByteArray StoredPasswordKey();

// The stored text of Text (empty for an empty Text). Shorter texts are padded
// so that prefix and text fill Len bytes; a longer text is kept whole, never
// cut. An empty Key stores the buffer unencrypted. Raises EScrambleError.
QString EncryptString(const QByteArray& key, const QString& text, int len, bool hex);
// As EncryptString, padding to 32 bytes.
QString EncryptString32(const QByteArray& key, const QString& text, bool hex);
// The plain text; empty for an empty Text, a wrong Key or a damaged stored text.
QString DecryptString(const QByteArray& key, const QString& text, bool hex);
QString DecryptText(const QByteArray& key, const QString& text, bool hex);
