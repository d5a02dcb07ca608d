#pragma once
// An archive of 65,535 entries, which needs the Zip64 end records: 255
// folders with 256 entries each (the last entry of the last folder is a
// file, all others are subfolders) and the folders themselves.
#include <gtest/gtest.h>

#include "engine/archive/zip_write.h"
#include "foundation/long_path.h"
#include "support/temp_dir.h"

// Makes the tree below Base and writes the archive Name of it. Check
// HasFatalFailure() afterwards.
inline void WriteManyEntriesArchive(const QString& base, const QString& name) {
  const int top = 255, sub = 256;
  TZipWrite zip(name, base, QByteArray());
  for (int i = 0; i < top; ++i) {
    const QString folder = QStringLiteral("%1/%2").arg(base).arg(i);
    for (int j = 0; j < sub; ++j) {
      const QString entry = QStringLiteral("%1/%2").arg(folder).arg(j);
      if (i == top - 1 && j == sub - 1) {
        ASSERT_TRUE(ForceDirectoriesXL(folder));
        ASSERT_EQ(RunShell(QStringLiteral("echo one file > '%1'").arg(entry)), 0);
      } else {
        ASSERT_TRUE(ForceDirectoriesXL(entry));
      }
    }
    zip.AddDir(folder);
    for (int j = 0; j < sub; ++j) {
      const QString entry = QStringLiteral("%1/%2").arg(folder).arg(j);
      if (i == top - 1 && j == sub - 1)
        zip.AddFile(entry, true);
      else
        zip.AddDir(entry);
    }
  }
  ASSERT_EQ(zip.Directory().Count(), 65535);
  zip.WriteDirectory();
}
