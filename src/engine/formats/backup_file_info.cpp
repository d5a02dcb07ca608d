#include "engine/formats/backup_file_info.h"

#include "foundation/path_utils.h"

namespace {
bool HasExt(const QString& fileName, const char* ext) {
  return ExtractFileExt(fileName).toLower() == QLatin1String(ext);
}
}  // namespace

bool IsGzFile(const QString& fileName) { return HasExt(fileName, ".gz"); }
bool IsGzeFile(const QString& fileName) { return HasExt(fileName, ".gze"); }
bool IsEncFile(const QString& fileName) { return HasExt(fileName, ".enc"); }
bool IsZipFile(const QString& fileName) { return HasExt(fileName, ".zip"); }
