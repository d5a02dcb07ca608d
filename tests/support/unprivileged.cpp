/*
 * Runs the body in a forked child and brings its text back through a pipe; the child's exit code
 * tells whether the text counts.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

QString RunUnprivileged(const std::function<QString()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return QStringLiteral("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // A test already running without root keeps its own user.
    if (::geteuid() == 0) {
      struct passwd* pw = ::getpwnam("nobody");
      struct group* gr = ::getgrnam("nogroup");
      if (!pw || !gr || ::setgroups(0, nullptr) != 0 || ::setresgid(gr->gr_gid, gr->gr_gid, gr->gr_gid) != 0 ||
          ::setresuid(pw->pw_uid, pw->pw_uid, pw->pw_uid) != 0)
        ::_exit(3);
    }
    QByteArray out = body().toUtf8();
    (void)!::write(fds[1], out.constData(), size_t(out.size()));
    ::_exit(0);
  }
  ::close(fds[1]);
  // Reading comes before waitpid: a child with more text than the pipe holds would otherwise block
  // for good.
  QByteArray out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return QStringLiteral("child failed");
  return QString::fromUtf8(out);
}
