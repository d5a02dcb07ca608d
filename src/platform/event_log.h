#pragma once
// Entries in the system log (syslog(3), which journald also receives), with
// the source as identifier ("Vaultkeep"). Any thread.
#include <QString>
#include <QStringList>
#include <functional>

// Event types as the callers pass them.
enum : unsigned short {
  EVENTLOG_ERROR_TYPE = 1,
  EVENTLOG_WARNING_TYPE = 2,
  EVENTLOG_INFORMATION_TYPE = 4,
  EVENTLOG_AUDIT_SUCCESS = 8,
  EVENTLOG_AUDIT_FAILURE = 16,
};

// Writes one entry: the strings joined by blanks (CR LF as LF), or
// "Event 0x%.8X" when there are none. Returns 0; an empty source writes nothing (also 0).
int WriteEventLog(const QString& source, unsigned short eventType, unsigned short category, unsigned eventId,
                  const QStringList& strings);
// True when the system log can be reached and Source is not empty.
bool IsEventSourceRegistered(const QString& source);

// Where entries go: syslog by default; tests capture them. Priority is a syslog level.
using TEventLogSink = std::function<void(const QString& ident, int priority, const QString& message)>;
// An empty function restores syslog. Not thread-safe against writers: call at start-up.
void SetEventLogSink(TEventLogSink sink);
