/*
 * Runs Python scripts as child processes and learns their port from the first line they print.
 * StartPythonServer hands the running process to the caller, who ends it with StopProcess.
 */
#include "support/python_server.h"

#include <unistd.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace {
const char* kPython = "/usr/bin/python3";
}  // namespace

void RequirePythonModules(const QString& modules, const std::string& missing) {
  if (access(kPython, X_OK) != 0 ||
      RunShell(QStringLiteral("%1 -c 'import %2' 2>/dev/null").arg(QLatin1String(kPython), modules)) != 0)
    throw std::runtime_error(missing);
}

std::unique_ptr<QProcess> StartPythonServer(const QStringList& args, const std::string& what, uint16_t& port) {
  auto process = std::make_unique<QProcess>();
  process->setProcessChannelMode(QProcess::SeparateChannels);
  process->start(QString::fromLatin1(kPython), args);
  // A loaded machine may take a while to start the interpreter.
  if (!process->waitForStarted(kServerStartMs)) throw std::runtime_error("could not start python3");
  QByteArray out;
  // At most 600 rounds of 100 ms; output may arrive in pieces, so it is gathered until a newline
  // completes the line.
  for (int i = 0; i < kServerStartMs / 100 && !out.contains('\n'); ++i) {
    process->waitForReadyRead(100);
    out += process->readAllStandardOutput();
    if (process->state() == QProcess::NotRunning) break;
  }
  if (!out.startsWith("PORT ")) {
    QByteArray err = process->readAllStandardError();
    StopProcess(process);
    throw std::runtime_error(what + " did not start: " + err.toStdString());
  }
  // "PORT 40123\n" loses its first five characters and the newline, leaving 40123.
  port = uint16_t(out.mid(5).trimmed().toUInt());
  return process;
}

// Leaves p null, so a second call does nothing.
void StopProcess(std::unique_ptr<QProcess>& p) {
  if (!p) return;
  if (p->state() != QProcess::NotRunning) {
    p->kill();
    p->waitForFinished(5000);
  }
  p.reset();
}
