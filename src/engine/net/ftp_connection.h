#pragma once
// One FTP destination as text and as a connection: the address shown in
// windows and logs, and OpenFtpConnection, which turns the settings record into
// a connected client standing in the destination directory. The questions on
// the way (passwords, an untrusted server certificate) go to a prompter that
// the caller supplies: the engine has no windows. Caller's thread only.
#include <QByteArray>
#include <QString>

#include <memory>

#include "engine/core/prompter.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_params.h"

class TUnicodeIniFile;

// File names of the program's TLS files beside the program, and the password
// of its key file.
extern const QString kFtpRootCertFile;  // "vaultkeeproot.pem"
extern const QString kFtpClientCertFile;  // "vaultkeep.crt"
extern const QString kFtpClientKeyFile;  // "vaultkeep.key"
extern const QByteArray kFtpClientKeyPassword;

// "ftp" or "ftps" (SecureMode > 0) + "://" + Host (in brackets with UseIPv6) +
// ":" + Port + Dir with a leading "/"; empty when Host is empty.
QString MakeFtpUrl(const TFtpParams& ftpPar, const QString& dir);
QString GetFtpUrl(const TFtpParams& ftpPar);  // with the record's Directory
// The address of the section "Ftp" of an open task file, or of a task file by
// name (a missing file gives the defaults, so an empty text).
QString GetTaskFtpUrl(const TUnicodeIniFile& iniFile);
QString GetTaskFileFtpUrl(const QString& taskFile);

struct TFtpConnectContext {
  Prompter* Questions = nullptr;  // null: nothing is asked, a missing password fails
  QString CertDir;  // folder of the TLS files, with trailing "/"; empty: the program's folder
  QString TempDir;  // the program's temporary folder (the client's TempDir)
  QString LogDir;  // folder of the protocol log "VkFtp.log", with trailing "/"
  bool MakeDir = true;  // false: Directory must exist; it is entered, never made
};

// Connects by a copy of FtpPar (the prompts change only the copy), checks the
// server certificate by its CertVerify mode, and makes (unless the context
// says not to) and enters Directory.
// True: Ftp holds the connected client, which the caller owns from then on.
// A proxy set in FtpPar is used for every connection of the client (the custom
// proxy type always fails). False (host or user missing, a prompt cancelled,
// connect, check or directory failed): Ftp is null; the protocol log, when enabled, has the details.
bool OpenFtpConnection(const TFtpConnectContext& context, const TFtpParams& ftpPar, std::unique_ptr<TExtFtp>& ftp);
