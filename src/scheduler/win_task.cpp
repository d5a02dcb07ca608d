/*
 * Gives a task definition the program's types and units: durations kept as ISO texts are read as
 * seconds, minutes or hours, and stored numbers as enum values. The settings objects write
 * straight into the definition TWinTask owns, while its trigger and action lists hold one item per
 * entry, at the same position. Refresh has to fill those lists before existing entries can be
 * searched or deleted. Replacing the definition from XML refreshes them too.
 */
#include "scheduler/win_task.h"

#include "foundation/translation.h"
#include "scheduler/task_error.h"
#include "scheduler/task_xml.h"

TWinTaskCompatibility DefaultCompatibility() { return tcWin10; }

// ---- TWinTaskIdleSettings

uint32_t TWinTaskIdleSettings::IdleDuration() const { return DurationSeconds(idle_->Duration); }
void TWinTaskIdleSettings::SetIdleDuration(uint32_t value) { idle_->Duration = SecondsToIsoDuration(value); }
uint32_t TWinTaskIdleSettings::WaitTimeout() const { return DurationSeconds(idle_->WaitTimeout); }
void TWinTaskIdleSettings::SetWaitTimeout(uint32_t value) { idle_->WaitTimeout = SecondsToIsoDuration(value); }

// ---- TWinTaskSettings

TWinTaskCompatibility TWinTaskSettings::Compatibility() const {
  return s_->Compatibility >= tcAT && s_->Compatibility <= tcWin7 ? TWinTaskCompatibility(s_->Compatibility) : tcWin10;
}

int TWinTaskSettings::DeleteExpiredTaskAfter() const {
  if (s_->DeleteExpiredTaskAfter.isEmpty()) return -1;
  // Rounds down to whole hours: PT90M is 5400 seconds and gives 1. The cap is applied in 64 bits,
  // before the cast to int could overflow.
  return int(std::min<int64_t>(IsoDurationToSeconds(s_->DeleteExpiredTaskAfter) / 3600, INT_MAX));
}

void TWinTaskSettings::SetDeleteExpiredTaskAfter(int hours) {
  // Zero needs a text of its own, because an empty one reads back as -1.
  if (hours < 0)
    s_->DeleteExpiredTaskAfter.clear();
  else if (hours == 0)
    s_->DeleteExpiredTaskAfter = QStringLiteral("PT0S");
  else
    s_->DeleteExpiredTaskAfter = SecondsToIsoDuration(int64_t(hours) * 3600);
}

uint32_t TWinTaskSettings::ExecutionTimeLimit() const { return DurationSeconds(s_->ExecutionTimeLimit) / 3600; }

void TWinTaskSettings::SetExecutionTimeLimit(uint32_t hours) {
  // No limit is "PT0S": an empty text would mean the service's default of 72 hours.
  s_->ExecutionTimeLimit = hours == 0 ? QStringLiteral("PT0S") : SecondsToIsoDuration(int64_t(hours) * 3600);
}

TMultipleInstances TWinTaskSettings::MultipleInstances() const {
  return s_->MultipleInstances >= miParallel && s_->MultipleInstances <= miStopExisting
             ? TMultipleInstances(s_->MultipleInstances)
             : miParallel;
}

TThreadPriority TWinTaskSettings::Priority() const {
  switch (s_->Priority) {
    case 0:
      return tpTimeCritical;
    case 1:
      return tpHighest;
    case 2:
    case 3:
      return tpHigher;
    case 7:
    case 8:
      return tpLower;
    case 9:
      return tpLowest;
    case 10:
      return tpIdle;
    default:
      return tpNormal;
  }
}

void TWinTaskSettings::SetPriority(TThreadPriority value) {
  // Where several numbers share a level, one stands for it: a stored 8 reads as tpLower, which is
  // written as 7.
  static constexpr int kNumbers[] = {10, 9, 7, 5, 3, 1, 0};  // tpIdle .. tpTimeCritical
  s_->Priority = kNumbers[value];
}

uint32_t TWinTaskSettings::RestartInterval() const { return DurationSeconds(s_->RestartInterval) / 60; }

void TWinTaskSettings::SetRestartInterval(uint32_t minutes) {
  // Widened first, since 32 bits would wrap above 71582788 minutes.
  s_->RestartInterval = SecondsToIsoDuration(int64_t(minutes) * 60);
}

// ---- TWinTask

TWinTask::TWinTask(TTaskDefinition definition)
    : def_(std::move(definition)), settings_(def_.Settings), triggers_(def_), actions_(def_) {}

// The items are made anew, so pointers taken earlier from GetTrigger or GetAction must not be used
// afterwards.
void TWinTask::Refresh() {
  triggers_.Clear();
  actions_.Clear();
  for (int i = 0; i < int(def_.Triggers.size()); ++i) triggers_.Add(i);
  for (int i = 0; i < int(def_.Actions.size()); ++i) actions_.Add(i);
}

TWinTaskAction* TWinTask::NewAction(TWinTaskActionType type) {
  TWinTaskAction* action = actions_.New(type);
  selectedAction_ = action->Index();
  return action;
}

bool TWinTask::DeleteAction(int index) {
  // Remove erases without a range check, so the index is tested here.
  if (index >= 0 && index < actions_.Count()) actions_.Remove(index);
  return true;
}

TWinTaskTrigger* TWinTask::NewTrigger(TWinTaskTriggerType type) {
  TWinTaskTrigger* trigger = triggers_.New(type);
  // Only a logon trigger keeps the user id; SetLogonUserId ignores it for other types.
  trigger->SetToDefault(def_.Principal.UserId);
  return trigger;
}

bool TWinTask::DeleteTrigger(int index) {
  if (index >= 0 && index < triggers_.Count()) triggers_.Remove(index);
  return true;
}

int TWinTask::IndexOfApp(const QString& appFilter) {
  selectedAction_ = -1;
  if (appFilter.isEmpty()) return -1;
  for (int i = 0; i < actions_.Count(); ++i) {
    // ExecPath throws for an action of another type, so those are passed over first.
    if (def_.Actions[i].Type != kActionExec) continue;
    const QString path = actions_.Items(i)->ExecPath();
    // Without a slash lastIndexOf gives -1 and the name is the whole path; in /usr/bin/vim the
    // last slash is at 8, which leaves vim.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (QString::compare(name, appFilter, Qt::CaseInsensitive) == 0) {
      selectedAction_ = i;
      break;
    }
  }
  return selectedAction_;
}

int TWinTask::IndexOfNextExecAction(int fromIndex) {
  selectedAction_ = -1;
  // A negative start counts as 0. Passing the last result plus 1 walks through the exec actions.
  for (int i = std::max(fromIndex, 0); i < actions_.Count(); ++i)
    if (def_.Actions[i].Type == kActionExec) {
      selectedAction_ = i;
      break;
    }
  return selectedAction_;
}

TLogonType TWinTask::LogonType() const {
  const int t = def_.Principal.LogonType;
  return t >= ltNone && t <= ltTokenPassword ? TLogonType(t) : ltNone;
}

QString TWinTask::XmlText() const {
  QString xml, error;
  if (!WriteTaskXml(def_, xml, error)) throw ETaskSchedulerError(kErrMalformedXml, error);
  return xml;
}

void TWinTask::SetXmlText(const QString& xml) {
  TTaskDefinition def;
  QString error;
  // Parsed into a local, so that a failure throws before def_ is touched.
  if (!ReadTaskXml(xml, def, error)) throw ETaskSchedulerError(kErrMalformedXml, error);
  // Assigned in place: settings_ points into def_, so the object itself has to stay.
  def_ = def;
  Refresh();
}

QString TWinTask::CompatibilityAsString() const {
  static const char* const kTexts[] = {N_("deprecated"), N_("Windows XP"), N_("Windows Vista"), N_("Windows 7"),
                                       N_("Windows 10")};
  return Tr(kTexts[settings_.Compatibility()]);
}
