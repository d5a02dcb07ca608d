#pragma once
// The threads that run the workers. A thread whose job has returned waits
// for the next one, so a worker per file costs a wake-up, not a new thread
// (whose start the scheduler delays on a busy machine). A job that never
// returns keeps its thread; the next job gets another one. Thread-safe.
#include <functional>

// Runs Job on a thread of its own. Threads serve the jobs of one Group only
// (a job may lower its thread's scheduling priority for good: the group is
// that priority). Raises std::system_error when no thread can be started.
void RunOnWorkerThread(int group, std::function<void()> job);
