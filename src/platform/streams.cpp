#include "platform/streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/name_codec.h"
#include "platform/win_errors.h"

int64_t TStream::GetSize() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Read(p + done, count - done);
    if (n <= 0) throw EReadError(QStringLiteral("Stream read error"));
    done += n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  constexpr int64_t kBlock = 65536;
  QByteArray buf(int(kBlock), Qt::Uninitialized);
  int64_t done = 0;
  for (;;) {
    int64_t want = count > 0 ? std::min(kBlock, count - done) : kBlock;
    if (want <= 0) break;
    int64_t n = source.Read(buf.data(), want);
    if (n <= 0) {
      if (count > 0) throw EReadError(QStringLiteral("Stream read error"));
      break;
    }
    WriteBuffer(buf.constData(), n);
    done += n;
  }
  return done;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  int64_t n = std::clamp<int64_t>(data_.size() - pos_, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, data_.constData() + pos_, size_t(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (pos_ > data_.size()) data_.append(QByteArray(qsizetype(pos_ - data_.size()), '\0'));
  if (pos_ + count > data_.size()) data_.resize(qsizetype(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, size_t(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : data_.size();
  if (base + offset < 0) throw EStreamError(QStringLiteral("Invalid stream position"), ERROR_NEGATIVE_SEEK);
  pos_ = base + offset;
  return pos_;
}

void TMemoryStream::SetData(QByteArray data) {
  data_ = std::move(data);
  pos_ = 0;
}

THandleStream::~THandleStream() {
  if (owned_ && handle_ >= 0) ::close(handle_);
}

int64_t THandleStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(handle_, p + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = SetLastWinErrorFromErrno();
      throw EReadError(QStringLiteral("Stream read error"), code);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  int code = WriteHandle(handle_, buffer, count);
  if (code != 0) throw EWriteError(QStringLiteral("Stream write error"), code);
  return std::max<int64_t>(count, 0);
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(handle_, off_t(offset), whence);
  if (r < 0) {
    int code = SetLastWinErrorFromErrno();
    throw EStreamError(QStringLiteral("Stream seek error"), code);
  }
  return int64_t(r);
}

int WriteHandle(int handle, const void* buffer, int64_t count) {
  auto* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, p + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return SetLastWinErrorFromErrno();
    }
    if (n == 0) {
      SetLastWinError(ERROR_DISK_FULL);
      return ERROR_DISK_FULL;
    }
    done += n;
  }
  return 0;
}

int CreateFileHandle(const QString& path, bool overwrite, bool writeThrough) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  if (writeThrough) flags |= O_DSYNC;
  int fd = ::open(EncodeFileName(path).constData(), flags, 0666);
  if (fd < 0) SetLastWinErrorFromErrno();
  return fd;
}
