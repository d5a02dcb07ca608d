/*
 * Answers a volume's free and total bytes through a detached thread for each Start, which posts
 * its result to the application's event loop. Thread and posted call co-own the shared block, so a
 * late answer finds it valid even after the query object is gone.
 */
#include "desktop/net_volume_query.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>

#include "platform/network_share.h"
#include "platform/volumes.h"

// Only the main thread touches Generation and OnAnswer.
struct TNetVolumeQuery::TShared {
  uint64_t Generation = 0;
  std::function<void(bool, int64_t, int64_t)> OnAnswer;
  int Dropped = 0;
};

TNetVolumeQuery::TNetVolumeQuery(std::function<void(bool ok, int64_t free, int64_t total)> onAnswer)
    : shared_(std::make_shared<TShared>()) {
  shared_->OnAnswer = std::move(onAnswer);
}

TNetVolumeQuery::~TNetVolumeQuery() {
  ++shared_->Generation;
  shared_->OnAnswer = nullptr;
}

void TNetVolumeQuery::Cancel() { ++shared_->Generation; }

int TNetVolumeQuery::Dropped() const { return shared_->Dropped; }

void TNetVolumeQuery::Start(const QString& path) {
  const uint64_t generation = ++shared_->Generation;
  // The thread gets its own copy, so changing Ask later does not affect a running query.
  TAsk ask = Ask ? Ask : TAsk(AskNetVolume);
  std::thread([shared = shared_, generation, path, ask = std::move(ask)]() mutable {
    int64_t free = 0, total = 0;
    const bool ok = ask(path, free, total);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [shared = std::move(shared), generation, ok, free, total] {
          // After two Starts on a new object Generation is 2: the answer carrying 1 is counted as
          // dropped, the one carrying 2 is delivered.
          if (shared->Generation == generation && shared->OnAnswer)
            shared->OnAnswer(ok, free, total);
          else
            ++shared->Dropped;
        },
        Qt::QueuedConnection);
  }).detach();
}

bool AskNetVolume(const QString& path, int64_t& free, int64_t& total) {
  const QString local = ResolveNetworkPath(path);
  // A share that cannot be asked reports failure, not zero bytes free.
  if (local.isEmpty() || !IsPathAccessible(local)) return false;
  free = GetDiskFree(local);
  total = GetDiskSize(local);
  // A full volume (free 0, total above 0) still succeeds; only a total of 0 or less means failure.
  return total > 0;
}
