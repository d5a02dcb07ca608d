#pragma once
// The text of a file as the text viewer shows it, and the bytes it writes
// back. No widgets; callable from any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

inline constexpr int CP_WINDOWS_1252 = 1252;

struct TDecodedText {
  QString Text;
  // The code page used: CodePage as asked, 1252 after an unknown one, 0 for
  // the automatic choice.
  int CodePage = 0;
  // The asked code page is unknown; the text was read as Windows-1252.
  bool InvalidCodePage = false;
};

// Decodes the bytes of a text file. CodePage > 0 reads it in that code page;
// otherwise a byte-order mark (UTF-8, UTF-16 LE or BE) decides, and without
// one valid UTF-8 is read as such and anything else as Windows-1252. A
// byte-order mark is skipped. Zero characters are dropped after decoding, so
// that a log damaged by a crash still shows (and UTF-16 text stays intact).
TDecodedText DecodeTextFile(const QByteArray& data, int codePage);

// Text with every CR LF and every lone CR turned into one LF, in one pass.
QString ToLineFeeds(const QString& text);

// The lines of a text as a memo counts them: a final line break ends the
// last line instead of starting an empty one.
QStringList MemoLines(const QString& text);

// Lines as the viewer writes them back: UTF-8 with byte-order mark, every
// line ended by CR LF.
QByteArray EncodeMemoLines(const QStringList& lines);

// Text without the characters from SelStart up to SelEnd (positions in Text).
QString RemoveSelection(const QString& text, int selStart, int selEnd);
