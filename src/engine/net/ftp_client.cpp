/*
 * Runs an FTP session whose uploads and downloads report one result code and survive lost
 * connections. SetParams comes before DoConnect, which connects, checks the certificate if asked
 * and records the current folder. CopyFile opens a local file for Flush; Flush and Fill first pass
 * BeginTransfer, then hand their transfer to RunRounds, which repeats RunAttempt after a
 * ReConnect. ReConnect returns to fCurrentDir, so relative server names keep their meaning.
 * fIdError holds the first error text until IndyError or the next DoConnect clears it.
 */
#include "engine/net/ftp_client.h"

#include <algorithm>
#include <utility>

#include "engine/net/ftp_listing.h"
#include "engine/core/run_host.h"
#include "engine/net/ftp_paths.h"
#include "engine/net/net_errors.h"
#include "engine/net/net_text.h"
#include "engine/net/tls_context.h"
#include "engine/core/file_errors.h"
#include "engine/core/prompter.h"
#include "foundation/ext_file_stream.h"
#include "foundation/format.h"
#include "foundation/long_path.h"

namespace {
TNetTextEncoding ToNetEncoding(TFtpEncoding e) {
  switch (e) {
    case TFtpEncoding::feUtf8: return TNetTextEncoding::Utf8;
    case TFtpEncoding::fe8Bit: return TNetTextEncoding::Latin1;
    case TFtpEncoding::feASCII: return TNetTextEncoding::Ascii;
  }
  return TNetTextEncoding::Utf8;
}

// Severity and error number are joined by OR into one int, so a single return value carries both;
// 0 is left for success.
constexpr int kResultCreate = int(sevError) | errCreate;
constexpr int kResultOpen = int(sevError) | errOpen;
constexpr int kResultRead = int(sevError) | errFtpRead;
constexpr int kResultWrite = int(sevError) | errFtpWrite;
constexpr int kResultConnect = int(sevError) | errFtpConnect;
constexpr int kResultClosed = int(sevError) | errFtpClosed;
constexpr int kResultData = int(sevError) | errFtpData;
constexpr int kResultTimeout = int(sevError) | errFtpTimeout;

// Empties Dest back to Start for a new attempt; false when the stream cannot shrink.
bool TruncateStream(TStream& dest, int64_t start) {
  return dest.SetSize(start) && dest.Seek(start, TSeekOrigin::soBeginning) == start;
}

// A comma list as the class library writes it: items with blanks, commas or
// quotes in double quotes, inner quotes doubled.
QString CommaText(const QStringList& items) {
  QStringList out;
  for (const QString& s : items) {
    // An empty item needs quotes as well, or it could not be seen between two commas. The items "a
    // b" and "c" become "a b",c with the quotes written out.
    if (s.isEmpty() || s.contains(QLatin1Char(' ')) || s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"'))) {
      QString q = s;
      q.replace(QLatin1String("\""), QLatin1String("\"\""));
      out << QLatin1Char('"') + q + QLatin1Char('"');
    } else {
      out << s;
    }
  }
  return out.join(QLatin1Char(','));
}
}  // namespace

TExtFtp::TExtFtp() { Init(); }

TExtFtp::TExtFtp(const QString& path, const QString& root, const QString& cert, const QString& key,
                 const QByteArray& pwd)
    : fCertPwd(pwd) {
  // Path and name are joined as they stand, hence the '/' that Path must end with. A name left
  // empty keeps its field empty instead of pointing at the folder.
  if (!root.isEmpty()) fRoot = path + root;
  if (!cert.isEmpty()) fCert = path + cert;
  if (!key.isEmpty()) fKey = path + key;
  Init();
}

TExtFtp::~TExtFtp() { Disconnect(false); }

void TExtFtp::Init() {
  // fTmpDir is still empty while the object is constructed, so the log starts with the bare name
  // FtpLog.txt; SetLogname gives it another.
  fIdLogFile.SetFileName(fTmpDir + QStringLiteral("FtpLog.txt"));
  SetLog(&fIdLogFile);
  fTLS = TlsAvailable();
  Passive = true;
  UseHOST = true;
  UseMLIS = true;
  UseTLS = TFtpTlsMode::None;
  NATKeepAlive = TFtpKeepAlive{false, 30000, 10000};
  GetEncoding();
  fCertInfo = TCerticateInfo();
  fCertInfo.ValidUntil = Now();
}

void TExtFtp::InitIOHandler() {
  // The context is built once per client and kept over reconnects. The key files are therefore
  // read from the fields as the constructor left them.
  if (ioHandlerReady_ || !fTLS) return;
  TTlsSettings settings;
  settings.RootFile = fRoot;
  settings.CertFile = fCert;
  settings.KeyFile = fKey;
  // The lambda reads Questions when the password is wanted, not now, so a prompter set after
  // construction is still used. It captures this, so the context must not ask after the client is
  // gone.
  settings.Password = [this] { return AskKeyPassword(Questions, fKey, fCertPwd); };
  try {
    SetTlsContext(std::make_shared<TTlsContext>(settings));
    ioHandlerReady_ = true;
  } catch (const ENetTlsError& e) {
    // Without a context every TLS mode fails to connect; a later attempt tries again.
    SetIndyError(e.Message());
  }
}

void TExtFtp::SetParams(const TFtpParams& p) {
  // The verdicts of KeepsName were found on the server used so far and may not hold for the one
  // set here.
  keptForms_.clear();
  SetSecureTransfer(p.SecureMode);
  Host = p.Host;
  Port = uint16_t(p.Port);
  Passive = p.Passive;
  fForceUtf8 = p.ForceUtf8;
  fUseKeepAlive = p.KeepAlive != 0;
  SetUseIPv6(p.UseIPv6);
  fUseOpts = p.UseOpts;
  fUseExts = p.UseExts;
  UseHOST = p.UseHost;
  Username = p.Username;
  fVerifyPeerMode = p.CertVerify;
  fPeerFingerprint = p.Fingerprint;
  SetWriteLogFile(p.WriteLog);
  CMode = p.CaseMode;
  fQuotes = p.Quotes;
  fRepl = p.InvalidChars;
  fTimeOffset = p.UseTimeOffset ? p.TimeOffset : 0;
  ConnectTimeout = p.ConnTimeout;
  TransferTimeout = 0;
  ReadTimeout = p.ResponseTimeOut;
  ListenTimeout = p.ResponseTimeOut;
}

void TExtFtp::SetSecureTransfer(int value) {
  // Mode 1 is the one that may fall back: with fTLS false, 1 gives None with clear data, while 2
  // still gives Required with private data.
  if (value > 0 && (fTLS || value >= 2)) {
    // Required and implicit TLS stay required even when OpenSSL is missing:
    // the connect then fails instead of sending the password in clear.
    UseTLS = value == 1 ? TFtpTlsMode::Explicit : value == 2 ? TFtpTlsMode::Required : TFtpTlsMode::Implicit;
    SetDataPortProtection(TFtpDataProtection::Private);
  } else {
    UseTLS = TFtpTlsMode::None;
    SetDataPortProtection(TFtpDataProtection::Clear);
  }
}

bool TExtFtp::UseIPv6() {
  // IPVersion decides; fUseIPv6 is refreshed from it in case the base field was set directly. That
  // is why this getter is not const.
  fUseIPv6 = IPVersion == TIpVersion::V6;
  return fUseIPv6;
}

void TExtFtp::SetUseIPv6(bool v) {
  IPVersion = v ? TIpVersion::V6 : TIpVersion::V4;
  fUseIPv6 = v;
}

void TExtFtp::SetTempDir(const QString& v) {
  // File names are appended to this text directly. An empty folder must stay empty, since a lone
  // '/' would move the files to the root.
  fTmpDir = v.isEmpty() || v.endsWith(QLatin1Char('/')) ? v : v + QLatin1Char('/');
}

void TExtFtp::GetEncoding() {
  // Reverse of ToNetEncoding: takes over the encoding the connection really uses into fEncoding.
  switch (DefStringEncoding()) {
    case TNetTextEncoding::Utf8: fEncoding = TFtpEncoding::feUtf8; break;
    case TNetTextEncoding::Latin1: fEncoding = TFtpEncoding::fe8Bit; break;
    case TNetTextEncoding::Ascii: fEncoding = TFtpEncoding::feASCII; break;
  }
}

void TExtFtp::SetEncoding(TFtpEncoding v) {
  if (v != fEncoding) ForceEncoding(v, fUseOpts);
}

// Tells the server first and switches the local side afterwards, so a command that raises leaves
// both the string encoding and fEncoding as they were. The reply itself does not stop the switch.
// With useOpts false nothing is sent.
void TExtFtp::ForceEncoding(TFtpEncoding value, bool useOpts) {
  if (value == TFtpEncoding::feUtf8) {
    if (useOpts) {
      int code = SendCmd(QStringLiteral("OPTS UTF8 ON"));
      // Servers that do not know the first form may know this older one; its reply is not looked
      // at.
      if (code != 200 && code != 220) SendCmd(QStringLiteral("OPTS UTF-8 NLST"));
    }
  } else if (useOpts) {
    SendCmd(QStringLiteral("OPTS UTF8 OFF"));
  }
  SetDefStringEncoding(ToNetEncoding(value));
  fEncoding = value;
}

void TExtFtp::AfterLogin() {
  fUTF8 = CanUseUtf8();
  GetEncoding();
  TFtpProtocol::AfterLogin();
}

QString TExtFtp::CapabilitiesString() const { return CommaText(Capabilities()); }

QString TExtFtp::ServerName() const {
  QString scheme = fTLS && UseTLS != TFtpTlsMode::None ? QStringLiteral("ftps") : QStringLiteral("ftp");
  if (IPVersion == TIpVersion::V6) return scheme + QStringLiteral("://[%1]:%2").arg(Host).arg(Port);
  return scheme + QStringLiteral("://%1:%2").arg(Host).arg(Port);
}

QString TExtFtp::LastResponseString() const {
  const TNetReply& r = LastCmdResult();
  QString s = QString::number(r.Code);
  if (!r.FirstLine().isEmpty()) s += QLatin1Char(' ') + r.FirstLine();
  // The stored error is added unless the reply line already contains it, which avoids telling the
  // same thing twice.
  if (!fIdError.isEmpty() && !s.contains(fIdError, Qt::CaseInsensitive)) s += QStringLiteral(" (") + fIdError + QLatin1Char(')');
  return s;
}

QString TExtFtp::IndyError() {
  // The text is built before fIdError is cleared, as LastResponseString reads that field too.
  QString s = fIdError.isEmpty() ? QStringLiteral("Last FTP response: ") + LastResponseString()
                                 : QStringLiteral("Reported error: ") + fIdError;
  fIdError.clear();
  return s;
}

void TExtFtp::SetIndyError(const QString& value) {
  // The first error wins, because later ones are often just its consequences. Code that wants its
  // own message stored must clear fIdError beforehand.
  if (!fIdError.isEmpty()) return;
  QString s = value.trimmed();
  s.remove(QLatin1Char('\r'));
  s.remove(QLatin1Char('\n'));
  fIdError = s;
}

// Each character found in fRepl becomes '%' and four hex digits: with ':' in fRepl, "a:b" turns
// into "a%003Ab". The case change comes last and covers those digits too, which RetrieveName reads
// in either case.
QString TExtFtp::ModifyName(const QString& fName) const {
  QString out;
  out.reserve(fName.size());
  for (QChar c : fName) {
    if (fRepl.contains(c))
      out += QStringLiteral("%%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    else
      out += c;
  }
  if (CMode == TTextChange::tcLower) return out.toLower();
  if (CMode == TTextChange::tcUpper) return out.toUpper();
  return out;
}

// Undoes the replacement of ModifyName, "a%003Ab" back to "a:b", but not its case change, which
// loses the original letters. A '%' without four hex digits after it is copied as it is.
QString TExtFtp::RetrieveName(const QString& fName) const {
  if (fRepl.isEmpty()) return fName;
  // isxdigit is defined just for values that fit an unsigned char, so larger code units are ruled
  // out first.
  auto isHex = [](QChar h) { return h.unicode() < 128 && isxdigit(h.unicode()); };
  QString out;
  for (qsizetype i = 0; i < fName.size(); ++i) {
    if (fName[i] == QLatin1Char('%') && i + 4 < fName.size()) {
      QString hex = fName.mid(i + 1, 4);
      if (hex.size() == 4 && std::all_of(hex.begin(), hex.end(), isHex)) {
        out += QChar(char16_t(hex.toUInt(nullptr, 16)));
        i += 4;
        continue;
      }
    }
    out += fName[i];
  }
  return out;
}

QString TExtFtp::MakeQuotedPath(const QString& s) const {
  // A blank is what calls for quoting; a name with quotes but no blank passes unchanged. Names
  // must be mapped by ModifyName before this step, or the added quotes could be replaced as well.
  if (!fQuotes || !s.contains(QLatin1Char(' '))) return s;
  QString q = s;
  q.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

void TExtFtp::LogReconnect(const QString& text) {
  fIdLogFile.LogError(QStringLiteral("Trying to reconnect - ") + text);
}

void TExtFtp::PauseBeforeRetry() {
  LogReconnect(fIdError);
  {
    // The error is saved here because the reconnect that follows clears fIdError. The lock ends
    // before the sleep, so TakeRetries in another thread does not wait for it.
    const std::lock_guard<std::mutex> hold(retriesLock_);
    retries_ << fIdError;
  }
  RunHost::current().sleepMs(200);
}

QStringList TExtFtp::TakeRetries() {
  const std::lock_guard<std::mutex> hold(retriesLock_);
  // The exchange leaves an empty list behind, so an error is handed out once.
  return std::exchange(retries_, QStringList());
}

bool TExtFtp::Connected() {
  try {
    // A check that raises counts as no connection, which lets ReConnect build a new one instead of
    // passing the exception on.
    return TFtpProtocol::Connected();
  } catch (...) {
    return false;
  }
}

// Connects in up to nRepeat attempts, then settles certificate, encoding and current folder in
// that order. State of the former session, such as the listing, certificate data and error text,
// is reset first so that none of it is taken for the new one.
bool TExtFtp::DoConnect(int nRepeat, bool verify) {
  fIdError.clear();
  fIdLogFile.LogStatus(TryFormat(QStringLiteral("Connection to FTP server: %s:%u"), {Host, unsigned(Port)}));
  fValidDirectoryListing = false;
  InitIOHandler();
  fCertInfo = TCerticateInfo();
  fCertInfo.ValidUntil = Now();
  fFingerPrint.clear();
  bool ok = false;
  do {
    try {
      Connect();
      ok = true;
      if (TlsActive() && ReadPeerCertificate(ControlSsl(), fCertInfo)) {
        fCertInfo.Server = ServerName();
        fFingerPrint = fCertInfo.Fingerprint;
      }
      if (UseTLS == TFtpTlsMode::Explicit) {
        // A server that insists on protected data keeps it; the connection stands.
        try {
          SetDataPortProtection(TFtpDataProtection::Clear);
        } catch (const ENetReplyError&) {
        }
      }
    } catch (const ENetError& e) {
      SetIndyError(e.Message());
    }
    --nRepeat;
    // No pause follows the last attempt: with nRepeat 3 there are at most three connects and two
    // pauses. The half-open connection is dropped before the next try.
    if (!ok && nRepeat > 0) {
      RunHost::current().sleepMs(200);
      Disconnect(false);
    }
  } while (!ok && nRepeat > 0);
  if (!ok) {
    fIdLogFile.LogError(QStringLiteral("Reported error: ") + fIdError);
    return false;
  }
  if (verify && fVerifyPeerMode > 0 && !VerifyCertificate()) {
    Disconnect(false);
    // SetIndyError keeps an older text, so the field is emptied to let the certificate message
    // through, even when an earlier attempt had left an error.
    fIdError.clear();
    SetIndyError(QStringLiteral("Error verifying server certificate"));
    return false;
  }
  try {
    // Forcing UTF-8 skips the question whether the server offers it. Otherwise the switch needs
    // fUseOpts, the feature and reply 200. An error here is kept as text and does not end the
    // connection.
    if (fForceUtf8)
      ForceEncoding(TFtpEncoding::feUtf8, fUseOpts);
    else if (fUseOpts && CanUseUtf8() && SendCmd(QStringLiteral("OPTS UTF8 ON")) == 200)
      SetDefStringEncoding(TNetTextEncoding::Utf8), GetEncoding();
  } catch (const ENetError& e) {
    SetIndyError(e.Message());
  }
  if (fUseExts && UseExtensionDataPort()) UsingExtDataPort = true;
  if (!ReadCurrentDir(fDir)) return false;
  // The login folder becomes the place a later ReConnect returns to until the client changes
  // folder.
  fCurrentDir = fDir;
  return true;
}

bool TExtFtp::VerifyCertificate() {
  // A plain connection has no certificate and fails the check.
  if (!TlsActive() || fFingerPrint.isEmpty()) return false;
  // Mode 2 compares with the fingerprint from the settings and asks nobody. Other modes leave the
  // decision to the prompter; without one the answer is no.
  if (fVerifyPeerMode == 2) return fFingerPrint.compare(fPeerFingerprint, Qt::CaseInsensitive) == 0;
  return Questions && Questions->ConfirmCertificate(fCertInfo);
}

bool TExtFtp::ReConnect(const QString& dir, bool check, bool updateList) {
  // With check a live connection is enough: folder and listing are left untouched, even if dir
  // names another folder.
  if (check && Connected()) return true;
  const QString target = dir;  // Dir may be CurrentDir itself, which DoConnect changes
  // Where the client stood goes back as the server named it.
  const QString serverDir = !dir.isEmpty() && dir == fCurrentDir ? fServerDir : QString();
  Disconnect(false);
  if (!DoConnect(3, false)) return false;
  // Without the way back every later command would act in the login folder.
  if (!(serverDir.isEmpty() ? ChangeToDir(target) : ChangeToDir(serverDir, TFtpName::Listed))) return false;
  // A failed listing does not undo the reconnect; its result is not part of the answer.
  if (updateList) GetFileList();
  return true;
}

// The source is tested before the destination, so a missing file gives kResultOpen even when
// destFile is empty. The stream belongs to this method and closes when Flush returns.
int TExtFtp::CopyFile(const QString& sourceFile, const QString& destFile) {
  if (!FileExistsXL(sourceFile)) return kResultOpen;
  if (destFile.isEmpty()) return kResultCreate;
  std::unique_ptr<TExtFileStream> source;
  try {
    source = std::make_unique<TExtFileStream>(ExtendedLengthPath(sourceFile), fmOpenRead | fmShareDenyNone);
  } catch (const std::exception&) {
    return kResultOpen;
  }
  return Flush(*source, destFile, false);
}

// Turns what a transfer raises or answers into a result code. A time-out or lost connection sets
// retry; other failures would meet the same answer again and are final.
int TExtFtp::RunAttempt(const std::function<void()>& transfer, int failure, int dataRefused, bool& retry) {
  retry = false;
  try {
    transfer();
    // A transfer may return normally after a refusal, so the reply decides too: 550 gives failure,
    // 226 gives 0.
    return LastCmdResultCode() >= 400 ? failure : 0;
  } catch (const ENetTimeout& e) {
    SetIndyError(e.Message());
    retry = true;
    return kResultTimeout;
  } catch (const ENetError& e) {
    SetIndyError(e.Message());
    if (IsConnectionError(e)) {
      retry = true;
      return kResultClosed;
    }
    // A refused command line was not sent: the last reply is an older one.
    if (dynamic_cast<const ENetUnsafeText*>(&e)) return failure;
    return LastCmdResultCode() == 425 ? dataRefused : failure;
  } catch (...) {
    return failure;
  }
}

int TExtFtp::BeginTransfer(const QString& name, int unsendable) {
  // The name is tested first, so an unsendable one costs no connection.
  if (!IsSendableName(name)) return unsendable;
  if (!ReConnect(fCurrentDir, true, true)) return kResultConnect;
  // A stop asked for during an earlier transfer must not end this one.
  fAborted = false;
  // Switched on for the transfer alone; Flush and Fill switch it off again when done.
  NATKeepAlive.UseKeepAlive = fUseKeepAlive;
  return 0;
}

int TExtFtp::RunRounds(const std::function<void()>& transfer, int failure, int dataRefused,
                       const std::function<bool()>& beforeRetry, const std::function<bool()>& afterReconnect) {
  for (int round = 1;; ++round) {
    bool retry = false;
    const int result = RunAttempt(transfer, failure, dataRefused, retry);
    // The order matters: beforeRetry runs last because it may change data, as in Fill, where it
    // cuts the destination. When no further round follows, the destination is left alone. With
    // kFtpMaxRounds at 5 there are at most five attempts and four pauses.
    if (!retry || fAborted || round >= kFtpMaxRounds || !beforeRetry()) return result;
    PauseBeforeRetry();
    if (fAborted) return result;  // asked to stop while waiting
    // The connection just failed, so it is replaced without asking Connected.
    if (!ReConnect(fCurrentDir, false, true)) return kResultConnect;
    if (afterReconnect && !afterReconnect()) return result;
  }
}

bool TExtFtp::IsSendableName(const QString& serverName) {
  if (!HasLineBreakOrNul(serverName)) return true;
  SetIndyError(QStringLiteral("The name \"%1\" holds a line break or NUL character and was not sent to the server.")
                   .arg(ShowControlChars(serverName)));
  return false;
}

int TExtFtp::Flush(TStream& source, const QString& destFile, bool append) {
  const QString name = MakeQuotedPath(ModifyName(destFile));
  if (const int refused = BeginTransfer(name, kResultWrite)) return refused;
  const int64_t startPos = source.Position();
  // An append that breaks off resumes after the bytes the server already holds.
  int64_t serverStart = -1;
  if (append) {
    try {
      // A negative size means unknown and counts as 0, as does a refused command.
      serverStart = std::max<int64_t>(0, Size(name));
    } catch (const ENetError&) {
      serverStart = 0;
    }
  }
  bool sourceFailed = false;
  int result = RunRounds(
      [&] {
        try {
          Put(source, name, append);
        } catch (const ENetSourceError&) {
          // RunAttempt reduces the exception to a code, so the flag keeps the cause for the
          // cleanup below.
          sourceFailed = true;
          throw;
        }
      },
      kResultWrite, kResultData, [] { return true; },
      [&] {
        if (!append) return true;
        int64_t now = -1;
        try {
          now = Size(name);
        } catch (const ENetError&) {
        }
        // Bytes the server gained since the start are skipped: with startPos 0, serverStart 1000
        // and now 1400 the source resumes at 400. A size that is unknown or has shrunk ends the
        // retries, as the resume point would be a guess.
        return now >= serverStart && source.Seek(startPos + (now - serverStart), TSeekOrigin::soBeginning) >= 0;
      });
  NATKeepAlive.UseKeepAlive = false;
  // The server holds what was sent before the source failed: a new file must
  // not stay under its name cut short.
  if (sourceFailed && !append && ReConnect(fCurrentDir, true, false)) DeleteFile(destFile, true);
  if (result == 0 && !ReConnect(fCurrentDir, true, true)) result = kResultClosed;
  if (result == 0) {
    // A server that lost the data connection may still report success: the
    // upload counts only when the server holds every byte that was sent.
    const int64_t sent = (append ? serverStart - startPos : 0) + source.Size();
    const int64_t held = StoredSize(destFile);
    if (held != sent) {
      SetIndyError(held < 0 ? QStringLiteral("The server does not show the file after the upload.")
                            : QStringLiteral("The server holds %1 of the %2 bytes sent.").arg(held).arg(sent));
      result = kResultWrite;
      // After an append the file stays, since it also holds bytes from before this call.
      if (!append) DeleteFile(destFile, true);
    }
  }
  return result;
}

int64_t TExtFtp::StoredSize(const QString& fName) {
  int64_t size = -1;
  // Size needs the mapped and quoted name, while FindEntry below maps the plain one itself. A
  // negative size counts as no answer, like a failed command.
  if (TryCommand([&] { size = Size(MakeQuotedPath(ModifyName(fName))); }) && size >= 0) return size;
  // Without SIZE: the size in a fresh listing.
  fValidDirectoryListing = false;
  if (!GetFileList()) return -1;
  const TFtpFileInfo* info = FindEntry(FList, fName);
  return info ? info->FSize : -1;
}

int TExtFtp::Fill(const QString& sourceFile, TStream& dest, TFtpName kind) {
  const QString name = SendName(sourceFile, kind);
  if (const int refused = BeginTransfer(name, kResultRead)) return refused;
  const int64_t startPos = dest.Position();
  // Refused data connections get no code of their own here: both failure arguments are
  // kResultRead. A destination that cannot be cut back stops the retries.
  int result = RunRounds(
      [&] { Get(name, dest); }, kResultRead, kResultRead,
      [&] {
        NATKeepAlive.UseKeepAlive = false;
        // Bytes of the broken attempt must not stay in front of the next one.
        return TruncateStream(dest, startPos);
      },
      {});
  // On success the stream is set to its very beginning, not to startPos, so a caller that had data
  // in front of the download reads that first.
  if (result == 0) dest.SetPosition(0);
  NATKeepAlive.UseKeepAlive = false;
  if (result == 0 && !ReConnect(fCurrentDir, true, true)) result = kResultClosed;
  return result;
}
