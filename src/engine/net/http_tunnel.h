#pragma once
// A TCP tunnel through an HTTP proxy (CONNECT, RFC 9110), with Basic
// proxy authentication when a user is given.
#include <QString>

#include <cstdint>

class TNetConnection;
class TProtocolLog;

// Asks the proxy that Conn is connected to for a tunnel to Host:Port and reads
// its answer within Conn's read time-out; afterwards Conn carries the tunnel.
// Throws ENetError with the proxy's status line when it refuses, and the
// ENetError family for connection failures. The credentials are never logged.
void OpenHttpTunnel(TNetConnection& conn, const QString& host, uint16_t port, const QString& user,
                    const QString& password, TProtocolLog* log);
