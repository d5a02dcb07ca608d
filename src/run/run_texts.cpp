/*
 * Turns result codes, mode words and task-file settings into readable text and keeps no state
 * between calls. Simple mappers send unknown numbers to a default text; the summaries read a
 * TMemIniFile and build on those mappers, as TaskModeSummary does on BackupModeText. Some
 * functions return a format whose %s places the caller still has to fill, so such text must be
 * formatted before it is shown.
 */
#include "run/run_texts.h"

#include <QStringList>
#include <algorithm>
#include <utility>

#include "foundation/format.h"
#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/text_filter.h"
#include "foundation/translation.h"
#include "platform/volumes.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "task/extension_list.h"
#include "task/task_kinds.h"
#include "task/task_values.h"

// Code 0 has no case of its own and would read as an unexpected error, so ask only for failed
// runs, as CloseLogReporting does.
QString TaskResultText(int code) {
  QString text;
  switch (code) {
    case 1: text = Tr("Task not found"); break;
    case 2: text = Tr("Destination path not found"); break;
    case 3: text = Tr("Source directory not found"); break;
    case 4: text = Tr("Errors during backup"); break;
    case 5: text = Tr("The backup was aborted by the user or due to an error"); break;
    case 6: text = Tr("Invalid task configuration"); break;
    case 7: text = Tr("Another run of the task did not end in time"); break;
    default: text = Tr("Unexpected error"); break;
  }
  return text + u'!';
}

// Only the verb is filled in here; the three %s of the last part are left for the caller.
// Compressed and encrypted together give "Compressing and encrypting of ..."; with neither,
// reverse makes no difference.
QString CopyActionText(bool reverse, bool compressed, bool encrypted) {
  const QString pack = reverse ? Tr("uncompressing") : Tr("compressing");
  const QString crypt = reverse ? Tr("decrypting") : Tr("encrypting");
  QString verb;
  if (compressed && encrypted)
    verb = TryFormat(Tr("%s and %s"), {pack, crypt});
  else if (compressed)
    verb = pack;
  else if (encrypted)
    verb = crypt;
  else
    verb = Tr("copying");
  return UpperFirstChar(verb) + u' ' + Tr("of \"%s\" (%s) to \"%s\"");
}

QString DirErrorText(int code) {
  return code == 2 || code == 3 ? Tr("Directory \"%s\" not found!")
                                : Tr("Error accessing directory: \"%s\"");
}

QString UnfinishedSwitchText() {
  return Tr("An archive that an interrupted backup was replacing could not be made whole in \"%s\"");
}

QString BackupModeText(int mode) {
  switch (mode) {
    case 1: return Tr("Full (new)");
    case 2: return Tr("Differential");
    case 3: return Tr("Incremental");
    default: return Tr("Update");
  }
}

QString SyncModeText(int mode) {
  switch (mode) {
    case 1: return Tr("All files");
    case 2: return Tr("Selected files, retain other");
    case 3: return Tr("Selected files, delete other");
    default: return QStringLiteral("Off");
  }
}

QString DestModeText(int mode, int64_t maxSize, const TVkLogSettings& prefs) {
  static const char* const kFiles[] = {N_("Separate directories for drives"), N_("Full original directory structure"),
                                       N_("One directory without full path"), N_("Separated by root directory")};
  static const char* const kZips[] = {N_("All files into one zip archive"), N_("Separated by root directory"),
                                      N_("Separated by drive and subdirectory"), N_("Separated by subdirectory")};
  const QString zips = Tr("Zip archive(s)");
  if (mode >= 0 && mode <= 3) return Tr("Separate files") + QStringLiteral(" - ") + Tr(kFiles[mode]);
  if (mode < 4 || mode > 7) return zips;
  // Modes 4 to 7 index kZips from 0, so 5 gives "Separated by root directory". Modes outside 0 to
  // 7 have already returned the bare archive text, which keeps the index in range.
  QString text = zips + QStringLiteral(" - ") + Tr(kZips[mode - 4]);
  if (maxSize > 0) text += QStringLiteral(" (<= ") + SizeToText(false, maxSize, prefs) + u')';
  return text;
}

// Flags show only for a level above 0. E and the details letter are put in front, which fixes the
// order: 0xC6 has level 2, takes P, then E, then S, and reads "Long (SEP)". Bit 0x04 shows as S at
// level 2, as W at level 1 and not at all at level 3.
QString ProtModeText(int word) {
  static const char* const kLevels[] = {N_("Off"), N_("Short"), N_("Long"), N_("Verbose")};
  const int level = word & 3;
  QString text = Tr(kLevels[level]);
  if (level == 0) return text;
  QString letters;
  if (word & 0x40) letters = QStringLiteral("P");
  if (word & 0x80) letters.prepend(u'E');
  if (word & 0x04) {
    if (level == 2) letters.prepend(u'S');
    else if (level == 1) letters.prepend(u'W');
  }
  return letters.isEmpty() ? text : text + QStringLiteral(" (") + letters + u')';
}

QString TaskModeSummary(const TMemIniFile& ini) {
  const QString g = QStringLiteral("Global");
  const QString modeLabel = Tr("Backup mode") + QStringLiteral(": ");
  // ClearDest decides first; SyncMode is read only without it. The two flags then make a number
  // from 0 to 3: ArchBit alone is 1, "Full (new)"; UseArch alone is 2, "Differential"; both are 3,
  // "Incremental"; neither gives "Update".
  if (ini.ReadBool(g, QStringLiteral("ClearDest"), false)) {
    const int mode = int(ini.ReadBool(g, QStringLiteral("ArchBit"), false)) +
                     2 * int(ini.ReadBool(g, QStringLiteral("UseArch"), false));
    return modeLabel + BackupModeText(mode);
  }
  const int sync = ini.ReadInteger(g, QStringLiteral("SyncMode"), 0);
  if (sync != 0)
    return Tr("Update") + u'/' + Tr("Synchronize") + QStringLiteral(" - ") + SyncModeText(sync);
  return modeLabel + Tr("Update");
}

namespace {
// ":label:/below" for a source on the mounted volume with that label.
QString SourceInLabelForm(const QString& source, const QString& volume) {
  if (volume.isEmpty() || !source.startsWith(u'/') || source.startsWith(QStringLiteral("//"))) return source;
  const QString drive = u':' + volume + u':';
  const QString mount = ResolveLabelDrive(drive);
  // Relies on mount ending in "/": with "/media/usb/", the path "/media/usb2/x" does not match,
  // while the mount written without its last slash is caught by the second test.
  if (mount.isEmpty() || (!source.startsWith(mount) && source != ExcludeTrailingPathDelimiter(mount))) return source;
  // For the label USB, "/media/usb/docs" becomes ":USB:/docs". The mount without its slash is
  // shorter than mount, so mid starts past the end and returns nothing, which gives ":USB:/".
  return drive + u'/' + source.mid(mount.size());
}
}  // namespace

QString TaskDirSummary(const TMemIniFile& ini, const TVkLogSettings& prefs) {
  // Capped by the number of sections, so that a damaged, huge DirCount cannot keep the loop
  // running over folders that do not exist.
  const int dirCount = std::min(ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("DirCount"), 0), ini.SectionCount());
  if (dirCount < 1) return Tr("No directory specified!");
  QStringList lines;
  int64_t files = 0, bytes = 0;
  for (int i = 0; i < dirCount; ++i) {
    const QString s = DirSectionName(i);
    if (!ini.ReadBool(s, QStringLiteral("Enabled"), false)) continue;
    const QString source = ini.ReadString(s, QStringLiteral("Source"), QString());
    const QString volume = ini.ReadString(s, QStringLiteral("Volume"), QString());
    QString shown = SourceInLabelForm(source, volume);
    // The size test keeps a lone "/" from losing its only character.
    if (shown.size() > 1) shown = ExcludeTrailingPathDelimiter(shown);
    lines << QStringLiteral("  ") + shown;
    files += ini.ReadInteger(s, QStringLiteral("FileCount"), 0);
    // The halves are read as signed numbers. Without the uint32_t casts a negative low half would
    // fill the high half with ones: ByteCountH 1 and ByteCountL -2147483648 give 4294967296 +
    // 2147483648 = 6442450944 bytes.
    bytes += int64_t(uint64_t(uint32_t(ini.ReadInteger(s, QStringLiteral("ByteCountH"), 0))) << 32 |
                     uint32_t(ini.ReadInteger(s, QStringLiteral("ByteCountL"), 0)));
  }
  QString total;
  if (files == 0)
    total = Tr("No files");
  else if (files == 1)
    total = TryFormat(Tr("1 file totaling %s"), {SizeToText(false, bytes, prefs)});
  else
    total = TryFormat(Tr("%u files totaling %s"), {files, SizeToText(false, bytes, prefs)});
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + QStringLiteral("  ") + total;
}

QString TaskKindText(const QString& taskList) {
  const QString first = FirstItem(taskList, QStringLiteral(","));
  TTaskKind kind;
  // The first file alone decides for the whole list. The variable kind is read only after
  // TaskKindOfFile has returned true; a name it does not accept counts as a backup task.
  return Tr(TaskKindInfo(TaskKindOfFile(first.trimmed(), kind) ? kind : tkBackup).Caption);
}

QString FilterDescription(const TTextFilter& filter) {
  if (filter.GetMode() == fmOff) return Tr("All files");
  const QString prefix = filter.GetRegular() ? QStringLiteral("RE: ") : QString();
  const QString fmt = filter.GetMode() == fmInclude ? Tr("only %s") : Tr("all except %s");
  return prefix + TryFormat(fmt, {filter.GetFilter()});
}

namespace {

// A mode without a case, such as tmAll, gives no text, which GetSelectionInfo relies on when only
// a name filter is set. The TmRef marks follow whatever the mode gave, so tmUpdate with trBoth
// reads "U[B]".
QString TimeSlotText(const TTimePeriod& p) {
  const auto date = [](TDateTime d) { return FormatDateTime(DateFmtShort, d); };
  const auto days = [&p] { return NumberWithNoun(Tr("day"), Tr("days"), p.Days, true); };
  QString text;
  switch (p.Mode) {
    case tmNewer: text = TryFormat(Tr("from %s"), {date(p.Dat1)}); break;
    case tmOlder: text = TryFormat(Tr("to %s"), {date(p.Dat2)}); break;
    case tmSpan: text = TryFormat(Tr("from %s to %s"), {date(p.Dat1), date(p.Dat2)}); break;
    case tmToday: text = TryFormat(Tr("today from %s"), {FormatDateTime(TimeFmtShort, p.DayTime)}); break;
    case tmLastDays: text = TryFormat(Tr("not older than %s"), {days()}); break;
    case tmPrevDays: text = TryFormat(Tr("older than %s"), {days()}); break;
    case tmUpdate: text = QStringLiteral("U"); break;
    default: break;
  }
  if (p.TmRef == trCreate) text += QStringLiteral("[C]");
  if (p.TmRef == trBoth) text += QStringLiteral("[B]");
  return text;
}

}  // namespace

// Builds the inner bracket first (time, filter, attributes, size), then puts the folder mark in
// front and the exclude or include mark behind. An include filter *.txt without a time limit,
// attribute a included, two listed folders with IncludeDirs and InclMode buInclude read " [+2]
// [only *.txt [+a]] [I]".
QString GetSelectionInfo(const TExtensionList& entry, bool shortForm, const TVkLogSettings& prefs) {
  const bool filtered = entry.FFilter && entry.FFilter->GetMode() != fmOff;
  QString text =
      QStringLiteral(" [") + (filtered || entry.TmPeriod.Mode != tmAll ? TimeSlotText(entry.TmPeriod) : Tr("all"));
  if (filtered) {
    // Two characters are the opening " [" alone, so the comma is set only after a time text.
    if (text.size() > 2) text += QStringLiteral(", ");
    QString f = entry.FFilter->GetFilter();
    // A filter of 28 characters is cut to 25 and two dots, so the short form shows at most 27, not
    // counting "R:".
    if (shortForm && f.size() >= 28)
      f = f.left(25) + QStringLiteral("..");
    else if (!shortForm && entry.SubDirMode == sdmFiles)
      f = f.left(75) + QStringLiteral("..");
    if (entry.FFilter->GetRegular()) f = QStringLiteral("R:") + f;
    text += TryFormat(entry.FFilter->GetMode() == fmInclude ? Tr("only %s") : Tr("all except %s"), {f});
  }
  QStringList rules;
  const std::pair<TAttrMode, char> attrs[] = {{entry.Attributes.Archive, 'a'},
                                              {entry.Attributes.ReadOnly, 'r'},
                                              {entry.Attributes.Hidden, 'h'},
                                              {entry.Attributes.System, 's'}};
  for (const auto& [mode, letter] : attrs)
    if (mode != amIgnore) rules << QString(QLatin1Char(mode == amInclude ? '+' : '-')) + QLatin1Char(letter);
  QString part = rules.isEmpty() ? QString() : u'[' + rules.join(u' ') + QStringLiteral("] ");
  const TSizeLimits& size = entry.SizeLimits;
  switch (size.Mode) {
    case szSmaller: part += u'<' + SizeToText(false, size.MaxSize, prefs); break;
    case szLarger: part += u'>' + SizeToText(false, size.MinSize, prefs); break;
    case szBetween:
      part += SizeToText(false, size.MinSize, prefs) + QStringLiteral("..") + SizeToText(false, size.MaxSize, prefs);
      break;
    default: break;
  }
  if (!part.isEmpty()) text += u' ' + part.trimmed();
  text += u']';
  QString folders;
  // The first match wins: listed folders are not counted for sdmFiles or sdmPortable.
  if (entry.SubDirMode == sdmFiles)
    folders = QStringLiteral(" [F]");
  else if (entry.SubDirMode == sdmPortable)
    folders = QStringLiteral(" [P]");
  else if (!entry.SubDirList.IsEmpty())
    folders = (entry.IncludeDirs ? QStringLiteral(" [+") : QStringLiteral(" [-")) + QString::number(entry.SubDirList.Size()) + u']';
  else if (entry.IncludeDirs)
    folders = QStringLiteral(" [+0]");
  text = folders + text;
  if (entry.InclMode == buExclude && !entry.Exclude.empty()) text += QStringLiteral(" [E]");
  if (entry.InclMode == buInclude) text += QStringLiteral(" [I]");
  return text;
}

int ActionLogMode(const TVkLogSettings& prefs, int action) {
  const int word = prefs.LogMode;
  // The mask keeps the level, pmDetails and pmPrint and drops pmSummary and pmDelete: word 0x1C2
  // gives 0x42 when it shares a bit with action, else 0.
  return (word & action) != 0 ? word & 0x47 : 0;
}

void LogIndent(int level, QString& text) {
  // When WriteToLog puts the time in front it takes off four leading blanks, so one of these five
  // stays before the arrow.
  text = level == 3 ? QStringLiteral("     -> ") : QStringLiteral("      ");
}

bool ExtActive(int preFlags, int postFlags) { return ((preFlags | postFlags) & 0x2000) != 0; }
