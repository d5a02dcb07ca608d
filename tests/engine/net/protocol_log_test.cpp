#include "engine/net/protocol_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/system_errors.h"
#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/run_as.h"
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

// The transfer log of an FTP or mail run as root, in a log folder that
// another user may write: a link or pipe she puts at its name is refused at
// once (the write happens in a child that an alarm would end), nothing is
// written through it, and standard error says so once.
TEST(ProtocolLog, APlantedLinkOrPipeIsRefusedAndSaid) {
  ASSERT_EQ(::geteuid(), 0u) << "the second user's plants need root";
  TTempDir dir;
  ::chmod(dir.path().toUtf8().constData(), 0711);
  const QString pub = dir.file(QStringLiteral("pub"));
  dir.write(QStringLiteral("pub/.keep"), "");
  ASSERT_EQ(RunShell("chown nobody:nogroup '" + pub + "'"), 0);
  const QString secret = dir.write(QStringLiteral("secret"), "root only\n");
  const struct {
    const char* plant;
    int code;  // the reason said
  } cases[] = {{"ln -s SECRET VkFtp.log", ERROR_STOPPED_ON_SYMLINK}, {"mkfifo -m 666 VkFtp.log", ERROR_OPEN_FAILED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plant);
    RunShell("rm -f '" + pub + "/VkFtp.log'");
    ASSERT_EQ(RunShell("cd '" + pub + "' && setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" +
                       QString::fromUtf8(c.plant).replace("SECRET", secret) + "'"),
              0);
    const QString err = dir.file(QStringLiteral("err"));
    EXPECT_EQ(RunInChild([&] {
                ::alarm(60);
                const int fd = ::open(err.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(fd, 2);
                TProtocolLog log(pub + QStringLiteral("/VkFtp.log"));
                log.SetActive(true);
                log.LogSent(QStringLiteral("USER me"));
                log.LogReceived(QStringLiteral("331 password"));
                return 0;
              }),
              0);
    EXPECT_EQ(ReadWholeFile(secret), "root only\n");
    const QByteArray said = ReadWholeFile(err);
    EXPECT_EQ(said, "vaultkeep: Error opening log file! " + SystemErrorMessage(c.code).toUtf8() + ": \"" +
                        pub.toUtf8() + "/VkFtp.log\"\n");
  }
}
