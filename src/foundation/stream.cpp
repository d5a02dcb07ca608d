/*
 * Implements byte streams over memory and over a file descriptor behind one interface. The base
 * class builds its exact-count transfers, size query and copying on the virtual Read, Write and
 * Seek, so a new stream needs just those three. Read and Write report trouble through their return
 * value, while ReadBuffer, WriteBuffer and CopyFrom turn a short count into an exception. Both
 * kinds of stream keep a current position that each transfer moves on.
 */
#include "foundation/stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win_errors.h"

// Measures by seeking to the end and back, so it needs a stream that can seek.
int64_t TStream::Size() {
  int64_t pos = Position();
  int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

bool TStream::SetSize(int64_t) { return false; }

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size() - source.Position();
  }
  // Large copies go in blocks of 1 MiB plus one byte: 3,000,000 bytes move as 1,048,577 twice and
  // then 902,846.
  std::vector<char> buf(size_t(std::min<int64_t>(count, 1 << 20)) + 1);
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, int64_t(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // The position may lie behind the end after a seek; reading there gives 0 bytes.
  if (count <= 0 || pos_ >= data_.size()) return 0;
  int64_t n = std::min<int64_t>(count, data_.size() - pos_);
  std::memcpy(buffer, data_.constData() + pos_, size_t(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Only a write that passes the end grows the data: 4 bytes written at position 8 of 10 overwrite
  // two and extend the size to 12.
  if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, size_t(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : data_.size();
  // A seek to before the start is refused and leaves the position as it was; one behind the end is
  // allowed.
  if (base + offset < 0) return -1;
  pos_ = base + offset;
  return pos_;
}

bool TMemoryStream::SetSize(int64_t size) {
  if (size < 0) return false;
  data_.resize(size);
  if (pos_ > size) pos_ = size;
  return true;
}

THandleStream::~THandleStream() {
  if (fd_ >= 0) ::close(fd_);
}

int THandleStream::Close() {
  if (fd_ < 0) return 0;
  int r = ::close(fd_);
  // Forgotten even when the close failed, so that the destructor cannot close a number the system
  // may have given to another file.
  fd_ = -1;
  return r == 0 ? 0 : WinErrorFromErrno(errno);
}

int64_t THandleStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  // One read may deliver less than asked, as pipes do, so it is repeated until the block is full
  // or the end is reached. An interrupted call is simply tried again.
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The bytes before a failure are dropped: a short count means the end of the file.
      lastErrno_ = errno;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lastErrno_ = n < 0 ? errno : ENOSPC;  // no progress: treat as a full device
      // Bytes that did get out are counted, and -1 is returned only when there were none. Both
      // differ from count, so WriteBuffer raises either way.
      return done > 0 ? done : -1;
    }
    done += n;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, off_t(offset), whence);
  return r < 0 ? -1 : int64_t(r);
}

bool THandleStream::SetSize(int64_t size) { return ::ftruncate(fd_, off_t(size)) == 0; }
