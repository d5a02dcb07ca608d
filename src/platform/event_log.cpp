/*
 * Turns an event into one message with a syslog priority and hands it to the installed sink, or to
 * syslog when there is none. One mutex guards the sink and also spans openlog to closelog, so
 * entries of several threads cannot mix their identifiers.
 */
#include "platform/event_log.h"

#include <syslog.h>

#include <mutex>

#include "platform/posix_file.h"

namespace {

std::mutex g_mutex;
TEventLogSink g_sink;  // guarded by g_mutex

int PriorityOf(unsigned short eventType) {
  switch (eventType) {
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_AUDIT_FAILURE:
      return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
      return LOG_WARNING;
    case EVENTLOG_AUDIT_SUCCESS:
      return LOG_NOTICE;
    default:
      return LOG_INFO;
  }
}

void WriteSyslog(const QString& ident, int priority, const QString& message) {
  // openlog keeps the identifier pointer until closelog: both stay inside the lock.
  QByteArray id = ident.toUtf8();
  openlog(id.constData(), LOG_PID, LOG_USER);
  // The fixed "%s" keeps percent signs in the message from being read as conversions.
  syslog(priority, "%s", message.toUtf8().constData());
  closelog();
}

}  // namespace

int WriteEventLog(const QString& source, unsigned short eventType, unsigned short category, unsigned eventId,
                  const QStringList& strings) {
  if (source.isEmpty()) return 0;
  QString message = strings.join(QLatin1Char(' ')).replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // With nothing to join, event id 0x1A becomes "Event 0x0000001A".
  if (message.isEmpty())
    message = QStringLiteral("Event 0x") + QString::number(eventId, 16).toUpper().rightJustified(8, QLatin1Char('0'));
  std::lock_guard lock(g_mutex);
  // The sink runs with g_mutex held, so it must not call WriteEventLog or SetEventLogSink itself.
  if (g_sink) g_sink(source, PriorityOf(eventType), message);
  else WriteSyslog(source, PriorityOf(eventType), message);
  return 0;
}

bool IsEventSourceRegistered(const QString& source) {
  return !source.isEmpty() && PathExists(QStringLiteral("/dev/log"));
}

void SetEventLogSink(TEventLogSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}
