#include "backup/external_programs.h"

#include <unistd.h>

#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <optional>

#include "engine/core/prompter.h"
#include "engine/core/win_execute.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/desktop_link.h"
#include "platform/exe_kind.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "program/program_values.h"
#include "run/root_trust.h"
#include "run/run_log.h"
#include "run/volume_paths.h"
#include "task/task_settings.h"

namespace {

const QString kPasswordWord = QStringLiteral("%password%");
const QString kLinePrefix = QStringLiteral("  ### ");

QString WordValue(qsizetype word, const TExtProgValues& v, const QString& statusText) {
  switch (word) {
    case 0: return v.TaskName;
    case 1: return ExpandVolumePath(v.Dest);
    case 2: return IsZipLayout(v.DestMode) ? v.ZipName : QString();
    case 3: return GetSystemDir();
    case 4: return ExcludeTrailingPathDelimiter(TaskFolder);
    case 5: return ExtractFileDir(GetProgramFilePath());
    case 6: return GetLogonUserName();
    case 7: return PasswordPlaceholderText();
    case 8: return v.LogFile;
    default: return statusText;
  }
}

// One argument with its words expanded, then its environment variables; the
// password goes in last, so that nothing in it is ever expanded.
QString ExpandArgument(const QString& arg, const TExtProgValues& v, const QString& statusText,
                       const QString& password) {
  QString out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = arg.indexOf(kPasswordWord, from, Qt::CaseInsensitive);
    const QString piece = arg.mid(from, at < 0 ? -1 : at - from);
    out += ReplaceEnvVars(ExpandCommandPlaceholders(piece, v, statusText));
    if (at < 0) return out;
    out += password;
    from = at + kPasswordWord.size();
  }
}

int ProgramKind(const QString& exe) {
  const QString ext = ExtractFileExt(exe).toLower();
  if (ext == u".sh" || ext == u".bat" || ext == u".cmd") return pkShellScript;
  if (ext == u".vbs") return pkVbScript;
  if (ext == u".ps1") return pkPowerShell;
  if (ext == u".desktop" || ext == u".lnk") return pkShortcut;
  return pkProgram;
}

bool IsExecutable(const QString& path) { return ::access(EncodeFileName(path).constData(), X_OK) == 0; }

bool CheckProgramItem(const QString& exe, bool& isConsole, int& kind, QString& path) {
  isConsole = false;
  path.clear();
  kind = ProgramKind(exe);
  if (exe.isEmpty()) return false;
  if (kind != pkProgram || exe.contains(u'/')) {
    const QString p = IsAbsolutePath(exe) ? exe : MakeAbsolutePath(TaskFolder, exe);
    if (FileExists(p)) path = p;
  } else {
    const QString beside = JoinPath(ExtractFileDir(GetProgramFilePath()), exe);
    path = FileExists(beside) && IsExecutable(beside) ? beside : FindProgram(exe);
  }
  if (path.isEmpty()) return false;
  isConsole = IsConsoleProgram(path);
  return true;
}

// The argument list that starts Args (its first item the program found at
// Path) by its kind, and the folder to start it in; 0 or a Windows code.
int StartArguments(int kind, const QString& path, const QStringList& args, QStringList& argv, QString& dir) {
  const QStringList rest = args.mid(1);
  dir = ExcludeTrailingPathDelimiter(TaskFolder);
  switch (kind) {
    case pkShellScript:
      // A script without execute permission is run by the shell, as a batch file would be.
      argv = IsExecutable(path) ? QStringList{path} + rest : QStringList{QStringLiteral("/bin/sh"), path} + rest;
      return 0;
    case pkVbScript:
      return ERROR_NO_ASSOCIATION;
    case pkPowerShell: {
      const QString host = FindProgram(QStringLiteral("pwsh"));
      if (host.isEmpty()) return ERROR_NO_ASSOCIATION;
      argv = QStringList{host, QStringLiteral("-NoProfile"), QStringLiteral("-File"), path} + rest;
      return 0;
    }
    case pkShortcut: {
      QString target, params, workDir, description;
      bool runAsAdmin = false;
      const int code = ReadShellLink(path, target, params, workDir, description, runAsAdmin);
      if (code != 0) return code;
      argv = QStringList{target} + SplitCommandLine(params) + rest;
      if (!workDir.isEmpty()) dir = workDir;
      return 0;
    }
    default:
      argv = QStringList{path} + rest;
      return 0;
  }
}

// Whether Word asks the interpreter before it (a shell, python, perl, ...) to
// run the next word as code.
bool InlineCodeOption(const QString& interpreter, const QString& word) {
  static const QRegularExpression shells(QStringLiteral("^(sh|bash|dash|zsh|ksh|mksh|csh|tcsh|fish|busybox)$"));
  static const QRegularExpression others(
      QStringLiteral("^(python[0-9.]*|perl[0-9.]*|ruby[0-9.]*|node(js)?|php[0-9.]*|lua[0-9.]*|luajit|pwsh|tclsh[0-9.]*|"
                     "wish[0-9.]*|expect)$"));
  if (shells.match(interpreter).hasMatch())
    return word == u"-c" || word == u"--command" ||
           (word.startsWith(u'-') && !word.startsWith(QStringLiteral("--")) && word.contains(u'c'));
  if (!others.match(interpreter).hasMatch()) return false;
  static const QRegularExpression code(
      QStringLiteral("^(-[a-zA-Z]*[ceErp][a-zA-Z]*|--eval|--print|--command|-Command|-EncodedCommand)$"));
  return code.match(word).hasMatch();
}

// The refusal of Word: text that the rule for files of other users cannot read.
QString UnreadableWordText(const QString& word) {
  return Format(Tr("Program argument \"%s\" is not used by a run as root: the rule for files other users may "
                   "change cannot read it"),
                {word});
}

// The paths Word names: the word itself, what follows each "=" and ":", and
// an absolute path after a glued option letter ("-I/usr/bin/zstd"); then
// every folder each one runs through.
QStringList WordPaths(const QString& word) {
  QStringList paths{word};
  for (qsizetype i = 0; i < word.size(); ++i)
    if (word[i] == u'=' || word[i] == u':') paths << word.mid(i + 1);
  if (word.size() > 2 && word[0] == u'-' && word[1] != u'-' && word[2] == u'/') paths << word.mid(2);
  for (const QString& candidate : QStringList(paths))
    for (qsizetype slash = candidate.indexOf(u'/', 1); slash > 0; slash = candidate.indexOf(u'/', slash + 1))
      paths << candidate.left(slash);
  return paths;
}

// Whether Word, split at each "=" and ":", has a piece that holds a "/" and
// is no absolute path (nor one after a glued option letter): a path that the
// program resolves in a folder of its own choosing ("./job.sh", "-Isub/x").
// An absolute word is one path, whatever it holds.
bool HasRelativePath(const QString& word) {
  if (word.startsWith(u'/')) return false;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= word.size(); ++i) {
    if (i < word.size() && word[i] != u'=' && word[i] != u':') continue;
    const QStringView piece = QStringView(word).mid(start, i - start);
    const qsizetype slash = piece.indexOf(u'/');
    const bool glued = start == 0 && slash == 2 && piece[0] == u'-' && piece[1] != u'-';
    if (slash > 0 && !glued) return true;
    start = i + 1;
  }
  return false;
}

// The folder Word makes the program work in, Next being the word after it:
// "-C DIR", "-CDIR", "--chdir DIR", "--directory=DIR" (and the abbreviations
// long options allow), "cd DIR". Null when Word changes no folder.
std::optional<QString> FolderChange(const QString& word, const QString& next) {
  const QString base = ExtractFileName(word);
  if (base == u"cd" || base == u"chdir" || base == u"pushd") return next;
  if (word == u"-C") return next;
  if (word.startsWith(QStringLiteral("-C"))) return word.mid(2);
  if (!word.startsWith(u'-')) return std::nullopt;
  const QString option = word.mid(word.startsWith(QStringLiteral("--")) ? 2 : 1);
  const qsizetype eq = option.indexOf(u'=');
  const QString name = option.left(eq);
  static const QStringList kFolderOptions = {QStringLiteral("chdir"), QStringLiteral("directory"),
                                             QStringLiteral("workdir"), QStringLiteral("work-dir"),
                                             QStringLiteral("working-directory"), QStringLiteral("cwd")};
  const bool changes = name.size() >= 3 && std::any_of(kFolderOptions.begin(), kFolderOptions.end(),
                                                       [&](const QString& o) { return o.startsWith(name); });
  if (!changes) return std::nullopt;
  return eq < 0 ? next : option.mid(eq + 1);
}

// Why a run as root must not start Argv in Dir, the line Raw (its words as
// written, before the placeholders were replaced) expanded: the first word
// (the program, its interpreter or script, an argument; a relative one in
// Dir), any path inside a word (after "=", ":" or a glued option letter), or
// an existing folder a word's path runs through, that another user may
// change; a folder the program is told to work in that does not pass the
// rule (or is none); or a word the rule cannot read: a written word with
// characters other than letters, digits and "/ . , _ - + = : @ % [ ]" that
// names no existing file or folder, a relative path with a "/" in an
// argument, an awk program, or code handed to an interpreter on the line.
// Empty when none.
QString UntrustedWordReason(const QStringList& argv, const QString& dir, const QStringList& raw) {
  if (!JudgesOtherUsersFiles()) return {};
  static const QRegularExpression plain(QStringLiteral("^[\\w/.,_+=:@%\\[\\]-]*$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  // A word that names an existing file or folder is judged as a path below.
  for (const QString& word : raw) {
    const QString path = MakeAbsolutePath(dir, word);
    if (!plain.match(word).hasMatch() && !FileExists(path) && !DirectoryExists(path)) return UnreadableWordText(word);
  }
  QString interpreter;
  for (qsizetype i = 0; i < argv.size(); ++i) {
    const QString& word = argv[i];
    if (word.isEmpty() || word.contains(QChar(0))) continue;
    const QString kind = i == 0 ? Tr("Program") : Tr("Program argument");
    if (!interpreter.isEmpty() && InlineCodeOption(interpreter, word)) return UnreadableWordText(word);
    const QString base = ExtractFileName(word);
    if (base == u"awk" || base == u"gawk" || base == u"mawk" || base == u"nawk") return UnreadableWordText(word);
    if (InlineCodeOption(base, QStringLiteral("-c")) || InlineCodeOption(base, QStringLiteral("-e")))
      interpreter = base;
    if (i > 0 && HasRelativePath(word)) return UnreadableWordText(word);
    // The program works elsewhere: only in a folder that passes the rule.
    if (const auto folder = FolderChange(word, i + 1 < argv.size() ? argv[i + 1] : QString()); folder) {
      const QString path = MakeAbsolutePath(dir, *folder);
      if (!DirectoryExists(path)) return UnreadableWordText(word);
      if (const QString reason = UntrustedFileReason(path, kind); !reason.isEmpty()) return reason;
    }
    for (const QString& part : WordPaths(word)) {
      const QString path = MakeAbsolutePath(dir, part);
      if (part.isEmpty() || (!FileExists(path) && !DirectoryExists(path))) continue;
      if (const QString reason = UntrustedFileReason(path, kind); !reason.isEmpty()) return reason;
    }
  }
  return {};
}

}  // namespace

QString PasswordPlaceholderText() { return Tr("<password prompt>"); }

QString ExpandCommandPlaceholders(const QString& cmd, const TExtProgValues& values, const QString& statusText) {
  // One pass, so that a value holding a word is not expanded again.
  QString out;
  out.reserve(cmd.size());
  const QStringView text(cmd);
  for (qsizetype i = 0; i < text.size();) {
    bool matched = false;
    if (text[i] == u'%') {
      for (size_t k = 0; k < ExtProgPlaceholders.size(); ++k) {
        const QStringView word = ExtProgPlaceholders[k];
        if (!text.mid(i).startsWith(word, Qt::CaseInsensitive)) continue;
        out += WordValue(qsizetype(k), values, statusText);
        i += word.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += text[i++];
  }
  return ReplaceDatePlaceholders(out, 0);
}

bool CheckExternalProgram(const QString& cmd, bool& isConsole, int& kind, QString& path) {
  const QStringList args = SplitCommandLine(cmd);
  return CheckProgramItem(args.isEmpty() ? QString() : args.first(), isConsole, kind, path);
}

ExtProgResult RunExternalProgram(const TExternalProg& prog, TExtProgContext& ctx, int status) {
  ExtProgResult result;
  if (prog.Command.isEmpty() || !(prog.Wait & kProgActive)) return result;
  TRunLog& log = *ctx.Log;
  const bool before = status < 0;
  const QString title = before ? Tr("External program before backup")
                               : Tr("External program after backup");
  const QString statusText = before ? QString() : QString::number(status);
  const bool interactive = ctx.IaMode == iaPrompt || ctx.IaMode == iaErrorPrompt;
  auto showError = [&](const QString& text) {
    if (interactive && ctx.Prompts) ctx.Prompts->ShowError(text, 0);
  };

  // Split first: an expanded value stays one argument, whatever it holds.
  const QStringList raw = SplitCommandLine(prog.Command);
  auto expandAll = [&](const QString& password) {
    QStringList args;
    for (const QString& a : raw) args << ExpandArgument(a, ctx.Values, statusText, password);
    return args;
  };
  QStringList args = expandAll(PasswordPlaceholderText());
  const QString shownLine = JoinCommandLine(args);
  const QString text = ctx.HideCommand ? Tr("Hidden command line") : shownLine;

  if (prog.Command.contains(kPasswordWord, Qt::CaseInsensitive)) {
    QString password;
    const QString prompt = Format(Tr("Executing the external program:\n%s\nrequires a password!"), {shownLine});
    if (!ctx.Prompts || !ctx.Prompts->InputPassword(title, prompt, password)) {
      result.State = epNotCompleted;
      return result;
    }
    args = expandAll(password);
  }

  bool isConsole = false;
  int kind = pkProgram;
  QString path;
  if (!CheckProgramItem(args.isEmpty() ? QString() : args.first(), isConsole, kind, path)) {
    result.State = epNotFound;
    log.WriteToLog(1, kLinePrefix + Format(Tr("External program not found:%s%s"), {" ", text}));
    showError(Format(Tr("External program not found:%s%s"), {"\n", text}));
    return result;
  }
  // Another user's program, script, interpreter or a file it is handed
  // would run with root's rights what that user chose.
  QStringList argv;
  QString dir;
  QString refusal = UntrustedFileReason(path, Tr("Program"));
  int b = refusal.isEmpty() ? StartArguments(kind, path, args, argv, dir) : 0;
  if (refusal.isEmpty() && b == 0) refusal = UntrustedWordReason(argv, dir, raw);
  if (!refusal.isEmpty()) {
    result.State = epNotCompleted;
    result.ExitCode = ERROR_ACCESS_DENIED;
    result.Refusal = refusal;
    log.WriteToLog(1, kLinePrefix + refusal);
    showError(refusal);
    return result;
  }
  log.WriteToLog(3, kLinePrefix + Format(Tr("Starting external program: %s"), {text}));
  for (const QString& a : argv)
    if (a.contains(QChar(0))) b = ERROR_INVALID_PARAMETER;  // no argument of a program can hold one
  if (b == 0) {
    const int limitMs = (prog.Wait & 0xFFF) * 1000;
    // The program may write into the log: it is closed while it runs.
    const bool releaseLog = prog.Command.contains(QStringLiteral("%logfile%"), Qt::CaseInsensitive);
    if (releaseLog) log.ReleaseLogFile(1);
    if ((prog.Wait & kProgAsAdmin) && ::geteuid() != 0) {
      b = ShellExecuteAndWait(argv.first(), JoinCommandLine(argv.mid(1)), dir, true, limitMs, false);
    } else {
      int flags = efPumpedLimit;
      flags |= (prog.Wait & kProgShowOutput) ? efCaptureOutput | efOwnConsole : efDiscardOutput;
      b = ExecuteProcess(argv.first(), JoinCommandLine(argv), dir, flags, limitMs, false, nullptr);
    }
    if (releaseLog) log.ReopenLogFile(1);
  }

  if (b == 0 || (b & kExitCodeFlag)) {
    const unsigned e = unsigned(b) & 0xFFFF;
    result.State = epSuccess;
    result.ExitCode = int32_t(e);
    if (e == 0) {
      log.WriteToLog(1, kLinePrefix + Format(Tr("External program was successful: %s"), {text}));
    } else if (before ? int64_t(e) < prog.ErrorLevel : (prog.ErrorLevel & kPostIgnoreExitCode) != 0) {
      log.WriteToLog(1, kLinePrefix + Format(Tr("External program (%s) returned accepted errorlevel: %u"),
                                             {text, e}));
    } else {
      result.State = epFailed;
      const QString code = Format(Tr("Returned errorlevel = %u"), {e});
      log.WriteToLog(1, kLinePrefix + Format(Tr("Error executing:%s%s"), {" ", text}) + " -> " + code);
      showError(Format(Tr("Error executing:%s%s"), {"\n", text}) + "\n" + code);
    }
  } else if (b == WAIT_TIMEOUT) {
    result.State = epNotCompleted;
    result.ExitCode = WAIT_TIMEOUT;
    const QString line = Format(Tr("Time out executing external program: %s"), {text});
    log.WriteToLog(1, kLinePrefix + line);
    if (prog.Wait & kProgIgnoreTimeout)
      result.State = epSuccess;
    else if (interactive && ctx.Prompts &&
             ctx.Prompts->Confirm(title, line + "\n" + Tr("Continue backup?"), false))
      result.State = epSuccess;
  } else {
    result.State = epNotCompleted;
    result.ExitCode = b;
    const QString reason = SystemErrorMessage(b);
    log.WriteToLog(1, kLinePrefix + Format(Tr("Error executing:%s%s"), {" ", text}) + " -> " + reason);
    showError(Format(Tr("Error executing:%s%s"), {"\n", text}) + "\n" + reason);
  }
  return result;
}

bool SkipPostProgram(int conditions, int exitCode, bool noFiles) {
  const bool cancelled = exitCode == 5 || exitCode == 2;
  if ((conditions & kPostSkipCancelled) && cancelled) return true;
  if ((conditions & kPostSkipErrors) && exitCode != 0 && !cancelled) return true;
  return (conditions & kPostSkipNoFiles) && exitCode == 0 && noFiles;
}
