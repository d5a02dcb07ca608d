#include "foundation/text_view_data.h"

#include <QStringDecoder>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/code_page.h"

namespace {

QString FromUtf16(const QByteArray& data, qsizetype skip, bool bigEndian) {
  QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                         QStringDecoder::Flag::Stateless);
  return decoder.decode(QByteArrayView(data).sliced(skip));
}

// The text of valid UTF-8 data; false for anything else.
bool DecodeValidUtf8(const QByteArray& data, QString& text) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  text = decoder.decode(data);
  return !decoder.hasError();
}

// Turns CR LF and lone CR into LF in place and returns the new length. The
// runs between carriage returns move as blocks, found by Qt's vectorised search.
qsizetype LineFeedsInPlace(QChar* data, qsizetype size) {
  const QStringView all(data, size);
  qsizetype dst = 0;
  for (qsizetype src = 0; src < size;) {
    qsizetype cr = all.indexOf(QLatin1Char('\r'), src);
    if (cr < 0) cr = size;
    if (dst != src) std::memmove(data + dst, data + src, size_t(cr - src) * sizeof(QChar));
    dst += cr - src;
    if (cr == size) break;
    data[dst++] = QLatin1Char('\n');
    src = cr + 1 < size && data[cr + 1] == QLatin1Char('\n') ? cr + 2 : cr + 1;
  }
  return dst;
}

// The columns of Row with tabs reaching the next multiple of 8.
qsizetype Columns(QStringView row) {
  qsizetype tab = row.indexOf(QLatin1Char('\t'));
  if (tab < 0) return row.size();
  qsizetype column = tab;
  for (qsizetype i = tab; i < row.size(); ++i) column = row[i] == QLatin1Char('\t') ? (column / 8 + 1) * 8 : column + 1;
  return column;
}

bool IsWordChar(QChar c) { return c.isLetterOrNumber(); }

// Windows code pages with the names Windows gives them.
constexpr struct {
  int number;
  const char* name;
} kCodePageNames[] = {
    {437, "OEM - United States"},          {737, "OEM - Greek 437G"},
    {775, "OEM - Baltic"},                 {850, "OEM - Multilingual Latin I"},
    {852, "OEM - Latin II"},               {855, "OEM - Cyrillic"},
    {857, "OEM - Turkish"},                {860, "OEM - Portuguese"},
    {861, "OEM - Icelandic"},              {862, "OEM - Hebrew"},
    {863, "OEM - Canadian French"},        {864, "OEM - Arabic"},
    {865, "OEM - Nordic"},                 {866, "OEM - Russian"},
    {869, "OEM - Modern Greek"},           {874, "ANSI/OEM - Thai"},
    {932, "ANSI/OEM - Japanese Shift-JIS"}, {936, "ANSI/OEM - Simplified Chinese GBK"},
    {949, "ANSI/OEM - Korean"},            {950, "ANSI/OEM - Traditional Chinese Big5"},
    {1200, "Unicode UTF-16 LE"},           {1201, "Unicode UTF-16 BE"},
    {1250, "ANSI - Central Europe"},       {1251, "ANSI - Cyrillic"},
    {1252, "ANSI - Latin I"},              {1253, "ANSI - Greek"},
    {1254, "ANSI - Turkish"},              {1255, "ANSI - Hebrew"},
    {1256, "ANSI - Arabic"},               {1257, "ANSI - Baltic"},
    {1258, "ANSI/OEM - Viet Nam"},         {20127, "US-ASCII"},
    {20866, "Russian - KOI8"},             {21866, "Ukrainian - KOI8-U"},
    {28591, "ISO 8859-1 Latin I"},         {28592, "ISO 8859-2 Central Europe"},
    {28593, "ISO 8859-3 Latin 3"},         {28594, "ISO 8859-4 Baltic"},
    {28595, "ISO 8859-5 Cyrillic"},        {28596, "ISO 8859-6 Arabic"},
    {28597, "ISO 8859-7 Greek"},           {28598, "ISO 8859-8 Hebrew"},
    {28599, "ISO 8859-9 Turkish"},         {28603, "ISO 8859-13 Estonian"},
    {28605, "ISO 8859-15 Latin 9"},        {65001, "UTF-8"},
};

}  // namespace

std::vector<TCodePageEntry> GetCodePageList(const QString& firstEntry) {
  std::vector<TCodePageEntry> list;
  if (!firstEntry.isEmpty()) list.push_back({0, QLatin1Char(' ') + firstEntry});
  for (const auto& page : kCodePageNames)
    if (CodePageKnown(page.number))
      list.push_back({page.number, QStringLiteral("%1 - (%2)").arg(QLatin1String(page.name)).arg(page.number)});
  std::stable_sort(list.begin(), list.end(), [](const TCodePageEntry& a, const TCodePageEntry& b) {
    return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
  });
  return list;
}

TDecodedText DecodeTextFile(const QByteArray& data, int codePage) {
  TDecodedText result;
  result.CodePage = codePage;
  if (codePage > 0) {
    if (!CodePageKnown(codePage)) {
      result.InvalidCodePage = true;
      result.CodePage = CP_WINDOWS_1252;
    }
    QByteArray bytes = data;
    const int cp = result.CodePage;
    if ((cp == 0 || cp == 1 || cp == CP_UTF8) && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (cp == 1200 && bytes.startsWith("\xFF\xFE")) bytes.remove(0, 2);
    if (cp == 1201 && bytes.startsWith("\xFE\xFF")) bytes.remove(0, 2);
    result.Text = DecodeCodePage(bytes, cp);
  } else if (data.startsWith("\xEF\xBB\xBF")) {
    result.Text = QString::fromUtf8(QByteArrayView(data).sliced(3));
  } else if (data.startsWith("\xFF\xFE")) {
    result.Text = FromUtf16(data, 2, false);
  } else if (data.startsWith("\xFE\xFF")) {
    result.Text = FromUtf16(data, 2, true);
  } else if (!DecodeValidUtf8(data, result.Text)) {
    result.Text = DecodeCodePage(data, CP_WINDOWS_1252);
  }
  result.Text.remove(QChar(0));
  return result;
}

QString ToLineFeeds(const QString& text) {
  QString out = text;
  out.truncate(LineFeedsInPlace(out.data(), out.size()));
  return out;
}

QStringList MemoLines(const QString& text) {
  if (text.isEmpty()) return {};
  QString body = ToLineFeeds(text);
  if (body.endsWith(QChar('\n'))) body.chop(1);
  return body.split(QChar('\n'));
}

void TTextLines::Assign(QString text) {
  text_ = std::move(text);
  if (text_.contains(QLatin1Char('\r'))) text_.truncate(LineFeedsInPlace(text_.data(), text_.size()));
  Index();
}

void TTextLines::Index() {
  starts_.clear();
  starts_.push_back(0);
  maxColumns_ = 0;
  const QStringView all(text_);
  for (qsizetype start = 0;;) {
    const qsizetype lf = all.indexOf(QLatin1Char('\n'), start);
    maxColumns_ = std::max(maxColumns_, Columns(all.sliced(start, (lf < 0 ? all.size() : lf) - start)));
    if (lf < 0) break;
    start = lf + 1;
    starts_.push_back(start);
  }
}

qsizetype TTextLines::LineCount() const {
  if (text_.isEmpty()) return 0;
  return text_.endsWith(QLatin1Char('\n')) ? RowCount() - 1 : RowCount();
}

qsizetype TTextLines::RowEnd(qsizetype row) const {
  return row + 1 < RowCount() ? starts_[size_t(row + 1)] - 1 : text_.size();
}

QStringView TTextLines::Row(qsizetype row) const {
  const qsizetype start = RowStart(row);
  return QStringView(text_).sliced(start, RowEnd(row) - start);
}

qsizetype TTextLines::RowOf(qsizetype pos) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
  return qsizetype(it - starts_.begin()) - 1;
}

void TTextLines::Remove(qsizetype from, qsizetype to) {
  const qsizetype a = std::clamp(std::min(from, to), qsizetype(0), text_.size());
  const qsizetype b = std::clamp(std::max(from, to), qsizetype(0), text_.size());
  text_.remove(a, b - a);
  Index();
}

QByteArray TTextLines::Encoded() const {
  QByteArray body = text_.toUtf8();
  body.replace("\n", "\r\n");
  if (!text_.isEmpty() && !text_.endsWith(QLatin1Char('\n'))) body += "\r\n";
  return "\xEF\xBB\xBF" + body;
}

qsizetype FindInText(const QString& text, const QString& what, qsizetype selStart, qsizetype selEnd, bool backward,
                     bool matchCase, bool wholeWord) {
  if (what.isEmpty() || text.isEmpty()) return -1;
  const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const qsizetype n = what.size();
  auto whole = [&](qsizetype at) {
    return (at == 0 || !IsWordChar(text.at(at - 1))) && (at + n == text.size() || !IsWordChar(text.at(at + n)));
  };
  if (backward) {
    // lastIndexOf takes a negative start from the end of the text.
    for (qsizetype from = std::min(selStart, text.size()) - n; from >= 0;) {
      const qsizetype at = text.lastIndexOf(what, from, cs);
      if (at < 0 || !wholeWord || whole(at)) return at;
      from = at - 1;
    }
    return -1;
  }
  for (qsizetype from = std::max(selEnd, qsizetype(0)); from <= text.size() - n;) {
    const qsizetype at = text.indexOf(what, from, cs);
    if (at < 0 || !wholeWord || whole(at)) return at;
    from = at + 1;
  }
  return -1;
}
