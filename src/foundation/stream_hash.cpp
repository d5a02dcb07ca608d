/*
 * Feeds a stream block by block into an OpenSSL digest and reports progress between the blocks.
 * One success flag runs through setup, reading and updating; if it drops, or the shared abort flag
 * is set, the result is an empty text. The start and end events are sent in all these cases.
 */
#include "foundation/stream_hash.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

std::atomic<bool> HashAbort{false};

void HashStream(int hashKind, TStream& stream, int bufSize, const THashProgressEvent& onProgress,
                QString& hashText) {
  const EVP_MD* md = hashKind == hkSha1 ? EVP_sha1() : hashKind == hkSha256 ? EVP_sha256() : EVP_md5();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1;
  if (bufSize < 1) bufSize = 64 * 1024;
  std::vector<char> buffer(static_cast<size_t>(bufSize));
  // Cleared before the first event, so a handler can stop the run from its start event on; a flag
  // set before the call has no effect.
  HashAbort = false;

  if (onProgress) onProgress(0, stream.Size());
  while (ok && stream.Position() < stream.Size() && !HashAbort) {
    int64_t n = stream.Read(buffer.data(), bufSize);
    if (onProgress) {
      onProgress(3, n);
      onProgress(2, stream.Position());
    }
    // Nothing read before the end would repeat forever: the hash fails.
    if (n <= 0) ok = false;
    else ok = EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n)) == 1;
  }
  if (onProgress) onProgress(1, stream.Size());

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // The abort flag is tested again because it may have been set during the last block, when the
  // loop ends anyway.
  if (!ok || HashAbort || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
    hashText.clear();
    return;
  }
  // Two digits per byte: 32 for MD5, 40 for SHA-1 and 64 for SHA-256.
  hashText = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(len)).toHex());
}
