#pragma once
// pure-ftpd for the tests: one virtual user ("tester", password "secret")
// chrooted into Root, on 127.0.0.1 and a free port; stopped by the destructor.
// scripts/setup unpacks the server into /opt/vaultkeep-test/pure-ftpd (or
// VK_PURE_FTPD_DIR). It runs as root and serves the user as "nobody", so Root
// and everything below it is handed to that user. A missing server or missing
// root rights throw std::runtime_error with a message saying so.
#include <QString>

#include <cstdint>
#include <memory>

class QProcess;

class TPureFtpdServer {
 public:
  TPureFtpdServer(const QString& root, const QString& workDir);
  ~TPureFtpdServer();
  TPureFtpdServer(const TPureFtpdServer&) = delete;
  TPureFtpdServer& operator=(const TPureFtpdServer&) = delete;

  uint16_t Port() const { return port_; }

 private:
  std::unique_ptr<QProcess> process_;
  uint16_t port_ = 0;
};
