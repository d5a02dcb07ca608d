#pragma once
// The text of a file as the text viewer shows it, and the bytes it writes
// back. No widgets; callable from any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

inline constexpr int CP_WINDOWS_1252 = 1252;

struct TCodePageEntry {
  int Number;
  QString Text;
};

// The code pages offered for reading a text, those iconv can decode, as
// "name - (number)", sorted without case; FirstEntry, when given, comes first
// as " " + FirstEntry with the number 0.
std::vector<TCodePageEntry> GetCodePageList(const QString& firstEntry);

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

// The viewer's text, with line feeds only, and an index of its rows. A row
// ends at a line feed; the text after the last line feed is one more row
// (empty when the text ends with a line break), so an empty text has one.
class TTextLines {
 public:
  TTextLines() : starts_{0} {}
  // Takes Text, turning CR LF and lone CR into LF and indexing the rows in
  // the same pass.
  void Assign(QString text);
  const QString& Text() const { return text_; }
  qsizetype Size() const { return text_.size(); }
  qsizetype RowCount() const { return qsizetype(starts_.size()); }
  // Lines as a memo counts them: a final line break does not start one.
  qsizetype LineCount() const;
  qsizetype RowStart(qsizetype row) const { return starts_[size_t(row)]; }
  // The position of Row's line feed, or the end of the text.
  qsizetype RowEnd(qsizetype row) const;
  QStringView Row(qsizetype row) const;
  // The row that holds Pos (0 up to Size()).
  qsizetype RowOf(qsizetype pos) const;
  // The widest row in columns, a tab reaching the next multiple of 8.
  qsizetype MaxColumns() const { return maxColumns_; }
  // Removes the characters from From up to To (in either order, clamped).
  void Remove(qsizetype from, qsizetype to);
  // The text as the viewer writes it back: UTF-8 with byte-order mark, every
  // line (as LineCount counts them) ended by CR LF.
  QByteArray Encoded() const;

 private:
  void Index();

  QString text_;
  std::vector<qsizetype> starts_;
  qsizetype maxColumns_ = 0;
};

// The viewer's search in Text for What: forward for a hit that starts at or
// after SelEnd, backward for the last hit that ends at or before SelStart.
// Whole words need a character that is no letter or digit (or the edge of
// the text) on both sides. Returns the hit's start or -1.
qsizetype FindInText(const QString& text, const QString& what, qsizetype selStart, qsizetype selEnd, bool backward,
                     bool matchCase, bool wholeWord);
