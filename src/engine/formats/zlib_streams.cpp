#include "engine/formats/zlib_streams.h"

#include <algorithm>

#include "platform/win_errors.h"

namespace {
const char kInvalidOperation[] = "Invalid ZStream operation!";

int LevelValue(TZCompressionLevel level) {
  switch (level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    default: return Z_DEFAULT_COMPRESSION;
  }
}

// Seeks or raises: a stream that cannot go back would lose data.
int64_t SeekOrRaise(TStream& stream, int64_t offset, TSeekOrigin origin) {
  int64_t pos = stream.Seek(offset, origin);
  if (pos < 0) throw EStreamError("Stream seek error");
  return pos;
}

template <class E>
int Check(int r) {
  if (r < 0 && r != Z_BUF_ERROR) throw E(zError(r));
  return r;
}
}  // namespace

TCustomZStream::TCustomZStream(TStream& stream, int64_t bufferSize)
    : stream_(stream),
      streamStartPos_(stream.Position()),
      streamPos_(streamStartPos_),
      bufferSize_(std::clamp<int64_t>(bufferSize, 1, kBufferSize)),
      buffer_(std::make_unique_for_overwrite<Bytef[]>(size_t(bufferSize_))) {}

// A stream that cannot seek (a pipe) reports -1 throughout and is left alone.
void TCustomZStream::RestorePosition() {
  if (stream_.Position() != streamPos_) SeekOrRaise(stream_, streamPos_, TSeekOrigin::soBeginning);
}

// Compression

TZCompressionStream::TZCompressionStream(TStream& dest, TZCompressionLevel level, int windowBits)
    : TCustomZStream(dest, kBufferSize) {
  zs_.next_out = buffer_.get();
  zs_.avail_out = kBufferSize;
  Check<EZCompressionError>(deflateInit2(&zs_, LevelValue(level), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
}

TZCompressionStream::TZCompressionStream(TCompressionLevel level, TStream& dest)
    : TZCompressionStream(dest, TZCompressionLevel(level), 15) {}

TZCompressionStream::~TZCompressionStream() { deflateEnd(&zs_); }

void TZCompressionStream::WriteOut(int64_t count) {
  if (count <= 0) return;
  // A file destination reports its Windows code (TWriteFileStream raises it itself).
  auto* handle = dynamic_cast<THandleStream*>(&stream_);
  if (!handle) return stream_.WriteBuffer(buffer_.get(), count);
  int64_t n = handle->Write(buffer_.get(), count);
  if (n != count) throw EWriteFileStreamError(handle->LastErrno() ? WinErrorFromErrno(handle->LastErrno()) : ERROR_DISK_FULL);
}

int64_t TZCompressionStream::Write(const void* buffer, int64_t count) {
  if (finished_) throw EZCompressionError(kInvalidOperation);
  if (count <= 0) return 0;
  RestorePosition();
  auto* p = static_cast<const Bytef*>(buffer);
  int64_t left = count;
  while (left > 0) {
    // zlib counts in 32 bits.
    uInt chunk = uInt(std::min<int64_t>(left, 1 << 30));
    zs_.next_in = const_cast<Bytef*>(p);
    zs_.avail_in = chunk;
    while (zs_.avail_in > 0) {
      Check<EZCompressionError>(deflate(&zs_, Z_NO_FLUSH));
      if (zs_.avail_out == 0) {
        WriteOut(kBufferSize);
        zs_.next_out = buffer_.get();
        zs_.avail_out = kBufferSize;
        streamPos_ = stream_.Position();
        if (onProgress_) onProgress_();
      }
    }
    p += chunk;
    left -= chunk;
  }
  return count;
}

void TZCompressionStream::Finish() {
  if (finished_) return;
  RestorePosition();
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  for (;;) {
    int r = Check<EZCompressionError>(deflate(&zs_, Z_FINISH));
    int64_t filled = kBufferSize - zs_.avail_out;
    if (filled > 0) {
      WriteOut(filled);
      zs_.next_out = buffer_.get();
      zs_.avail_out = kBufferSize;
      streamPos_ = stream_.Position();
      if (onProgress_) onProgress_();
    }
    if (r == Z_STREAM_END) break;
    if (r == Z_BUF_ERROR && filled == 0) throw EZCompressionError(zError(r));  // no progress possible
  }
  finished_ = true;
}

int64_t TZCompressionStream::Read(void*, int64_t) { throw EZCompressionError(kInvalidOperation); }

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) return int64_t(zs_.total_in);
  throw EZCompressionError(kInvalidOperation);
}

float TZCompressionStream::CompressionRate() const {
  if (zs_.total_in == 0) return 0;
  return float((1.0 - double(zs_.total_out) / double(zs_.total_in)) * 100.0);
}

// Decompression

TZDecompressionStream::TZDecompressionStream(TStream& source, int64_t aLength, int windowBits)
    : TCustomZStream(source, aLength > 0 ? aLength : kBufferSize) {
  length_ = aLength > 0 ? aLength : source.Size();
  sLength_ = length_;
  zs_.next_in = buffer_.get();
  zs_.avail_in = 0;
  Check<EZDecompressionError>(inflateInit2(&zs_, windowBits));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&zs_); }

int64_t TZDecompressionStream::Read(void* buffer, int64_t count) {
  if (ended_ || count <= 0) return 0;
  count = std::min<int64_t>(count, 1 << 30);
  zs_.next_out = static_cast<Bytef*>(buffer);
  zs_.avail_out = uInt(count);
  RestorePosition();
  int r = Z_OK;
  while (zs_.avail_out > 0 && r != Z_STREAM_END) {
    if (zs_.avail_in == 0) {
      int64_t n = std::min<int64_t>(bufferSize_, sLength_);
      sLength_ -= n;
      int64_t got = n > 0 ? stream_.Read(buffer_.get(), n) : 0;
      if (got < 0) throw EReadError("Stream read error");
      if (got == 0) break;
      zs_.next_in = buffer_.get();
      zs_.avail_in = uInt(got);
      streamPos_ = stream_.Position();
      if (onProgress_) onProgress_();
    }
    r = Check<EZDecompressionError>(inflate(&zs_, Z_NO_FLUSH));
    // A preset dictionary is never supplied; without one the stream cannot go on.
    if (r == Z_NEED_DICT) throw EZDecompressionError(zError(Z_DATA_ERROR));
  }
  if (r == Z_STREAM_END) {
    ended_ = true;
    if (zs_.avail_in > 0) {
      // Leave the source right behind the deflate data.
      streamPos_ = SeekOrRaise(stream_, -int64_t(zs_.avail_in), TSeekOrigin::soCurrent);
      zs_.avail_in = 0;
    }
  }
  return count - zs_.avail_out;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) { throw EZDecompressionError(kInvalidOperation); }

void TZDecompressionStream::Skip(int64_t count) {
  Bytef scratch[8192];
  while (count > 0) {
    int64_t n = Read(scratch, std::min<int64_t>(count, sizeof scratch));
    if (n <= 0) break;
    count -= n;
  }
}

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t produced = int64_t(zs_.total_out);
  if (offset == 0 && origin == TSeekOrigin::soBeginning) {
    Check<EZDecompressionError>(inflateReset(&zs_));
    zs_.next_in = buffer_.get();
    zs_.avail_in = 0;
    ended_ = false;
    // All of the compressed data may be read again.
    sLength_ = length_;
    streamPos_ = SeekOrRaise(stream_, streamStartPos_, TSeekOrigin::soBeginning);
  } else if (offset >= 0 && origin == TSeekOrigin::soCurrent) {
    Skip(offset);
  } else if (origin == TSeekOrigin::soBeginning && offset >= produced) {
    Skip(offset - produced);
  } else if (offset == 0 && origin == TSeekOrigin::soEnd) {
    while (!ended_) {
      int64_t before = int64_t(zs_.total_out);
      Skip(8192);
      if (int64_t(zs_.total_out) == before) break;
    }
  } else {
    throw EZDecompressionError(kInvalidOperation);
  }
  return int64_t(zs_.total_out);
}
