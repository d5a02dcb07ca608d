#pragma once
// Password encryption of byte streams in the zip AES layout:
//   salt (8/12/16) | verifier (2) | AES-CTR body (plain length) | HMAC-SHA1 code (10)
// so an encrypted stream is 20, 24 or 28 bytes longer than its data.
// One object serves one stream at a time (header, blocks, trailer) and may
// then serve the next with a new salt. Used by one thread at a time; progress
// is called in that thread.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/file_progress.h"
#include "engine/formats/aes_ctr_hmac.h"
#include "engine/core/pause_event.h"
#include "foundation/stream.h"

enum TOpResult { orOk, orError, orUserBreak };

// Fills Buffer with Count random bytes; raises on failure.
using TSaltSource = std::function<void(uint8_t* buffer, int count)>;
// Replaces the salt source of every TEncryption (tests); an empty one
// restores OpenSSL's RAND_bytes. Set it while no encryption runs.
void SetSaltSource(TSaltSource source);

class TCrypt {
 public:
  // Password: bytes (UTF-8 of the typed text), cut to 128. AMode 1-3 =
  // AES-128/192/256; any other value picks by the password length.
  // ABufSize: block size of the stream operations.
  TCrypt(const QByteArray& password, int mode, int bufSize);
  virtual ~TCrypt();  // wipes the password, the keys and the buffer
  TCrypt(const TCrypt&) = delete;
  TCrypt& operator=(const TCrypt&) = delete;

  int GetKeyMode() const { return mode_; }
  void SetKeyMode(int value);
  int GetHeaderSize() const { return TAesCtrHmac::SaltLength(mode_) + TAesCtrHmac::kVerifierLength; }
  int GetTrailerSize() const { return TAesCtrHmac::kMacLength; }
  // Not owned; while reset, the stream operations wait between blocks.
  void SetEvent(TEvent* event) { event_ = event; }

  // Reads salt and verifier and starts the keys; false on a read failure or
  // when the verifier does not match (wrong password, almost always).
  bool ReadHeader(TStream& source);
  // Writes the authentication code; false on failure.
  bool WriteTrailer(TStream& dest);
  // Reads the authentication code; true only when it matches.
  bool ReadTrailer(TStream& source);
  // In place, continuing the stream started by the header. Raise EAesError
  // when no stream was started.
  void EncryptBlock(void* buffer, uint32_t length);
  void DecryptBlock(void* buffer, uint32_t length);

 protected:
  int mode_ = 1;
  TAesCtrHmac ctx_;
  std::vector<uint8_t> pwd_;
  // Left uninitialised, so that the pages a stream never needs are never
  // touched; Touched bytes of it held data and are wiped at the end.
  const size_t bufferSize_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t touched_ = 0;
  TEvent* event_ = nullptr;
};

// The body of one encrypted stream read as plain bytes, for consumers that
// check it before anything trusts it (data written to a file that gets its
// name only afterwards). Made after TCrypt::ReadHeader matched; reads no
// further than the body. Not owning Crypt or Source.
class TAesReadStream : public TStream {
 public:
  TAesReadStream(TCrypt& crypt, TStream& source, int64_t bodyLength)
      : crypt_(crypt), source_(source), left_(bodyLength), length_(bodyLength) {}

  // Decrypted bytes, 0 at the end of the body, -1 when the source failed.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  // Reports the position. A step back (a consumer handing back what it read
  // past its own data) is taken for good: reads fail after it.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return length_; }

  // Decrypts what is left of the body and reads the authentication code:
  // true only when it matches and the source gave every byte.
  bool Finish();

 private:
  int64_t Take(void* buffer, int64_t count);

  TCrypt& crypt_;
  TStream& source_;
  int64_t left_;          // body bytes not yet taken from the source
  const int64_t length_;
  int64_t back_ = 0;      // bytes stepped back over
  bool failed_ = false;
};

class TEncryption : public TCrypt {
 public:
  TEncryption(const QByteArray& password, int mode, int bufSize) : TCrypt(password, mode, bufSize) {}

  // Another encryption with this one's password, key mode and block size
  // (no progress handler), for a worker running beside this one's.
  std::shared_ptr<TEncryption> Clone() const;

  void SetOnProgress(TFileProgressEvent handler) { onProgress_ = std::move(handler); }

  // Writes a new random salt and the verifier and starts the keys; false on failure.
  bool WriteHeader(TStream& dest);

  // Encrypts Source from its position to its end into Dest. Never raises:
  // any failure gives orError, Cancel returning true orUserBreak (no trailer then).
  TOpResult EncryptStreamEx(TStream& source, TStream& dest, bool speedLimit, const TStatusEvent& cancel = {});
  bool EncryptStream(TStream& source, TStream& dest, bool speedLimit) {
    return EncryptStreamEx(source, dest, speedLimit) == orOk;
  }

  // Decrypts the SLength bytes of one encrypted stream (salt to code) at
  // Source's position into Dest (null: check only). orError for a wrong
  // password, a changed or truncated stream, or any I/O failure; Dest may
  // then hold decrypted bytes that must not be trusted.
  TOpResult DecryptStreamEx(TStream& source, TStream* dest, int64_t sLength, bool speedLimit,
                            const TStatusEvent& cancel = {});
  bool DecryptStream(TStream& source, TStream* dest, int64_t sLength, bool speedLimit) {
    return DecryptStreamEx(source, dest, sLength, speedLimit) == orOk;
  }

 private:
  void WaitIfPaused();
  TFileProgressEvent onProgress_;
};
