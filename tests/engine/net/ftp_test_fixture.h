#pragma once
// Shared pieces of the FTP tests: a client set up for a test server, file
// times in Unix seconds, and counting the server's command lines.
#include <QByteArray>
#include <QString>

#include "engine/net/ftp_client.h"
#include "engine/worker_test_support.h"
#include "foundation/file_time.h"

// The modification time of Path in Unix seconds.
inline int64_t FileTimeUnix(const QString& path) { return int64_t(MTime(path).tv_sec); }

inline int64_t ToUnix(TDateTime utc) { return DateTimeToUnixTime(utc); }

inline int CountCommands(const QByteArray& log, const QByteArray& prefix) {
  int n = 0;
  for (const QByteArray& line : log.split('\n'))
    if (line.startsWith(prefix)) ++n;
  return n;
}

// Host, port and user as the test servers expect them, short time-outs, the
// protocol log into LogFile.
inline void ConfigureTestClient(TExtFtp& ftp, uint16_t port, const QString& user, const QString& password,
                                const QString& logFile) {
  TFtpParams p;
  p.Host = QStringLiteral("127.0.0.1");
  p.Port = port;
  p.Username = user;
  p.ConnTimeout = 5000;
  p.ResponseTimeOut = 10000;
  ftp.SetParams(p);
  ftp.Password = password;
  ftp.SetLogname(logFile);
  ftp.SetWriteLogFile(true);
}
