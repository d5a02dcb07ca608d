#pragma once
// Other programs judging our zip archives: Info-ZIP's unzip and zip, 7z and
// Python's zipfile. Paths are put in single quotes: test paths hold none.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include "support/temp_dir.h"

// Fails with a clear message when a program is missing.
inline ::testing::AssertionResult ZipToolsPresent() {
  for (const char* tool : {"7z", "unzip", "zip", "python3"})
    if (RunShell(QStringLiteral("command -v %1 >/dev/null").arg(QLatin1String(tool))) != 0)
      return ::testing::AssertionFailure() << tool << " is missing (scripts/setup installs p7zip-full, unzip, zip)";
  return ::testing::AssertionSuccess();
}

// Runs Command with its error output; success when it exits with 0.
inline ::testing::AssertionResult ToolSucceeds(const QString& command, QByteArray* out = nullptr) {
  QByteArray text;
  const int status = RunShell(command + QStringLiteral(" 2>&1"), &text);
  if (out) *out = text;
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << command.toStdString() << " exited with " << status << ":\n"
                                       << text.toStdString();
}

inline ::testing::AssertionResult UnzipTests(const QString& zip) {
  return ToolSucceeds(QStringLiteral("unzip -t '%1'").arg(zip));
}

inline ::testing::AssertionResult SevenZipTests(const QString& zip, const QString& password = QString()) {
  const QString option = password.isEmpty() ? QString() : QStringLiteral("-p'%1' ").arg(password);
  return ToolSucceeds(QStringLiteral("7z t %1'%2'").arg(option, zip));
}

// One entry as Python's zipfile reads it from the central directory.
struct TPyZipEntry {
  QString Name;
  int Flags = 0;
  int Method = 0;
  qint64 Crc = 0;
  qint64 Size = 0;
  qint64 CSize = 0;
  int Made = 0;    // version made by, low byte
  int Needed = 0;
  qint64 Attr = 0;
  QByteArray Extra;  // hex
};

inline QList<TPyZipEntry> PyZipEntries(const QString& zip) {
  QByteArray out;
  const int status = RunShell(
      QStringLiteral("python3 -c 'import json,sys,zipfile\n"
                     "z=zipfile.ZipFile(sys.argv[1])\n"
                     "print(json.dumps([[i.filename,i.flag_bits,i.compress_type,i.CRC,i.file_size,i.compress_size,"
                     "i.create_version,i.extract_version,i.external_attr,i.extra.hex()] for i in z.infolist()]))' '%1'")
          .arg(zip),
      &out);
  QList<TPyZipEntry> entries;
  EXPECT_EQ(status, 0) << "python3 cannot read " << zip.toStdString();
  for (const QJsonValue& v : QJsonDocument::fromJson(out).array()) {
    const QJsonArray a = v.toArray();
    TPyZipEntry e;
    e.Name = a[0].toString();
    e.Flags = a[1].toInt();
    e.Method = a[2].toInt();
    e.Crc = a[3].toInteger();
    e.Size = a[4].toInteger();
    e.CSize = a[5].toInteger();
    e.Made = a[6].toInt();
    e.Needed = a[7].toInt();
    e.Attr = a[8].toInteger();
    e.Extra = a[9].toString().toLatin1();
    entries.append(e);
  }
  return entries;
}

inline QStringList PyZipNames(const QString& zip) {
  QStringList names;
  for (const TPyZipEntry& e : PyZipEntries(zip)) names.append(e.Name);
  return names;
}
