#pragma once
// E-mail addresses of a message: the sender item and the recipient lists.
#include <QList>
#include <QString>

struct TEmailAddress {
  QString Name;  // display name, may be empty
  QString Address;  // "user@domain"

  TEmailAddress() = default;
  TEmailAddress(const QString& address, const QString& name = QString());
  // Parses "addr", "Name <addr>" or "\"Name\" <addr>"; control characters are
  // dropped but for CR, LF and NUL: a text holding them becomes the Address as
  // a whole, which is not sendable.
  static TEmailAddress Parse(const QString& text);
  bool IsEmpty() const { return Address.isEmpty(); }
  // Neither part holds CR, LF or NUL.
  bool IsSendable() const;
  // "Name <addr>", or the address alone, for messages.
  QString Text() const;
  // The domain after the last "@", empty when there is none.
  QString Domain() const;
};

class TEmailAddressList {
 public:
  void Clear() { items_.clear(); }
  void Add(const TEmailAddress& item);
  // Adds every address of a list separated by "," or ";" (outside quotes and
  // angle brackets); empty items are skipped.
  void AddText(const QString& text);
  // Replaces the list by the addresses of Text.
  void SetText(const QString& text);
  qsizetype Count() const { return items_.size(); }
  const TEmailAddress& operator[](qsizetype i) const { return items_[i]; }
  const QList<TEmailAddress>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  QList<TEmailAddress> items_;
};
