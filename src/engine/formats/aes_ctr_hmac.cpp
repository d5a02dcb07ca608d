#include "engine/formats/aes_ctr_hmac.h"

// The SHA-1 context as a plain struct: copying it is what makes a PBKDF2
// iteration cheap. Declared deprecated by OpenSSL 3, but still its fast path.
#define OPENSSL_API_COMPAT 10101

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kIterations = 1000;
constexpr size_t kBatchBlocks = 256;

void Check(int ok, const char* what) {
  if (ok != 1) throw EAesError(what);
}

const EVP_CIPHER* Cipher(int mode) {
  switch (mode) {
    case 1: return EVP_aes_128_ecb();
    case 2: return EVP_aes_192_ecb();
    default: return EVP_aes_256_ecb();
  }
}

// Data ^= Stream for Count bytes, a key-stream block at a time.
void XorBlocks(uint8_t* data, const uint8_t* stream, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    uint64_t d[2], k[2];
    std::memcpy(d, data + i, 16);
    std::memcpy(k, stream + i, 16);
    d[0] ^= k[0];
    d[1] ^= k[1];
    std::memcpy(data + i, d, 16);
  }
  for (; i < count; ++i) data[i] ^= stream[i];
}

void Increment(uint8_t counter[16]) {
  for (int i = 0; i < 16; ++i)
    if (++counter[i] != 0) break;
}
}  // namespace

void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLen, const uint8_t* salt, size_t saltLen, int iterations,
                    uint8_t* out, size_t outLen) {
  constexpr size_t kBlock = SHA_CBLOCK, kDigest = SHA_DIGEST_LENGTH;
  uint8_t key[kBlock] = {};
  if (passwordLen > kBlock)
    SHA1(password, passwordLen, key);
  else if (passwordLen > 0)
    std::memcpy(key, password, passwordLen);
  uint8_t pad[kBlock];
  SHA_CTX inner, outer, c;
  for (size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x36;
  SHA1_Init(&inner);
  SHA1_Update(&inner, pad, kBlock);
  for (size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x5C;
  SHA1_Init(&outer);
  SHA1_Update(&outer, pad, kBlock);
  uint8_t u[kDigest], t[kDigest];
  for (uint32_t block = 1; outLen > 0; ++block) {
    const uint8_t index[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)};
    c = inner;
    SHA1_Update(&c, salt, saltLen);
    SHA1_Update(&c, index, sizeof index);
    SHA1_Final(u, &c);
    c = outer;
    SHA1_Update(&c, u, kDigest);
    SHA1_Final(u, &c);
    std::memcpy(t, u, kDigest);
    for (int i = 1; i < iterations; ++i) {
      c = inner;
      SHA1_Update(&c, u, kDigest);
      SHA1_Final(u, &c);
      c = outer;
      SHA1_Update(&c, u, kDigest);
      SHA1_Final(u, &c);
      for (size_t k = 0; k < kDigest; ++k) t[k] ^= u[k];
    }
    const size_t n = std::min(kDigest, outLen);
    std::memcpy(out, t, n);
    out += n;
    outLen -= n;
  }
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  OPENSSL_cleanse(&c, sizeof c);
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(t, sizeof t);
}

TAesCtrHmac::TAesCtrHmac() = default;

TAesCtrHmac::~TAesCtrHmac() { Release(); }

void TAesCtrHmac::Release() {
  EVP_CIPHER_CTX_free(aes_);
  EVP_MAC_CTX_free(hmac_);
  aes_ = nullptr;
  hmac_ = nullptr;
  OPENSSL_cleanse(counter_, sizeof counter_);
  OPENSSL_cleanse(keyStream_, sizeof keyStream_);
  keyStreamUsed_ = 16;
}

void TAesCtrHmac::Init(int mode, const QByteArray& password, const uint8_t* salt, uint8_t verifier[kVerifierLength]) {
  if (mode < 1 || mode > 3) throw EAesError("invalid key mode");
  Release();
  const int keyLen = KeyLength(mode);
  uint8_t derived[2 * 32 + kVerifierLength];
  const int derivedLen = 2 * keyLen + kVerifierLength;
  Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.constData()), size_t(password.size()), salt,
                 size_t(SaltLength(mode)), kIterations, derived, size_t(derivedLen));

  aes_ = EVP_CIPHER_CTX_new();
  if (!aes_) throw EAesError("out of memory");
  int ok = EVP_EncryptInit_ex(aes_, Cipher(mode), nullptr, derived, nullptr);
  if (ok == 1) ok = EVP_CIPHER_CTX_set_padding(aes_, 0);

  EVP_MAC* mac = ok == 1 ? EVP_MAC_fetch(nullptr, "HMAC", nullptr) : nullptr;
  if (mac) {
    hmac_ = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);
  }
  if (ok == 1 && hmac_) {
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    ok = EVP_MAC_init(hmac_, derived + keyLen, size_t(keyLen), params);
  } else {
    ok = 0;
  }
  verifier[0] = derived[2 * keyLen];
  verifier[1] = derived[2 * keyLen + 1];
  OPENSSL_cleanse(derived, sizeof derived);
  if (ok != 1) {
    Release();
    throw EAesError("cipher setup failed");
  }
}

void TAesCtrHmac::Crypt(uint8_t* data, size_t length) {
  if (!aes_) throw EAesError("stream not started");
  // Use what is left of the current key-stream block first.
  while (length > 0 && keyStreamUsed_ < 16) {
    *data++ ^= keyStream_[keyStreamUsed_++];
    --length;
  }
  uint8_t counters[kBatchBlocks * 16];
  uint8_t stream[kBatchBlocks * 16];
  while (length > 0) {
    size_t blocks = std::min(kBatchBlocks, (length + 15) / 16);
    for (size_t b = 0; b < blocks; ++b) {
      Increment(counter_);
      std::copy(counter_, counter_ + 16, counters + 16 * b);
    }
    int outLen = 0;
    Check(EVP_EncryptUpdate(aes_, stream, &outLen, counters, int(blocks * 16)), "encryption failed");
    size_t n = std::min(length, blocks * 16);
    XorBlocks(data, stream, n);
    data += n;
    length -= n;
    if (n % 16 != 0) {
      // Keep the rest of the last block for the next call.
      std::copy(stream + (blocks - 1) * 16, stream + blocks * 16, keyStream_);
      keyStreamUsed_ = int(n % 16);
    }
  }
  OPENSSL_cleanse(stream, sizeof stream);
}

void TAesCtrHmac::Mac(const uint8_t* data, size_t length) {
  if (!hmac_) throw EAesError("stream not started");
  if (length > 0) Check(EVP_MAC_update(hmac_, data, length), "authentication failed");
}

void TAesCtrHmac::Encrypt(uint8_t* data, size_t length) {
  Crypt(data, length);
  Mac(data, length);
}

void TAesCtrHmac::Decrypt(uint8_t* data, size_t length) {
  Mac(data, length);
  Crypt(data, length);
}

void TAesCtrHmac::Finish(uint8_t mac[kMacLength]) {
  if (!hmac_) throw EAesError("stream not started");
  uint8_t full[EVP_MAX_MD_SIZE];
  size_t len = 0;
  Check(EVP_MAC_final(hmac_, full, &len, sizeof full), "authentication failed");
  std::copy(full, full + kMacLength, mac);
  Release();
}
