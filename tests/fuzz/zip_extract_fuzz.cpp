// Arbitrary bytes as a zip archive extracted entry by entry into a folder of
// its own: whatever the names say, nothing may land outside that folder.
#include <ftw.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "engine/archive/zip_archive.h"
#include "engine/archive/zip_read.h"
#include "fuzz_support.h"

namespace {
QByteArray gAllowedOut, gAllowedZip;
bool gEscaped = false;

int CheckEntry(const char* path, const struct stat*, int, struct FTW*) {
  const QByteArray p(path);
  if (p != FuzzDir() && p != gAllowedZip && p != gAllowedOut && !p.startsWith(gAllowedOut + '/')) gEscaped = true;
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzHost host;
  RunHost::setCurrent(&host);
  gAllowedZip = FuzzDir() + "/a.zip";
  gAllowedOut = FuzzDir() + "/out";
  const QString zipName = WriteFuzzFile("a.zip", data, size);
  {
    TZipRead zip(zipName, size > 0 && (data[0] & 1) ? QByteArray("pw") : QByteArray(), 1, 4096);
    zip.SetWorkersInline(true);
    try {
      zip.ReadDirectory();
    } catch (const EZipError&) {
    }
    for (int i = 0; i < zip.Directory().Count() && i < 8; ++i) {
      try {
        zip.ExtractToFolder(i, DecodeFileName(gAllowedOut), false);
      } catch (const EZipError&) {
      }
    }
  }
  gEscaped = false;
  nftw(FuzzDir().constData(), CheckEntry, 16, FTW_PHYS);
  if (gEscaped) __builtin_trap();
  RemoveTree(gAllowedOut);
  return 0;
}
