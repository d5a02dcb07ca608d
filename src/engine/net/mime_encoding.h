#pragma once
// Transfer and header encodings of MIME messages. Every output line ends with
// CR LF. Pure functions; callable from any thread.
#include <QByteArray>
#include <QString>

// Text with any mix of CR LF, LF and lone CR line ends, with CR LF only.
QByteArray CanonicalLineBreaks(const QByteArray& text);
// True when canonical text may travel as "8bit": no NUL and no line longer than
// 998 bytes (a longer line would be broken by the servers on the way).
bool FitsEightBit(const QByteArray& canonicalText);

// Base64 in lines of 76 characters.
QByteArray EncodeBase64Lines(const QByteArray& data);
// Quoted-printable of canonical text: its CR LF line ends stay line ends; lines
// are broken softly at 76 characters.
QByteArray EncodeQuotedPrintable(const QByteArray& canonicalText);

// A header text: printable ASCII stays as it is; anything else becomes UTF-8
// encoded words. Control characters (line breaks included) become spaces, so a
// value cannot start a header of its own.
QByteArray EncodeHeaderText(const QString& text);
// A display name for an address: an atom, a quoted string or encoded words.
QByteArray EncodeDisplayName(const QString& name);
// A header parameter: name="value" for printable ASCII, else the encoded form
// name*0*=UTF-8''%.. with continuations. Extended false writes non-ASCII
// values as quoted encoded words instead (the "name" of a content type).
QByteArray EncodeHeaderParam(const QByteArray& name, const QString& value, bool extended = true);
// "Name: value" + CR LF, folded at spaces to lines of 78 characters where possible.
QByteArray FoldHeader(const QByteArray& name, const QByteArray& value);
