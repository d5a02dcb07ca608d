#include "engine/core/file_errors.h"

#include <gtest/gtest.h>

#include "platform/win_errors.h"

TEST(FileErrors, CopyErrorTextTable) {
  struct Row {
    const char* name;
    int code;
    QString name1, name2, expected;
  };
  const QString a = QStringLiteral("/src/a.txt"), b = QStringLiteral("/dst/b.txt");
  const Row rows[] = {
      {"cancel has no severity", 0x1080, a, {}, "Terminated by user: \"/src/a.txt\" (-> Copy)"},
      {"two names", 0x2107, a, b, "Error - Low disk space: \"/src/a.txt\" (/dst/b.txt) (-> gzip)"},
      {"no names", 0x0206, {}, {}, "Warning - Attributes could not be set"},
      {"no names, operation", 0x3109, {}, {}, "Error - Corrupt file (-> gunzip)"},
      {"39 has no text", 0x1127, {}, {}, "Error - Unknown error code ($00001127) (-> Copy)"},
      {"unlisted number", 0x0029, a, {}, "Unknown error code ($00000029): \"/src/a.txt\""},
      {"second name ignored without first", 0x5105, {}, b, "Error - Could not write to file (-> Encrypt)"},
      {"second file of a comparison", 0x0302, a, b, "Error(2) - Could not open file: \"/src/a.txt\" (/dst/b.txt)"},
      {"severity 4 has no prefix", 0x0405, a, {}, "Could not write to file: \"/src/a.txt\""},
      {"operations 8-15 have no name", 0x8104, a, {}, "Error - Could not read from file: \"/src/a.txt\""},
      {"zip bits", 0x4128, {}, {}, "Error - Invalid zip format (-> Zip)"},
      {"unzip", 0x7121, a, {}, "Error - Could not extract file: \"/src/a.txt\" (-> Unzip)"},
      {"decrypt", 0x610B, a, {}, "Error - Decryption failed: \"/src/a.txt\" (-> Decrypt)"},
      {"number 0", 0x0100, {}, {}, "Error - The operation completed successfully"},
      {"percent in a name stays", 0x1105, QStringLiteral("/x/100%d.txt"), {}, "Error - Could not write to file: \"/x/100%d.txt\" (-> Copy)"},
  };
  for (const auto& r : rows) EXPECT_EQ(GetCopyErrorText(r.code, r.name1, r.name2), r.expected) << r.name;
}

TEST(FileErrors, TextForFileChoosesTheSide) {
  const QString s = QStringLiteral("S"), d = QStringLiteral("D");
  for (int number : {1, 5, 6, 13, 15, 20, 23, 25, 35})
    EXPECT_TRUE(GetCopyErrorTextForFile(s, d, 0x1100 | number).contains("\"D\"")) << number;
  for (int number : {2, 3, 4, 7, 9, 12, 14, 24, 30, 128})
    EXPECT_TRUE(GetCopyErrorTextForFile(s, d, 0x1100 | number).contains("\"S\"")) << number;
  EXPECT_EQ(GetCopyErrorTextForFile(s, d, 0x1206), "Warning - Attributes could not be set: \"D\" (-> Copy)");
  EXPECT_EQ(GetCopyErrorTextForFile(s, d, 0x1080), "Terminated by user: \"S\" (-> Copy)");
}

TEST(FileErrors, SystemErrorText) {
  EXPECT_EQ(SystemErrorText(112), "System error: There is not enough space on the disk (0x00000070)");
  SetLastWinError(ERROR_FILE_EXISTS);
  EXPECT_EQ(LastSystemErrorText(), "System error: The file exists (0x00000050)");
}
