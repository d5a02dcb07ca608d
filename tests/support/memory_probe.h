#pragma once
// Runs the memory probe program (tests/probe) as a child process and measures
// it: its exit status, what it printed, its peak resident memory as the child
// reports it (-1 when it did not), and how long it ran.
#include <QByteArray>
#include <QStringList>

#include <cstdint>

struct TProbeRun {
  int ExitStatus = -1;  // -1 when it did not exit normally
  QByteArray Output;
  int64_t PeakRssKiB = 0;
  int64_t ElapsedMs = 0;
};

// Throws std::runtime_error when the probe cannot be started.
TProbeRun RunMemoryProbe(const QStringList& args);
