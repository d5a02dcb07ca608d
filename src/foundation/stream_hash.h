#pragma once
// MD5, SHA-1 and SHA-256 digests of a stream, from its position to its end.
#include <atomic>
#include <cstdint>
#include <functional>

#include <QString>

#include "foundation/stream.h"

// Hash kinds; any other value is MD5.
enum : int { hkMd5 = 0, hkSha1 = 1, hkSha256 = 2 };

// Progress actions: 0 start and 1 end (Value = stream size), 3 a block was
// read (Value = what the read returned), 2 position after the block.
using THashProgressEvent = std::function<void(int action, int64_t value)>;

// Set from anywhere (a progress handler, another thread) to stop the running
// HashStream; each call clears it at its start. One flag for the process.
extern std::atomic<bool> HashAbort;

// Digests Stream (one that knows its size) from its current
// position to its end in blocks of BufSize bytes (64 KiB when BufSize < 1) and
// leaves it there. HashText receives lower-case hexadecimal digits, or an
// empty text when HashAbort stopped the run or a read gave no data before the
// end (a read error, or a stream that shrank).
void HashStream(int hashKind, TStream& stream, int bufSize, const THashProgressEvent& onProgress,
                QString& hashText);
