/*
 * Sets up a private pure-ftpd and runs it as a child process. The constructor's steps build on
 * each other: it checks the binary and the root rights, writes a one-line user file, has pure-pw
 * turn that into a database, gives the root folder to uid 65534, then starts the server and polls
 * its port. A failed step throws, so a finished object has a server that was seen listening. The
 * destructor ends the process.
 */
#include "support/pure_ftpd_server.h"

#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/ftp_server.h"
#include "support/python_server.h"
#include "support/temp_dir.h"

namespace {
QString ServerDir() {
  // An unset variable and an empty one both give the default folder.
  const QByteArray dir = qgetenv("VK_PURE_FTPD_DIR");
  return dir.isEmpty() ? QStringLiteral("/opt/vaultkeep-test/pure-ftpd") : QString::fromLocal8Bit(dir);
}

void Check(int status, const QByteArray& out, const char* what) {
  if (status != 0) throw std::runtime_error(std::string(what) + ": " + out.toStdString());
}
}  // namespace

TPureFtpdServer::TPureFtpdServer(const QString& root, const QString& workDir) {
  const QString dir = ServerDir();
  const QString exe = dir + QStringLiteral("/usr/sbin/pure-ftpd");
  if (access(exe.toLocal8Bit().constData(), X_OK) != 0)
    throw std::runtime_error("pure-ftpd is needed in " + dir.toStdString() + " (scripts/setup unpacks it there)");
  if (geteuid() != 0) throw std::runtime_error("pure-ftpd needs root rights for its chroot");
  QByteArray out;
  // A user database with one virtual user; a SHA-512 crypt hash keeps the log-in fast.
  Check(RunShell(QStringLiteral("openssl passwd -6 -salt vaultkeep secret"), &out), out, "openssl passwd");
  const QString passwd = workDir + QStringLiteral("/pureftpd.passwd");
  QFile f(passwd);
  // trimmed() drops the newline openssl prints, which would split the record; the "/./" after the
  // root marks the chroot.
  if (!f.open(QIODevice::WriteOnly) ||
      f.write("tester:" + out.trimmed() + ":65534:65534::" + root.toLocal8Bit() + "/./::::::::::::\n") < 0)
    throw std::runtime_error("cannot write the pure-ftpd user file");
  // Closing flushes the buffered line to the file before pure-pw reads it.
  f.close();
  const QString pdb = workDir + QStringLiteral("/pureftpd.pdb");
  Check(RunShell(QStringLiteral("'%1/usr/bin/pure-pw' mkdb '%2' -f '%3' 2>&1").arg(dir, pdb, passwd), &out), out,
        "pure-pw mkdb");
  Check(RunShell(QStringLiteral("chown -R 65534:65534 '%1' 2>&1").arg(root), &out), out, "chown");
  port_ = PickFreePort();
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // -E no anonymous, -H no name look-ups, -u 1 lets "nobody" in, -4 IPv4 only.
  process_->start(exe, {QStringLiteral("-S"), QStringLiteral("127.0.0.1,%1").arg(port_), QStringLiteral("-l"),
                        QStringLiteral("puredb:") + pdb, QStringLiteral("-E"), QStringLiteral("-H"), QStringLiteral("-4"),
                        QStringLiteral("-u"), QStringLiteral("1")});
  if (!process_->waitForStarted(kServerStartMs)) throw std::runtime_error("could not start pure-ftpd");
  // 60000 / 50 gives 1200 polls, about a minute; a server that exits early ends the wait.
  for (int i = 0; i < kServerStartMs / 50; ++i) {
    if (IsPortListening(port_)) return;
    if (process_->state() == QProcess::NotRunning) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const QByteArray err = process_->readAll();
  // The destructor does not run after a throwing constructor, so the child is ended here.
  process_->kill();
  process_->waitForFinished(5000);
  throw std::runtime_error("pure-ftpd did not start: " + err.toStdString());
}

TPureFtpdServer::~TPureFtpdServer() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(3000)) {
      process_->kill();
      process_->waitForFinished(3000);
    }
  }
}
