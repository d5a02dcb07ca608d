#pragma once
// The free space of a network destination for the backup page, asked on a
// thread of its own so that a server that does not answer never blocks the
// window. Every Start begins a new generation; an answer of an older one, or
// one that arrives after Cancel or after the object is gone, is dropped. A
// query that hangs is left to end by itself (threads are not killed).
// Start, Cancel and the answer: main thread.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TNetVolumeQuery {
 public:
  // The free and total bytes of Path; false when it cannot be asked. Runs on
  // the query's thread.
  using TAsk = std::function<bool(const QString& path, int64_t& free, int64_t& total)>;
  // OnAnswer runs on the main thread with the answer of the latest Start.
  explicit TNetVolumeQuery(std::function<void(bool ok, int64_t free, int64_t total)> onAnswer);
  ~TNetVolumeQuery();
  TNetVolumeQuery(const TNetVolumeQuery&) = delete;
  TNetVolumeQuery& operator=(const TNetVolumeQuery&) = delete;

  void Start(const QString& path);
  // Drops the answer of the running query.
  void Cancel();
  // The platform's question (the share reached through its mount) when empty.
  TAsk Ask;
  // The answers dropped so far.
  int Dropped() const;

 private:
  struct TShared;
  std::shared_ptr<TShared> shared_;
};

// The platform's question: the share's mount, then its free and total bytes.
bool AskNetVolume(const QString& path, int64_t& free, int64_t& total);
