// The download of a release file from an update server on 127.0.0.1: the
// checksum file decides whether the file is kept, and a failed, unverified
// or cancelled download leaves no file and the old one as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include "desktop/update_download.h"
#include "desktop/update_flow.h"
#include "desktop/update_test_support.h"
#include "foundation/date_time.h"
#include "foundation/mem_ini_file.h"
#include "program/vk_settings.h"
#include "support/core_app.h"

namespace {

// The release lies in www/ and is downloaded into dl/, so leftovers of a download can be told from
// served files. The server is not started in SetUp because each test needs its own options.
class UpdateDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    RequirePythonModules("http.server", "python3 with http.server is needed for the update tests");
    QDir().mkpath(tmp.file("www"));
    QDir().mkpath(tmp.file("dl"));
    body = QByteArray(300000, 'v') + "release";
    tmp.write("www/vk-linux-64-6.4.4.tar.gz", body);
  }
  // In lower-case hex, as toHex writes it; the test of upper case converts it itself.
  QByteArray Digest(QCryptographicHash::Algorithm algorithm) const {
    return QCryptographicHash::hash(body, algorithm).toHex();
  }
  // Downloads the release into dl/ with CheckHash; false with Error.
  bool Fetch(int checkHash, QString& error, const std::function<void(TUpdateDownload&)>& onProgress = {}) {
    TUpdateDownload download({}, {});
    QEventLoop loop;
    // Must be set before Start, which may finish the download at once.
    download.Done = [&loop] { loop.quit(); };
    if (onProgress) download.OnProgress = [&](int64_t, int64_t) { onProgress(download); };
    download.Start(server.Base() + "vk-linux-64-6.4.4.tar.gz", Target(), checkHash);
    // A quit() before exec() has no effect, so the loop is entered only while the download runs;
    // otherwise it would wait for an end that has already come.
    if (download.Running()) loop.exec();
    error = download.ErrorMsg();
    return download.Succeeded();
  }
  QString Target() const { return tmp.file("dl/vk-linux-64-6.4.4.tar.gz"); }
  // Hidden and system files are listed too, so that a temporary file left beside the target does
  // not go unseen.
  QStringList Left() const { return QDir(tmp.file("dl")).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  TTempDir tmp;
  TUpdateServer server;
  QByteArray body;
};

TEST_F(UpdateDownload, ChecksumFileDecides) {
  const QByteArray sha = Digest(QCryptographicHash::Sha256);
  // Blanks around the digest and upper case are accepted, but the digest must stand alone: the
  // format of sha256sum, which adds the file name, fails the check.
  const struct {
    const char* name;
    int hash;
    QByteArray checksum;  // empty: no checksum file
    const char* error;    // empty: kept
  } cases[] = {
      {"matching sha256, upper case and blanks", 2, "  " + sha.toUpper() + " \n", ""},
      {"matching md5", 1, Digest(QCryptographicHash::Md5), ""},
      {"wrong sha256", 2, QByteArray(64, '0'), "SHA256 verification failed!"},
      {"sha256sum format", 2, sha + "  vk-linux-64-6.4.4.tar.gz\n", "SHA256 verification failed!"},
      {"no sha256 file", 2, QByteArray(), "SHA256 hash file not found!"},
      {"no md5 file", 1, QByteArray(), "MD5 hash file not found!"},
      {"no check", 0, QByteArray(), ""},
  };
  server.Start(tmp.file("www"));
  for (const auto& c : cases) {
    // The cases share the served folder. A checksum file of the case before would otherwise be
    // found by those that expect none.
    QFile::remove(tmp.file("www/vk-linux-64-6.4.4.tar.sha256"));
    QFile::remove(tmp.file("www/vk-linux-64-6.4.4.tar.md5"));
    if (!c.checksum.isEmpty())
      tmp.write(c.hash == 1 ? "www/vk-linux-64-6.4.4.tar.md5" : "www/vk-linux-64-6.4.4.tar.sha256", c.checksum);
    // What lay there before stays unless the new file is verified.
    tmp.write("dl/vk-linux-64-6.4.4.tar.gz", "old");
    QString error;
    const bool ok = Fetch(c.hash, error);
    EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.name;
    EXPECT_EQ(ok, *c.error == 0) << c.name;
    // On failure the target must still hold "old", so the new content may replace it only after
    // the checksum was verified.
    EXPECT_EQ(ReadWholeFile(Target()), ok ? body : QByteArray("old")) << c.name;
    EXPECT_EQ(Left(), QStringList{"vk-linux-64-6.4.4.tar.gz"}) << c.name;
  }
}

TEST_F(UpdateDownload, FailedOrCancelledLeavesNoFile) {
  // The body has 300007 bytes and the server is told to stall after 1000, so the progress callback
  // can cancel a transfer that is still under way.
  server.Start(tmp.file("www"), {"--stall-after", "1000"});
  QString error;
  EXPECT_FALSE(Fetch(0, error, [](TUpdateDownload& d) { d.Cancel(); }));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(Left().isEmpty()) << Left().join(", ").toStdString();

  // A second server without the stall. Fetch is not used here, as it asks the fixture's server for
  // the release that exists.
  TUpdateServer plain;
  plain.Start(tmp.file("www"));
  TUpdateDownload download({}, {});
  QEventLoop loop;
  download.Done = [&loop] { loop.quit(); };
  download.Start(plain.Base() + "missing.tar.gz", Target(), 0);
  if (download.Running()) loop.exec();
  EXPECT_FALSE(download.Succeeded());
  // The server's status code has to reach the user's message.
  EXPECT_TRUE(download.ErrorMsg().contains("404")) << download.ErrorMsg().toStdString();
  EXPECT_TRUE(Left().isEmpty());
}

// "Yes" in the update dialog: the location file names the release, the old
// downloads go, the release is fetched, verified and its folder opened.
TEST_F(UpdateDownload, YesDownloadsWhatTheLocationFileNames) {
  // This fixture does not save the global settings, so the test does it itself.
  const TVkSettings saved = VkSettings;
  VkSettings.StartSettings.CheckUpdates = true;
  VkSettings.StartSettings.ProxySettings = {};
  tmp.write("www/vk-linux-64.ver", "6.4.4.0\n");
  // The views answer with hash 2 by default, so this SHA256 file is the one the download is
  // checked against.
  tmp.write("www/vk-linux-64-6.4.4.tar.sha256", Digest(QCryptographicHash::Sha256));
  // This name fits the pattern of a release file and is to be deleted before the download;
  // keep.txt does not fit and has to survive.
  tmp.write("dl/vk-linux-64-6.4.2.tar.gz", "older download");
  tmp.write("dl/keep.txt", "mine");
  server.Start(tmp.file("www"));
  // Written only after Start, because the address contains the port, which is not known before.
  tmp.write("www/vk-linux-64.loc", (server.Base() + "|vk-linux-64-6.4.4.tar.gz\r\n").toUtf8());
  TFakeUpdateViews views;
  views.answer = mrYes;
  views.chosen = Target();
  TUpdateFlow flow(views);
  flow.Init(tmp.file("vaultkeep.cfg"), true, false, false);
  flow.Settings.Url = server.Base();
  flow.ProgramVersion = "6.4.3.2";
  flow.CheckForUpdate();
  QDeadlineTimer deadline(60000);
  while (flow.IsUpdating() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Put back before the checks. No ASSERT stands above, so no failure can skip this line.
  VkSettings = saved;
  // The order matters as well as the content. The offer lacks "neg" here, unlike that of the
  // weekly check, because the check was asked for.
  EXPECT_EQ(views.calls, (QStringList{"status", "offer 6.4.4.0", "save vk-linux-64-6.4.4.tar.gz",
                                      "download " + server.Base() + "vk-linux-64-6.4.4.tar.gz",
                                      "open " + tmp.file("dl/")}));
  EXPECT_EQ(ReadWholeFile(Target()), body);
  // entryList sorts by name, so the order is fixed.
  EXPECT_EQ(Left(), (QStringList{"keep.txt", "vk-linux-64-6.4.4.tar.gz"}));
  const TMemIniFile cfg(tmp.file("vaultkeep.cfg"));
  // The folder is remembered with its slash at the end and without the file name.
  EXPECT_EQ(cfg.ReadString("Updates", "DownloadDir", QString()), tmp.file("dl/"));
  EXPECT_EQ(cfg.ReadString("Updates", "LastCheckedVersion", QString()), "6.4.4.0");
}

}  // namespace
