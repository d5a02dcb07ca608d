#pragma once
#include <QString>

// Rates a password from 0 (empty or trivial) to 99: points for length, mixed
// classes, digits and symbols, deductions for repeats, runs of one class and
// sequences such as "abc", "321" or "#$%". Blanks are ignored. Any thread.
int GetPasswordStrength(const QString& password);
