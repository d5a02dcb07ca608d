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

// The command-line option that runs each kind of task, with its file's extension.
struct TTaskKindOption {
  const char* Option;
  const char* Ext;
};
inline constexpr TTaskKindOption kTaskKindOptions[] = {
    {"-force", "buj"}, {"-restore", "rsj"}, {"-verify", "vfj"}, {"-clean", "cuj"}};

// A task path that is there but holds no task: a folder, an empty file, the
// bytes of a program, or a named pipe that nobody writes to.
enum class TNoTask { Folder, Empty, Binary, Pipe };
inline constexpr TNoTask kNoTasks[] = {TNoTask::Folder, TNoTask::Empty, TNoTask::Binary, TNoTask::Pipe};
inline const char* NoTaskName(TNoTask kind) {
  switch (kind) {
    case TNoTask::Folder: return "folder";
    case TNoTask::Empty: return "empty";
    case TNoTask::Binary: return "binary";
    case TNoTask::Pipe: return "pipe";
  }
  return "";
}
// Makes Name of that kind in Dir; its full path.
inline QString MakeNoTask(const TTempDir& dir, const QString& name, TNoTask kind) {
  const QString path = dir.file(name);
  switch (kind) {
    case TNoTask::Folder: RunShell("mkdir -p '" + path + "'"); break;
    case TNoTask::Empty: dir.write(name, QByteArray()); break;
    case TNoTask::Binary: RunShell("head -c 4096 /bin/sh >'" + path + "'"); break;
    case TNoTask::Pipe: RunShell("mkfifo '" + path + "'"); break;
  }
  return path;
}
// The reason a start gives for Path of that kind.
inline QString NoTaskReason(const QString& path, TNoTask kind) {
  switch (kind) {
    case TNoTask::Folder: return "\"" + path + "\" is a folder, not a file.";
    case TNoTask::Pipe: return "\"" + path + "\" is not a regular file.";
    default: return "\"" + path + "\" is not a task file.";
  }
}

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
