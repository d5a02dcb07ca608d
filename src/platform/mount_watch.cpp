/*
 * Holds the mount table open and passes the kernel's change mark, seen by a Qt notifier, to the
 * handler.
 */
#include "platform/mount_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "platform/mount_table.h"
#include "platform/name_codec.h"

TMountWatch::TMountWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  fd_ = ::open(EncodeFileName(SystemTables().MountInfo).constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  // Each poll of the table clears its mark: one call per change.
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    if (changed_) changed_();
  });
}

TMountWatch::~TMountWatch() {
  // The notifier goes first: it must not watch a descriptor that is closed or already reused.
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}
