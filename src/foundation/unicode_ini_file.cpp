#include "foundation/unicode_ini_file.h"

#include "foundation/format.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"

namespace {
const QString kEncodingKey = QStringLiteral("Encoding");

template <typename F>
void ChangeIniFile(const QString& fileName, F&& change) {
  TMemIniFile ini(fileName);
  change(ini);
  if (ini.Modified()) ini.UpdateFile();
}
}  // namespace

TUnicodeIniFile::TUnicodeIniFile(const QString& fileName, bool readOnly)
    : TMemIniFile(fileName), FReadOnly(readOnly) {}

QString NotARegularFileReason(const QString& fileName) {
  struct stat st;
  if (StatPath(fileName, st) != 0 || S_ISREG(st.st_mode)) return {};
  const QString text = S_ISDIR(st.st_mode) ? Tr("\"%s\" is a folder, not a file.") : Tr("\"%s\" is not a regular file.");
  return TryFormat(text, {DisplayFileName(fileName)});
}

TUnicodeIniFile TUnicodeIniFile::CreateForRead(const QString& fileName) {
  // A folder, pipe or device is no settings file; a pipe would wait for a writer.
  if (const QString reason = NotARegularFileReason(fileName); !reason.isEmpty()) throw EReadError(reason.toStdString());
  return TUnicodeIniFile(fileName, true);
}

TUnicodeIniFile TUnicodeIniFile::CreateForWrite(const QString& fileName, bool clearEntries) {
  TUnicodeIniFile ini(fileName, false);
  if (clearEntries) ini.Clear();
  ini.SetEncoding(TIniEncoding::Utf16LE);
  const QString section = QString::fromLatin1(kUnicodeSection);
  if (clearEntries || !ini.ValueExists(section, kEncodingKey))
    ini.WriteString(section, kEncodingKey, QStringLiteral("UTF-16LE"));
  ini.MoveSectionFirst(section);
  return ini;
}

void TUnicodeIniFile::Save() {
  if (!FReadOnly) UpdateFile();
}

void TUnicodeIniFile::WriteProgramInfo(const QString& ident, const QString& value) {
  WriteString(QString::fromLatin1(kUnicodeSection), ident, value);
}

int64_t TUnicodeIniFile::ReadInt64(const QString& section, const QString& ident, int64_t def) const {
  qint64 v;
  return ReadNumber(section, ident, true, v) ? v : def;
}

void TUnicodeIniFile::WriteInt64(const QString& section, const QString& ident, int64_t value) {
  WriteString(section, ident, QString::number(qint64(value)));
}

void TUnicodeIniFile::EraseSectionValues(const QString& section) {
  TIniSection* s = FindSection(section);
  if (!s || s->entries.empty()) return;
  s->entries.clear();
  MarkModified();
}

QString ReadIniString(const QString& fileName, const QString& section, const QString& ident, const QString& def) {
  return TMemIniFile(fileName).ReadString(section, ident, def);
}

int ReadIniInteger(const QString& fileName, const QString& section, const QString& ident, int def) {
  return TMemIniFile(fileName).ReadInteger(section, ident, def);
}

bool ReadIniBool(const QString& fileName, const QString& section, const QString& ident, bool def) {
  return TMemIniFile(fileName).ReadBool(section, ident, def);
}

void WriteIniString(const QString& fileName, const QString& section, const QString& ident, const QString& value) {
  ChangeIniFile(fileName, [&](TMemIniFile& ini) { ini.WriteString(section, ident, value); });
}

void WriteIniInteger(const QString& fileName, const QString& section, const QString& ident, int value) {
  ChangeIniFile(fileName, [&](TMemIniFile& ini) { ini.WriteInteger(section, ident, value); });
}

void WriteIniBool(const QString& fileName, const QString& section, const QString& ident, bool value) {
  ChangeIniFile(fileName, [&](TMemIniFile& ini) { ini.WriteBool(section, ident, value); });
}

void DeleteIniKey(const QString& fileName, const QString& section, const QString& ident) {
  ChangeIniFile(fileName, [&](TMemIniFile& ini) { ini.DeleteKey(section, ident); });
}
