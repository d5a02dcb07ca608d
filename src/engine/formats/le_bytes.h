#pragma once
// Little-endian byte layouts of the stored formats: a writer that appends to
// a byte array, patching of fields inside one, and a bounds-checked reader.
#include <QByteArray>
#include <cstdint>

class TLeWriter {
 public:
  explicit TLeWriter(QByteArray& out) : out_(out) {}
  TLeWriter& U8(uint8_t v) {
    out_.append(char(v));
    return *this;
  }
  TLeWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  TLeWriter& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  TLeWriter& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
  TLeWriter& Bytes(const QByteArray& b) {
    out_.append(b);
    return *this;
  }

 private:
  QByteArray& out_;
};

// Free-standing forms for code that builds or reads a few fields at a time.
inline void PutLe16(QByteArray& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}
inline void PutLe32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}
inline void PutLe64(QByteArray& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b += char((v >> (8 * i)) & 0xFF);
}

inline uint16_t GetLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetLe64(const uint8_t* p) { return uint64_t(GetLe32(p)) | (uint64_t(GetLe32(p + 4)) << 32); }

// Overwrites Size bytes at Offset (which must lie inside B) with V.
inline void PutLe(QByteArray& b, qsizetype offset, uint64_t v, int size) {
  for (int i = 0; i < size; ++i) b[offset + i] = char(uint8_t(v >> (8 * i)));
}

// Reads fields in order; a read past the end gives 0 and clears Ok(), so a
// parser checks once at the end.
class TLeReader {
 public:
  TLeReader(const char* data, qsizetype size) : data_(reinterpret_cast<const uint8_t*>(data)), size_(size) {}
  explicit TLeReader(const QByteArray& b) : TLeReader(b.constData(), b.size()) {}

  uint8_t U8() { return uint8_t(Take(1)); }
  uint16_t U16() { return uint16_t(Take(2)); }
  uint32_t U32() { return uint32_t(Take(4)); }
  uint64_t U64() { return Take(8); }
  QByteArray Bytes(qsizetype n) {
    if (n < 0 || n > Left()) {
      ok_ = false;
      pos_ = size_;
      return {};
    }
    QByteArray r(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return r;
  }
  void Skip(qsizetype n) {
    if (n < 0 || n > Left()) {
      ok_ = false;
      pos_ = size_;
    } else {
      pos_ += n;
    }
  }
  qsizetype Left() const { return size_ - pos_; }
  qsizetype Pos() const { return pos_; }
  bool Ok() const { return ok_; }

 private:
  uint64_t Take(int n) {
    if (n > Left()) {
      ok_ = false;
      pos_ = size_;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }
  const uint8_t* data_;
  qsizetype size_;
  qsizetype pos_ = 0;
  bool ok_ = true;
};
