// Arbitrary bytes as a zip archive: the directory reader, then the first
// entries extracted into memory and, for AES entries, decrypted and compared
// with a small file. The archive is read with a fixed password ("pw", that
// of the seed aes.zip), so that hidden names and AES data are decrypted too.
// The entry workers run in this thread: no thread per entry, no waiting.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/archive/zip_read.h"
#include "engine/core/run_host.h"
#include "platform/name_codec.h"

namespace {
class TFuzzHost : public RunHost {
 public:
  void pump() override {}
  void sleepMs(int) override {}
};

QByteArray gDir;

void RemoveFiles() {
  unlink((gDir + "/a.zip").constData());
  unlink((gDir + "/ref").constData());
  rmdir(gDir.constData());
}

void WriteFile(const QByteArray& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.constData(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

// A private folder for the archive and the reference of the comparisons,
// removed when the fuzzer exits; in memory where possible, since the
// archive is written anew for every run.
const QByteArray& Folder() {
  if (gDir.isEmpty()) {
    const char* base = getenv("TMPDIR");
    gDir = QByteArray(base && *base ? base : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vkfuzz-XXXXXX";
    if (!mkdtemp(gDir.data())) abort();
    atexit(RemoveFiles);
    WriteFile(gDir + "/ref", reinterpret_cast<const uint8_t*>("reference\n"), 10);
  }
  return gDir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzHost host;
  RunHost::setCurrent(&host);
  const QByteArray& folder = Folder();
  WriteFile(folder + "/a.zip", data, size);
  TZipRead zip(DecodeFileName(folder + "/a.zip"), QByteArray("pw"), 1, 4096);
  zip.SetWorkersInline(true);
  try {
    zip.ReadDirectory();
  } catch (const EZipError&) {
  }
  for (int i = 0; i < zip.Directory().Count() && i < 4; ++i) {
    try {
      if (zip.IsEncrypted(i)) {
        zip.CompareToFile(i, DecodeFileName(folder + "/ref"));
      } else {
        TMemoryStream out;
        zip.ExtractToStream(i, out);
      }
    } catch (const EZipError&) {
    }
  }
  return 0;
}
