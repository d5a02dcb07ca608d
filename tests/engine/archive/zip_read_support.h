#pragma once
// Helpers of the zip reader tests: a temporary folder with a private archive
// ledger, running other tools, extracting a whole archive, comparing trees,
// and byte surgery on central records.
#include <gtest/gtest.h>

#include <QStringList>

#include "engine/core/file_errors.h"
#include "engine/formats/le_bytes.h"
#include "engine/archive/zip_read.h"
#include "engine/formats/zip_records.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"

class ZipReadTest : public ::testing::Test {
 protected:
  // Runs Command in the temporary folder; Tool names what it needs.
  void Run(const QString& command, const char* tool) {
    QByteArray out;
    ASSERT_EQ(RunShell("cd '" + dir_.path() + "' && " + command + " 2>&1", &out), 0)
        << tool << " is needed for this test: " << out.toStdString();
  }
  bool SameTrees(const QString& a, const QString& b) {
    QByteArray out;
    const bool same = RunShell("diff -r '" + dir_.file(a) + "' '" + dir_.file(b) + "'", &out) == 0;
    if (!same) ADD_FAILURE() << out.toStdString();
    return same;
  }

  TLedgerSandbox ledger_;
  TTempDir dir_;
};

// Extracts every entry below Target; returns "name: code" for each failure.
inline QStringList ExtractAll(TZipRead& zip, const QString& target) {
  QStringList failures;
  for (int i = 0; i < zip.Directory().Count(); ++i) {
    try {
      zip.ExtractToFolder(i, target, false);
    } catch (const EZipError& e) {
      failures << QStringLiteral("%1: %2").arg(zip.Filename(i)).arg(e.ZipError, 0, 16);
    }
  }
  return failures;
}

// The ZipError of what Action raises; 0 when it raises nothing.
template <typename F>
int ZipErrorOf(F action) {
  try {
    action();
  } catch (const EZipError& e) {
    return e.ZipError;
  }
  return 0;
}

// Offset of central record Index of an unsplit archive without Zip64 records.
inline int CentralRecordOffset(const QByteArray& zip, int index) {
  const QByteArray endRecord = zip.right(TZipEndRecord::kSize);
  TLeReader end(endRecord);
  end.Skip(16);
  int pos = int(end.U32());
  for (int i = 0; i < index; ++i) {
    const QByteArray lengths = zip.mid(pos + 28, 6);
    TLeReader r(lengths);
    pos += TZipCentralRecord::kSize + r.U16() + r.U16() + r.U16();
  }
  return pos;
}
