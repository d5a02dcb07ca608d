/*
 * Turns a command with its arguments into the text of a desktop entry and back. Writing has two
 * layers: ExecArgument quotes each word for the Exec line, then EscapeValue escapes the finished
 * value for the file. Reading undoes them in reverse order, UnescapeValue on the value first and
 * SplitExec on the result after, so a change to one side needs its counterpart. CreateShellLinkEx
 * checks its values before it builds any text, and ReadShellLink gathers the keys before it fills
 * the outputs.
 */
#include "platform/desktop_link.h"

#include <QStringList>

#include "platform/command_line.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"

namespace {

// The "X-" prefix marks an extension key, which other readers pass over. It keeps what the Exec
// line loses, such as two blanks between arguments.
const char kArgsKey[] = "X-Vaultkeep-Arguments";

// The reverse: arguments of an Exec line; field codes such as %f are dropped, "%%" is "%".
QStringList SplitExec(const QString& exec) {
  QStringList argv;
  QString cur;
  // "have" tells an empty word from no word, so "" gives an empty argument while a run of blanks
  // gives none.
  bool have = false, quoted = false, fieldCodeOnly = false;
  auto finish = [&] {
    if (have && !fieldCodeOnly) argv << cur;
    cur.clear();
    have = fieldCodeOnly = false;
  };
  for (qsizetype i = 0; i < exec.size(); ++i) {
    QChar c = exec[i];
    // A backslash escapes only inside quotes; outside them it is an ordinary character.
    if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
      cur += exec[++i];
    } else if (c == QLatin1Char('"')) {
      quoted = !quoted;
      have = true;
    } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
      finish();
    } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
      // The code after "%" is consumed either way: --file=%f leaves --file=, a word that is %f
      // alone vanishes, and 50%% gives 50%.
      QChar code = exec[++i];
      if (code == QLatin1Char('%')) {
        cur += code;
      } else if (!have && !quoted) {
        fieldCodeOnly = true;  // "%f" and friends are filled in by the launcher
      }
      have = true;
    } else {
      cur += c;
      have = true;
    }
  }
  finish();
  return argv;
}

// Undoes EscapeValue. An unknown escape keeps its backslash, so a quoted \" or \$ written with a
// single backslash still reaches SplitExec intact; a backslash at the very end stays too.
QString UnescapeValue(const QString& v) {
  QString out;
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v[i] != QLatin1Char('\\') || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    QChar c = v[++i];
    if (c == QLatin1Char('s')) out += QLatin1Char(' ');
    else if (c == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (c == QLatin1Char('t')) out += QLatin1Char('\t');
    else if (c == QLatin1Char('r')) out += QLatin1Char('\r');
    else if (c == QLatin1Char('\\')) out += QLatin1Char('\\');
    else out += QLatin1Char('\\') + c;
  }
  return out;
}

// A lone surrogate: a byte of a name that was not UTF-8 (see name_codec.h).
bool LoneSurrogateAt(const QString& v, qsizetype i) {
  if (v[i].isHighSurrogate()) return i + 1 == v.size() || !v[i + 1].isLowSurrogate();
  if (v[i].isLowSurrogate()) return i == 0 || !v[i - 1].isHighSurrogate();
  return false;
}

// A control character that EscapeValue does not write as an escape.
bool BareControl(QChar c) {
  return (c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t') || c.unicode() == 0x7F;
}

// Value can stand in a desktop entry exactly: valid UTF-8, no bare control character.
bool EntryCarries(const QString& v) {
  for (qsizetype i = 0; i < v.size(); ++i)
    if (LoneSurrogateAt(v, i) || BareControl(v[i])) return false;
  return true;
}

// A value that is only shown: what an entry cannot carry becomes visible as
// \xHH (bytes) or U+FFFD (control characters).
QString ShownValue(const QString& v) {
  QString out = DisplayFileName(v);
  for (QChar& c : out)
    if (BareControl(c)) c = QChar(0xFFFD);
  return out;
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole path; a path that ends in a
// slash gives an empty name.
QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString WithoutExtension(const QString& name) {
  qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot in first place is no extension: ".profile" stays whole, "a.tar.gz" becomes "a.tar".
  return dot > 0 ? name.left(dot) : name;
}

}  // namespace

// One argument of an Exec line: quoted when it holds a reserved character; "%" doubled.
QString ExecArgument(const QString& arg) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument must be written as "", or it would vanish between the blanks and shift the
  // ones after it.
  bool quote = arg.isEmpty();
  for (QChar c : arg)
    if (reserved.contains(c)) quote = true;
  QString out;
  for (QChar c : arg) {
    // These four are in the reserved set too, so a word that holds one is quoted: a$b becomes
    // "a\$b", and EscapeValue then doubles that backslash in the file.
    if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
      out += QLatin1Char('\\');
    out += c;
    if (c == QLatin1Char('%')) out += c;
  }
  return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

// One escaped blank at each end is enough, as trimming stops at its backslash: two blanks before x
// are written as \s, a blank and x.
QString EscapeValue(const QString& v) {
  QString out;
  for (qsizetype i = 0; i < v.size(); ++i) {
    QChar c = v[i];
    if (c == QLatin1Char('\\')) out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\n')) out += QLatin1String("\\n");
    else if (c == QLatin1Char('\r')) out += QLatin1String("\\r");
    else if (c == QLatin1Char('\t')) out += QLatin1String("\\t");
    else if (c == QLatin1Char(' ') && (i == 0 || i == v.size() - 1)) out += QLatin1String("\\s");  // kept by readers that trim
    else out += c;
  }
  return out;
}


int CreateShellLinkEx(const QString& linkFile, const QString& target, const QString& iconFile, const QString& args,
                      const QString& workDir, const QString& description, int /*iconIndex*/, bool runAsAdmin) {
  if (linkFile.isEmpty() || target.isEmpty()) return ERROR_INVALID_PARAMETER;
  // A desktop would start another command, or none, from what it cannot read.
  for (const QString* v : {&target, &args, &workDir, &iconFile})
    if (!EntryCarries(*v)) return ERROR_INVALID_NAME;
  QString name = ShownValue(WithoutExtension(FileNameOf(linkFile)));
  // A link path that ends in a slash leaves no name, so the target's file name stands in.
  if (name.isEmpty()) name = ShownValue(FileNameOf(target));

  QStringList exec;
  if (runAsAdmin) exec << QStringLiteral("pkexec");
  exec << ExecArgument(target);
  // The arguments are split and quoted anew because the two syntaxes differ: "a b" 5% becomes "a
  // b" 5%% here, and a quote inside a word is escaped with a backslash instead of doubled.
  for (const QString& a : SplitCommandLine(args)) exec << ExecArgument(a);

  QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
  text += QStringLiteral("Name=") + EscapeValue(name) + QLatin1Char('\n');
  if (!description.isEmpty()) text += QStringLiteral("Comment=") + EscapeValue(ShownValue(description)) + QLatin1Char('\n');
  text += QStringLiteral("Exec=") + EscapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
  if (!args.isEmpty()) text += QLatin1String(kArgsKey) + QLatin1Char('=') + EscapeValue(args) + QLatin1Char('\n');
  if (!workDir.isEmpty()) text += QStringLiteral("Path=") + EscapeValue(workDir) + QLatin1Char('\n');
  if (!iconFile.isEmpty()) text += QStringLiteral("Icon=") + EscapeValue(iconFile) + QLatin1Char('\n');
  text += QStringLiteral("Terminal=false\n");
  return ReplaceFileBytes(linkFile, EncodeStoredName(text), 0755);
}

int CreateShortcut(const QString& linkFile, const QString& target, const QString& args, const QString& workDir,
                   const QString& description, bool runAsAdmin) {
  return CreateShellLinkEx(linkFile, target, WithoutExtension(FileNameOf(target)), args, workDir, description, 0,
                           runAsAdmin);
}

int ReadShellLink(const QString& linkFile, QString& target, QString& args, QString& workDir, QString& description,
                  bool& runAsAdmin) {
  // Cleared before anything can fail, so a caller that gets an error finds no values of an earlier
  // link.
  target.clear();
  args.clear();
  workDir.clear();
  description.clear();
  runAsAdmin = false;

  QByteArray data;
  if (int rc = ReadSmallFile(linkFile, data)) return rc == ERROR_FILE_TOO_LARGE ? ERROR_INVALID_DATA : rc;

  bool inEntry = false, haveExec = false;
  QString exec, storedArgs, path, comment;
  bool haveStoredArgs = false;
  for (const QString& raw : DecodeStoredName(data).split(QLatin1Char('\n'))) {
    QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
    if (line.startsWith(QLatin1Char('['))) {
      // Any other group header, such as that of a desktop action, ends the entry, so its own Exec
      // line cannot replace the main one.
      inEntry = line.trimmed() == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry || line.startsWith(QLatin1Char('#'))) continue;
    qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    // Keys are compared whole, so a translated "Comment[de]" is passed over. When a key is
    // repeated, its last value wins.
    const QString key = line.left(eq).trimmed();
    // Trimming comes before unescaping; the other way round, outer blanks kept as \s would be
    // lost.
    const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
    if (key == QLatin1String("Exec")) {
      exec = value;
      haveExec = true;
    } else if (key == QLatin1String(kArgsKey)) {
      storedArgs = value;
      haveStoredArgs = true;
    } else if (key == QLatin1String("Path")) {
      path = value;
    } else if (key == QLatin1String("Comment")) {
      comment = value;
    }
  }
  QStringList argv = SplitExec(exec);
  if (!haveExec || argv.isEmpty()) return ERROR_INVALID_DATA;
  // A lone "pkexec" is the target itself: removing it would leave takeFirst with an empty list.
  if (argv.size() > 1 && argv[0] == QLatin1String("pkexec")) {
    runAsAdmin = true;
    argv.removeFirst();
  }
  target = argv.takeFirst();
  // The verbatim arguments count only while they still describe the Exec line.
  args = haveStoredArgs && SplitCommandLine(storedArgs) == argv ? storedArgs : JoinCommandLine(argv);
  workDir = path;
  description = comment;
  return 0;
}

// The target comes back without pkexec, so a caller that must know about it needs ReadShellLink.
bool ReadShortcut(const QString& linkFile, QString& target, QString& args, QString& workDir, QString& description) {
  bool runAsAdmin;
  return ReadShellLink(linkFile, target, args, workDir, description, runAsAdmin) == 0;
}

void NotifyShellChanged() {}
