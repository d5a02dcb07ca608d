#include "engine/formats/aes_stream.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <mutex>

namespace {
constexpr int kMaxPassword = 128;

std::mutex g_saltMutex;
TSaltSource g_saltSource;  // guarded by g_saltMutex

void MakeSalt(uint8_t* buffer, int count) {
  TSaltSource source;
  {
    std::lock_guard lock(g_saltMutex);
    source = g_saltSource;
  }
  if (source) {
    source(buffer, count);
    return;
  }
  if (RAND_bytes(buffer, count) != 1) throw EAesError("no random bytes");
}
}  // namespace

void SetSaltSource(TSaltSource source) {
  std::lock_guard lock(g_saltMutex);
  g_saltSource = std::move(source);
}

TCrypt::TCrypt(const QByteArray& password, int mode, int bufSize)
    : pwd_(password.begin(), password.begin() + std::min<qsizetype>(password.size(), kMaxPassword)),
      bufferSize_(size_t(std::max(bufSize, 1))),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(bufferSize_)) {
  SetKeyMode(mode);
}

TCrypt::~TCrypt() {
  if (!pwd_.empty()) OPENSSL_cleanse(pwd_.data(), pwd_.size());
  OPENSSL_cleanse(buffer_.get(), touched_);
}

void TCrypt::SetKeyMode(int value) {
  if (value >= 1 && value <= 3)
    mode_ = value;
  else
    mode_ = pwd_.size() < 32 ? 1 : pwd_.size() >= 48 ? 3 : 2;
}

bool TCrypt::ReadHeader(TStream& source) {
  try {
    uint8_t salt[16], stored[2], computed[2];
    source.ReadBuffer(salt, TAesCtrHmac::SaltLength(mode_));
    QByteArray pwd = QByteArray::fromRawData(reinterpret_cast<const char*>(pwd_.data()), qsizetype(pwd_.size()));
    ctx_.Init(mode_, pwd, salt, computed);
    source.ReadBuffer(stored, 2);
    return stored[0] == computed[0] && stored[1] == computed[1];
  } catch (...) {
    return false;
  }
}

bool TCrypt::WriteTrailer(TStream& dest) {
  try {
    uint8_t mac[TAesCtrHmac::kMacLength];
    ctx_.Finish(mac);
    dest.WriteBuffer(mac, sizeof mac);
    return true;
  } catch (...) {
    return false;
  }
}

bool TCrypt::ReadTrailer(TStream& source) {
  try {
    uint8_t computed[TAesCtrHmac::kMacLength], stored[TAesCtrHmac::kMacLength];
    ctx_.Finish(computed);
    source.ReadBuffer(stored, sizeof stored);
    return CRYPTO_memcmp(computed, stored, sizeof stored) == 0;
  } catch (...) {
    return false;
  }
}

void TCrypt::EncryptBlock(void* buffer, uint32_t length) { ctx_.Encrypt(static_cast<uint8_t*>(buffer), length); }

void TCrypt::DecryptBlock(void* buffer, uint32_t length) { ctx_.Decrypt(static_cast<uint8_t*>(buffer), length); }

std::shared_ptr<TEncryption> TEncryption::Clone() const {
  QByteArray password(reinterpret_cast<const char*>(pwd_.data()), qsizetype(pwd_.size()));
  auto copy = std::make_shared<TEncryption>(password, mode_, int(bufferSize_));
  OPENSSL_cleanse(password.data(), size_t(password.size()));
  return copy;
}

bool TEncryption::WriteHeader(TStream& dest) {
  try {
    uint8_t salt[16], verifier[2];
    const int saltLen = TAesCtrHmac::SaltLength(mode_);
    MakeSalt(salt, saltLen);
    QByteArray pwd = QByteArray::fromRawData(reinterpret_cast<const char*>(pwd_.data()), qsizetype(pwd_.size()));
    ctx_.Init(mode_, pwd, salt, verifier);
    dest.WriteBuffer(salt, saltLen);
    dest.WriteBuffer(verifier, 2);
    return true;
  } catch (...) {
    return false;
  }
}

void TEncryption::WaitIfPaused() {
  if (event_) event_->WaitFor();
}

TOpResult TEncryption::EncryptStreamEx(TStream& source, TStream& dest, bool speedLimit, const TStatusEvent& cancel) {
  if (!WriteHeader(dest)) return orError;
  try {
    int64_t total = 0;
    for (;;) {
      WaitIfPaused();
      int64_t n = source.Read(buffer_.get(), int64_t(bufferSize_));
      touched_ = n < 0 ? bufferSize_ : std::max(touched_, size_t(n));
      if (n < 0) return orError;
      if (n == 0) break;
      total += n;
      if (onProgress_) onProgress_(acEncrypt, total, speedLimit);
      EncryptBlock(buffer_.get(), uint32_t(n));
      dest.WriteBuffer(buffer_.get(), n);
      if (cancel && cancel()) return orUserBreak;
    }
  } catch (...) {
    touched_ = bufferSize_;  // a read that raised may have filled any part
    return orError;
  }
  return WriteTrailer(dest) ? orOk : orError;
}

TOpResult TEncryption::DecryptStreamEx(TStream& source, TStream* dest, int64_t sLength, bool speedLimit,
                                       const TStatusEvent& cancel) {
  int64_t body = sLength - GetHeaderSize() - GetTrailerSize();
  if (body < 0) return orError;
  if (!ReadHeader(source)) return orError;
  try {
    int64_t total = 0;
    while (body > 0) {
      WaitIfPaused();
      const int64_t want = std::min<int64_t>(int64_t(bufferSize_), body);
      int64_t n = source.Read(buffer_.get(), want);
      touched_ = std::max(touched_, size_t(n < 0 ? want : n));
      // A source that ends before the body does is damaged, not paused.
      if (n <= 0) return orError;
      total += n;
      if (onProgress_) onProgress_(acDecrypt, total, speedLimit);
      DecryptBlock(buffer_.get(), uint32_t(n));
      if (dest) dest->WriteBuffer(buffer_.get(), n);
      body -= n;
      if (cancel && cancel()) return orUserBreak;
    }
  } catch (...) {
    touched_ = bufferSize_;
    return orError;
  }
  return ReadTrailer(source) ? orOk : orError;
}

// TAesReadStream

int64_t TAesReadStream::Read(void* buffer, int64_t count) {
  return back_ > 0 ? -1 : Take(buffer, count);
}

int64_t TAesReadStream::Take(void* buffer, int64_t count) {
  if (failed_) return -1;
  const int64_t want = std::min(count, left_);
  if (want <= 0) return 0;
  int64_t got = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < want) {
    const int64_t n = source_.Read(p + got, want - got);
    if (n <= 0) {
      // A source that ends before the body does is damaged, not paused.
      failed_ = true;
      return -1;
    }
    got += n;
  }
  crypt_.DecryptBlock(buffer, uint32_t(got));
  left_ -= got;
  return got;
}

int64_t TAesReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t pos = length_ - left_ - back_;
  const int64_t wanted = origin == TSeekOrigin::soBeginning ? offset
                         : origin == TSeekOrigin::soCurrent ? pos + offset
                                                            : length_ + offset;
  if (wanted == pos) return pos;
  if (wanted < 0 || wanted > pos) return -1;
  back_ += pos - wanted;
  return wanted;
}

bool TAesReadStream::Finish() {
  uint8_t scratch[4096];
  while (left_ > 0 && Take(scratch, std::min<int64_t>(left_, sizeof scratch)) > 0) {
  }
  OPENSSL_cleanse(scratch, sizeof scratch);
  return !failed_ && crypt_.ReadTrailer(source_);
}
