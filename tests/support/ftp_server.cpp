#include "support/ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/python_server.h"
#include "support/temp_dir.h"

bool IsPortListening(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

uint16_t PickFreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

TPyFtpServer::TPyFtpServer(const TOptions& o) {
  RequirePythonModules(QStringLiteral("pyftpdlib, OpenSSL"),
                       "python3-pyftpdlib and python3-openssl are needed (scripts/setup installs them)");
  QStringList args{QStringLiteral(VK_SOURCE_DIR "/tests/support/ftp_server.py"), QStringLiteral("--root"), o.Root,
                   QStringLiteral("--user"), o.User, QStringLiteral("--password"), o.Password,
                   QStringLiteral("--host"), o.Host, QStringLiteral("--port"), QString::number(o.Port)};
  if (!o.Log.isEmpty()) args << QStringLiteral("--log") << o.Log;
  if (!o.Cert.isEmpty()) args << QStringLiteral("--cert") << o.Cert << QStringLiteral("--key") << o.Key;
  if (!o.ClientCa.isEmpty()) args << QStringLiteral("--client-ca") << o.ClientCa;
  if (!o.StorReply.isEmpty()) args << QStringLiteral("--stor-reply") << o.StorReply;
  if (o.DropOnStor) args << QStringLiteral("--drop-on-stor");
  if (o.DropOnRetr) args << QStringLiteral("--drop-on-retr");
  if (o.CutRetr) args << QStringLiteral("--cut-retr");
  if (o.Rate) args << QStringLiteral("--rate") << QString::number(o.Rate);
  if (!o.DropBefore.isEmpty()) args << QStringLiteral("--drop-before") << o.DropBefore;
  if (!o.DropAfter.isEmpty()) args << QStringLiteral("--drop-after") << o.DropAfter;
  if (o.DropTimes >= 0) args << QStringLiteral("--drop-times") << QString::number(o.DropTimes);
  if (o.DropSkip > 0) args << QStringLiteral("--drop-skip") << QString::number(o.DropSkip);
  if (!o.ListFault.isEmpty())
    args << QStringLiteral("--list-fault") << o.ListFault << QStringLiteral("--list-fault-in") << o.ListFaultIn;
  if (!o.ListLines.isEmpty())
    args << QStringLiteral("--list-lines") << o.ListLines << QStringLiteral("--list-lines-in") << o.ListLinesIn;
  if (o.StallStor >= 0) args << QStringLiteral("--stall-stor") << QString::number(o.StallStor);
  if (o.StallRetr >= 0) args << QStringLiteral("--stall-retr") << QString::number(o.StallRetr);
  if (o.StallTimes >= 0) args << QStringLiteral("--stall-times") << QString::number(o.StallTimes);
  if (!o.HoldStor.isEmpty()) args << QStringLiteral("--hold-stor") << o.HoldStor;
  if (o.HoldAfter) args << QStringLiteral("--hold-after") << QString::number(o.HoldAfter);
  if (!o.Hold.isEmpty()) args << QStringLiteral("--hold") << o.Hold << QStringLiteral("--hold-until") << o.HoldUntil;
  if (o.SiteUtime) args << QStringLiteral("--site-utime");
  if (!o.CorruptUploads.isEmpty()) args << QStringLiteral("--corrupt-uploads") << o.CorruptUploads;
  if (!o.ListOptions.isEmpty()) args << QStringLiteral("--list-options") << o.ListOptions;
  if (o.CutStor >= 0) args << QStringLiteral("--cut-stor") << QString::number(o.CutStor);
  if (o.NoSize) args << QStringLiteral("--no-size");
  if (!o.Perm.isEmpty()) args << QStringLiteral("--perm") << o.Perm;
  if (o.FoldCase) args << QStringLiteral("--fold-case");
  process_ = StartPythonServer(args, "pyftpdlib", port_);
}

TPyFtpServer::~TPyFtpServer() { StopProcess(process_); }

void TPyFtpServer::Kill() { StopProcess(process_); }

TVsftpdServer::TVsftpdServer(const TOptions& o) {
  const QString exe = QStringLiteral("/usr/sbin/vsftpd");
  if (access(exe.toLocal8Bit().constData(), X_OK) != 0)
    throw std::runtime_error("vsftpd is needed (scripts/setup installs it)");
  QString empty = o.WorkDir + QStringLiteral("/empty");
  ::mkdir(empty.toLocal8Bit().constData(), 0755);
  ::mkdir((o.Root + QStringLiteral("/up")).toLocal8Bit().constData(), 0777);
  ::chmod((o.Root + QStringLiteral("/up")).toLocal8Bit().constData(), 0777);
  ::chmod(o.Root.toLocal8Bit().constData(), 0755);
  // vsftpd changes into the anonymous root as the "ftp" user: the folders of the
  // test (up to the one holding WorkDir) must be passable.
  const QString top = o.WorkDir.left(o.WorkDir.lastIndexOf(QLatin1Char('/')));
  for (QString dir = o.Root; dir.startsWith(top) && dir.size() >= top.size(); dir = dir.left(dir.lastIndexOf(QLatin1Char('/')))) {
    struct stat st;
    if (::stat(dir.toLocal8Bit().constData(), &st) == 0) ::chmod(dir.toLocal8Bit().constData(), st.st_mode | 0711);
  }
  port_ = PickFreePort();
  log_ = o.WorkDir + QStringLiteral("/vsftpd.log");
  QString conf = QStringLiteral(
                     "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                     "anonymous_enable=YES\nanon_root=%2\nno_anon_password=NO\nlocal_enable=NO\n"
                     "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                     "anon_other_write_enable=YES\nanon_umask=022\nsecure_chroot_dir=%3\n"
                     "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nconnect_from_port_20=NO\n"
                     "pasv_enable=YES\nport_enable=YES\nuse_localtime=NO\nmdtm_write=YES\n"
                     "vsftpd_log_file=%4\nxferlog_enable=YES\nxferlog_std_format=NO\nlog_ftp_protocol=YES\n")
                     .arg(port_)
                     .arg(o.Root, empty, log_);
  if (!o.Cert.isEmpty())
    conf += QStringLiteral(
                "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                "ssl_ciphers=HIGH\nrsa_cert_file=%1\nrsa_private_key_file=%2\nrequire_ssl_reuse=%3\n"
                "implicit_ssl=%4\nssl_tlsv1=YES\n")
                .arg(o.Cert, o.Key, o.RequireReuse ? QStringLiteral("YES") : QStringLiteral("NO"),
                     o.Implicit ? QStringLiteral("YES") : QStringLiteral("NO"));
  QString confFile = o.WorkDir + QStringLiteral("/vsftpd.conf");
  QFile f(confFile);
  if (!f.open(QIODevice::WriteOnly) || f.write(conf.toUtf8()) < 0) throw std::runtime_error("cannot write vsftpd.conf");
  f.close();
  process_ = std::make_unique<QProcess>();
  process_->start(exe, {confFile});
  if (!process_->waitForStarted(kServerStartMs)) throw std::runtime_error("could not start vsftpd");
  for (int i = 0; i < kServerStartMs / 50; ++i) {
    if (IsPortListening(port_)) return;
    if (process_->state() == QProcess::NotRunning) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  QByteArray err = process_->readAllStandardError() + process_->readAllStandardOutput();
  StopProcess(process_);
  throw std::runtime_error("vsftpd did not start: " + err.toStdString());
}

TVsftpdServer::~TVsftpdServer() { StopProcess(process_); }

void MakeTestCertificate(const QString& dir, const QString& name, const QString& commonName, const QString& keyPassword) {
  QString base = dir + QLatin1Char('/') + name;
  // A host name also as the subject's alternative name, as clients that check names want it.
  QString names;
  if (!commonName.contains(QLatin1Char(' ')))
    names = QStringLiteral(" -addext 'subjectAltName=DNS:%1%2'")
                .arg(commonName, commonName == QLatin1String("localhost") ? QStringLiteral(",IP:127.0.0.1") : QString());
  QString cmd = QStringLiteral(
                    "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 "
                    "-subj '/C=DE/O=Vaultkeep Test/CN=%1'%3 -keyout '%2.key' -out '%2.crt' 2>&1")
                    .arg(commonName, base, names);
  QByteArray out;
  if (RunShell(cmd, &out) != 0) throw std::runtime_error("openssl could not make a certificate: " + out.toStdString());
  if (!keyPassword.isEmpty() &&
      RunShell(QStringLiteral("openssl pkey -in '%1.key' -aes256 -passout 'pass:%2' -out '%1.enc.key' 2>&1").arg(base, keyPassword),
               &out) != 0)
    throw std::runtime_error("openssl could not encrypt the key: " + out.toStdString());
}

QString CertificateMd5(const QString& certFile) {
  QByteArray out;
  RunShell(QStringLiteral("openssl x509 -noout -fingerprint -md5 -in '%1'").arg(certFile), &out);
  // "MD5 Fingerprint=AB:CD:..."
  return QString::fromLatin1(out.mid(out.indexOf('=') + 1).trimmed());
}
