#pragma once
// Windows code-page numbers as the identifiers of text encodings, decoded
// through iconv. Thread-safe, no state.
#include <QByteArray>
#include <QString>

inline constexpr int CP_UTF8 = 65001;

// The iconv name of a code page: 0 and 1 (the system's ANSI and OEM pages)
// and 65001 are "UTF-8", 28591..28606 "ISO-8859-n", 1200/1201 UTF-16, a few
// Asian pages by their common names, any other n "CPn".
QByteArray IconvNameOfCodePage(int codePage);

// Bytes of CodePage as text. Undecodable bytes become U+FFFD; a code page that
// iconv does not know is read as UTF-8.
QString DecodeCodePage(const QByteArray& bytes, int codePage);

// True when iconv can decode CodePage (0, 1 and 65001 always).
bool CodePageKnown(int codePage);
