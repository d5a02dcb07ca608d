#pragma once
// Task files for the backup tests: UTF-16 LE texts with byte-order mark and
// CR LF line ends, as the INI class writes them.
#include <QString>
#include <QStringList>

#include "engine/core/prompter.h"
#include "support/temp_dir.h"

// A headless prompter that keeps the error messages it is shown.
struct TErrorRecorder : THeadlessPrompter {
  TErrorRecorder() : THeadlessPrompter({}, nullptr) {}
  void ShowError(const QString& text, int) override { errors << text; }
  QStringList errors;
};

// Text lines joined with "\n" become CR LF.
inline QByteArray Utf16LeFile(const QString& text) {
  QString crlf = text;
  crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  QByteArray out("\xFF\xFE");
  for (QChar c : crlf) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}

// The text of a UTF-16 LE file without its byte-order mark, line ends as stored.
inline QString Utf16LeText(const QByteArray& bytes) {
  QString out;
  for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
    out.append(QChar(char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8)));
  return out;
}

inline QString WriteTaskText(const TTempDir& dir, const QString& name, const QString& text) {
  return dir.write(name, Utf16LeFile(text));
}

inline QString ReadTaskText(const QString& path) { return Utf16LeText(ReadWholeFile(path)); }

// A reference file below tests/data.
inline QByteArray ReadTestData(const QString& relPath) {
  return ReadWholeFile(QStringLiteral(VK_SOURCE_DIR "/tests/data/") + relPath);
}

// Section names in file order.
inline QStringList SectionsOf(const QString& text) {
  QStringList out;
  for (const QString& line : text.split(QStringLiteral("\r\n")))
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) out << line.mid(1, line.size() - 2);
  return out;
}

// "Key=Value" lines of Section in file order.
inline QStringList LinesOf(const QString& text, const QString& section) {
  QStringList out;
  bool in = false;
  for (const QString& line : text.split(QStringLiteral("\r\n"))) {
    if (line.startsWith(QLatin1Char('['))) {
      in = line == QLatin1Char('[') + section + QLatin1Char(']');
      continue;
    }
    if (in && !line.isEmpty()) out << line;
  }
  return out;
}

inline QStringList KeysOf(const QString& text, const QString& section) {
  QStringList keys;
  for (const QString& line : LinesOf(text, section)) keys << line.section(QLatin1Char('='), 0, 0);
  return keys;
}

inline QString ValueOf(const QString& text, const QString& section, const QString& key) {
  for (const QString& line : LinesOf(text, section))
    if (line.section(QLatin1Char('='), 0, 0) == key) return line.section(QLatin1Char('='), 1);
  return QStringLiteral("<missing>");
}
