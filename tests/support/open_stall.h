#pragma once
// A file whose opens (or reads) hang in the kernel until released, as on a
// mount whose server stopped answering: a fanotify permission mark on it,
// answered by a thread here. Those the hold rule passes over are let through
// at once. Needs root (CAP_SYS_ADMIN).
#include <sys/types.h>

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TOpenStall {
 public:
  // Whether an open by thread Tid of process Pid is held.
  using THoldRule = std::function<bool(pid_t pid, pid_t tid)>;

  TOpenStall() = default;
  // Releases what it holds.
  ~TOpenStall();
  TOpenStall(const TOpenStall&) = delete;
  TOpenStall& operator=(const TOpenStall&) = delete;

  // Marks File: its opens, or with Reads its reads, are held by Hold; an
  // empty text, or what failed.
  QString Mark(const QString& file, THoldRule hold, bool reads = false);
  // Lets every held call go on, and each one after it.
  void Release();
  // Waits up to Seconds for a held call; true when one is held.
  bool WaitHeld(int seconds);
  // The threads (process, thread) that opened (or read) the file, held or not.
  std::vector<std::pair<pid_t, pid_t>> Openers();

 private:
  void Answer();

  int fd_ = -1;
  int wake_ = -1;  // an eventfd that ends the thread
  THoldRule hold_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> held_;  // guarded: the events' descriptors not answered
  std::vector<std::pair<pid_t, pid_t>> openers_;  // guarded
  bool released_ = false;  // guarded
};
