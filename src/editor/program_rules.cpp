/*
 * Translates external program records to dialog fields and back, and works out which file a
 * command line starts. ProgFieldsOf and StoreProg are counterparts: Wait packs the seconds
 * together with the option flags, and ErrorLevel is read by the post argument, which must be the
 * same in both directions. IsConsoleCommand builds on ProgramFileOf.
 */
#include "editor/program_rules.h"

#include <QtGlobal>

#include "foundation/path_utils.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/exe_kind.h"
#include "platform/name_codec.h"

namespace {

constexpr int32_t kSecondsMask = 0xFFF;

bool IsShellScriptName(const QString& file) { return file.endsWith(QLatin1String(".sh"), Qt::CaseInsensitive); }

}  // namespace

TProgFields ProgFieldsOf(const TExternalProg& prog, bool post) {
  TProgFields f;
  f.Active = (prog.Wait & kProgActive) != 0;
  f.Command = prog.Command;
  // Zero seconds stands for waiting to the end, so the field then shows the default 5. A stored
  // 4000 is cut to 3600.
  const int seconds = prog.Wait & kSecondsMask;
  f.WaitToEnd = seconds == 0;
  f.Seconds = seconds == 0 ? kProgDefaultSeconds : qBound(1, seconds, kProgMaxSeconds);
  f.IgnoreTimeout = (prog.Wait & kProgIgnoreTimeout) != 0;
  f.AsAdmin = (prog.Wait & kProgAsAdmin) != 0;
  f.ShowOutput = (prog.Wait & kProgShowOutput) != 0;
  if (post)
    f.Conditions = prog.ErrorLevel & (kPostSkipCancelled | kPostSkipErrors | kPostSkipNoFiles | kPostIgnoreExitCode);
  else
    f.ExitCodeLimit = qBound(1, int(prog.ErrorLevel), kProgMaxExitCode);
  return f;
}

TExternalProg StoreProg(const TProgFields& fields, bool post) {
  TExternalProg prog;
  prog.Command = fields.Command;
  prog.Wait = fields.WaitToEnd ? 0 : qBound(1, fields.Seconds, kProgMaxSeconds);
  // A blank command loses its active bit here, whatever the tick says.
  if (fields.Active && !fields.Command.trimmed().isEmpty()) prog.Wait |= kProgActive;
  if (fields.IgnoreTimeout) prog.Wait |= kProgIgnoreTimeout;
  if (fields.AsAdmin) prog.Wait |= kProgAsAdmin;
  if (fields.ShowOutput) prog.Wait |= kProgShowOutput;
  prog.ErrorLevel = post ? fields.Conditions : qBound(1, fields.ExitCodeLimit, kProgMaxExitCode);
  return prog;
}

QString HistoryEntryOf(const QString& command) {
  const QString s = command.trimmed();
  // The second quote must be the last character: "a b" loses its quotes, while "a" "b" keeps them
  // because its second quote comes earlier.
  if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"') && s.indexOf(u'"', 1) == s.size() - 1)
    return s.mid(1, s.size() - 2);
  return s;
}

QString CommandOfHistoryEntry(const QString& entry) {
  if (entry.contains(u'"') || !entry.contains(u' ')) return entry;
  // Checks every blank: /opt/my tool gets quoted, but /opt/my tool -x is returned as it is.
  for (qsizetype i = entry.indexOf(u' '); i >= 0; i = entry.indexOf(u' ', i + 1)) {
    const QChar next = i + 1 < entry.size() ? entry.at(i + 1) : QChar();
    if (next == u'-' || next == u'/') return entry;
  }
  return u'"' + entry + u'"';
}

QString ProgramFileOf(const QString& command, const QString& taskDir) {
  const QString first = SplitCommandLine(command).value(0);
  if (first.isEmpty()) return QString();
  if (IsAbsolutePath(first)) return first;
  // A script without a slash is taken from taskDir and never looked up on the search path.
  if (first.contains(u'/') || IsShellScriptName(first)) return MakeAbsolutePath(taskDir, first);
  return FindProgram(first);
}

bool IsConsoleCommand(const QString& command, const QString& taskDir) {
  const QString file = ProgramFileOf(command, taskDir);
  if (file.isEmpty()) return false;
  return IsShellScriptName(file) || IsConsoleProgram(file);
}

int ProgramFilterIndex(const QString& file) {
  if (IsShellScriptName(file)) return 1;
  return IsExecutableFile(EncodeFileName(file)) ? 0 : 2;
}
