/*
 * Inserting only appends a hash pair, and the first lookup after that sorts the vector, so further
 * lookups are plain binary searches.
 */
#include "tools/name_set.h"

#include <QHash>

#include <algorithm>

#include "tools/file_transfer_list.h"

TNameSet::TKey TNameSet::KeyOf(QStringView name) {
  return {std::uint64_t(qHash(name, QHashSeed::globalSeed())), std::uint64_t(TListPath::HashOfPath(name))};
}

void TNameSet::insert(QStringView name) {
  const TKey key = KeyOf(name);
  // The names of one folder often come one after another (an archive's entries).
  if (!keys_.empty() && keys_.back() == key) return;
  keys_.push_back(key);
  // A single key is already in order; from the second on, the next contains() has to sort before
  // it searches.
  sorted_ = keys_.size() == 1;
}

bool TNameSet::contains(QStringView name) const {
  if (!sorted_) {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    sorted_ = true;
  }
  return std::binary_search(keys_.begin(), keys_.end(), KeyOf(name));
}
