/*
 * Assembles one numbered reply from the lines of a connection. ReadReply has ParseReplyLine judge
 * the opening line, then appends lines until one repeats the same code without a dash. Lines are
 * counted against the byte bound before they are decoded and logged.
 */
#include "engine/net/reply_reader.h"

#include "engine/net/net_connection.h"
#include "engine/net/net_errors.h"
#include "engine/net/protocol_log.h"

QString TNetReply::Summary() const {
  QString first = FirstLine();
  return first.isEmpty() ? QString::number(Code) : QString::number(Code) + QLatin1Char(' ') + first;
}

bool ParseReplyLine(const QString& line, int& code, bool& continued, QString& text) {
  if (line.size() < 3) return false;
  // QChar::isDigit also accepts digits of other scripts; the comparison with '9' leaves only the
  // ASCII ones.
  for (int i = 0; i < 3; ++i)
    if (!line[i].isDigit() || line[i].unicode() > '9') return false;
  if (line.size() > 3 && line[3] != QLatin1Char(' ') && line[3] != QLatin1Char('-')) return false;
  code = line.left(3).toInt();
  continued = line.size() > 3 && line[3] == QLatin1Char('-');
  text = line.mid(4);
  return true;
}

TNetReply ReadReply(TNetConnection& conn, TNetTextEncoding encoding, TProtocolLog* log) {
  // A server that never ends its reply, or drips it, must take neither our
  // memory nor our time.
  TNetDeadline whole(conn, NetDeadlineIn(conn.ReadTimeout()));
  qsizetype bytes = 0;
  auto readLine = [&] {
    const QByteArray raw = conn.ReadLine(kMaxReplyLine);
    // The 2 stands for the line end, so even a stream of empty lines reaches the byte bound.
    bytes += raw.size() + 2;
    if (bytes > kMaxReplyBytes) throw ENetReplyError(0, QStringLiteral("Reply too long."));
    QString line = DecodeNetText(raw, encoding);
    if (log) log->LogReceived(line);
    return line;
  };
  TNetReply reply;
  QString line = readLine();
  bool continued = false;
  QString text;
  if (!ParseReplyLine(line, reply.Code, continued, text))
    throw ENetReplyError(0, QStringLiteral("Invalid reply: %1").arg(line.left(200)));
  reply.Lines << text;
  while (continued) {
    line = readLine();
    int code = 0;
    bool more = false;
    if (ParseReplyLine(line, code, more, text) && code == reply.Code) {
      reply.Lines << text;
      continued = more;
    } else {
      // A line without the opening code is text inside the reply: it is kept whole and does not
      // end it. After "211-Features", " SIZE" is stored as it is and "211 End" ends the loop.
      reply.Lines << line;
    }
    if (reply.Lines.size() > kMaxReplyLines) throw ENetReplyError(0, QStringLiteral("Reply too long."));
  }
  return reply;
}
