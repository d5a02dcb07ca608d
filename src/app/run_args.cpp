/*
 * Sorts the command line in one pass: IsOption tells task files from options, and ParseRunArgs
 * splits an option at its first colon. Parsing goes on after an unknown option, and Error keeps
 * the first one.
 */
#include "app/run_args.h"

#include <climits>

namespace {
TInteraction PromptMode(const QString& value) {
  if (value.compare(QStringLiteral("wait"), Qt::CaseInsensitive) == 0) return iaPrompt;
  if (value.compare(QStringLiteral("quiet"), Qt::CaseInsensitive) == 0) return iaQuiet;
  if (value.compare(QStringLiteral("error"), Qt::CaseInsensitive) == 0) return iaErrorPrompt;
  if (value.compare(QStringLiteral("silent"), Qt::CaseInsensitive) == 0) return iaQuietError;
  // Text that matches no mode gives iaDelay and sets no error.
  return iaDelay;
}

// "-" starts an option; "/" only when letters follow up to ":" or the end.
bool IsOption(const QString& arg) {
  if (arg.size() < 2) return false;
  if (arg[0] == u'-') return true;
  if (arg[0] != u'/') return false;
  // An absolute path such as /home/a.buj stops at its second slash and so stays a task file.
  for (qsizetype i = 1; i < arg.size() && arg[i] != u':'; ++i)
    if (!arg[i].isLetter()) return false;
  return arg[1] != u':';
}

// The number at the start of Value (after blanks), or Default.
int LeadingNumber(const QString& value, int def) {
  const QString text = value.trimmed().section(QLatin1Char(' '), 0, 0);
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  // "3 full" gives 3, but "3x" gives def, because the whole first word must parse.
  return ok && n >= INT_MIN && n <= INT_MAX ? int(n) : def;
}
}  // namespace

TRunArgs ParseRunArgs(const QStringList& args) {
  TRunArgs r;
  for (const QString& arg : args) {
    if (!IsOption(arg)) {
      r.Tasks << arg;  // a task file
      continue;
    }
    const qsizetype colon = arg.indexOf(u':');
    // For -prompt:quiet the colon is at 7, so six characters from index 1 give "prompt"; length -1
    // takes the rest.
    const QString key = arg.mid(1, colon < 0 ? -1 : colon - 1).toLower();
    const QString value = colon < 0 ? QString() : arg.mid(colon + 1);
    if (key == u"force" && colon < 0)
      r.Force = true;
    else if (key == u"prompt" && colon >= 0)
      r.Interaction = PromptMode(value);
    else if (key == u"logmode" && colon >= 0)
      r.LogMode = LeadingNumber(value, 0);
    else if (r.Error.isEmpty())
      r.Error = QStringLiteral("Unknown option: ") + arg;
  }
  return r;
}
