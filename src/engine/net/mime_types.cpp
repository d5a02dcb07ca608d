#include "engine/net/mime_types.h"

#include <QList>

#include "foundation/path_utils.h"
#include "platform/whole_file.h"

namespace {
TMimeTypeTable BuiltInTable() {
  return {
      {QStringLiteral("txt"), QStringLiteral("text/plain")},
      {QStringLiteral("log"), QStringLiteral("text/plain")},
      {QStringLiteral("ini"), QStringLiteral("text/plain")},
      {QStringLiteral("csv"), QStringLiteral("text/csv")},
      {QStringLiteral("htm"), QStringLiteral("text/html")},
      {QStringLiteral("html"), QStringLiteral("text/html")},
      {QStringLiteral("xml"), QStringLiteral("application/xml")},
      {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
      {QStringLiteral("zip"), QStringLiteral("application/zip")},
      {QStringLiteral("gz"), QStringLiteral("application/gzip")},
      {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
      {QStringLiteral("png"), QStringLiteral("image/png")},
      {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("gif"), QStringLiteral("image/gif")},
      {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
  };
}

const TMimeTypeTable& SystemTable() {
  static const TMimeTypeTable table = [] {
    QByteArray text;
    TMimeTypeTable t;
    if (ReadFileBytes(QStringLiteral("/etc/mime.types"), text) == 0) t = ParseMimeTypes(text);
    // The system's table may lack types a backup attaches (".log").
    const TMimeTypeTable builtIn = BuiltInTable();
    for (auto it = builtIn.begin(); it != builtIn.end(); ++it)
      if (!t.contains(it.key())) t.insert(it.key(), it.value());
    return t;
  }();
  return table;
}
}  // namespace

TMimeTypeTable ParseMimeTypes(const QByteArray& text) {
  TMimeTypeTable table;
  for (const QByteArray& raw : text.split('\n')) {
    QByteArray line = raw;
    qsizetype hash = line.indexOf('#');
    if (hash >= 0) line.truncate(hash);
    QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 2 || !words[0].contains('/')) continue;
    QString type = QString::fromLatin1(words[0]).toLower();
    for (qsizetype i = 1; i < words.size(); ++i) {
      QString ext = QString::fromLatin1(words[i]).toLower();
      if (!table.contains(ext)) table.insert(ext, type);
    }
  }
  return table;
}

QString MimeTypeForFile(const QString& fileName) {
  QString ext = GetExtNoDot(ExtractFileName(fileName)).toLower();
  QString type = ext.isEmpty() ? QString() : SystemTable().value(ext);
  return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}
