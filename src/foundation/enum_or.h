#pragma once
// A stored number as an enumeration: `def` unless it lies in 0..last, so a
// damaged file never yields a value the enumeration does not have.
template <typename E>
E EnumOr(int value, int last, E def) {
  return value >= 0 && value <= last ? E(value) : def;
}
