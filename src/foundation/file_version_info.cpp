#include "foundation/file_version_info.h"

#include <QList>

#include "platform/version_resource.h"

namespace {
QString TrimRight(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s[n - 1] <= QLatin1Char(' ')) --n;
  return s.left(n);
}
}  // namespace

bool ReadFileVersionInfo(const QString& fileName, TFileVersionInfo& info) {
  info = TFileVersionInfo{};
  QByteArray block;
  if (!ReadVersionResource(fileName, block)) return false;
  const std::pair<const char*, QString*> keys[] = {
      {"CompanyName", &info.Company},        {"FileDescription", &info.Description},
      {"FileVersion", &info.Version},        {"InternalName", &info.InternalName},
      {"LegalCopyright", &info.Copyright},   {"Comments", &info.Comments},
  };
  for (const QByteArray& line : block.split('\n')) {
    qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    QByteArray key = line.left(eq);
    for (const auto& [name, field] : keys)
      if (key == name) *field = TrimRight(QString::fromUtf8(line.mid(eq + 1)));
  }
  return true;
}

QString GetFileVersionText(const QString& fileName, const QString& defaultText) {
  TFileVersionInfo info;
  if (!ReadFileVersionInfo(fileName, info)) return defaultText;
  qsizetype dot = info.Version.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? info.Version : info.Version.left(dot);
}
