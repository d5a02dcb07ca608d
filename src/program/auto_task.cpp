/*
 * Holds one backup slot's settings and run state, moves them to and from an INI section and puts
 * them into words. Loading and saving share packed numbers: Cycles and ActCycle carry a second
 * value in the thousands, WeekDay carries flags above its seven day bits, so a change on one side
 * needs its counterpart on the other. SaveToIni rewrites the whole section, while
 * SaveScheduleToIni updates only the results of a run. The text methods change nothing;
 * GetScheduleDesc also depends on the current clock.
 */
#include "program/auto_task.h"

#include <QStringList>
#include <cmath>

#include "foundation/date_time.h"
#include "foundation/enum_or.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_values.h"
#include "program/value_texts.h"

namespace {
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kDateNumberOf18991230 = 693594;
constexpr int64_t kDateNumberOf99991231 = 3652059;
constexpr int64_t kDefaultBackupTime = 28800000;  // 08:00

QString Key(const char16_t* s) { return QString::fromUtf16(s); }

// Day (since 1899-12-30) and milliseconds since midnight of Dt.
void SplitDateTime(TDateTime dt, int64_t& day, int64_t& ms) {
  const int64_t t = DateTimeToMSecs(dt);
  // Rounds the day down for times before day 0, so that ms stays within 0..86399999: t = -1 gives
  // day -1 and ms 86399999.
  day = t >= 0 ? t / kMsPerDay : -((-t + kMsPerDay - 1) / kMsPerDay);
  ms = t - day * kMsPerDay;
}

TDateTime JoinDateTime(int64_t dateNumber, int64_t ms) {
  return MSecsToDateTime((dateNumber - kDateNumberOf18991230) * kMsPerDay + ms);
}

// The number in front of the first ";" of a value ("693600 ; 1900-01-07").
int64_t ReadNumberValue(const TMemIniFile& ini, const QString& sekt, const QString& key, int64_t def) {
  return FirstItemAsInt64(ini.ReadString(sekt, key, QString()), QStringLiteral(";"), def);
}

int64_t MsOfDay(TDateTime dt) {
  int64_t day, ms;
  SplitDateTime(dt, day, ms);
  return ms;
}

QString TimeComment(TDateTime dt) {
  return QStringLiteral(" ; ") + FormatDateTime(QStringLiteral("hh:nn:ss"), dt);
}

// Tells whether the cycle fields fit each other. LoadFromIni drops the whole schedule when they do
// not.
bool ScheduleSound(const TSchedule& s) {
  if (s.StepMode < 0 || s.StepMode > 3 || s.NumZyk < 1) return false;
  // Without alternation the position fields pass unchecked.
  if (s.StepMode == 0) return true;
  // A weekly cycle counts weeks from 0, so NumZyk 14 allows WeekZyk 0 and 1; the other cycles
  // count AktZyk from 1 up to NumZyk.
  if (IsWeeklyCycle(s))
    return s.AktZyk >= 0 && s.AktZyk <= 7 && s.WeekZyk >= 0 && s.WeekZyk < s.NumZyk / 7 && s.FullZyk >= 0 &&
           s.FullZyk <= 6;
  return s.AktZyk >= 1 && s.AktZyk <= s.NumZyk;
}

QString ModeText(TSchedMode m) {
  switch (m) {
    case smDiff:
    case smDiff2: return Tr("As in task + Differential");
    case smIncr:
    case smIncr2: return Tr("As in task + Incremental");
    default: return Tr("As defined in task");
  }
}

bool IsDoubleFull(TSchedMode m) { return m == smDiff2 || m == smIncr2; }
}  // namespace

bool IsWeeklyCycle(const TSchedule& s) { return s.StepMode == 1 && s.NumZyk > 0 && s.NumZyk % 7 == 0; }

int64_t DateNumber(TDateTime dt) {
  int64_t day, ms;
  SplitDateTime(dt, day, ms);
  return day + kDateNumberOf18991230;
}

QString AutoTaskSection(int index) { return QStringLiteral("AutoTask") + QString::number(index); }

TAutoTask::TAutoTask(const QString& aName) : TaskName(RemoveFileExt(ExtractFileName(aName))), TaskPath(aName) {
  Reset();
}

void TAutoTask::Reset() {
  BuProcess = asNone;
  ThPr = 3;
  AutoEnd = iaDelay;
  ErrStatus = 0;
  SchedProps = TSchedule();
  // All seven weekday bits.
  WeekDay = 127;
  RunIfMissed = true;
  LastTime = 0;
  // A third of a day is 08:00, the same time as kDefaultBackupTime.
  NextTime = 1.0 / 3;
}

// Replaces a faulty value on the spot and names it in the result, so one bad key does not discard
// the rest of the slot. TaskPath is not read here. BuProcess has to be read before WeekDay, whose
// meaning depends on it.
QString TAutoTask::LoadFromIni(const TMemIniFile& ini, const QString& sekt) {
  QStringList problems;
  const QString caption = ini.ReadString(sekt, Key(u"Caption"), TaskName);
  if (!caption.isEmpty()) TaskName = caption;

  // A number outside Last..0 of its kind gives the reset value and is reported.
  auto ranged = [&](const char16_t* key, int def, int last, const char* what) {
    const int v = ini.ReadInteger(sekt, Key(key), def);
    if (v >= 0 && v <= last) return v;
    problems << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(v);
    // -1 marks a value already reported; the priority turns it back into 3 below.
    return -1;
  };
  BuProcess = EnumOr(ranged(u"Mode", asNone, asByRequest, "start mode"), asByRequest, asNone);
  AutoEnd = EnumOr(ranged(u"AutoEnd", iaDelay, iaQuietError, "status window"), iaQuietError, iaDelay);
  const int priority = ranged(u"Priority", 3, 6, "priority");
  ThPr = uint8_t(priority < 0 ? 3 : priority);
  ErrStatus = ini.ReadInteger(sekt, Key(u"ErrorStatus"), 0);

  TSchedule& s = SchedProps;
  s.StepMode = ini.ReadInteger(sekt, Key(u"StepMode"), 0);
  s.NumZyk = ini.ReadInteger(sekt, Key(u"Cycles"), 1);
  // Only StepMode 1 keeps a weekday in the thousands. For the others 2004 becomes a length of 4
  // with FullZyk 0.
  if (s.StepMode != 1) s.NumZyk %= 1000;
  // Undoes the packing of SaveToIni: 3007 is FullZyk 3 (Thursday) and a length of 7 days. Exactly
  // 1000 stays a plain length.
  if (s.NumZyk > 1000) {
    s.FullZyk = s.NumZyk / 1000;
    s.NumZyk %= 1000;
  } else {
    s.FullZyk = 0;
  }
  const int act = ini.ReadInteger(sekt, Key(u"ActCycle"), 1);
  // 1003 is WeekZyk 1 and AktZyk 3, the Wednesday of the second week in a weekly cycle.
  if (act > 1000) {
    s.WeekZyk = act / 1000;
    s.AktZyk = act % 1000;
  } else {
    s.WeekZyk = 0;
    s.AktZyk = act;
  }
  // The raw number is kept so that a mode replaced by smNormal is noticed as a difference below,
  // and so that the message can quote it.
  const int schedMode = ini.ReadInteger(sekt, Key(u"SchedMode"), 0);
  s.SchedMode = EnumOr(schedMode, smIncr2, smNormal);
  s.LastZyk = ini.ReadInteger(sekt, Key(u"LastCycle"), 1000);
  // A cycle of no length would divide by zero where the run finds its step.
  if (s.SchedMode != schedMode || !ScheduleSound(s)) {
    problems << QStringLiteral("alternating schedule (step mode %1, mode %2, cycle %3, step %4)")
                    .arg(s.StepMode)
                    .arg(schedMode)
                    .arg(s.NumZyk)
                    .arg(s.AktZyk);
    // The fields are reset together because their limits depend on each other; StepMode 0 then
    // means no alternation.
    s = TSchedule();
  }

  const int weekDay = ini.ReadInteger(sekt, Key(u"WeekDay"), 127);
  RunIfMissed = (weekDay & 0x100) != 0;
  // SaveToIni adds 0x200 to mark a stored day set. Without that mark an asDailyAt slot runs on all
  // days, so a plain 31 becomes 127, while 0x21F keeps Monday to Friday.
  WeekDay = !(weekDay & 0x200) && BuProcess == asDailyAt ? 127 : weekDay & 0x7F;

  const int64_t today = DateNumber(Date());
  const int64_t lastDate = ReadNumberValue(ini, sekt, Key(u"LastDate"), 0);
  int64_t lastMs = ReadNumberValue(ini, sekt, Key(u"LastTime"), 0);
  LastTime = 0;
  // 693595 is day 1 of TDateTime. WriteTimes stores 0 for a LastTime below 2, so only later dates
  // stand for a real run.
  if (lastDate > 693595) {
    if (lastDate > kDateNumberOf99991231 || lastMs < 0 || lastMs >= kMsPerDay)
      problems << QStringLiteral("time of the last run");
    else
      LastTime = JoinDateTime(lastDate, lastMs);
  }
  // A last run in the future (a clock set back, a damaged value) counts as no run.
  if (LastTime >= JoinDateTime(today + 1, 0)) LastTime = 0;

  const int64_t nextDate = ReadNumberValue(ini, sekt, Key(u"BackupDate"), today);
  int64_t nextMs = ReadNumberValue(ini, sekt, Key(u"BackupTime"), kDefaultBackupTime);
  if (nextMs < 0 || nextMs >= kMsPerDay) {
    problems << QStringLiteral("time of the next run");
    nextMs = kDefaultBackupTime;
  }
  // Only a date beyond the upper limit is reported; one up to 693595 becomes today without a
  // message.
  if (nextDate > kDateNumberOf99991231) problems << QStringLiteral("date of the next run");
  NextTime = JoinDateTime(nextDate > 693595 && nextDate <= kDateNumberOf99991231 ? nextDate : today, nextMs);
  return problems.join(QStringLiteral(", "));
}

namespace {
// Packs the position as LoadFromIni splits it: week 1 and weekday 3 are written as 1003. Both save
// methods use it.
void WriteCycleState(TUnicodeIniFile& ini, const QString& sekt, const TAutoTask& t) {
  ini.WriteInteger(sekt, Key(u"ActCycle"), t.SchedProps.WeekZyk * 1000 + t.SchedProps.AktZyk);
}

void WriteTimes(TUnicodeIniFile& ini, const QString& sekt, const TAutoTask& t) {
  const int64_t lastDate = t.LastTime < 2 ? 0 : DateNumber(t.LastTime);
  ini.WriteString(sekt, Key(u"LastDate"), QString::number(lastDate) + IniDateComment(t.LastTime));
  ini.WriteString(sekt, Key(u"LastTime"), QString::number(MsOfDay(t.LastTime)) + TimeComment(t.LastTime));
  ini.WriteString(sekt, Key(u"BackupDate"), QString::number(DateNumber(t.NextTime)) + IniDateComment(t.NextTime));
  int64_t nextMs = MsOfDay(t.NextTime);
  // A start within the first second of the day is stored as midnight: 500 becomes 0.
  if (nextMs < 1000) nextMs = 0;
  ini.WriteString(sekt, Key(u"BackupTime"), QString::number(nextMs) + TimeComment(t.NextTime));
}

// When the slot starts next as its page tells it: NextTime, or for a day
// already past (a start has not moved it on yet) the first day of its set
// from today on, today only while its time is still ahead.
TDateTime ShownNextTime(const TAutoTask& t) {
  const TDateTime now = Now();
  const TDateTime today = std::floor(now);
  const TDateTime time = t.NextTime - std::floor(t.NextTime);
  // With no weekday set the search below could not find a day, so the planned time is shown as it
  // is.
  if (t.NextTime >= today || (t.WeekDay & 0x7F) == 0) return t.NextTime;
  const bool atTime = t.BuProcess == asDailyAt;
  // Eight days rather than seven: if only Monday is set and today is Monday with its time gone by,
  // d = 0 is refused and d = 7 finds next Monday.
  for (int d = 0; d < 8; ++d)
    if (t.WeekdayInSchedule(today + d) && (d > 0 || !atTime || time > now - today)) return today + d + time;
  return t.NextTime;
}
}  // namespace

void TAutoTask::SaveToIni(TUnicodeIniFile& ini, const QString& sekt) {
  if (TaskPath.isEmpty()) Reset();
  ini.EraseSectionValues(sekt);
  ini.WriteString(sekt, Key(u"Name"), TaskPath);
  // Reset leaves TaskName alone, so a free slot's caption is blanked here.
  ini.WriteString(sekt, Key(u"Caption"), TaskPath.isEmpty() ? QString() : TaskName);
  ini.WriteInteger(sekt, Key(u"Mode"), BuProcess);
  ini.WriteInteger(sekt, Key(u"AutoEnd"), AutoEnd);
  ini.WriteInteger(sekt, Key(u"Priority"), ThPr);
  ini.WriteInteger(sekt, Key(u"ErrorStatus"), ErrStatus);
  ini.WriteInteger(sekt, Key(u"StepMode"), SchedProps.StepMode);
  // The weekday of the full backup goes into the thousands, which leaves NumZyk three digits.
  ini.WriteInteger(sekt, Key(u"Cycles"), SchedProps.FullZyk * 1000 + SchedProps.NumZyk);
  WriteCycleState(ini, sekt, *this);
  ini.WriteInteger(sekt, Key(u"SchedMode"), SchedProps.SchedMode);
  ini.WriteInteger(sekt, Key(u"LastCycle"), SchedProps.LastZyk);
  // WeekDay must stay within 0..127, or the sum would run into the two flags. Monday to Friday
  // with RunIfMissed is 31 + 0x200 + 0x100.
  ini.WriteInteger(sekt, Key(u"WeekDay"), WeekDay + 0x200 + (RunIfMissed ? 0x100 : 0));
  WriteTimes(ini, sekt, *this);
}

// Updates single keys without emptying the section, so the settings stored there stay as they are.
void TAutoTask::SaveScheduleToIni(TUnicodeIniFile& ini, const QString& sekt, int exitCode, bool buSucceeded) {
  ErrStatus = exitCode;
  ini.WriteInteger(sekt, Key(u"ErrorStatus"), ErrStatus);
  // After a failed run the file keeps its old position and times; the fields in memory are not
  // rolled back.
  if (!buSucceeded) return;
  WriteCycleState(ini, sekt, *this);
  ini.WriteInteger(sekt, Key(u"LastCycle"), SchedProps.LastZyk);
  WriteTimes(ini, sekt, *this);
}

bool TAutoTask::WeekdayInSchedule(TDateTime dt) const {
  // Sunday (1) becomes 6 and Monday (2) becomes 0, matching the bits of WeekDay.
  const int mondayBased = (DayOfWeek(dt) + 5) % 7;  // DayOfWeek: 1 Sunday
  return (WeekDay & (1 << mondayBased)) != 0;
}

// A day already past is told as the first of the slot's set from today on.
QString TAutoTask::GetScheduleDesc() const {
  if (TaskPath.isEmpty()) return {};
  const TDateTime next = ShownNextTime(*this);
  const QString time = FormatDateTime(TimeFmtShort, next);
  const int sundayFirst = DayOfWeek(next);
  // LongDayName is given 1 for Monday to 7 for Sunday, so Sunday moves from the front to the end.
  const QString day = LongDayName(sundayFirst == 1 ? 7 : sundayFirst - 1);
  const bool today = std::floor(next) == Date();
  switch (BuProcess) {
    case asLogon: return Tr("On next logon");
    case asDaily: return Tr("Tomorrow on logon");
    case asDailyAt: return today ? Tr("Today at ") + time : TryFormat(Tr("Next %s at %s"), {day, time});
    case asLogoff: return TryFormat(Tr("On logoff not before %s"), {time});
    case asWeekly: return Tr("On first logon on ") + day;
    case asWeekDay: return today ? Tr("Today on next logoff") : Tr("On first logoff on ") + day;
    case asByRequest: return Tr("By request");
    default: return Tr("Deactivated");
  }
}

// Describes the rule rather than the next occurrence: the days come from the whole WeekDay set,
// and NextTime supplies only the time, even if its date is past.
QString TAutoTask::GetScheduleText(const QString& timeFormat) const {
  const QString time = FormatDateTime(timeFormat, NextTime);
  switch (BuProcess) {
    case asLogon: return Tr("Always on logon");
    case asDaily: return Tr("Once per day on logon");
    case asDailyAt: return TryFormat(Tr("At %s on %s"), {time, WeekdaysToText(WeekDay)});
    case asLogoff: return TryFormat(Tr("On logoff not before %s"), {time});
    case asWeekly: return Tr("On first logon on ") + WeekdaysToText(WeekDay);
    case asWeekDay: return Tr("On first logoff on ") + WeekdaysToText(WeekDay);
    case asByRequest: return Tr("By request");
    default: return Tr("Deactivated");
  }
}

QString TAutoTask::GetScheduleInfo() const {
  const TSchedule& s = SchedProps;
  if (s.StepMode == 0) return Tr("No schedule configured!");
  const QString crlf = QStringLiteral("\r\n");
  QString text = Tr("Mode: ") + ModeText(s.SchedMode) + crlf;
  if (s.SchedMode != smNormal && IsWeeklyCycle(s)) {
    int k = s.NumZyk / 7;
    // Two full backups per cycle halve the distance between them: 28 days with smDiff2 are 4
    // weeks, so k is 2. With 7 days k becomes 0, and the ordinal is left out as for 1.
    if (IsDoubleFull(s.SchedMode)) k /= 2;
    const QString fullDay = Tr("each ") + (k > 1 ? OrdinalText(k) : QString()) + LongDayName(s.FullZyk + 1);
    QString step = ShortDayName(s.AktZyk);
    // WeekZyk counts from 0 but is shown from 1; a one-week cycle needs no week at all.
    if (s.NumZyk > 7) step += QStringLiteral(", ") + OrdinalText(s.WeekZyk + 1) + Tr("week");
    text += TryFormat(Tr("Daily - %u-week cycle") + crlf + Tr("Full on %s"), {s.NumZyk / 7, fullDay}) + crlf;
    text += TryFormat(Tr("Current step: %s"), {step});
    return text;
  }
  // StepMode 1 also arrives here, with smNormal or a length that is not whole weeks, and takes the
  // last pattern, which counts days.
  QString pattern;
  if (s.StepMode == 2)
    pattern = Tr("Daily - weekly change (%s weeks)") + crlf + Tr("Current step: %sweek");
  else if (s.StepMode == 3)
    pattern = Tr("Weekly change (%s weeks)") + crlf + Tr("Current step: %sweek");
  else
    pattern = Tr("Daily change (%s days)") + crlf + Tr("Current step: %sday");
  // Two full backups show the cycle as two halves: NumZyk 12 with smDiff2 gives "2x6".
  const QString count =
      IsDoubleFull(s.SchedMode) ? QStringLiteral("2x") + QString::number(s.NumZyk / 2) : QString::number(s.NumZyk);
  return text + TryFormat(pattern, {count, OrdinalText(s.AktZyk)});
}

QString TAutoTask::GetAltSchedDesc() const {
  const TSchedule& s = SchedProps;
  if (s.StepMode < 1) return {};
  // Indexed by StepMode - 1, and kModes by SchedMode, so both tables must keep the order of those
  // values. StepMode 2, NumZyk 12 and smDiff2 give "DW12-D2".
  static const char16_t* const kSteps[] = {u"D", u"DW", u"W"};
  static const char16_t* const kModes[] = {u"", u"D", u"I", u"D2", u"I2"};
  QString code = s.StepMode <= 3 ? QString::fromUtf16(kSteps[s.StepMode - 1]) : QString();
  code += QString::number(s.NumZyk);
  if (s.SchedMode != smNormal && s.SchedMode <= smIncr2) code += u'-' + QString::fromUtf16(kModes[s.SchedMode]);
  return code;
}
