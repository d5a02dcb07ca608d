// Arbitrary bytes as the header of a gzip file.
#include <cstddef>
#include <cstdint>

#include "engine/formats/gzip_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  TMemoryStream source(bytes);
  QString name;
  uint32_t unixTime = 0;
  int keyMode = 0;
  int64_t cSize = 0, uSize = 0;
  if (ReadGzHeader(source, name, unixTime, keyMode, cSize, uSize) == 0) {
    // The body starts inside the input.
    if (source.Position() > source.Size()) __builtin_trap();
  }
  TMemoryStream again(bytes);
  TGzFileInfo info;
  ReadGzFileInfo(again, info);
  return 0;
}
