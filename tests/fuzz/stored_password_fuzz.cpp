// Arbitrary text as a stored password or command line, in both printable
// forms: whatever unscrambles must scramble and unscramble to itself again.
#include <cstddef>
#include <cstdint>

#include "engine/password_scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QByteArray key = StoredPasswordKey();
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
  for (bool hex : {false, true}) {
    const QString plain = DecryptString(key, text, hex);
    DecryptText(key, text, hex);
    if (plain.isEmpty()) continue;
    try {
      if (DecryptString(key, EncryptString32(key, plain, hex), hex) != plain) __builtin_trap();
    } catch (const EScrambleError&) {
    }
  }
  return 0;
}
