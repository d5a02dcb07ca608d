/*
 * Appends 16, 32 and 64-bit numbers to a byte array lowest byte first and reads them back by
 * shifts, so the result does not depend on the machine's byte order.
 */
#pragma once
// Little-endian numbers of stored formats, written to and read from bytes.
#include <QByteArray>
#include <cstdint>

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

// No length is checked: 2 bytes must be readable at p.
inline uint16_t GetLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetLe64(const uint8_t* p) { return uint64_t(GetLe32(p)) | (uint64_t(GetLe32(p + 4)) << 32); }
