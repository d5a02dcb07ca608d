#pragma once
// The primitives of the zip AES layout over OpenSSL's libcrypto:
// PBKDF2-HMAC-SHA1 (1000 iterations) gives the AES key, the HMAC key and a
// two-byte password verifier; the data is AES in counter mode with a 16-byte
// counter block that starts at 1 and counts as a little-endian number (built
// here over AES-ECB, since OpenSSL's own CTR mode counts big-endian); the
// authentication code is the first 10 bytes of HMAC-SHA1 over the ciphertext.
// One object serves one stream at a time; not thread-safe.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

// An OpenSSL failure (out of memory, provider missing).
class EAesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// PBKDF2 with HMAC-SHA1 (RFC 8018) of Password and Salt into OutLen bytes
// of Out. The hash states of the two HMAC pads are computed once, so each
// iteration costs two SHA-1 blocks and no allocation (a key per zip entry).
void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLen, const uint8_t* salt, size_t saltLen, int iterations,
                    uint8_t* out, size_t outLen);

class TAesCtrHmac {
 public:
  static constexpr int kVerifierLength = 2;
  static constexpr int kMacLength = 10;
  static int SaltLength(int mode) { return 4 + 4 * mode; }  // 8, 12, 16
  static int KeyLength(int mode) { return 8 + 8 * mode; }   // 16, 24, 32

  TAesCtrHmac();
  ~TAesCtrHmac();  // wipes the keys
  TAesCtrHmac(const TAesCtrHmac&) = delete;
  TAesCtrHmac& operator=(const TAesCtrHmac&) = delete;

  // Starts a stream: Mode 1-3, Salt of SaltLength(Mode) bytes. Verifier
  // receives the two check bytes. Raises EAesError.
  void Init(int mode, const QByteArray& password, const uint8_t* salt, uint8_t verifier[kVerifierLength]);
  // In place, any length; consecutive calls continue the same key stream.
  void Encrypt(uint8_t* data, size_t length);
  void Decrypt(uint8_t* data, size_t length);
  // The authentication code of everything encrypted or decrypted since Init.
  void Finish(uint8_t mac[kMacLength]);

 private:
  void Crypt(uint8_t* data, size_t length);
  void Mac(const uint8_t* data, size_t length);
  void Release();

  struct evp_cipher_ctx_st* aes_ = nullptr;
  struct evp_mac_ctx_st* hmac_ = nullptr;
  uint8_t counter_[16] = {};
  uint8_t keyStream_[16] = {};
  int keyStreamUsed_ = 16;  // bytes of keyStream_ already used
};
