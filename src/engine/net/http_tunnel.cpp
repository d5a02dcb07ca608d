#include "engine/net/http_tunnel.h"

#include <QStringList>

#include "engine/net/net_connection.h"
#include "engine/net/net_errors.h"
#include "engine/net/net_text.h"
#include "engine/net/protocol_log.h"

void OpenHttpTunnel(TNetConnection& conn, const QString& host, uint16_t port, const QString& user,
                    const QString& password, TProtocolLog* log) {
  if (HasLineBreakOrNul(host))
    throw ENetUnsafeText(QStringLiteral("Not sent to the HTTP proxy: the host \"%1\" holds a line break or NUL character.")
                             .arg(ShowControlChars(host)));
  const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  const QByteArray target = (h + QLatin1Char(':') + QString::number(port)).toUtf8();
  QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (log) log->LogSent(QString::fromUtf8("CONNECT " + target + " HTTP/1.1"));
  if (!user.isEmpty()) {
    request += "Proxy-Authorization: Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64() + "\r\n";
    const QString header = QStringLiteral("Proxy-Authorization: Basic ");
    if (log) log->LogSent(header, header.size());
  }
  conn.Write(request + "\r\n");
  // The whole answer within the read time-out, as a reply.
  TNetDeadline answer(conn, NetDeadlineIn(conn.ReadTimeout()));
  QString status = QString::fromUtf8(conn.ReadLine(8192)).trimmed();
  if (log) log->LogReceived(status);
  // The headers of the answer end with an empty line; the tunnel starts after it.
  for (int lines = 0;; ++lines) {
    if (lines > 100) throw ENetError(QStringLiteral("The HTTP proxy sent too many header lines."));
    if (conn.ReadLine(8192).trimmed().isEmpty()) break;
  }
  const QStringList parts = status.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const bool ok = parts.size() >= 2 && parts[0].startsWith(QLatin1String("HTTP/")) &&
                  parts[1].size() == 3 && parts[1].startsWith(QLatin1Char('2'));
  if (!ok) throw ENetError(QStringLiteral("The HTTP proxy refused the connection to %1: %2")
                               .arg(QString::fromUtf8(target), status));
}
