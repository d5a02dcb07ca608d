/*
 * Makes calls on a file hang by leaving fanotify permission events unanswered. Mark prepares the
 * descriptors and starts the thread that runs Answer, which notes who caused each event and either
 * allows it or parks its descriptor in held_. Release allows the parked ones under the same mutex,
 * and WaitHeld sleeps on the condition that Answer signals. The destructor releases first, then
 * wakes and joins the thread, and closes the descriptors last because the thread uses them.
 */
#include "support/open_stall.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/name_codec.h"

namespace {

// Answers one event and closes the descriptor the kernel opened for it, so each descriptor may
// come here only once.
void Respond(int fanotify, int eventFd, uint32_t verdict) {
  struct fanotify_response r {};
  r.fd = eventFd;
  r.response = verdict;
  (void)!::write(fanotify, &r, sizeof r);
  ::close(eventFd);
}

}  // namespace

TOpenStall::~TOpenStall() {
  Release();
  if (thread_.joinable()) {
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  if (wake_ >= 0) ::close(wake_);
}

QString TOpenStall::Mark(const QString& file, THoldRule hold, bool reads) {
  hold_ = std::move(hold);
  // Permission events need a class such as FAN_CLASS_CONTENT; a plain notification group cannot
  // have them.
  fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_REPORT_TID, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return QStringLiteral("fanotify_init: %1").arg(QString::fromUtf8(std::strerror(errno)));
  const uint64_t events = reads ? FAN_ACCESS_PERM : FAN_OPEN_PERM;
  if (::fanotify_mark(fd_, FAN_MARK_ADD, events, AT_FDCWD, EncodeFileName(file).constData()) != 0)
    return QStringLiteral("fanotify_mark: %1").arg(QString::fromUtf8(std::strerror(errno)));
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_ < 0) return QStringLiteral("eventfd: %1").arg(QString::fromUtf8(std::strerror(errno)));
  // Started last, since the thread reads hold_, fd_ and wake_ without the mutex. After an earlier
  // failure no thread runs, and the destructor closes what was opened.
  thread_ = std::thread([this] { Answer(); });
  return QString();
}

void TOpenStall::Answer() {
  alignas(struct fanotify_event_metadata) char buffer[4096];
  for (;;) {
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the events, so that a busy file cannot delay the end. The kernel allows
    // events still queued once the group is closed.
    if (fds[1].revents) return;
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) continue;
    const auto* e = reinterpret_cast<const struct fanotify_event_metadata*>(buffer);
    for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
      // A queue overflow event has no descriptor and wants no answer.
      if (e->fd < 0) continue;
      // With FAN_REPORT_TID the event names the thread; its process is the one it belongs to.
      const pid_t tid = e->pid;
      // For thread 4312 of process 4300 the status file says "Tgid: 4300", so pid becomes 4300; if
      // it cannot be read, pid stays the thread's id.
      pid_t pid = tid;
      char link[64];
      std::snprintf(link, sizeof link, "/proc/%d/status", int(tid));
      if (FILE* status = std::fopen(link, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
          if (std::sscanf(line, "Tgid: %d", &pid) == 1) break;
        std::fclose(status);
      }
      // Testing released_ and parking under one lock keeps an event from being parked after
      // Release has emptied held_. The hold rule runs with the mutex locked, so it must not call
      // this object's methods.
      std::unique_lock lock(mutex_);
      openers_.emplace_back(pid, tid);
      if (!released_ && hold_(pid, tid)) {
        held_.push_back(e->fd);
      } else {
        Respond(fd_, e->fd, FAN_ALLOW);
      }
      changed_.notify_all();
    }
  }
}

void TOpenStall::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  for (const int eventFd : held_) Respond(fd_, eventFd, FAN_ALLOW);
  held_.clear();
}

bool TOpenStall::WaitHeld(int seconds) {
  std::unique_lock lock(mutex_);
  // Calls already released no longer count, as Release empties held_.
  return changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return !held_.empty(); });
}

std::vector<std::pair<pid_t, pid_t>> TOpenStall::Openers() {
  std::lock_guard lock(mutex_);
  return openers_;
}
