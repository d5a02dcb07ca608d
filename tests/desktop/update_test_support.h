/*
 * Lets the update tests run the real check and download code against a server process, with the
 * user's part played by recorded calls and preset answers. A test fills a folder, starts
 * TUpdateServer on it and passes Base() to RunCheck or to a TUpdateFlow; before Start there is no
 * valid port. For HTTPS, MakeTestAuthority has to write the certificates first, and their paths go
 * to the server as extra options. The jobs are asynchronous, so RunCheck and
 * TFakeUpdateViews::Download each wait in a local event loop and return like plain calls.
 */
#pragma once
// The update server of the update tests (tests/support/update_server.py) on
// 127.0.0.1, a test authority made with openssl that signs the HTTPS
// server's certificate, and views of the update check that record what
// they were asked.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "desktop/update_download.h"
#include "desktop/update_flow.h"
#include "support/python_server.h"
#include "support/temp_dir.h"

class TUpdateServer {
 public:
  // The process ends with the object, also when a failed ASSERT leaves the test early.
  ~TUpdateServer() { StopProcess(process_); }
  // Serves Dir; Extra are further options of the script.
  void Start(const QString& dir, const QStringList& extra = {}, bool https = false) {
    // Beside the served folder, not in it: for "tmp/www" it is "tmp/requests.log". Servers started
    // on the same folder share this log.
    log_ = dir + QStringLiteral("/../requests.log");
    QStringList args{QStringLiteral(VK_SOURCE_DIR "/tests/support/update_server.py"), QStringLiteral("--dir"), dir,
                     QStringLiteral("--log"), log_};
    process_ = StartPythonServer(args + extra, "update server", port_);
    // Changes only the scheme in Base(). The server itself speaks TLS by the options in extra, so
    // the two must agree.
    https_ = https;
  }
  // "http://127.0.0.1:PORT/" (https with a certificate).
  QString Base() const {
    return QStringLiteral("%1://127.0.0.1:%2/").arg(https_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port_);
  }
  // The paths asked for so far.
  QStringList Requests() const {
    return QString::fromUtf8(ReadWholeFile(log_)).split(u'\n', Qt::SkipEmptyParts);
  }

 private:
  std::unique_ptr<QProcess> process_;
  uint16_t port_ = 0;
  QString log_;
  bool https_ = false;
};

// In Dir: "ca.pem" (the test authority), "server.pem" and "server.key" (for
// 127.0.0.1, signed by it), and "other.pem"/"other.key" signed by nobody known.
inline void MakeTestAuthority(const QString& dir) {
  const QString script = QStringLiteral(
      "cd '%1' && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=VkTestCA 2>/dev/null && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null && "
      "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
      "-extfile san.ext 2>/dev/null && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 2>/dev/null")
                             .arg(dir);
  if (RunShell(script) != 0) throw std::runtime_error("openssl could not make the test authority");
}

class TFakeUpdateViews : public TUpdateViews {
 public:
  void ShowStatus() override { calls << QStringLiteral("status"); }
  bool StatusCancelled() const override { return cancelled; }
  void CloseStatus() override {}
  bool StatusOrProgressVisible() const override { return busy; }
  // Sets the checksum kind whatever the answer is, and leaves the unnamed bool as the caller
  // passed it.
  TModalResult OfferUpdate(const QString& version, bool showNeg, bool autoClose, bool&, int& checkHash) override {
    calls << QStringLiteral("offer ") + version + (showNeg ? QStringLiteral(" neg") : QString()) +
                 (autoClose ? QStringLiteral(" auto") : QString());
    checkHash = hash;
    return answer;
  }
  // Returns the preset path whatever folder or name was proposed; only the name is recorded.
  QString ChooseDownloadFile(const QString& dir, const QString& name) override {
    calls << QStringLiteral("save ") + name;
    return chosen.isEmpty() ? QString() : chosen;
  }
  // Really downloads, so the flow is tested up to the file on disk. The call returns only when the
  // download has ended, with its message in error.
  bool Download(const QString&, const QString& url, const QString& fileName, int checkHash,
                const THttpProxyParams& proxy, const THttpSSLParams& ssl, QString& error) override {
    calls << QStringLiteral("download ") + url;
    TUpdateDownload download(proxy, ssl);
    QEventLoop loop;
    download.Done = [&loop] { loop.quit(); };
    download.Start(url, fileName, checkHash);
    if (download.Running()) loop.exec();
    error = download.ErrorMsg();
    return download.Succeeded();
  }
  void ShowInfo(const QString& text) override { calls << QStringLiteral("info ") + text; }
  void ShowError(const QString& text) override { calls << QStringLiteral("error ") + text; }
  bool Confirm(const QString& text) override {
    calls << QStringLiteral("confirm ") + text;
    return true;
  }
  void OpenLocation(const QString& urlOrDir) override { calls << QStringLiteral("open ") + urlOrDir; }

  QStringList calls;
  TModalResult answer = mrCancel;
  // SHA256, in the numbering of ChecksumUrl.
  int hash = 2;
  QString chosen;
  bool cancelled = false, busy = false;
};

// The result of one check of Base against version 6.4.3.2.
inline TUpdateCheckJob::TResult RunCheck(const QString& base, const THttpSSLParams& ssl = {}) {
  TUpdateCheckJob job(base, QString::fromLatin1(kUpdateVersionFile), QStringLiteral("6.4.3.2"), {}, ssl, 4, true);
  QEventLoop loop;
  // Done may be called from within Start. The quit() would then come before exec() and be lost,
  // and the loop would never end; the flag prevents that.
  bool done = false;
  job.Done = [&](TUpdateCheckJob&) {
    done = true;
    loop.quit();
  };
  job.Start();
  if (!done) loop.exec();
  return job.Result();
}
