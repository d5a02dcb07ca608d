/*
 * Names the server in proxy log-ins: "::1" with port 2121 gives "[::1]:2121".
 */
#include "engine/net/ftp_proxy.h"

QString FtpProxyTarget(const QString& host, uint16_t port) {
  if (port == 21) return host;
  const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  return h + QLatin1Char(':') + QString::number(port);
}
