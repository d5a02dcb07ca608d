#pragma once
// Tells of mounts and unmounts as they happen: the kernel marks the mount
// table (mountinfo of SystemTables) for poll with POLLPRI when it changes.
// Main thread; needs an event loop.
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

class TMountWatch {
 public:
  // Changed is called once for each change the event loop sees.
  explicit TMountWatch(std::function<void()> changed);
  ~TMountWatch();
  TMountWatch(const TMountWatch&) = delete;
  TMountWatch& operator=(const TMountWatch&) = delete;
  // False when the table could not be opened.
  bool Watching() const { return notifier_ != nullptr; }

 private:
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> changed_;
};
