// Names holding CR, LF or NUL against pyftpdlib's log of every command line it
// reads: each is refused with an error that names it, and the server sees
// nothing of it, neither the command nor what the line break would smuggle in.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/file_errors.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/worker_test_support.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace {

const QChar kNul(0);

struct THostileName {
  const char* label;
  QString name;
};

const THostileName kHostileNames[] = {
    {"CR LF in a file name", QStringLiteral("report.txt\r\nDELE important.txt")},
    {"LF in a file name", QStringLiteral("report.txt\nDELE important.txt")},
    {"CR in a file name", QStringLiteral("report.txt\rDELE important.txt")},
    {"NUL in a file name", QStringLiteral("report.txt") + kNul + QStringLiteral("DELE important.txt")},
    {"CR LF in a folder", QStringLiteral("up\r\nRMD keep/file.txt")},
    {"NUL in a folder", QStringLiteral("up") + kNul + QStringLiteral("RMD keep/file.txt")},
};

class FtpHostileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.write("home/important.txt", "keep me");
    tmp_.write("home/keep/.keep", "");
    QDir().mkpath(tmp_.file("temp"));
  }

  TPyFtpServer::TOptions Options() const {
    TPyFtpServer::TOptions o;
    o.Root = tmp_.file("home");
    o.Log = tmp_.file("server.log");
    return o;
  }

  void Connect(TExtFtp& ftp, uint16_t port) {
    ConfigureTestClient(ftp, port, "tester", "secret", tmp_.file("client.log"));
    ftp.SetTempDir(tmp_.file("temp"));
    ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  }

  QByteArray ServerLog() const { return ReadWholeFile(tmp_.file("server.log")); }

  void ExpectServerUntouched(const std::string& label) {
    EXPECT_EQ(ReadWholeFile(tmp_.file("home/important.txt")), "keep me") << label;
    EXPECT_TRUE(QDir(tmp_.file("home/keep")).exists()) << label;
    for (const char* verb : {"DELE", "RMD"}) EXPECT_EQ(CountCommands(ServerLog(), verb), 0) << label << " " << verb;
  }

  TTempDir tmp_;
};

TEST_F(FtpHostileNamesTest, EveryOperationRefusesTheNameAndSendsNothing) {
  TPyFtpServer server(Options());
  TExtFtp ftp;
  Connect(ftp, server.Port());
  const QString good = tmp_.write("local/good.txt", "good");
  ASSERT_EQ(ftp.CopyFile(good, "good.txt"), 0);

  for (const THostileName& c : kHostileNames) {
    const QString shown = ShowControlChars(c.name);
    ASSERT_TRUE(shown.contains(QLatin1String("<CR>")) || shown.contains(QLatin1String("<LF>")) ||
                shown.contains(QLatin1String("<NUL>")));
    struct TOp {
      const char* what;
      std::function<bool()> run;  // true when the operation failed as it should
    };
    TMemoryStream sink;
    const TOp ops[] = {
        {"upload", [&] { return ftp.CopyFile(good, c.name) == (int(sevError) | errFtpWrite); }},
        {"download", [&] { return ftp.Fill(c.name, sink) == (int(sevError) | errFtpRead); }},
        {"delete", [&] { return !ftp.DeleteFile(c.name, true); }},
        {"rename to", [&] { return !ftp.RenameFile("good.txt", c.name, true); }},
        {"rename from", [&] { return !ftp.RenameFile(c.name, "other.txt", true); }},
        {"change folder", [&] { return !ftp.ChangeToDir(c.name); }},
        {"force folder", [&] { return !ftp.ForceDir(c.name); }},
        {"new folder", [&] { return ftp.ChangeToNewDir(c.name) == -1; }},
        {"remove folder", [&] { return !ftp.DeleteDir(c.name); }},
        {"set time", [&] { return !ftp.SetTimeStamp(c.name, 45000.5, true); }},
    };
    for (const TOp& op : ops) {
      const std::string label = std::string(c.label) + ", " + op.what;
      const QByteArray before = ServerLog();
      EXPECT_TRUE(op.run()) << label;
      EXPECT_EQ(ServerLog(), before) << label;
      const QString error = ftp.IndyError();
      EXPECT_TRUE(error.contains(shown)) << label << ": " << error.toStdString();
    }
    ExpectServerUntouched(c.label);
  }
  // The session is still usable, and the good file is where it was.
  EXPECT_TRUE(ftp.FtpFileExists("good.txt"));
  EXPECT_EQ(ftp.CurrentDir(), "/");
}

TEST_F(FtpHostileNamesTest, TheUploadOfAHostileFileFailsAloneInEveryMode) {
  TPyFtpServer server(Options());
  TExtFtp ftp;
  Connect(ftp, server.Port());
  // Linux file names may hold line breaks: the source itself is named so.
  const QString name = QStringLiteral("report.txt\r\nDELE important.txt");
  const QString hostile = tmp_.write(QStringLiteral("local/") + name, "payload");
  const QString good = tmp_.write("local/good.txt", "good");
  struct TCase {
    const char* label;
    uint16_t options;
    int op;
  };
  const TCase cases[] = {
      {"plain", 0, opCopy},
      {"gzip", uint16_t(1u << coCompress), opGzip},
      {"zip", uint16_t(1u << coCompress | 1u << coZipCompress), opZip},
  };
  for (const TCase& c : cases) {
    const TCopyOptions options = TCopyOptions::FromBits(c.options);
    std::unique_ptr<TCopyThread> bad(new TWriteFtpThread(ftp, hostile, ftp.CurrentDir(), name, nullptr, options, 65536));
    EXPECT_EQ(RunToEnd(bad), int(sevError) | errFtpWrite | c.op) << c.label;
    EXPECT_TRUE(ftp.IndyError().contains(ShowControlChars(name))) << c.label;
    std::unique_ptr<TCopyThread> next(
        new TWriteFtpThread(ftp, good, ftp.CurrentDir(), QStringLiteral("good-") + c.label, nullptr, options, 65536));
    EXPECT_EQ(RunToEnd(next), 0) << c.label;
  }
  EXPECT_EQ(CountCommands(ServerLog(), "STOR"), 3);
  ExpectServerUntouched("uploads");
  EXPECT_EQ(FolderEntries(tmp_.file("temp")), QStringList());
}

TEST_F(FtpHostileNamesTest, SettingsWithLineBreaksNeverReachTheServer) {
  TPyFtpServer server(Options());
  {
    // The password is masked in the error as in the log.
    TExtFtp ftp;
    ConfigureTestClient(ftp, server.Port(), "tester", "secret\r\nDELE important.txt", tmp_.file("client.log"));
    EXPECT_FALSE(ftp.DoConnect(1, false));
    const QString error = ftp.IndyError();
    EXPECT_TRUE(error.contains("\"PASS ***\"")) << error.toStdString();
    EXPECT_FALSE(error.contains("secret")) << error.toStdString();
    EXPECT_EQ(CountCommands(ServerLog(), "PASS"), 0);
  }
  {
    TExtFtp ftp;
    ConfigureTestClient(ftp, server.Port(), "tester\r\nDELE important.txt", "secret", tmp_.file("client.log"));
    EXPECT_FALSE(ftp.DoConnect(1, false));
    EXPECT_TRUE(ftp.IndyError().contains("tester<CR><LF>DELE important.txt"));
    EXPECT_EQ(CountCommands(ServerLog(), "USER"), 1);  // only the first session's
  }
  ExpectServerUntouched("settings");
}

TEST_F(FtpHostileNamesTest, ListedNamesWithLineBreaksAreLeftOut) {
  tmp_.write(QStringLiteral("home/evil\rname"), "x");
  tmp_.write(QStringLiteral("home/dir\rname/inner"), "x");
  TPyFtpServer server(Options());
  for (bool mlsd : {true, false}) {
    TExtFtp ftp;
    ftp.UseMLIS = mlsd;
    Connect(ftp, server.Port());
    ASSERT_TRUE(ftp.GetFileList());
    QStringList names;
    for (int i = 0; i < ftp.FileList().Count(); ++i) names << ftp.FileList().Strings(i);
    names.sort();
    EXPECT_EQ(names, QStringList({"important.txt"})) << mlsd;
    TDirectoryList dirs;
    ASSERT_TRUE(ftp.GetDirList(dirs));
    ASSERT_EQ(dirs.Count(), 1) << mlsd;
    EXPECT_EQ(dirs.Strings(0), "keep");
    EXPECT_EQ(ftp.DirFiles(QString()), 2) << mlsd;  // important.txt, keep/.keep
  }
}

}  // namespace
