#include "engine/net/protocol_log.h"

#include <gtest/gtest.h>

#include "platform/name_codec.h"
#include "support/temp_dir.h"

TEST(ProtocolLog, WritesIntoAFolderWhoseNameIsNotUtf8AndMasksSecrets) {
  TTempDir dir;
  const QString folder = dir.file(DecodeFileName(QByteArray("logs\xFF", 5)));
  dir.write(DecodeFileName(QByteArray("logs\xFF/keep", 9)), "");
  TProtocolLog log(folder + QStringLiteral("/VkFtp.log"));
  log.LogSent(QStringLiteral("USER me"));
  EXPECT_TRUE(ReadWholeFile(folder + QStringLiteral("/VkFtp.log")).isEmpty());  // inactive: nothing written
  log.SetActive(true);
  log.LogSent(QStringLiteral("PASS secret"), 5);
  log.LogReceived(QStringLiteral("230 in"));
  const QByteArray text = ReadWholeFile(folder + QStringLiteral("/VkFtp.log"));
  EXPECT_TRUE(text.contains("Sent PASS ***\r\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Recv 230 in\r\n"));
  EXPECT_FALSE(text.contains("secret"));
}
