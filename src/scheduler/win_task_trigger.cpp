/*
 * Presents the triggers and actions of a task definition as objects that read and write their
 * entry in place, found through the definition and an index. An item is right only while its index
 * matches the entry's position, so the lists add and remove in both places together. Type numbers
 * of the definition are mapped to the program's enums. A trigger caches its type to decide which
 * of the type-bound properties apply: for the others, reading gives 0, false or an empty text and
 * writing does nothing. A trigger can also describe its schedule as translated text.
 */
#include "scheduler/win_task_trigger.h"

#include <algorithm>

#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "scheduler/task_error.h"

namespace {

// Indexed by TWinTaskTriggerType. The first ten values equal their index; 10 is not used, so the
// last two are one higher than theirs.
constexpr int kTriggerNumbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};


}  // namespace

int TriggerTypeNumber(TWinTaskTriggerType type) { return kTriggerNumbers[type]; }

// Numbers without a type of their own, negative ones included, become ttCustom, so the result can
// always index the type texts. The number in the definition is not changed by reading it.
TWinTaskTriggerType TriggerTypeOfNumber(int number) {
  if (number >= 0 && number <= 9) return TWinTaskTriggerType(number);
  return number == kTriggerSessionStateChange ? ttSessionStateChange : ttCustom;
}

int ActionTypeNumber(TWinTaskActionType type) {
  // In the order of TWinTaskActionType, as are the text and element tables further down; a new
  // type needs an entry in each.
  static constexpr int kNumbers[] = {kActionExec, kActionComHandler, kActionMail, kActionMessage};
  return kNumbers[type];
}

TWinTaskActionType ActionTypeOfNumber(int number) {
  switch (number) {
    case kActionComHandler:
      return taCom;
    case kActionMail:
      return taMail;
    case kActionMessage:
      return taMessage;
    // An unknown number also reads as taExec, but Exec() tests the stored number and still refuses
    // it.
    default:
      return taExec;
  }
}

// ---- TWinTaskTrigger

TWinTaskTrigger::TWinTaskTrigger(TTaskDefinition& def, int index) : def_(&def), index_(index) {
  SetTaskTrigger(index);
}

void TWinTaskTrigger::SetTaskTrigger(int index) {
  // Set before T() is used below, which reads the entry at this index.
  index_ = index;
  type_ = TriggerTypeOfNumber(T().Type);
  // The date itself is dropped; the call is made for UseTimeZone, which the setters of the start
  // and end time pass on when they write, so an edited time keeps the form of the start read here.
  IsoTextToDateTime(T().StartBoundary, UseTimeZone);
}

void TWinTaskTrigger::SetToDefault(const QString& userId) {
  // Uses the UseTimeZone the constructor found, so it belongs after SetTaskTrigger.
  SetStartTime(Now());
  SetLogonUserId(userId);
}

// Tests the type cached by SetTaskTrigger, not the number in the definition.
bool TWinTaskTrigger::Is(std::initializer_list<TWinTaskTriggerType> types) const {
  return std::find(types.begin(), types.end(), type_) != types.end();
}

TDateTime TWinTaskTrigger::StartTime() const { return IsoTextToDate(T().StartBoundary); }
void TWinTaskTrigger::SetStartTime(TDateTime value) { T().StartBoundary = DateTimeToIsoText(value, UseTimeZone); }
TDateTime TWinTaskTrigger::EndTime() const { return IsoTextToDate(T().EndBoundary); }
void TWinTaskTrigger::SetEndTime(TDateTime value) { T().EndBoundary = DateTimeToIsoText(value, UseTimeZone); }
bool TWinTaskTrigger::Enabled() const { return T().Enabled; }
void TWinTaskTrigger::SetEnabled(bool value) { T().Enabled = value; }
QString TWinTaskTrigger::Id() const { return T().Id; }
void TWinTaskTrigger::SetId(const QString& value) { T().Id = value; }
uint32_t TWinTaskTrigger::ExecutionTimeLimit() const { return DurationSeconds(T().ExecutionTimeLimit); }
void TWinTaskTrigger::SetExecutionTimeLimit(uint32_t value) { T().ExecutionTimeLimit = SecondsToIsoDuration(value); }
uint32_t TWinTaskTrigger::Interval() const { return DurationSeconds(T().RepetitionInterval); }
void TWinTaskTrigger::SetInterval(uint32_t value) { T().RepetitionInterval = SecondsToIsoDuration(value); }
uint32_t TWinTaskTrigger::Duration() const { return DurationSeconds(T().RepetitionDuration); }
void TWinTaskTrigger::SetDuration(uint32_t value) { T().RepetitionDuration = SecondsToIsoDuration(value); }
bool TWinTaskTrigger::StopAtDurationEnd() const { return T().StopAtDurationEnd; }
void TWinTaskTrigger::SetStopAtDurationEnd(bool value) { T().StopAtDurationEnd = value; }

// Delay and RandomDelay are separate fields for separate types: this one for event, boot and logon
// triggers, the other for the time and calendar ones. No type has both.
uint32_t TWinTaskTrigger::Delay() const { return Is({ttEvent, ttBoot, ttLogon}) ? DurationSeconds(T().Delay) : 0; }
void TWinTaskTrigger::SetDelay(uint32_t value) {
  if (Is({ttEvent, ttBoot, ttLogon})) T().Delay = SecondsToIsoDuration(value);
}

uint32_t TWinTaskTrigger::RandomDelay() const {
  return Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow}) ? DurationSeconds(T().RandomDelay) : 0;
}
void TWinTaskTrigger::SetRandomDelay(uint32_t value) {
  if (Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow})) T().RandomDelay = SecondsToIsoDuration(value);
}

int16_t TWinTaskTrigger::DaysInterval() const { return type_ == ttDaily ? int16_t(T().DaysInterval) : 0; }
void TWinTaskTrigger::SetDaysInterval(int16_t value) {
  // An interval of 0 or less is ignored and the old one stays.
  if (type_ == ttDaily && value > 0) T().DaysInterval = value;
}

// One bit per day.
int TWinTaskTrigger::DaysOfWeek() const { return Is({ttWeekly, ttMonthlyDow}) ? T().DaysOfWeek & 0xFFFF : 0; }
void TWinTaskTrigger::SetDaysOfWeek(int value) {
  // 127 is 1+2+4+8+16+32+64, all seven days. 0 would be no day and is refused, which leaves the
  // old days in place.
  if (Is({ttWeekly, ttMonthlyDow}) && value >= 1 && value <= 127) T().DaysOfWeek = value;
}

int TWinTaskTrigger::WeeksInterval() const { return type_ == ttWeekly ? T().WeeksInterval : 0; }
void TWinTaskTrigger::SetWeeksInterval(int value) {
  if (type_ == ttWeekly && value > 0) T().WeeksInterval = value;
}

int TWinTaskTrigger::WeeksOfMonth() const { return type_ == ttMonthlyDow ? T().WeeksOfMonth : 0; }
void TWinTaskTrigger::SetWeeksOfMonth(int value) {
  // Five bits, so 31 sets them all. The whole mask is replaced, unlike in SetDaysOfMonth, which
  // carries the bit for the last day over.
  if (type_ == ttMonthlyDow && value >= 1 && value <= 31) T().WeeksOfMonth = value;
}

bool TWinTaskTrigger::RunOnLastWeekOfMonth() const {
  return type_ == ttMonthlyDow && (T().WeeksOfMonth & kLastWeekOfMonthBit);
}
void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool value) {
  if (type_ != ttMonthlyDow) return;
  // Changes the one bit and leaves the other weeks as they are.
  T().WeeksOfMonth = value ? T().WeeksOfMonth | kLastWeekOfMonthBit : T().WeeksOfMonth & ~kLastWeekOfMonthBit;
}

int32_t TWinTaskTrigger::DaysOfMonth() const { return type_ == ttMonthly ? int32_t(T().DaysOfMonth) : 0; }
void TWinTaskTrigger::SetDaysOfMonth(int32_t value) {
  // The bit for the last day belongs to SetRunOnLastDayOfMonth; it is taken from the old mask and
  // put back, so setting the days cannot lose it.
  const uint32_t last = T().DaysOfMonth & kLastDayOfMonthBit;
  // No day at all is refused, "Last" alone is not.
  if (type_ == ttMonthly && (value > 0 || (value == 0 && last))) T().DaysOfMonth = uint32_t(value) | last;
}

bool TWinTaskTrigger::RunOnLastDayOfMonth() const {
  return type_ == ttMonthly && (T().DaysOfMonth & kLastDayOfMonthBit);
}
void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool value) {
  if (type_ != ttMonthly) return;
  // Sets or clears the one bit; the numbered days stay.
  T().DaysOfMonth = value ? T().DaysOfMonth | kLastDayOfMonthBit : T().DaysOfMonth & ~kLastDayOfMonthBit;
}

int TWinTaskTrigger::MonthsOfYear() const { return Is({ttMonthly, ttMonthlyDow}) ? T().MonthsOfYear : 0; }
void TWinTaskTrigger::SetMonthsOfYear(int value) {
  // Twelve bits, one per month: 4095 is 2^12 - 1, the whole year. 0 is refused, as a trigger
  // without a month would have no date to run on.
  if (Is({ttMonthly, ttMonthlyDow}) && value >= 1 && value <= 4095) T().MonthsOfYear = value;
}

QString TWinTaskTrigger::LogonUserId() const { return type_ == ttLogon ? T().UserId : QString(); }
void TWinTaskTrigger::SetLogonUserId(const QString& value) {
  if (type_ == ttLogon) T().UserId = value;
}

QString TWinTaskTrigger::Subscription() const { return type_ == ttEvent ? T().Subscription : QString(); }
void TWinTaskTrigger::SetSubscription(const QString& value) {
  if (type_ == ttEvent) T().Subscription = value;
}

// Reads the number in the definition each time, where the property checks use the cached type_.
TWinTaskTriggerType TWinTaskTrigger::TriggerType() const { return TriggerTypeOfNumber(T().Type); }

QString TWinTaskTrigger::TriggerTypeAsString() const {
  // Both monthly types share one text, so the text does not tell them apart.
  static const char* const kTexts[] = {N_("On an event"),
                                       N_("One time"),
                                       N_("Daily"),
                                       N_("Weekly"),
                                       N_("Monthly"),
                                       N_("Monthly"),
                                       N_("On idle"),
                                       N_("On task creation/modification"),
                                       N_("At startup"),
                                       N_("At log on"),
                                       N_("On session state change"),
                                       N_("Custom trigger")};
  return Tr(kTexts[TriggerType()]);
}

QString TWinTaskTrigger::TriggerString(const TTaskTextFormats& formats) const {
  const TDateTime start = StartTime();
  // Made once here, as most of the cases below use the time, the date or both.
  const QString t = TimeToShortText(start, formats), d = FormatDateTime(formats.ShortDate, start);
  // For triggers that need no start time. A TDateTime counts days, so a value below 1 holds no
  // date and the addition is left out.
  const auto starting = [&]() {
    return start >= 1 ? TryFormatTask(Tr(", starting at %0:s on %1:s"), {t, d}) : QString();
  };
  const TTaskTrigger& trigger = T();
  // Switches on the stored number, so a type without a case here, such as a session state change,
  // ends as "Unknown". The numbered placeholders let a translation put the parts in another order.
  switch (trigger.Type) {
    case kTriggerEvent:
      return Tr("On an event") + starting();
    case kTriggerTime:
      return TryFormatTask(Tr("At %0:s on %1:s"), {t, d});
    case kTriggerDaily: {
      // An interval of 0, as well as 1, reads as every day; 3 gives "every 3 days".
      QString text = trigger.DaysInterval <= 1 ? TryFormatTask(Tr("At %s every day"), {t})
                                               : TryFormatTask(Tr("At %0:s every %1:u days"), {t, trigger.DaysInterval});
      // An interval of 0 seconds means no repetition.
      if (Interval() != 0) text += RepetitionToText(Interval(), Duration());
      return text;
    }
    case kTriggerWeekly:
      // As with days, 0 and 1 both read as every week.
      if (trigger.WeeksInterval <= 1)
        return TryFormatTask(Tr("At %0:s every %1:s of every week, starting %2:s"),
                             {t, DaysOfWeekToText(trigger.DaysOfWeek, formats), d});
      return TryFormatTask(Tr("At %0:s every %1:s of every %2:u weeks, starting %3:s"),
                           {t, DaysOfWeekToText(trigger.DaysOfWeek, formats), trigger.WeeksInterval, d});
    case kTriggerMonthly:
      return TryFormatTask(Tr("At %0:s on %1:s of %2:s, starting %3:s"),
                           {t, DaysOfMonthToText(trigger.DaysOfMonth),
                            MonthsOfYearToText(trigger.MonthsOfYear, formats), d});
    case kTriggerMonthlyDow:
      return TryFormatTask(Tr("Runs on the %0:s %1:s, each %2:s starting %3:s"),
                           {WeeksOfMonthToText(trigger.WeeksOfMonth), DaysOfWeekToText(trigger.DaysOfWeek, formats),
                            MonthsOfYearToText(trigger.MonthsOfYear, formats), d});
    case kTriggerIdle:
      return Tr("When computer is idle");
    case kTriggerRegistration:
      return Tr("When task is created or modified");
    case kTriggerBoot:
      return Tr("At system startup") + starting();
    case kTriggerLogon:
      // An empty user id means that the logon of any user fires the trigger.
      return (trigger.UserId.isEmpty() ? Tr("At logon of any user")
                                       : TryFormatTask(Tr("At logon of %s"), {trigger.UserId})) +
             starting();
    default:
      return Tr("Unknown");
  }
}

// ---- TWinTaskTriggers

TWinTaskTrigger* TWinTaskTriggers::New(TWinTaskTriggerType type) {
  TTaskTrigger trigger;
  trigger.Type = TriggerTypeNumber(type);
  // The entry has to exist before Add, since the item's constructor reads its type and start from
  // it.
  def_->Triggers.push_back(trigger);
  return Add(int(def_->Triggers.size()) - 1);
}

// Makes the item for an entry already in the definition, which is how Refresh uses it. The pointer
// returned stays good while the list grows, because the item is held by unique_ptr; removing the
// item ends it.
TWinTaskTrigger* TWinTaskTriggers::Add(int index) {
  // The item gets the index rather than the entry's address, as adding entries may move them in
  // memory.
  items_.push_back(std::make_unique<TWinTaskTrigger>(*def_, index));
  return items_.back().get();
}

// Empties the definition as well, so the triggers themselves are lost, not just their items.
void TWinTaskTriggers::ClearAll() {
  def_->Triggers.clear();
  items_.clear();
}

// The index must be in range; DeleteTrigger checks it. Removing 1 of 0, 1, 2, 3 leaves items with
// 0, 2, 3, which the loop turns into 0, 1, 2. Without that they would read and write their
// neighbour's entry, and the last one would reach past the end.
void TWinTaskTriggers::Remove(int index) {
  def_->Triggers.erase(def_->Triggers.begin() + index);
  items_.erase(items_.begin() + index);
  // Items after it now stand one place lower in the definition.
  for (auto& item : items_)
    if (item->index_ > index) --item->index_;
}

// ---- TWinTaskAction

TWinTaskAction::TWinTaskAction(TTaskDefinition& def, int index) : def_(&def), index_(index) { SetTaskAction(index); }

void TWinTaskAction::SetTaskAction(int index) {
  index_ = index;
  // Reads the entry at the index just set, so the order matters.
  type_ = ActionTypeOfNumber(A().Type);
}

TWinTaskActionType TWinTaskAction::ActionType() const { return ActionTypeOfNumber(A().Type); }

QString TWinTaskAction::ActionTypeAsString() const {
  static const char* const kTexts[] = {N_("Start a program"), N_("File handler"), N_("Send an email"),
                                       N_("Display a message")};
  return Tr(kTexts[ActionType()]);
}

QString TWinTaskAction::Id() const { return A().Id; }
void TWinTaskAction::SetId(const QString& value) { A().Id = value; }

// The program's path, arguments and folder are all reached through here, so each of their getters
// and setters throws for an action of another type. The reference leads into the definition, so
// assigning to it changes the task.
TTaskAction& TWinTaskAction::Exec() const {
  TTaskAction& a = A();
  if (a.Type != kActionExec)
    throw ETaskSchedulerError(kErrNoInterface, Tr("The action does not start a program."));
  return a;
}

QString TWinTaskAction::ExecPath() const {
  const QString& path = Exec().Path;
  // "/opt/my app/run" in quotes gives the path without them. For ""x" the text is empty, and the
  // four characters are cut to the two in the middle, "x with its leading quote.
  const QString dequoted = AnsiDequotedStr(path, u'"');
  // A path such as ""x" dequotes to nothing: then the text inside the outer quotes.
  if (dequoted.isEmpty() && path.size() > 2 && path.startsWith(u'"') && path.endsWith(u'"'))
    return path.mid(1, path.size() - 2);
  return dequoted;
}
// Stored as given: a path with spaces gets no quotes here.
void TWinTaskAction::SetExecPath(const QString& value) { Exec().Path = value; }
QString TWinTaskAction::Arguments() const { return Exec().Arguments; }
void TWinTaskAction::SetArguments(const QString& value) { Exec().Arguments = value; }
QString TWinTaskAction::WorkingDirectory() const { return Exec().WorkingDirectory; }
void TWinTaskAction::SetWorkingDirectory(const QString& value) { Exec().WorkingDirectory = value; }

// ---- TWinTaskActions

TWinTaskAction* TWinTaskActions::New(TWinTaskActionType type) {
  static const char* const kElements[] = {"Exec", "ComHandler", "SendEmail", "ShowMessage"};
  TTaskAction action;
  action.Type = ActionTypeNumber(type);
  // An action that starts no program is kept as a raw XML element, so it needs its name and
  // namespace from the beginning. An exec action has fields of its own and leaves Raw unset.
  if (type != taExec) {
    action.Raw.NamespaceUri = QString::fromLatin1(kTaskXmlNamespace);
    action.Raw.Name = QLatin1String(kElements[type]);
  }
  // Added before the item, whose constructor looks the entry up.
  def_->Actions.push_back(action);
  return Add(int(def_->Actions.size()) - 1);
}

TWinTaskAction* TWinTaskActions::Add(int index) {
  items_.push_back(std::make_unique<TWinTaskAction>(*def_, index));
  return items_.back().get();
}

// Drops the actions from the definition together with their items.
void TWinTaskActions::ClearAll() {
  def_->Actions.clear();
  items_.clear();
}

void TWinTaskActions::Remove(int index) {
  def_->Actions.erase(def_->Actions.begin() + index);
  items_.erase(items_.begin() + index);
  // Keeps the later items on their own entries, which have moved down by one.
  for (auto& item : items_)
    if (item->index_ > index) --item->index_;
}
