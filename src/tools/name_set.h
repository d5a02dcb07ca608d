#pragma once
// A set of names for the walk of one folder, of any number of files: each
// name is kept as two independent 64-bit hashes, 16 bytes whatever its
// length, not as a string and a hash node of its own. Two names are taken
// as one only when both hashes agree (a chance of about n² in 2^128 for n
// names). Add names, then ask; one thread at a time.
#include <QStringView>
#include <cstdint>
#include <vector>

class TNameSet {
 public:
  void insert(QStringView name);
  bool contains(QStringView name) const;
  bool isEmpty() const { return keys_.empty(); }

 private:
  struct TKey {
    std::uint64_t Seeded;  // qHash with the process's random seed
    std::uint64_t Fnv;     // FNV-1a of the UTF-16 units
    friend bool operator==(const TKey&, const TKey&) = default;
    friend auto operator<=>(const TKey&, const TKey&) = default;
  };
  static TKey KeyOf(QStringView name);
  // Sorted and without repeats once asked.
  mutable std::vector<TKey> keys_;
  mutable bool sorted_ = true;
};
