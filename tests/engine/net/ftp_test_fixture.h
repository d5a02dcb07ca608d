#pragma once
// Shared pieces of the FTP tests: a client set up for a test server, file
// times of the fixture trees, and counting the server's command lines.
#include <sys/stat.h>
#include <sys/time.h>

#include <QByteArray>
#include <QString>

#include "engine/net/ftp_client.h"
#include "foundation/file_time.h"

// Sets the modification (and access) time of Path to Unix seconds.
inline void SetFileTimeUnix(const QString& path, int64_t seconds) {
  const timeval tv[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
  ::utimes(path.toUtf8().constData(), tv);
}

inline int64_t FileTimeUnix(const QString& path) {
  struct stat st;
  return ::stat(path.toUtf8().constData(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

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
