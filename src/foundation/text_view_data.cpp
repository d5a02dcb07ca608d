#include "foundation/text_view_data.h"

#include <QStringDecoder>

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

}  // namespace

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
  QString out(text.size(), Qt::Uninitialized);
  QChar* dst = out.data();
  const QChar* src = text.constData();
  const QChar* end = src + text.size();
  while (src != end) {
    const QChar c = *src++;
    if (c == QChar('\r')) {
      *dst++ = QChar('\n');
      if (src != end && *src == QChar('\n')) ++src;
    } else {
      *dst++ = c;
    }
  }
  out.truncate(dst - out.constData());
  return out;
}

QStringList MemoLines(const QString& text) {
  if (text.isEmpty()) return {};
  QString body = ToLineFeeds(text);
  if (body.endsWith(QChar('\n'))) body.chop(1);
  return body.split(QChar('\n'));
}

QByteArray EncodeMemoLines(const QStringList& lines) {
  QByteArray out("\xEF\xBB\xBF");
  for (const QString& line : lines) {
    out += line.toUtf8();
    out += "\r\n";
  }
  return out;
}

QString RemoveSelection(const QString& text, int selStart, int selEnd) {
  const int from = qBound(0, qMin(selStart, selEnd), int(text.size()));
  const int to = qBound(0, qMax(selStart, selEnd), int(text.size()));
  return text.left(from) + text.mid(to);
}
