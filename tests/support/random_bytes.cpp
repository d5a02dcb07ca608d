/*
 * Takes the low byte of each generator value in turn.
 */
#include "support/random_bytes.h"

#include <random>

QByteArray RandomBytes(int n, unsigned seed) {
  std::mt19937 gen(seed);
  QByteArray out(n, Qt::Uninitialized);
  for (auto& c : out) c = char(gen());
  return out;
}
