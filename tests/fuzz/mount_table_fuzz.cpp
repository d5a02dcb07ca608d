// Arbitrary bytes as the kernel's mountinfo and as fstab: the parsers and the
// lookup of the mount that holds a path.
#include <cstddef>
#include <cstdint>

#include "platform/mount_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const TMountTable& table : {ParseMountInfo(bytes), ParseFstab(bytes)}) {
    for (const QString& path : {QStringLiteral("/"), QStringLiteral("/home/user/file")}) {
      const qsizetype i = FindMountOf(table, path);
      if (i < -1 || i >= table.size()) __builtin_trap();
    }
  }
  return 0;
}
