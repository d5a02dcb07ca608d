#pragma once
// Text encodings of a line protocol's control connection.
#include <QByteArray>
#include <QString>

enum class TNetTextEncoding {
  Ascii,  // 7 bit; other characters are sent as '?'
  Latin1,  // 8 bit, one byte per character
  Utf8,  // UTF-8; bytes that are not valid UTF-8 survive a round trip unchanged
};

QByteArray EncodeNetText(const QString& text, TNetTextEncoding encoding);
QString DecodeNetText(const QByteArray& bytes, TNetTextEncoding encoding);
