#pragma once
// An INI file held in memory: "[Section]" lines, each followed by "Key=Value"
// lines; section and key names compare without regard to case. Reads and writes
// change only the memory image; the file changes only in UpdateFile.
// Not thread-safe: one thread creates, uses and frees an object.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// How the file is stored. Loading takes it from the byte-order mark; a file
// without one is UTF-8, or Windows-1252 when it is not valid UTF-8.
enum class TIniEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

// The text of a file's bytes read as INI files are (see TIniEncoding).
QString DecodeTextFile(const QByteArray& bytes);

class TMemIniFile {
 public:
  static constexpr qsizetype kMaxIniFileSize = qsizetype(256) << 20;

  // Loads FileName. A missing file gives an empty object; a file that exists
  // but cannot be read, or holds more than kMaxIniFileSize bytes, raises
  // EReadError naming it.
  explicit TMemIniFile(const QString& fileName);
  virtual ~TMemIniFile() = default;
  TMemIniFile(TMemIniFile&&) = default;
  TMemIniFile& operator=(TMemIniFile&&) = default;

  const QString& FileName() const { return fileName_; }
  TIniEncoding Encoding() const { return encoding_; }
  void SetEncoding(TIniEncoding encoding) { encoding_ = encoding; }
  // True once the image differs from what was loaded or last written.
  bool Modified() const { return modified_; }

  // Value of an existing key (also when empty), else Default.
  QString ReadString(const QString& section, const QString& ident, const QString& def) const;
  // Line breaks in names and values become spaces, so a value can never start
  // a line of its own.
  void WriteString(const QString& section, const QString& ident, const QString& value);
  // Decimal, or hexadecimal after "$" or "0x"; Default when missing or no number.
  int ReadInteger(const QString& section, const QString& ident, int def) const;
  void WriteInteger(const QString& section, const QString& ident, int value);
  // Any number but 0 is true; Default when missing or no number.
  bool ReadBool(const QString& section, const QString& ident, bool def) const;
  void WriteBool(const QString& section, const QString& ident, bool value);

  QStringList ReadSection(const QString& section) const;  // its key names
  QStringList ReadSections() const;
  // The number of sections, and of keys in Section: the bound of any count a
  // file states for its own numbered sections or keys.
  int SectionCount() const { return int(sections_.size()); }
  int KeyCount(const QString& section) const;
  bool SectionExists(const QString& section) const;  // the header is there
  bool ValueExists(const QString& section, const QString& ident) const;
  void EraseSection(const QString& section);  // entries and header
  void DeleteKey(const QString& section, const QString& ident);
  void Clear();  // drops every section

  // Writes the image in Encoding() through a temporary file beside the target
  // that is flushed and renamed over it, so the old file stays whole on any
  // failure. Raises EWriteError "Error writing to "<file>"" with the code.
  void UpdateFile();

 protected:
  struct TIniEntry {
    QString key;    // the whole line when it has no "="
    QString value;
    bool hasValue;  // false for a line without "="
  };
  struct TIniSection {
    QString name;
    std::vector<TIniEntry> entries;
  };

  TIniSection* FindSection(const QString& name);
  const TIniSection* FindSection(const QString& name) const;
  void MarkModified() { modified_ = true; }
  // Puts an existing section before all others.
  void MoveSectionFirst(const QString& name);
  // Reads a number as ReadInteger does, in 32 or 64 bits; false when missing or no number.
  bool ReadNumber(const QString& section, const QString& ident, bool bits64, qint64& value) const;

 private:
  void Load();
  // The file's text as UpdateFile writes it: CR LF line ends, an empty line after each section.
  QString Text() const;

  // Adds a section at the end of the file.
  TIniSection& AddSection(const QString& name);
  void RebuildIndex();

  QString fileName_;
  TIniEncoding encoding_ = TIniEncoding::Utf8;
  std::vector<TIniSection> sections_;
  // Position in sections_ by case-folded name, so that a file of many sections loads in linear time.
  QHash<QString, size_t> index_;
  bool modified_ = false;
};
