#pragma once
// A scheduled task as plain data: what the service keeps of one task, as its
// XML file holds it. Times and durations stay the service's texts
// ("2025-03-01T14:30:00", "PT15M"); enumerations keep the service's numbers.
// Member defaults are those of a new task. A value type: copy freely.
#include <QString>
#include <cstdint>
#include <vector>

// The namespace of the service's task documents.
inline constexpr char kTaskXmlNamespace[] = "http://schemas.microsoft.com/windows/2004/02/mit/task";

// An element kept as read, for trigger and action kinds we do not model and
// for child elements a known kind has beyond the ones we model.
struct TXmlAttribute {
  QString NamespaceUri;
  QString Name;  // local name
  QString Value;

  bool operator==(const TXmlAttribute&) const = default;
};

struct TXmlElement {
  QString NamespaceUri;
  QString Name;  // local name
  std::vector<TXmlAttribute> Attributes;
  QString Text;                              // character data, when the element has no children
  std::vector<TXmlElement> Children;

  bool operator==(const TXmlElement&) const = default;
};

struct TTaskRegistrationInfo {
  QString Author;
  QString Description;
  QString Documentation;
  QString Date;  // service text, no zone when we write it
  QString Uri;
  QString Source;
  QString Version;

  bool operator==(const TTaskRegistrationInfo&) const = default;
};

struct TTaskPrincipal {
  QString Id = QStringLiteral("Author");
  QString UserId;
  QString GroupId;
  QString DisplayName;
  int LogonType = 3;  // 0 none, 1 password, 2 S4U, 3 token, 4 group, 5 service, 6 token or password
  int RunLevel = 0;   // 0 least privilege, 1 highest

  bool operator==(const TTaskPrincipal&) const = default;
};

struct TTaskIdleSettings {
  QString Duration = QStringLiteral("PT10M");
  QString WaitTimeout = QStringLiteral("PT1H");
  bool StopOnIdleEnd = true;
  bool RestartOnIdle = false;

  bool operator==(const TTaskIdleSettings&) const = default;
};

struct TTaskDefSettings {
  bool AllowDemandStart = true;
  bool AllowHardTerminate = true;
  int Compatibility = 2;  // 0 AT .. 4 Windows 10; stored as the version "1.<n>" of the document
  QString DeleteExpiredTaskAfter;
  bool DisallowStartIfOnBatteries = true;
  bool StopIfGoingOnBatteries = true;
  QString ExecutionTimeLimit = QStringLiteral("PT72H");  // "PT0S": no limit
  bool Hidden = false;
  int MultipleInstances = 2;  // 0 parallel, 1 queue, 2 ignore new, 3 stop existing
  int Priority = 7;           // 0 highest .. 10 lowest
  int RestartCount = 0;
  QString RestartInterval;
  bool StartWhenAvailable = false;
  bool RunOnlyIfIdle = false;
  bool RunOnlyIfNetworkAvailable = false;
  bool WakeToRun = false;
  bool Enabled = true;
  TTaskIdleSettings Idle;
  std::vector<TXmlElement> Extra;

  bool operator==(const TTaskDefSettings&) const = default;
};

// Service numbers of the trigger kinds.
enum : int {
  kTriggerEvent = 0,
  kTriggerTime = 1,
  kTriggerDaily = 2,
  kTriggerWeekly = 3,
  kTriggerMonthly = 4,
  kTriggerMonthlyDow = 5,
  kTriggerIdle = 6,
  kTriggerRegistration = 7,
  kTriggerBoot = 8,
  kTriggerLogon = 9,
  kTriggerSessionStateChange = 11,
  kTriggerCustom = 12,
};

// Bits of the masks that stand for "last".
inline constexpr uint32_t kLastDayOfMonthBit = 0x80000000u;  // days of the month, bit 31
inline constexpr int kLastWeekOfMonthBit = 0x10;             // weeks of the month, bit 4

struct TTaskTrigger {
  int Type = kTriggerTime;
  QString Id;
  QString StartBoundary;
  QString EndBoundary;
  bool Enabled = true;
  QString ExecutionTimeLimit;
  QString RepetitionInterval;
  QString RepetitionDuration;
  bool StopAtDurationEnd = false;
  QString Delay;        // event, registration, boot, logon, session state
  QString RandomDelay;  // time and calendar kinds
  int DaysInterval = 1;
  int WeeksInterval = 1;
  int DaysOfWeek = 0;         // bit 0 Sunday .. bit 6 Saturday
  int WeeksOfMonth = 0;       // bit 0 first .. bit 3 fourth, bit 4 last
  uint32_t DaysOfMonth = 0;   // bit 0 day 1 .. bit 30 day 31, bit 31 last
  int MonthsOfYear = 0;       // bit 0 January .. bit 11 December
  QString UserId;             // logon and session state
  QString Subscription;       // event
  std::vector<TXmlElement> Extra;   // children of a known kind we do not model
  TXmlElement Raw;            // the whole element of a kind we do not know (Type kTriggerCustom)

  bool operator==(const TTaskTrigger&) const = default;
};

// Service numbers of the action kinds.
enum : int { kActionExec = 0, kActionComHandler = 5, kActionMail = 6, kActionMessage = 7, kActionUnknown = 99 };

struct TTaskAction {
  int Type = kActionExec;
  QString Id;
  QString Path;  // exec: the command as written, quotes included
  QString Arguments;
  QString WorkingDirectory;
  TXmlElement Raw;  // every other kind: the whole element as read

  bool operator==(const TTaskAction&) const = default;
};

struct TTaskDefinition {
  TTaskRegistrationInfo RegistrationInfo;
  TTaskPrincipal Principal;
  TTaskDefSettings Settings;
  QString Data;  // the free user data text
  std::vector<TTaskTrigger> Triggers;
  QString ActionsContext = QStringLiteral("Author");
  std::vector<TTaskAction> Actions;

  bool operator==(const TTaskDefinition&) const = default;
};
