#pragma once
// Reproducible pseudo-random test data.
#include <QByteArray>

// N bytes from a Mersenne twister seeded with Seed.
QByteArray RandomBytes(int n, unsigned seed);
