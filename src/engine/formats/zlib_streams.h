#pragma once
// Deflate and inflate streams over zlib. Window bits -15 give raw deflate
// data (gzip members, zip entries), 15 the zlib wrapper (the default).
// Neither owns the stream beneath it, which must outlive it; if someone else
// moves that stream, the next transfer puts it back where this one left it.
// Used by one thread at a time.
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "engine/formats/write_file_stream.h"
#include "foundation/stream.h"

class EZLibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EZCompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };
enum TCompressionLevel { clNone, clFastest, clDefault, clMax };

class TCustomZStream : public TStream {
 public:
  static constexpr int kBufferSize = 65536;
  ~TCustomZStream() override = default;
  // Called after each buffer that went to or came from the stream beneath.
  void SetOnProgress(std::function<void()> handler) { onProgress_ = std::move(handler); }

 protected:
  // BufferSize: bytes exchanged with the stream beneath at a time (left
  // uninitialised: a stream per small file pays for no more than it uses).
  TCustomZStream(TStream& stream, int64_t bufferSize);
  void RestorePosition();

  TStream& stream_;
  int64_t streamStartPos_;
  int64_t streamPos_;
  std::function<void()> onProgress_;
  z_stream zs_{};
  const int64_t bufferSize_;
  std::unique_ptr<Bytef[]> buffer_;
};

// Write-only. Finish() must be called to complete the data: it flushes the
// last blocks and raises when they cannot be written. Destroying the stream
// without Finish() discards what is pending (the destination stays incomplete).
class TZCompressionStream : public TCustomZStream {
 public:
  explicit TZCompressionStream(TStream& dest, TZCompressionLevel level = zcDefault, int windowBits = 15);
  TZCompressionStream(TCompressionLevel level, TStream& dest);
  ~TZCompressionStream() override;

  // Raises EZCompressionError, or EWriteFileStreamError (with the Windows
  // code) when a file destination fails, or the destination's own error.
  int64_t Write(const void* buffer, int64_t count) override;
  void Finish();
  bool IsFinished() const { return finished_; }
  // Raises: a compression stream cannot be read.
  int64_t Read(void* buffer, int64_t count) override;
  // Only (0, soCurrent): the number of bytes written into the stream so far.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // (1 - output / input) * 100, 0 before any input.
  float CompressionRate() const;

 private:
  void WriteOut(int64_t count);
  bool finished_ = false;
};

// Read-only. Reads at most ALength compressed bytes from the source (all of
// it when ALength is 0), so that it can stop inside a larger file; when the
// deflate data ends, the source stands right behind its last byte.
// A corrupt stream raises EZDecompressionError from Read. Data cut short
// gives a short read, then 0.
class TZDecompressionStream : public TCustomZStream {
 public:
  explicit TZDecompressionStream(TStream& source, int64_t aLength = 0, int windowBits = 15);
  ~TZDecompressionStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  // Raises: a decompression stream cannot be written.
  int64_t Write(const void* buffer, int64_t count) override;
  // (0, soBeginning) starts over from the source's start position;
  // (n >= 0, soCurrent) and (n >= produced, soBeginning) skip forward;
  // (0, soEnd) reads to the end. Returns the bytes produced so far.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // True once the deflate data has ended.
  bool AtEnd() const { return ended_; }

 private:
  void Skip(int64_t count);
  int64_t length_;   // the compressed bytes allowed in all
  int64_t sLength_;  // the compressed bytes that may still be read
  bool ended_ = false;
};
