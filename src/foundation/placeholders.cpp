/*
 * Expands words between percent signs. Date texts go through the date words, then the counters,
 * then the time words; folder texts through the folder words, then the environment words. Each
 * word table of the header is paired by index with an array of functions that compute the values,
 * so both must keep the same order. The last two functions change no placeholder: one looks for
 * words that the date passes handle, the other cuts a path in front of its first percent sign.
 */
#include "foundation/placeholders.h"

#include <QDate>
#include <QStringList>
#include <functional>
#include <unistd.h>

#include "foundation/date_time.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "platform/known_folders.h"
#include "platform/name_codec.h"

namespace {

using TValueFn = std::function<QString()>;

// Replaces every word of Words that occurs in Text by its value, in table order;
// a value is computed only for words that occur.
template <size_t N>
void ReplaceTable(QString& text, const std::array<QStringView, N>& words, const std::array<TValueFn, N>& values) {
  // A value is put into the text before the next word is searched, so a word inside that value is
  // still expanded if it stands later in the table.
  for (size_t i = 0; i < N; ++i) {
    if (!text.contains(words[i], Qt::CaseInsensitive)) continue;
    text.replace(words[i].toString(), values[i](), Qt::CaseInsensitive);
  }
}

// A folder value without trailing "/" (the root gives an empty text, so that
// "%word%/sub" still gives "/sub").
QString FolderValue(const QString& dir) { return ExcludeTrailingPathDelimiter(dir); }

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString WithoutDots(QString s) { return s.remove(QLatin1Char('.')); }

// Week of the month: the week belongs to the month of its Thursday.
int WeekOfMonth(const QDate& date) {
  // Qt counts Monday as 1, so 4 is Thursday. For a Saturday the 1st after a month of 31 days this
  // goes back 2 days to the 30th, and (30 - 1) / 7 + 1 gives week 5 of the old month.
  const QDate thursday = date.addDays(4 - date.dayOfWeek());
  return (thursday.day() - 1) / 7 + 1;
}

// Expands the first counter word with Prefix ("%d#7%" and the like).
void ReplaceCounter(QString& text, const QString& prefix, int x) {
  const qsizetype p = text.indexOf(prefix, 0, Qt::CaseInsensitive);
  if (p < 0) return;
  const qsizetype q = text.indexOf(QLatin1Char('%'), p + 1);
  if (q < 0) return;
  QString replacement;
  bool ok = false;
  // The prefix must be three characters long, because the cycle length is read from p + 3 up to
  // the closing percent sign.
  const int n = text.mid(p + 3, q - p - 3).toInt(&ok);
  // A cycle length of 0 or below cannot cycle: the word is removed.
  if (p + 3 < q && ok && n > 0) {
    // The width follows the cycle length, not the value, so that the numbers of one cycle are
    // equally long: with 12 the third is "03".
    const int width = n > 99 ? 3 : n > 9 ? 2 : 1;
    // Counts from 1 to n: for x = 10 and n = 7, 9 % 7 = 2 gives 3, and x = 7 gives 7 rather than
    // 0. A negative remainder, as for x = 0, is moved up by n.
    const int64_t value = (int64_t(x) - 1) % n;
    replacement = QStringLiteral("%1").arg((value < 0 ? value + n : value) + 1, width, 10, QLatin1Char('0'));
  }
  // Replaces the whole word by its text, so repeats with the same cycle length change too.
  text.replace(text.mid(p, q - p + 1), replacement, Qt::CaseInsensitive);
}

}  // namespace

QString ReplaceDatePlaceholders(const QString& text, int counter) {
  QString s = text;
  // One reading of the clock, so that date and time words agree.
  const TDateTime now = Now();
  int y, m, d, hh, nn, ss, ms;
  DecodeDate(now, y, m, d);
  DecodeTime(now, hh, nn, ss, ms);
  const QDate date(y, m, d);
  int isoYear = y;
  // Around New Year a day can belong to a week of the neighbouring year; isoYear then differs from
  // y, and "%yaw%" needs it to match the week number.
  const int week = date.weekNumber(&isoYear);

  const std::array<TValueFn, 14> dateValues = {
      [&] { return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(TwoDigits(m), TwoDigits(d)); },
      [&] { return QStringLiteral("%1-%2").arg(isoYear, 4, 10, QLatin1Char('0')).arg(TwoDigits(week)); },
      [&] { return WithoutDots(FormatDateTime(QStringLiteral("ddd"), now)); },
      [&] { return WithoutDots(FormatDateTime(QStringLiteral("dddd"), now)); },
      [&] { return QString::number(date.dayOfWeek()); },
      [&] { return QStringLiteral("%1").arg(date.dayOfYear(), 3, 10, QLatin1Char('0')); },
      [&] { return TwoDigits(week); },
      [&] { return TwoDigits(d); },
      [&] { return QString::number(WeekOfMonth(date)); },
      [&] { return TwoDigits(m); },
      [&] { return WithoutDots(FormatDateTime(QStringLiteral("mmmm"), now)); },
      [&] { return QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0')); },
      [] { return GetLogonUserName(); },
      [] { return GetMachineName(); },
  };
  ReplaceTable(s, DatePlaceholderNames, dateValues);

  // With a counter of 0 or below, words such as "%d#7%" stay in the text; only the literal "?"
  // forms are still removed by the time table.
  if (counter > 0) {
    ReplaceCounter(s, QStringLiteral("%d#"), date.dayOfYear());
    ReplaceCounter(s, QStringLiteral("%w#"), week);
    ReplaceCounter(s, QStringLiteral("%m#"), m);
    ReplaceCounter(s, QStringLiteral("%v#"), counter);
  }

  const std::array<TValueFn, 11> timeValues = {
      [&] { return TwoDigits(hh) + TwoDigits(nn) + TwoDigits(ss); },
      [&] { return TwoDigits(hh); },
      [&] { return TwoDigits(nn); },
      [] { return QString(); },
      [] { return QString(); },
      [] { return QString(); },
      [] { return QString(); },
      [] { return GetLogonUserName(); },
      [] { return GetMachineName(); },
      [] { return QString(); },
      [] { return QString(); },
  };
  ReplaceTable(s, TimePlaceholderNames, timeValues);
  return s;
}

QString ReplaceFolderPlaceholders(const QString& text) {
  if (text.isEmpty()) return text;
  QString s = text;
  // "%user%" and "%computer%" give the same names as in ReplaceDatePlaceholders.
  const std::array<TValueFn, 11> folderValues = {
      [] { return FolderValue(GetDocumentsDir()); },
      [] { return FolderValue(GetRoamingAppDataDir()); },
      [] { return FolderValue(GetSpecialFolderPath(CSIDL_PROFILE)); },
      [] { return FolderValue(GetDesktopDir()); },
      [] { return FolderValue(GetFavoritesDir()); },
      [] { return FolderValue(GetProgramFilesDir(0)); },
      [] { return FolderValue(ExcludeTrailingPathDelimiter(ProgramDir)); },
      [] { return GetLogonUserName(); },
      [] { return GetMachineName(); },
      [] { return GetLogonUserName(); },
      [] { return GetMachineName(); },
  };
  ReplaceTable(s, FolderPlaceholderNames, folderValues);

  const std::array<TValueFn, 10> envValues = {
      [] { return FolderValue(GetRoamingAppDataDir()); },
      [] { return FolderValue(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA)); },
      [] { return FolderValue(GetAllUsersProfileDir()); },
      [] { return QString(); },  // no folder shared by all users' documents
      [] { return FolderValue(GetProgramFilesDir(4)); },
      [] { return FolderValue(GetProgramFilesDir(5)); },
      [] { return FolderValue(GetProgramFilesDir(2)); },
      [] { return FolderValue(GetProgramFilesDir(3)); },
      [] { return FolderValue(GetAllUsersProfileDir()); },
      [] { return FolderValue(GetSpecialFolderPath(CSIDL_PROFILE)); },
  };
  ReplaceTable(s, EnvFolderPlaceholderNames, envValues);
  return s;
}

bool HasDatePlaceholders(const QString& text) {
  for (QStringView w : DatePlaceholderNames)
    if (text.contains(w, Qt::CaseInsensitive)) return true;
  // Counters are listed by prefix because their cycle length varies: "%d#?%" from the name table
  // would miss "%d#7%".
  static constexpr QStringView kOthers[] = {u"%time%", u"%hour%", u"%minute%", u"%username%", u"%computername%",
                                            u"%volume%", u"%mode%", u"%d#", u"%w#", u"%m#", u"%v#"};
  for (QStringView w : kOthers)
    if (text.contains(w, Qt::CaseInsensitive)) return true;
  return false;
}

QString PathBeforePlaceholders(const QString& path) {
  // The loop below ends each component with "/", which would add one to a path without
  // placeholders.
  if (!path.contains(QLatin1Char('%'))) return path;
  QString result;
  // A leading "/" splits off an empty first component, which puts the "/" back into the result. A
  // path that starts with a placeholder gives an empty text.
  for (const QString& component : path.split(kPathDelim)) {
    if (component.contains(QLatin1Char('%'))) break;
    result += component + QChar(kPathDelim);
  }
  return result;
}
