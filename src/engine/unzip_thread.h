#pragma once
// The worker that restores a per-file zip (the zip of one file that the
// per-file worker writes) to the file it names. Caller's protocol:
// copy_thread.h.
#include <memory>

#include "engine/copy_thread.h"
#include "engine/formats/aes_stream.h"

class TUnZipThread : public TCopyThread {
 public:
  // AEncryption: the password of an encrypted entry; without one such an
  // entry fails with 267. The worker keeps a reference and hooks it to its
  // pause event and progress handler. Operation bits 0x3000.
  TUnZipThread(const QString& aSourceName, const QString& aDestName, std::shared_ptr<TEncryption> aEncryption,
               int aBufSize, TThreadPriority aPriority = tpNormal);

  // CRC-32 of the data written, valid after Done.
  uint32_t Crc() const { return FCrc; }

 protected:
  void Execute() override;
  // Extracts the zip file's entry into the destination, which then gets the
  // zip file's attributes and time stamps. An existing destination (with
  // Overwrite) is replaced only once the new data is complete.
  int UnZipCopy();
};
