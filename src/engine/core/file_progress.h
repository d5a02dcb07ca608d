#pragma once
// Progress reporting shared by the workers, the formats and the progress view.
#include <cstdint>
#include <functional>

enum TFileAction {
  acNone,
  acCopy,         // bytes copied
  acCompress,
  acUnCompress,
  acEncrypt,
  acDecrypt,
  acVerify,       // re-reading or comparing
  acZipVerify,    // checking a zip entry
  acAddVerify,    // verification added to the running action
  acFtpWrite,
  acFtpRead,
  acScan,
  acZipCopy,      // adding to a zip archive
  acSegmentCopy,  // copying into a zip part
  acPrepare,      // reading the source without writing, e.g. for its CRC
};

// A negative Count announces a new step and its total size (minus the total);
// a non-negative Count is the number of bytes done in the current step.
// SpeedLimit: the bytes count for the transfer rate and the bandwidth limit.
// Called in the thread that does the work.
using TFileProgressEvent = std::function<void(TFileAction action, int64_t count, bool speedLimit)>;

// A cancel query: true means stop.
using TStatusEvent = std::function<bool()>;
