#pragma once
// The download of a release file: fetched into a temporary file beside the
// target, checked against its MD5 or SHA-256 file on the server when asked,
// and put in place only when complete and verified. A failed, cancelled or
// unverified download leaves no file, and the target keeps what it had. A
// download that receives nothing for 30 s fails. Main thread.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "desktop/update_check.h"
#include "platform/replace_file.h"

class QNetworkReply;

class TUpdateDownload : public QObject {
 public:
  TUpdateDownload(const THttpProxyParams& proxy, const THttpSSLParams& ssl);
  ~TUpdateDownload() override;
  // Starts fetching Url into FileName; CheckHash 0 none, 1 MD5, else
  // SHA-256. Done runs once with the result.
  void Start(const QString& url, const QString& fileName, int checkHash);
  void Cancel();
  bool Running() const { return running_; }
  bool Succeeded() const { return succeeded_; }
  const QString& ErrorMsg() const { return error_; }
  static constexpr int kStallTimeoutMs = 30000;

  // Received bytes and the expected size (0: unknown).
  std::function<void(int64_t received, int64_t total)> OnProgress;
  std::function<void()> Done;

 private:
  void Received();
  void Fetched();
  void Finish(bool ok, const QString& error);

  TExtHttp http_;
  QPointer<QNetworkReply> reply_;
  TReplaceFile file_;
  QString url_, fileName_;
  int checkHash_ = 0;
  int64_t received_ = 0;
  bool running_ = false, succeeded_ = false, cancelled_ = false;
  QString error_;
};
