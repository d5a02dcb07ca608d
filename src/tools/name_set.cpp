#include "tools/name_set.h"

#include <QHash>

QStringView TNameSet::NameAt(std::uint64_t where) const {
  return QStringView(text_).mid(qsizetype(where >> kSizeBits), qsizetype(where & ((std::uint64_t(1) << kSizeBits) - 1)));
}

size_t TNameSet::Find(QStringView name, std::uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    const TSlot& s = slots_[i];
    if (s.Where == kFree || (s.Hash == hash && NameAt(s.Where) == name)) return i;
  }
}

void TNameSet::Grow() {
  std::vector<TSlot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, {0, kFree});
  const size_t mask = slots_.size() - 1;
  for (const TSlot& s : old) {
    if (s.Where == kFree) continue;
    size_t i = size_t(s.Hash) & mask;
    while (slots_[i].Where != kFree) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void TNameSet::insert(const QString& name) {
  if (!Fits(name)) {
    long_.insert(name);
    return;
  }
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  const std::uint64_t hash = qHash(QStringView(name));
  TSlot& slot = slots_[Find(name, hash)];
  if (slot.Where != kFree) return;
  slot = {hash, (std::uint64_t(text_.size()) << kSizeBits) | std::uint64_t(name.size())};
  text_ += name;
  ++count_;
}

bool TNameSet::contains(QStringView name) const {
  if (!Fits(name)) return long_.contains(name.toString());
  if (count_ == 0) return false;
  return slots_[Find(name, qHash(name))].Where != kFree;
}
