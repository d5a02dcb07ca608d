// Arbitrary bytes as what an FTP or SMTP server, or an HTTP proxy, answers:
// the reply reader until the bytes run out, the parsers of PASV, EPSV and
// quoted folders on every reply line, the SASL answers to a challenge, and
// the proxy's answer to CONNECT.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "engine/net/ftp_protocol.h"
#include "engine/net/http_tunnel.h"
#include "engine/net/net_connection.h"
#include "engine/net/net_errors.h"
#include "engine/net/reply_reader.h"
#include "engine/net/sasl.h"

namespace {
// A connection that holds Bytes and then ends, as a server that closed.
bool Feed(TNetConnection& conn, const QByteArray& bytes) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  const int size = int(bytes.size()) + 4096;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
    if (n <= 0) break;
    done += n;
  }
  ::close(fds[1]);
  conn.Attach(fds[0]);
  conn.SetReadTimeout(1000);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  {
    TNetConnection conn;
    if (!Feed(conn, bytes)) return 0;
    try {
      for (int i = 0; i < 64; ++i) {
        const TNetReply reply = ReadReply(conn, TNetTextEncoding::Utf8, nullptr);
        if (reply.Code < 0 || reply.Code > 999 || reply.Lines.size() > kMaxReplyLines + 1) __builtin_trap();
        for (const QString& line : reply.Lines) {
          QString host;
          uint16_t port = 0;
          if (ParsePasvReply(line, host, port) && port == 0) __builtin_trap();
          if (ParseEpsvReply(line, port) && port == 0) __builtin_trap();
          ParseQuotedDir(line);
        }
      }
    } catch (const ENetError&) {
    }
  }
  {
    TNetConnection conn;
    if (!Feed(conn, bytes)) return 0;
    try {
      OpenHttpTunnel(conn, QStringLiteral("ftp.example.org"), 21, QStringLiteral("user"), QStringLiteral("pw"), nullptr);
    } catch (const ENetError&) {
    }
  }
  for (TSaslMechanism m : DefaultSaslMechanisms())
    for (int step = 0; step < 3; ++step) SaslAnswer(m, step, bytes, QStringLiteral("user"), QStringLiteral("pw"));
  return 0;
}
