#pragma once
// The worker that backs up one file to a local or network folder: a plain
// copy, a gzip file, a per-file zip, or an encrypted single file, each
// optionally verified. Caller's protocol: copy_thread.h.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "engine/archive/gzip_thread.h"

enum TCopyOption {
  coCompress,      // gzip, or deflate inside the per-file zip
  coZipCompress,   // a per-file zip instead of a gzip file
  coVerify,        // verify after writing; writes synchronously
  coOverwrite,
  coStorage,       // document summary
  coAltStreams,
  coPermissions,
  coAttributes,
  coTimeStamp,
  coCreationTime,
  coCheckTime,
  coNoCache,       // synchronous writes
  coResetArchive,
};

// A set of TCopyOption: bit n is member n.
class TCopyOptions {
 public:
  constexpr TCopyOptions() = default;
  constexpr TCopyOptions(std::initializer_list<TCopyOption> options) {
    for (TCopyOption o : options) bits_ |= uint16_t(1u << o);
  }
  static constexpr TCopyOptions FromBits(uint16_t bits) {
    TCopyOptions o;
    o.bits_ = bits;
    return o;
  }
  constexpr bool Has(TCopyOption o) const { return bits_ & (1u << o); }
  constexpr uint16_t Bits() const { return bits_; }

 private:
  uint16_t bits_ = 0;
};

// Copy through the desktop's copy (scmCopy), without its dialog (scmQuiet).
enum TShellCopyMode : unsigned { scmCopy = 1, scmQuiet = 2 };
using TShellCopyModes = unsigned;

class TWinCopyThread : public TGZipThread {
 public:
  // AEncryption (may be null) encrypts: an ".enc" file unless a gzip file or
  // a per-file zip is asked for. Operation bits: 0x4000 for a per-file zip,
  // else 0x2000 for gzip, else 0x5000 with encryption, else 0x1000.
  TWinCopyThread(const QString& aSourceName, const QString& aDestName, std::shared_ptr<TEncryption> aEncryption,
                 TCopyOptions aOptions, int aBufSize, TThreadPriority aPriority = tpNormal);

  // Set by the caller before Start. There is no desktop copy with a dialog
  // here: scmCopy makes a plain copy that replaces the destination and keeps
  // the source's last-write time and attributes, with that mode's codes.
  TShellCopyModes ShellCopy() const { return FShellCopy; }
  void SetShellCopy(TShellCopyModes modes) { FShellCopy = modes; }

 protected:
  void Execute() override;
  // Applied to the copy, or kept in an ".enc" header or a zip entry.
  bool NeedsArchiveBit() const override { return FCopyAttr || FCrypting || FZipCompress || (FShellCopy & scmCopy); }
  int ShellCopyFile();
  // The ".enc" file: header, AES stream of the source.
  int EncryptCopy();
  // Checks the destination's authentication code.
  int VerifyEncryptedCopy();

 private:
  bool FZipCompress = false;
  TShellCopyModes FShellCopy = 0;
};
