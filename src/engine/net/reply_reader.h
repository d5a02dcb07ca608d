#pragma once
// Numbered replies of line protocols (FTP, SMTP): "ddd text" or a multi-line
// reply from "ddd-text" up to the line "ddd text" with the same code.
#include <QString>
#include <QStringList>

#include "engine/net/net_text.h"

class TNetConnection;
class TProtocolLog;

struct TNetReply {
  int Code = 0;
  // The text of each line with a leading "ddd-" or "ddd " removed.
  QStringList Lines;

  QString FirstLine() const { return Lines.isEmpty() ? QString() : Lines.first(); }
  // Code and first line, as errors show a reply: "550 No such file".
  QString Summary() const;
};

// Bounds of one reply: its lines, their bytes (with line ends) and the bytes of one line.
inline constexpr int kMaxReplyLines = 10000;
inline constexpr qsizetype kMaxReplyBytes = 1 << 20;
inline constexpr qsizetype kMaxReplyLine = 65536;

// Reads one reply, logging each line when Log is given. Throws the ENetError
// family; a first line that does not start with three digits is an ENetReplyError,
// and so is a reply past the bounds above ("Reply too long."). The whole reply
// must arrive within the connection's read time-out, and before its deadline
// (ENetTimeout).
TNetReply ReadReply(TNetConnection& conn, TNetTextEncoding encoding, TProtocolLog* log);

// Splits one reply line; false when it does not start with three digits.
// Continued is true for "ddd-".
bool ParseReplyLine(const QString& line, int& code, bool& continued, QString& text);
