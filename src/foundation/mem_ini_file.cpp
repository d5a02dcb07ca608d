#include "foundation/mem_ini_file.h"

#include <QStringView>
#include <algorithm>

#include "foundation/format.h"
#include "foundation/stream.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"
#include "platform/win_errors.h"

namespace {

// Windows-1252 for 0x80..0x9F; the five unassigned bytes map to the C1 controls.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeCp1252(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    out.append(QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b)));
  }
  return out;
}

// UTF-16 code units as they are, lone surrogates included.
QString DecodeUtf16(const QByteArray& bytes, qsizetype start, bool bigEndian) {
  QString out;
  out.reserve((bytes.size() - start) / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (qsizetype i = start; i + 1 < bytes.size(); i += 2)
    out.append(QChar(bigEndian ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i] | p[i + 1] << 8)));
  return out;
}

QByteArray EncodeUtf16(const QString& text, bool bigEndian) {
  QByteArray out;
  out.reserve(2 + text.size() * 2);
  auto put = [&](char16_t c) {
    if (bigEndian) {
      out.append(char(c >> 8));
      out.append(char(c & 0xFF));
    } else {
      out.append(char(c & 0xFF));
      out.append(char(c >> 8));
    }
  };
  put(0xFEFF);
  for (QChar c : text) put(c.unicode());
  return out;
}

QString DecodeText(const QByteArray& bytes, TIniEncoding& encoding) {
  if (bytes.startsWith("\xFF\xFE")) {
    encoding = TIniEncoding::Utf16LE;
    return DecodeUtf16(bytes, 2, false);
  }
  if (bytes.startsWith("\xFE\xFF")) {
    encoding = TIniEncoding::Utf16BE;
    return DecodeUtf16(bytes, 2, true);
  }
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    encoding = TIniEncoding::Utf8Bom;
    return DecodeStoredName(bytes.mid(3));
  }
  encoding = TIniEncoding::Utf8;
  // Valid UTF-8 (with our three-byte form of undecodable name bytes) survives
  // the round trip; anything else is taken as Windows-1252.
  QString text = DecodeStoredName(bytes);
  if (EncodeStoredName(text) != bytes) text = DecodeCp1252(bytes);
  return text;
}

QByteArray EncodeText(const QString& text, TIniEncoding encoding) {
  switch (encoding) {
    case TIniEncoding::Utf16LE: return EncodeUtf16(text, false);
    case TIniEncoding::Utf16BE: return EncodeUtf16(text, true);
    case TIniEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + EncodeStoredName(text);
    case TIniEncoding::Utf8: break;
  }
  return EncodeStoredName(text);
}

// The class library's Trim: drops characters up to and including the blank at both ends.
QString TrimBlanks(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20) ++b;
  while (e > b && s[e - 1].unicode() <= 0x20) --e;
  return s.mid(b, e - b).toString();
}

// A line break inside a name or value would end its line early.
QString OneLine(const QString& s) {
  if (!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n'))) return s;
  QString out = s;
  out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return out;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The class library's integer conversion: leading blanks, an optional sign,
// decimal digits, or hexadecimal digits after "$", "x" or "0x". Hexadecimal
// fills all bits of the type (so "$FFFFFFFF" is -1 in 32 bits); decimal must fit.
bool TryStrToInt(QStringView s, bool bits64, qint64& value) {
  qsizetype i = 0;
  while (i < s.size() && s[i] == QLatin1Char(' ')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) negative = s[i++] == QLatin1Char('-');
  bool hex = false;
  if (i < s.size() && (s[i] == QLatin1Char('$') || s[i] == QLatin1Char('x') || s[i] == QLatin1Char('X'))) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == QLatin1Char('0') && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  const int bits = bits64 ? 64 : 32;
  quint64 v = 0;
  if (hex) {
    int digits = 0;
    for (; i < s.size(); ++i) {
      int d = HexDigit(s[i].unicode());
      if (d < 0) return false;
      if (v != 0 || d != 0) ++digits;
      if (digits > bits / 4) return false;
      v = v << 4 | quint64(d);
    }
    qint64 r = bits64 ? qint64(v) : qint64(qint32(quint32(v)));
    value = negative ? qint64(0 - quint64(r)) : r;
    return true;
  }
  const quint64 limit = negative ? (quint64(1) << (bits - 1)) : (quint64(1) << (bits - 1)) - 1;
  for (; i < s.size(); ++i) {
    char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return false;
    quint64 d = c - u'0';
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  value = negative ? qint64(0 - v) : qint64(v);
  return true;
}

}  // namespace

QString DecodeTextFile(const QByteArray& bytes) {
  TIniEncoding encoding;
  return DecodeText(bytes, encoding);
}

TMemIniFile::TMemIniFile(const QString& fileName) : fileName_(fileName) { Load(); }

void TMemIniFile::Load() {
  QByteArray bytes;
  // A settings file is small: a larger one (or a device that never ends) is refused.
  int code = ReadSmallFile(fileName_, bytes, kMaxIniFileSize);
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
  if (code != 0) {
    const QString reason = code == ERROR_FILE_TOO_LARGE
                               ? Tr("The file is larger than %1 MiB, the limit of a task or settings file")
                                     .arg(kMaxIniFileSize >> 20)
                               : SystemErrorMessage(code);
    throw EReadError(
        TryFormat(QStringLiteral("Cannot open file \"%s\". %s"), {DisplayFileName(fileName_), reason}).toStdString());
  }
  const QString text = DecodeText(bytes, encoding_);
  TIniSection* current = nullptr;
  qsizetype pos = 0;
  while (pos < text.size()) {
    qsizetype end = pos;
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
    const QString line = TrimBlanks(QStringView(text).mid(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == QLatin1Char('\r')) ++pos;
    if (pos < text.size() && text[pos] == QLatin1Char('\n')) ++pos;

    if (line.isEmpty() || line[0] == QLatin1Char(';')) continue;
    if (line[0] == QLatin1Char('[') && line.endsWith(QLatin1Char(']'))) {
      const QString name = TrimBlanks(QStringView(line).mid(1, line.size() - 2));
      // A repeated header continues the section instead of hiding its entries.
      current = FindSection(name);
      if (!current) current = &AddSection(name);
      continue;
    }
    if (!current) continue;
    qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq >= 0)
      current->entries.push_back({TrimBlanks(QStringView(line).left(eq)), TrimBlanks(QStringView(line).mid(eq + 1)), true});
    else
      current->entries.push_back({line, QString(), false});
  }
}

TMemIniFile::TIniSection* TMemIniFile::FindSection(const QString& name) {
  const auto it = index_.constFind(name.toCaseFolded());
  return it == index_.constEnd() ? nullptr : &sections_[it.value()];
}

TMemIniFile::TIniSection& TMemIniFile::AddSection(const QString& name) {
  index_.insert(name.toCaseFolded(), sections_.size());
  return sections_.emplace_back(TIniSection{name, {}});
}

void TMemIniFile::RebuildIndex() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_.insert(sections_[i].name.toCaseFolded(), i);
}

const TMemIniFile::TIniSection* TMemIniFile::FindSection(const QString& name) const {
  return const_cast<TMemIniFile*>(this)->FindSection(name);
}

void TMemIniFile::MoveSectionFirst(const QString& name) {
  for (size_t i = 1; i < sections_.size(); ++i) {
    if (!SameName(sections_[i].name, name)) continue;
    std::rotate(sections_.begin(), sections_.begin() + qsizetype(i), sections_.begin() + qsizetype(i) + 1);
    // Every section before it moved one place.
    RebuildIndex();
    modified_ = true;
    return;
  }
}

namespace {
template <typename Section>
auto FindEntry(Section* s, const QString& ident) -> decltype(&s->entries[0]) {
  if (!s) return nullptr;
  for (auto& e : s->entries)
    if (e.hasValue && SameName(e.key, ident)) return &e;
  return nullptr;
}
}  // namespace

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
  const TIniEntry* e = FindEntry(FindSection(section), ident);
  return e ? e->value : def;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  const QString sectionName = OneLine(section);
  const QString key = OneLine(ident);
  const QString text = OneLine(value);
  TIniSection* s = FindSection(sectionName);
  if (!s) {
    s = &AddSection(sectionName);
    MarkModified();
  }
  if (TIniEntry* e = FindEntry(s, key)) {
    if (e->value == text) return;
    e->value = text;
  } else {
    s->entries.push_back({key, text, true});
  }
  MarkModified();
}

bool TMemIniFile::ReadNumber(const QString& section, const QString& ident, bool bits64, qint64& value) const {
  QString text = ReadString(section, ident, QString());
  if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')))
    text = QLatin1Char('$') + text.mid(2);
  return TryStrToInt(text, bits64, value);
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
  qint64 v;
  return ReadNumber(section, ident, false, v) ? int(v) : def;
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
  QStringList keys;
  if (const TIniSection* s = FindSection(section))
    for (const TIniEntry& e : s->entries)
      if (e.hasValue) keys.append(e.key);
  return keys;
}

int TMemIniFile::KeyCount(const QString& section) const {
  const TIniSection* s = FindSection(section);
  if (!s) return 0;
  int n = 0;
  for (const TIniEntry& e : s->entries) n += e.hasValue ? 1 : 0;
  return n;
}

QStringList TMemIniFile::ReadSections() const {
  QStringList names;
  for (const TIniSection& s : sections_) names.append(s.name);
  return names;
}

bool TMemIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
  return FindEntry(FindSection(section), ident) != nullptr;
}

void TMemIniFile::EraseSection(const QString& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (SameName(it->name, section)) {
      sections_.erase(it);
      RebuildIndex();
      MarkModified();
      return;
    }
  }
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
  TIniSection* s = FindSection(section);
  if (!s) return;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (it->hasValue && SameName(it->key, ident)) {
      s->entries.erase(it);
      MarkModified();
      return;
    }
  }
}

void TMemIniFile::Clear() {
  if (sections_.empty()) return;
  sections_.clear();
  index_.clear();
  MarkModified();
}

QString TMemIniFile::Text() const {
  static const QString kCrLf = QStringLiteral("\r\n");
  QString text;
  for (const TIniSection& s : sections_) {
    text += QLatin1Char('[') + s.name + QLatin1Char(']') + kCrLf;
    for (const TIniEntry& e : s.entries) {
      text += e.key;
      if (e.hasValue) text += QLatin1Char('=') + e.value;
      text += kCrLf;
    }
    text += kCrLf;
  }
  return text;
}

void TMemIniFile::UpdateFile() {
  int code = ReplaceFileBytes(fileName_, EncodeText(Text(), encoding_));
  if (code != 0)
    throw EWriteError(TryFormat(QStringLiteral("Error writing to \"%s\""), {DisplayFileName(fileName_)}).toStdString(),
                      code);
  modified_ = false;
}
