/*
 * Converts shortcut options to command-line text and back, and prepares the words and option files
 * a shortcut uses. ShortcutOptionText writes the switches; ReadShortcutOptions reads them,
 * abbreviations allowed, and collects in Other what it does not interpret, which
 * ShortcutOptionText appends unchanged. For an option file, ShortcutOptionLines splits and checks
 * the command line before WriteShortcutOptionFile stores it.
 */
#include "editor/desktop_shortcut.h"

#include "foundation/comma_text.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "platform/command_line.h"
#include "platform/name_codec.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"
#include "program/auto_task.h"

namespace {

// Indexed by TShortcutOptions::Status, so the order is fixed.
const char16_t* const kPromptValues[] = {u"quiet", u"delay", u"wait", u"error", u"silent"};
// The values of "prompt" in the order they are tried, with their status.
const struct {
  const char16_t* Value;
  int Status;
} kReadPrompt[] = {{u"quiet", 0}, {u"wait", 2}, {u"error", 3}, {u"delay", 1}, {u"silent", 4}};

// Indexed by TShortcutAction, so the entries must follow the enum. The first, for saNone, holds
// null pointers and must not be read as text.
const struct {
  const char16_t* Switch;
  const char16_t* Value;
} kActions[] = {{nullptr, nullptr},       {u"suspend", u"standby"}, {u"suspend", u"hibernate"},
                {u"end", u"logoff"},      {u"end", u"restart"},     {u"end", u"shutdown"},
                {u"end", u"lockdown"},    {u"end", u"hybrid"}};

// Word is a non-empty leading part of Full, case ignored.
bool Abbreviates(const QString& word, const char16_t* full) {
  // The empty word is excluded because startsWith accepts it for any text.
  return !word.isEmpty() && QString::fromUtf16(full).startsWith(word, Qt::CaseInsensitive);
}

// The action of Switch with a value abbreviating its word; saNone when none.
TShortcutAction ActionOf(const char16_t* name, const QString& value) {
  // Starts past the null entry. The first match wins: with "end", "lo" gives logoff, and lockdown
  // needs at least "loc".
  for (int a = saStandby; a <= saHybridDown; ++a)
    if (QString::fromUtf16(kActions[a].Switch) == QString::fromUtf16(name) && Abbreviates(value, kActions[a].Value))
      return TShortcutAction(a);
  return saNone;
}

}  // namespace

QString ShortcutOptionText(const TShortcutOptions& o) {
  // A status outside 0 to 4 becomes 1, delay, which keeps the table index in range.
  const int status = o.Status >= 0 && o.Status < 5 ? o.Status : 1;
  QString text = QStringLiteral(" /prompt:") + QString::fromUtf16(kPromptValues[status]);
  if (o.Parallel) text += QStringLiteral(" /parallel");
  if (o.NoSplash) text += QStringLiteral(" /hide");
  if (!o.ActionChangeable && !o.Parallel) text += QStringLiteral(" /noaction");
  if (o.Action > saNone && o.Action <= saHybridDown)
    text += QStringLiteral(" /") + QString::fromUtf16(kActions[o.Action].Switch) + u':' +
            QString::fromUtf16(kActions[o.Action].Value);
  if (o.ErrActions > 0) text += QStringLiteral(" /erractions:") + QString::number(o.ErrActions);
  return text + o.Other;
}

// Parallel, ActionChangeable and ErrActions are not set from the text; their switches land in
// Other. Other is appended to, so reading the same text twice into one object doubles those words.
void ReadShortcutOptions(const QString& text, TShortcutOptions& o) {
  for (const QString& arg : SplitCommandLine(text)) {
    if (!arg.startsWith(u'/') && !arg.startsWith(u'-')) continue;
    const QString word = arg.mid(1);
    const qsizetype colon = word.indexOf(u':');
    const QString name = colon < 0 ? word : word.left(colon);
    const QString value = colon < 0 ? QString() : word.mid(colon + 1);
    bool known = false;
    // "-e:s" splits into "e" and "s", which match end and shutdown. A known switch with an unknown
    // value leaves its field alone and goes to Other.
    if (Abbreviates(name, u"end") || Abbreviates(name, u"suspend")) {
      const TShortcutAction action = ActionOf(Abbreviates(name, u"end") ? u"end" : u"suspend", value);
      if (action != saNone) {
        o.Action = action;
        known = true;
      }
    } else if (Abbreviates(name, u"prompt")) {
      for (const auto& p : kReadPrompt)
        if (Abbreviates(value, p.Value)) {
          o.Status = p.Status;
          known = true;
          break;
        }
    } else if (Abbreviates(name, u"hide")) {
      o.NoSplash = true;
      known = true;
    }
    // Kept as one item, so that a word with blanks stays one.
    if (!known) o.Other += u' ' + JoinCommandLine({u'/' + word});
  }
}

QString QuoteShortcutTask(const QString& taskName) {
  return u'"' + QString(taskName).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

QString ShortcutTargetWord(const QString& taskName, int autoTask) {
  return autoTask < 0 ? QuoteShortcutTask(taskName) : u'#' + QString::number(autoTask);
}

QString ShortcutAutoTasks(const std::vector<TAutoTask>& autoTasks) {
  QStringList items;
  // The numbers count empty slots too: tasks in the first and third slots give "1: " and "3: ".
  for (size_t i = 0; i < autoTasks.size(); ++i)
    if (!autoTasks[i].TaskPath.isEmpty()) items << QString::number(i + 1) + QStringLiteral(": ") + autoTasks[i].TaskName;
  // Every item holds a blank, so each stands in double quotes.
  return items.isEmpty() ? QString() : ListToCommaText(items);
}

QString ShortcutOptionFile(const QString& dir, const QString& name) {
  return ExpandToDirEx(dir, name, QStringLiteral("scopt"));
}

// On false, lines still holds the split items, so the caller must go by the result.
bool ShortcutOptionLines(const QString& cmdLine, QStringList& lines) {
  lines = SplitCommandLine(cmdLine);
  for (const QString& line : lines)
    if (line.contains(u'\n') || line.contains(u'\r') || FirstItemTrimmed(line, QStringLiteral(";")) != line)
      return false;
  return true;
}

int WriteShortcutOptionFile(const QString& fileName, const QStringList& lines) {
  QString text;
  // Nothing is checked here: a line break inside an item would make it two lines, so the items
  // should have passed ShortcutOptionLines.
  for (const QString& line : lines) text += line + u'\n';
  return ReplaceFileBytes(fileName, EncodeStoredName(text), 0644);
}
