#pragma once
// The worker that restores an encrypted single file (".enc"), or copies a
// file plainly when it gets no encryption. Caller's protocol: copy_thread.h.
#include <memory>

#include "engine/copy_thread.h"
#include "engine/formats/aes_stream.h"

class TDecryptThread : public TCopyThread {
 public:
  // AEncryption: the password; null makes a plain copy (operation bits
  // 0x1000, else 0x6000). The worker keeps a reference and hooks it to its
  // pause event and progress handler.
  TDecryptThread(const QString& aSourceName, const QString& aDestName, std::shared_ptr<TEncryption> aEncryption,
                 int aBufSize, TThreadPriority aPriority = tpNormal);

 protected:
  void Execute() override;
  // Decrypts the source into the destination and gives it the time and
  // attributes of the header (the encrypted file's own where the header has
  // none). 4 for an unreadable header, 267 when the data does not
  // authenticate (wrong password, damage): the destination then holds
  // unchecked data.
  int DecryptCopy();
};
