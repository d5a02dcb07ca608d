// Prints the stored (scrambled) form of a password, as task files hold it,
// for benchmark scripts that write encrypting tasks.
#include <cstdio>

#include "engine/password_scrambler.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PASSWORD\n", argv[0]);
    return 2;
  }
  const QString stored = EncryptString(StoredPasswordKey(), QString::fromUtf8(argv[1]), 64, false);
  std::printf("%s\n", stored.toUtf8().constData());
  return 0;
}
