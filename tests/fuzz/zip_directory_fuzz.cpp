// Arbitrary bytes as a zip archive: the directory reader, then the extraction
// of the first entries into memory. Inputs whose first byte is odd are read
// with a password, so hidden names are tried too.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "engine/formats/zip_read.h"
#include "engine/run_host.h"
#include "platform/name_codec.h"

namespace {
// Polls without the 10 ms naps of a window program.
class TFuzzHost : public RunHost {
 public:
  void pump() override {}
  void sleepMs(int) override { std::this_thread::yield(); }
};

QByteArray gDir;

void RemoveArchive() {
  unlink((gDir + "/a.zip").constData());
  rmdir(gDir.constData());
}

// A private folder for the archive, removed when the fuzzer exits.
QString ArchiveName() {
  static const QString name = [] {
    const char* base = getenv("TMPDIR");
    gDir = QByteArray(base && *base ? base : "/tmp") + "/vkfuzz-XXXXXX";
    if (!mkdtemp(gDir.data())) abort();
    atexit(RemoveArchive);
    return DecodeFileName(gDir) + QStringLiteral("/a.zip");
  }();
  return name;
}

void WriteArchive(const uint8_t* data, size_t size) {
  FILE* f = fopen(EncodeFileName(ArchiveName()).constData(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzHost host;
  RunHost::setCurrent(&host);
  WriteArchive(data, size);
  const QByteArray password = size > 0 && (data[0] & 1) ? QByteArray("pw") : QByteArray();
  TZipRead zip(ArchiveName(), password, 1, 4096);
  try {
    zip.ReadDirectory();
  } catch (const EZipError&) {
  }
  for (int i = 0; i < zip.Directory().Count() && i < 4; ++i) {
    TMemoryStream out;
    try {
      zip.ExtractToStream(i, out);
    } catch (const EZipError&) {
    }
  }
  return 0;
}
