#pragma once
// The INI file of every settings and task file: read-only objects never touch
// their file; write objects save as UTF-16 LE with byte-order mark and carry the
// marker section "Unicode". Not thread-safe: one thread creates, uses and frees it.
#include <cstdint>

#include "foundation/mem_ini_file.h"

inline constexpr char kUnicodeSection[] = "Unicode";

class TUnicodeIniFile : public TMemIniFile {
 public:
  // Loads FileName in the encoding its byte-order mark shows; a missing file
  // gives an empty object. Save() on such an object does nothing. Raises
  // EReadError for a folder or other entry that is not a regular file, and
  // for a file that cannot be read.
  static TUnicodeIniFile CreateForRead(const QString& fileName);
  // Loads FileName (dropping all its sections when ClearEntries), saves as
  // UTF-16 LE and ensures Encoding=UTF-16LE in the section "Unicode", which
  // comes first in the file; an Encoding entry of another value is kept.
  static TUnicodeIniFile CreateForWrite(const QString& fileName, bool clearEntries);

  // Changes not written by Save() are discarded when the object goes away.
  ~TUnicodeIniFile() override = default;
  TUnicodeIniFile(TUnicodeIniFile&&) = default;
  TUnicodeIniFile& operator=(TUnicodeIniFile&&) = default;

  bool ReadOnly() const { return FReadOnly; }

  // Writes the whole file unless the object was opened for reading. Raises
  // EWriteError "Error writing to "<file>"" and leaves the old file intact.
  void Save();

  // Ident=Value in the section "Unicode" ("Program", "Version").
  void WriteProgramInfo(const QString& ident, const QString& value);

  // Decimal, or hexadecimal after "$" or "0x"/"0X"; Default when the value is
  // missing, empty or not a 64-bit number. Never raises.
  int64_t ReadInt64(const QString& section, const QString& ident, int64_t def) const;
  void WriteInt64(const QString& section, const QString& ident, int64_t value);

  // Removes every entry of Section but keeps its header line.
  void EraseSectionValues(const QString& section);

 private:
  TUnicodeIniFile(const QString& fileName, bool readOnly);

  bool FReadOnly;
};

// One-shot access to a single value. Each opens the file as a plain
// TMemIniFile (its own encoding, no section "Unicode"), does one thing and
// saves the file when that changed it. Loading raises EReadError for a file
// that exists but cannot be read; saving raises EWriteError.
QString ReadIniString(const QString& fileName, const QString& section, const QString& ident, const QString& def);
int ReadIniInteger(const QString& fileName, const QString& section, const QString& ident, int def);
bool ReadIniBool(const QString& fileName, const QString& section, const QString& ident, bool def);
void WriteIniString(const QString& fileName, const QString& section, const QString& ident, const QString& value);
void WriteIniInteger(const QString& fileName, const QString& section, const QString& ident, int value);
void WriteIniBool(const QString& fileName, const QString& section, const QString& ident, bool value);
void DeleteIniKey(const QString& fileName, const QString& section, const QString& ident);

// Why FileName cannot be read as a settings or task file although something
// is there: a folder, pipe or device; empty for a regular file or nothing.
QString NotARegularFileReason(const QString& fileName);
