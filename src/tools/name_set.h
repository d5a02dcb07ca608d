#pragma once
// A set of names for the walk of one folder, of any number of files: each
// name costs its characters and a table slot or two, not a string and a hash
// node of its own. One thread at a time.
#include <QSet>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

class TNameSet {
 public:
  void insert(const QString& name);
  bool contains(QStringView name) const;
  bool isEmpty() const { return count_ == 0 && long_.isEmpty(); }

 private:
  // Open addressing: Where holds the name's offset in text_ (high bits) and
  // its length (low bits); kFree marks an unused slot.
  struct TSlot {
    std::uint64_t Hash;
    std::uint64_t Where;
  };
  static constexpr int kSizeBits = 16;
  static constexpr std::uint64_t kFree = ~std::uint64_t(0);
  static bool Fits(QStringView name) { return name.size() < (qsizetype(1) << kSizeBits); }
  QStringView NameAt(std::uint64_t where) const;
  // The slot holding Name, or the free one where it goes.
  size_t Find(QStringView name, std::uint64_t hash) const;
  void Grow();

  QString text_;  // every name, one after another
  std::vector<TSlot> slots_;  // a power of two, at most three quarters used
  size_t count_ = 0;
  QSet<QString> long_;  // names too long for a slot's length
};
