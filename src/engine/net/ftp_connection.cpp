/*
 * Turns a settings record into an address text or into a connected client. The address functions
 * all end in MakeFtpUrl, and those for a task first fill a fresh record from its settings.
 * OpenFtpConnection works on a copy of the record: it builds the client, asks for missing
 * passwords, hands over the proxy, connects and enters the directory. One result flag runs through
 * these steps, so a failure before DoConnect means no connection is tried.
 */
#include "engine/net/ftp_connection.h"

#include "engine/net/ftp_paths.h"
#include "foundation/format.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"

const QString kFtpRootCertFile = QStringLiteral("vaultkeeproot.pem");
const QString kFtpClientCertFile = QStringLiteral("vaultkeep.crt");
const QString kFtpClientKeyFile = QStringLiteral("vaultkeep.key");
const QByteArray kFtpClientKeyPassword = QByteArrayLiteral("VaultkeepCerts");

QString MakeFtpUrl(const TFtpParams& p, const QString& dir) {
  if (p.Host.isEmpty()) return QString();
  const QString scheme = p.SecureMode <= 0 ? QStringLiteral("ftp") : QStringLiteral("ftps");
  const QString host = p.UseIPv6 ? QLatin1Char('[') + p.Host + QLatin1Char(']') : p.Host;
  return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(p.Port) +
         AddFtpLeadingDelimiter(dir);
}

QString GetFtpUrl(const TFtpParams& ftpPar) { return MakeFtpUrl(ftpPar, ftpPar.Directory); }

QString GetTaskFtpUrl(const TUnicodeIniFile& iniFile) {
  TFtpParams p;
  // ReadFtpParams takes its fallback for TimeOffset from the record, so the defaults must be in
  // place first.
  InitFtpParams(p);
  ReadFtpParams(iniFile, QStringLiteral("Ftp"), p);
  return GetFtpUrl(p);
}

QString GetTaskFileFtpUrl(const QString& taskFile) {
  TFtpParams p;
  InitFtpParams(p);
  LoadFtpParams(taskFile, p);
  return GetFtpUrl(p);
}

namespace {
const QString kTitle = QStringLiteral("FTP connection");

// The password goes in as the starting text and comes back as the answer; it stays unchanged
// without a prompter or on cancel. An empty answer still counts as success.
bool AskPassword(Prompter* prompter, const QString& fmt, const QString& host, int port,
                 const QString& user, QByteArray& password) {
  if (!prompter) return false;
  QString text = QString::fromUtf8(password);
  if (!prompter->InputPassword(kTitle, TryFormat(fmt, {host, unsigned(port), user}), text)) return false;
  password = text.toUtf8();
  return true;
}
}  // namespace

bool OpenFtpConnection(const TFtpConnectContext& context, const TFtpParams& ftpPar, std::unique_ptr<TExtFtp>& ftp) {
  TFtpParams par = ftpPar;
  const QString certDir = context.CertDir.isEmpty() ? ProgramDir : context.CertDir;
  ftp = std::make_unique<TExtFtp>(certDir, kFtpRootCertFile, kFtpClientCertFile, kFtpClientKeyFile,
                                  kFtpClientKeyPassword);
  bool result = !par.Host.isEmpty() && !par.Username.isEmpty();
  if (result) {
    ftp->SetTempDir(context.TempDir);
    ftp->SetLogname(context.LogDir + QStringLiteral("VkFtp.log"));
    // The password question below reads Host, Port and Username from the client, so the parameters
    // go in first. A password typed there changes only par, hence the separate assignment to the
    // client before DoConnect.
    ftp->SetParams(par);
    if (par.Proxy.Mode == TFtpProxyMode::fpcmCustomProxy) {
      // Nothing to ask for: the form cannot be used.
      ftp->Log()->LogError(FtpCustomProxyError());
      result = false;
    }
    if (result && par.Password.isEmpty())
      result = AskPassword(
          context.Questions,
          Tr("Connection to FTP server: %s:%u") + u'\n' + Tr("for user: %s") + u'\n' + Tr("requires a password!"),
          ftp->Host, ftp->Port, ftp->Username, par.Password);
    if (result && par.Proxy.Mode != TFtpProxyMode::fpcmNone) {
      // A proxy without a user of its own has no password to ask for.
      if (par.Proxy.Password.isEmpty() && !par.Proxy.Username.isEmpty())
        result = AskPassword(context.Questions,
                             Tr("Connection to FTP proxy server: %s:%u") + u'\n' + Tr("for user: %s") + u'\n' +
                                 Tr("requires a password!"),
                             par.Proxy.Server, par.Proxy.Port, par.Proxy.Username, par.Proxy.Password);
      ftp->ProxySettings = {par.Proxy.Mode, par.Proxy.Server, uint16_t(par.Proxy.Port), par.Proxy.Username,
                            QString::fromUtf8(par.Proxy.Password)};
    }
    if (result) {
      ftp->Password = QString::fromUtf8(par.Password);
      // The stored certificate check applies here too.
      ftp->Questions = context.Questions;
      result = ftp->DoConnect(par.ConnAttempts, true) &&
               (context.MakeDir ? ftp->SetRemoteDir(par.Directory) : ftp->ChangeToDir(par.Directory));
      ftp->SetValidDirectoryListing(false);
    }
  }
  // The client is made before the first check, so each failure must drop it here.
  if (!result) ftp.reset();
  return result;
}
