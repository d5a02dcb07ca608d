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

// True when Text holds CR, LF or NUL, which no value may carry into a command line.
bool HasLineBreakOrNul(const QString& text);
// Text for messages: control characters shown as <CR>, <LF>, <NUL> or <0xNN>.
QString ShowControlChars(const QString& text);
// Cmd as the bytes of one command line (without its CR LF). Throws
// ENetUnsafeText, naming the command, when those bytes hold CR, LF or NUL; with
// ShownChars >= 0 the message shows only that many characters of it.
QByteArray EncodeCommandLine(const QString& cmd, TNetTextEncoding encoding, qsizetype shownChars = -1);
