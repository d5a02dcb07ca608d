#include "app/terminal_prompter.h"

#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QStringList>

#include "foundation/translation.h"

namespace {
// A longer line is cut here; the rest up to its end is read and dropped.
constexpr qsizetype kMaxPasswordBytes = 1024;

void WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += n;
  }
}

// Echo off while the password is typed; the terminal's settings return
// whatever way the reading ends.
class TNoEcho {
 public:
  explicit TNoEcho(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL);
    // Typed ahead before the question is no answer to it.
    set_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~TNoEcho() {
    if (set_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  TNoEcho(const TNoEcho&) = delete;
  TNoEcho& operator=(const TNoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool set_ = false;
};
}  // namespace

TTerminalPrompter::TTerminalPrompter(int in, int out) : THeadlessPrompter({}, stderr), in_(in), out_(out) {}

bool TTerminalPrompter::Usable(int in, int out) { return ::isatty(in) == 1 && ::isatty(out) == 1; }

TModalResult TTerminalPrompter::InputBackupPassword(const QString& title, const QString& prompt, bool /*skip*/,
                                                    QString& password) {
  if (!CanAskBackupPassword()) return mrCancel;
  ++answers_;
  QString question = TerminalText(title) + u'\n';
  for (const QString& line : QString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
    question += TerminalText(line) + u'\n';
  question += Tr("Password:") + u' ';
  QByteArray typed;
  bool ended = false;
  {
    TNoEcho noEcho(in_);
    WriteAll(out_, question.toLocal8Bit());
    for (;;) {
      char c = 0;
      const ssize_t n = ::read(in_, &c, 1);
      // The end of input, or a signal (SIGINT asks the run to stop): no answer.
      if (n <= 0) {
        ended = true;
        break;
      }
      if (c == '\n') break;
      if (typed.size() < kMaxPasswordBytes) typed.append(c);
    }
  }
  // The Enter typed was not echoed.
  WriteAll(out_, QByteArray("\n"));
  if (typed.endsWith('\r')) typed.chop(1);
  const QString answer = QString::fromUtf8(typed);
  typed.fill('\0');
  if (ended) return mrCancel;
  password = answer;
  return mrOk;
}
