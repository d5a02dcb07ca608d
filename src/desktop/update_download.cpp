/*
 * Fetches a release file asynchronously, checks its hash if asked and then puts it in place of the
 * target. Start opens the replacement file and sends the request; Received appends each arriving
 * piece, and Fetched writes the remainder, verifies and commits. Success, failure and cancellation
 * end in Finish, which calls Done. Cancel and a write error abort the reply, so they too pass
 * through Fetched, which tells them apart by cancelled_ and error_.
 */
#include "desktop/update_download.h"

#include <unistd.h>

#include <QNetworkReply>
#include <cerrno>

#include "foundation/format.h"
#include "foundation/stream.h"
#include "foundation/stream_hash.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "platform/win_errors.h"

namespace {
constexpr int kHashBlock = 32 << 20;

// Writes all of Data; 0 or an errno.
int WriteAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    // An interrupted call wrote nothing and is repeated; after a short write p moves on and the
    // loop sends the rest.
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= n;
  }
  return 0;
}
}  // namespace

TUpdateDownload::TUpdateDownload(const THttpProxyParams& proxy, const THttpSSLParams& ssl) : http_(proxy, ssl) {}

TUpdateDownload::~TUpdateDownload() {
  if (reply_) {
    // abort emits finished at once, which would run Fetched and Done during destruction if still
    // connected.
    reply_->disconnect(this);
    reply_->abort();
    delete reply_;
  }
}

void TUpdateDownload::Start(const QString& url, const QString& fileName, int checkHash) {
  url_ = url;
  fileName_ = fileName;
  checkHash_ = checkHash;
  running_ = true;
  succeeded_ = cancelled_ = false;
  received_ = 0;
  error_.clear();
  // A failure to open calls Done before Start returns, so Done must be set beforehand.
  if (const int code = file_.Open(fileName, true)) {
    Finish(false, SystemErrorMessage(code));
    return;
  }
  reply_ = http_.Get(url, kStallTimeoutMs);
  connect(reply_, &QNetworkReply::readyRead, this, [this] { Received(); });
  connect(reply_, &QNetworkReply::finished, this, [this] { Fetched(); });
}

void TUpdateDownload::Cancel() {
  if (!running_) return;
  // Once Fetched has cleared reply_, this flag alone carries the cancellation; it is looked at
  // again after the hash file is fetched.
  cancelled_ = true;
  if (reply_ && !reply_->isFinished()) {
    reply_->setProperty("vkCancelled", true);
    reply_->abort();
  }
}

void TUpdateDownload::Received() {
  if (!reply_ || !running_) return;
  // Only the body of a successful answer goes into the file.
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 0 && (status < 200 || status > 299)) return;
  const QByteArray data = reply_->readAll();
  if (const int err = WriteAll(file_.Handle(), data)) {
    // Set before the abort, whose finished signal leads into Fetched: a filled error_ is reported
    // there ahead of the abort's own error.
    error_ = SystemErrorMessage(WinErrorFromErrno(err));
    reply_->setProperty("vkCancelled", true);
    reply_->abort();
    return;
  }
  received_ += data.size();
  const int64_t total = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
  if (OnProgress) OnProgress(received_, total > 0 ? total : 0);
}

void TUpdateDownload::Fetched() {
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  // The reply is still emitting its signal, so its deletion waits for the event loop and it can be
  // read below.
  reply->deleteLater();
  if (!error_.isEmpty()) return Finish(false, error_);
  if (cancelled_) return Finish(false, Tr("Download cancelled"));
  if (const QString error = ReplyError(reply); !error.isEmpty()) return Finish(false, error);
  if (const int err = WriteAll(file_.Handle(), reply->readAll()))
    return Finish(false, SystemErrorMessage(WinErrorFromErrno(err)));
  if (checkHash_ > 0) {
    QString fetchError;
    const QString expected =
        QString::fromLatin1(FetchText(http_, ChecksumUrl(url_, checkHash_), TUpdateCheckJob::kTimeoutMs, fetchError))
            .trimmed();
    if (cancelled_) return Finish(false, Tr("Download cancelled"));
    const QString name = ChecksumName(checkHash_);
    if (expected.isEmpty()) return Finish(false, Format(Tr("%s hash file not found!"), {name}));
    // Reads back what was written, from the first byte. If the handle or the seek fails, the
    // digest stays empty and counts as a mismatch.
    THandleStream stream(file_.DupHandle());
    QString digest;
    if (stream.Handle() >= 0 && stream.Seek(0, TSeekOrigin::soBeginning) == 0)
      HashStream(checkHash_ == 1 ? hkMd5 : hkSha256, stream, kHashBlock, {}, digest);
    if (digest.isEmpty() || digest.compare(expected, Qt::CaseInsensitive) != 0)
      return Finish(false, Format(Tr("%s verification failed!"), {name}));
  }
  if (const int code = file_.Commit()) return Finish(false, SystemErrorMessage(code));
  Finish(true, QString());
}

void TUpdateDownload::Finish(bool ok, const QString& error) {
  if (!ok) file_.Discard();
  succeeded_ = ok;
  error_ = error;
  running_ = false;
  if (Done) Done();
}
