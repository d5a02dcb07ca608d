#pragma once
// Logon sessions as systemd-logind keeps them. A session's identifier
// (logind's session id, "3" or "c2") takes the place of the logon LUID.
// Nothing raises; any thread.
#include <QList>
#include <QString>
#include <QStringList>

// Logon types as the rest of the program knows them.
enum : int {
  LogonTypeUnknown = 0,
  LogonTypeInteractive = 2,        // a local desktop or console session
  LogonTypeBatch = 4,              // a session without terminal or display (cron, timers)
  LogonTypeRemoteInteractive = 10, // an ssh or remote desktop session
};

struct TSessionData {
  QString UserLuid;   // logind session id
  QString UserName;
  QString Domain;     // no domains in logind: empty
  int LogonType = LogonTypeUnknown;
  double LogonTime = 0;  // TDateTime, local time
};
using TSessionList = QList<TSessionData>;
using TLuidArray = QStringList;

// The session of this process when it is an active interactive one.
bool GetCurrentSession(TSessionData& data);
// Its logon time, or the current local time when there is none.
double GetSessionLogonTime();
// The distinct sessions of all processes but ExcludePid (from their cgroups
// in /proc); 0 or a Windows code.
int GetProcessLogonIds(long long excludePid, TLuidArray& ids);
// The interactive sessions (2 or 10) in which other processes than ours run,
// in logind's order; false when logind cannot be asked.
bool GetSessionsWithProcesses(TSessionList& list);
// Their number, -1 when they cannot be counted.
int CountActiveSessions();
// The logon type of the first session of UserName (case ignored); 0 when none.
int GetUserLogonType(const QString& userName);
bool IsBatchLogon(const QString& userName);
