#pragma once
// The update check over HTTP or HTTPS: the version comparison, the weekly
// rule, the version and location files of the update server, and the
// asynchronous requests of one QNetworkAccessManager. HTTPS checks the
// server against the system's authorities and, when it lies beside the
// program, "vaultkeeproot.pem", with TLS 1.2 or later only; the client
// certificate is offered only when its three files are there. Main thread.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <functional>

#include "foundation/date_time.h"
#include "program/vk_settings.h"

class QNetworkReply;

// The update files of this platform on the server.
inline constexpr char kUpdateVersionFile[] = "vk-linux-64.ver";
inline constexpr char kUpdateFileMask[] = "vk-linux-64*";

// True when version A is lower than B over Levels dot-separated levels,
// compared level by level; a missing level is 0, a part that is no number
// counts 0.
bool IsOlderVersion(const QString& a, const QString& b, int levels);

// The weekly check on UpdateDay (1 Monday .. 7 Sunday): due on that weekday
// more than 6 days after LastCheck, or any day more than 7 days after it.
// When due, CheckDay is the latest UpdateDay up to Today.
bool UpdateCheckDue(TDateTime today, int updateDay, TDateTime lastCheck, TDateTime& checkDay);
// Monday = 1 .. Sunday = 7.
int IsoWeekDay(TDateTime day);

// The fields of a version or location file: CR separates fields as "|"
// does, every other control character is dropped.
QStringList UpdateFileFields(const QByteArray& text);
// The download address of a location file: its first field, or with a
// second field the first as base and the second as file name; Base is the
// update server's address otherwise. Name is only the last part of the
// server's name (after its last "/" or "\\"), so that it never leads out of
// the folder it is saved in. False when there is no such name.
bool LocationDownload(const QByteArray& text, const QString& base, QString& url, QString& name);
// Url with its extension replaced by "md5" (CheckHash 1) or "sha256".
QString ChecksumUrl(const QString& url, int checkHash);
// "MD5" or "SHA256".
QString ChecksumName(int checkHash);

struct THttpProxyParams {
  bool UseProxy = false;
  QString Server, Username, Password;
  int Port = 0;
};
void GetProxyParams(const TProxyParams& proxy, THttpProxyParams& params);

// The TLS files: Path (with trailing "/") and the names of the root
// certificate, the client certificate and its key, and the key's password.
struct THttpSSLParams {
  QString Path, Root, Cert, Key;
  QByteArray CertPwd;
};
void SetSSLParams(const QString& path, const QString& root, const QString& cert, const QString& key,
                  const QByteArray& certPwd, THttpSSLParams& params);
// The program's own: the files beside the program.
THttpSSLParams ProgramSSLParams();

// The HTTP client of the check and the download.
class TExtHttp {
 public:
  TExtHttp(const THttpProxyParams& proxy, const THttpSSLParams& ssl);
  // A GET of Url; redirects are followed within the same or a safer scheme.
  // TimeoutMs: the request fails when nothing arrives for that long (0:
  // never). MaxBytes (> 0): a body longer than that fails the request
  // ("The server's answer is too long") before more is taken in. DeadlineMs
  // (> 0): the whole exchange, redirects included, fails ("Read timed out")
  // when it has not ended by then, however slowly data still arrives. The
  // reply belongs to the caller.
  QNetworkReply* Get(const QString& url, int timeoutMs, qint64 maxBytes = 0, int deadlineMs = 0);

 private:
  QNetworkAccessManager manager_;
  QSslConfiguration ssl_;
};

// The error text of a finished reply; empty when it succeeded (2xx).
QString ReplyError(QNetworkReply* reply);

// The longest text file of the update server (version, location, checksum)
// and the time one exchange for it may take.
inline constexpr qint64 kMaxUpdateText = 8 * 1024;
inline constexpr int kUpdateTextDeadlineMs = 30000;

// GET of Url as text of at most kMaxUpdateText bytes within
// kUpdateTextDeadlineMs, waiting (the event loop runs) until it ends; an
// empty text with Error set when it failed.
QByteArray FetchText(TExtHttp& http, const QString& url, int timeoutMs, QString& error);

enum TUpdateStatus { usNotAvail = 0, usAvail = 1, usCancel = 2, usNoServer = 3 };

// One check: the version file is fetched, its first field compared with
// Version over Levels. Done runs once, on the main thread, when the request
// has ended and CanEnd (when set) allows it; it is polled every 200 ms.
class TUpdateCheckJob : public QObject {
 public:
  struct TResult {
    TUpdateStatus Status = usNoServer;
    QString Version;  // the newest version when Status is usAvail
    QString ErrorMsg;
  };
  TUpdateCheckJob(const QString& url, const QString& verName, const QString& version, const THttpProxyParams& proxy,
                  const THttpSSLParams& ssl, int levels, bool showFault);
  ~TUpdateCheckJob() override;
  void Start();
  // Stops the check; Done then gives usCancel.
  void Cancel();
  bool Finished() const { return finished_; }
  bool ShowFault() const { return showFault_; }
  const TResult& Result() const { return result_; }
  // Where the location file says the release lies; false without one.
  bool GetDownloadInfo(QString& url, QString& name, const QString& altUrl);
  // The read time-out of the check, in ms.
  static constexpr int kTimeoutMs = 10000;

  std::function<bool()> CanEnd;
  std::function<void(TUpdateCheckJob&)> Done;

 private:
  void ReplyFinished();
  void TryEnd();

  QString url_, verName_, version_;
  int levels_;
  bool showFault_;
  TExtHttp http_;
  QPointer<QNetworkReply> reply_;
  TResult result_;
  bool cancelled_ = false;
  bool finished_ = false;
  bool ended_ = false;
};
