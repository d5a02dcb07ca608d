#include "engine/net/ftp_paths.h"
#include <algorithm>

QString AddFtpPathDelimiter(const QString& path) {
  if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
  return path + QLatin1Char('/');
}

QString AddFtpLeadingDelimiter(const QString& path) {
  if (!path.isEmpty() && path.startsWith(QLatin1Char('/'))) return path;
  return QLatin1Char('/') + path;
}

QString RemoveFtpPathDelimiter(const QString& path) {
  return path.endsWith(QLatin1Char('/')) ? path.left(path.size() - 1) : path;
}

QString ExtractFtpFileName(const QString& delimiters, const QString& path) {
  for (qsizetype i = path.size() - 1; i >= 0; --i)
    if (delimiters.contains(path[i])) return path.mid(i + 1);
  return path;
}

QString ExtractFtpDir(const QString& path) {
  qsizetype i = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return i < 0 ? QString() : path.left(i);
}

QString AddFtpPath(const QString& dir, const QString& name) {
  return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

QString ExtractFtpRelativePath(const QString& base, const QString& path) {
  QString b = base, p = path;
  b.replace(QLatin1Char('\\'), QLatin1Char('/'));
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return p.startsWith(b, Qt::CaseInsensitive) ? p.mid(b.size()) : QString();
}

bool IsAbsoluteFtpPath(const QString& path) { return path.startsWith(QLatin1Char('/')); }
