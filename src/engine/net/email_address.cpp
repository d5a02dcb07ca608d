/*
 * Turns typed or received address text into name and address pairs and splits whole lists of them.
 * AddText cuts a list into items and passes each through Parse to Add, which leaves out those
 * without an address. Characters that would break a command line are kept in the parts, and
 * IsSendable reports them before use.
 */
#include "engine/net/email_address.h"

#include "engine/net/net_text.h"

namespace {
// Other control characters are dropped; CR, LF and NUL stay, so that sending
// refuses the address instead of reading another one out of it.
QString Clean(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (c.unicode() >= 32 || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) out += c;
  // Trimming also takes CR and LF off both ends, so those that remain stand inside the text.
  return out.trimmed();
}
}  // namespace

TEmailAddress::TEmailAddress(const QString& address, const QString& name)
    : Name(Clean(name)), Address(Clean(address)) {}

TEmailAddress TEmailAddress::Parse(const QString& text) {
  QString s = Clean(text);
  // Kept whole: split at its brackets it could yield an address hidden after a line break.
  if (HasLineBreakOrNul(s)) return TEmailAddress(s);
  // The last "<" counts, so a name may hold brackets itself: "A <b> <x@y>" gives the name "A <b>"
  // and the address "x@y".
  qsizetype open = s.lastIndexOf(QLatin1Char('<'));
  qsizetype close = s.lastIndexOf(QLatin1Char('>'));
  if (open < 0 || close < open) return TEmailAddress(s);
  QString name = s.left(open).trimmed();
  // A lone quote both starts and ends the name; the size test keeps it from passing as a pair.
  if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
    name = name.mid(1, name.size() - 2);
    name.replace(QLatin1String("\\\""), QLatin1String("\""));
    name.replace(QLatin1String("\\\\"), QLatin1String("\\"));
  }
  return TEmailAddress(s.mid(open + 1, close - open - 1), name);
}

bool TEmailAddress::IsSendable() const { return !HasLineBreakOrNul(Address) && !HasLineBreakOrNul(Name); }

QString TEmailAddress::Text() const {
  return Name.isEmpty() ? Address : Name + QStringLiteral(" <") + Address + QLatin1Char('>');
}

QString TEmailAddress::Domain() const {
  qsizetype at = Address.lastIndexOf(QLatin1Char('@'));
  return at < 0 ? QString() : Address.mid(at + 1);
}

void TEmailAddressList::Add(const TEmailAddress& item) {
  if (!item.IsEmpty()) items_.append(item);
}

void TEmailAddressList::AddText(const QString& text) {
  QString item;
  bool quoted = false, angle = false;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    // A comma is supplied after the last character, so the final item ends through the same branch
    // as the others.
    QChar c = i < text.size() ? text[i] : QChar(u',');
    if (c == u'"' && !angle && (i == 0 || text[i - 1] != u'\\')) quoted = !quoted;
    else if (c == u'<' && !quoted) angle = true;
    else if (c == u'>' && !quoted) angle = false;
    if ((c == u',' || c == u';') && !quoted && !angle) {
      Add(TEmailAddress::Parse(item));
      item.clear();
    } else {
      item += c;
    }
  }
}

void TEmailAddressList::SetText(const QString& text) {
  items_.clear();
  AddText(text);
}
