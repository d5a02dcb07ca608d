#include "engine/name_batches.h"

#include <algorithm>

#include "platform/spare_files.h"

namespace {
constexpr size_t kMostFiles = 2048;
// Two batches of up to two descriptors a file (its own folder when not held
// open), and room for everything else the run opens.
constexpr size_t kReserved = 128;
constexpr size_t kPerFile = 8;
}  // namespace

size_t NameBatchFiles() { return std::clamp<size_t>(SpareOpenFiles(kReserved) / kPerFile, 1, kMostFiles); }

size_t NameBatchOpenFiles() { return kReserved + kPerFile * kMostFiles; }
