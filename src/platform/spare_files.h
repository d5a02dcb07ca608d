#pragma once
// How many more files the process may open for work it does in parallel
// (copies ahead, extracts ahead): a low limit of open files makes that work
// narrower, never fail. Thread-safe.
#include <cstddef>

// The soft limit of open files (RLIMIT_NOFILE) less the descriptors open now
// and Reserve kept for what the run opens besides (folders of a walk, logs,
// batches of new files); 0 when nothing is left.
size_t SpareOpenFiles(size_t reserve);
