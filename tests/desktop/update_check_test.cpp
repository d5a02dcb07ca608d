// The update check: the version comparison, the weekly rule on a fake
// clock, and checks against update servers started on 127.0.0.1 over HTTP
// and HTTPS.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>

#include "desktop/update_check.h"
#include "desktop/update_flow.h"
#include "desktop/update_test_support.h"
#include "foundation/date_time.h"
#include "foundation/mem_ini_file.h"
#include "program/vk_settings.h"
#include "support/core_app.h"

namespace {

// An update server, and the check of the main window on a fake clock.
class UpdateCheck : public ::testing::Test {
 protected:
  // The tests work on the global VkSettings, so a copy is kept and TearDown puts it back. Proxy
  // settings are cleared so that the requests go straight to 127.0.0.1.
  void SetUp() override {
    EnsureCoreApplication();
    RequirePythonModules("http.server, ssl", "python3 with http.server and ssl is needed for the update tests");
    QDir().mkpath(tmp.file("www"));
    saved_ = VkSettings;
    VkSettings.StartSettings.CheckUpdates = true;
    VkSettings.StartSettings.ProxySettings = {};
    // The clock reads the member now at each call; a test moves time just by assigning to it.
    SetClock([this] { return now; });
    flow.Init(tmp.file("vaultkeep.cfg"), true, false, false);
    flow.ProgramVersion = "6.4.3.2";
    // Replaces the random choice of a check day by 3, which is Wednesday in IsoWeekDay's count, so
    // that the first-start test can expect a definite day.
    flow.RandomDay = [] { return 3; };
  }
  void TearDown() override {
    // The clock's lambda holds this fixture's address and must be gone before the fixture is
    // destroyed.
    SetClock({});
    VkSettings = saved_;
  }
  // Only the first call starts the server. A later one just replaces the version file in the
  // folder already being served.
  void Serve(const QByteArray& version) {
    tmp.write("www/vk-linux-64.ver", version);
    if (!started_) server.Start(tmp.file("www"));
    started_ = true;
    flow.Settings.Url = server.Base();
  }
  // Runs the event loop until the flow is idle, for 60 s at most. The 50 ms limit on each round
  // lets the loop look at the deadline even when no event arrives. A failing ASSERT here leaves
  // only this helper, not the calling test.
  void Wait() {
    QDeadlineTimer deadline(60000);
    while (flow.IsUpdating() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(flow.IsUpdating());
  }
  // Opens the file anew at each call and so sees what the flow has written to disk, not what it
  // holds in memory. A missing key gives an empty string.
  QString Cfg(const char* key) const {
    return TMemIniFile(tmp.file("vaultkeep.cfg")).ReadString("Updates", QString::fromLatin1(key), QString());
  }

  QString Www(const QString& name) const { return tmp.file("www/" + name); }

  TTempDir tmp;
  TUpdateServer server;
  TVkSettings saved_;
  TDateTime now = EncodeDateTime(2026, 12, 16, 9, 0, 0, 0);  // a Wednesday
  TFakeUpdateViews views;
  // Built on views, which must therefore be declared before it: members are constructed in order
  // of declaration and destroyed in reverse.
  TUpdateFlow flow{views};
  bool started_ = false;
};

TEST_F(UpdateCheck, VersionsCompareLevelByLevel) {
  const struct {
    const char *a, *b;
    bool older;
  } cases[] = {{"6.4.3.2", "6.4.3.10", true},   {"6.4.3.2", "6.4.3.2", false}, {"6.4.3.2", "6.5", true},
               {"6.5", "6.4.3.2", false},        {"6.4.3.2b", "6.4.3.1", true}, {" 6.4.3.2", "6.4.3.3", true},
               {"6.4.3.100", "6.4.4.0", true},   {"6.4.4.0", "6.4.3.100", false}, {"", "0.0.0.1", true}};
  for (const auto& c : cases)
    EXPECT_EQ(IsOlderVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b), 4), c.older) << c.a << " < " << c.b;
}

TEST_F(UpdateCheck, WeeklyRule) {
  // A TDateTime counts days with the time of day as the fraction, so adding 7 gives the same
  // weekday a week later.
  const TDateTime wed = EncodeDate(2026, 12, 9);  // a Wednesday
  ASSERT_EQ(IsoWeekDay(wed), 3);
  // Receives the check day that made the check due, which can lie before the date passed in.
  TDateTime day = 0;
  EXPECT_TRUE(UpdateCheckDue(wed + 7, 3, wed, day));
  EXPECT_EQ(day, wed + 7);
  EXPECT_TRUE(UpdateCheckDue(wed + 9, 3, wed, day));  // the Friday after: the Wednesday before it
  EXPECT_EQ(day, wed + 7);
  EXPECT_FALSE(UpdateCheckDue(wed + 6, 3, wed, day));
  // 16 December, 21:36, with Thursday as the check day: the latest Thursday is 10 December, one
  // day after the last check, and 7.9 days are not enough to make up for that.
  EXPECT_FALSE(UpdateCheckDue(wed + 7 + 0.9, 4, wed, day));  // not the check day, only 7 days
}

TEST_F(UpdateCheck, VersionFileFieldsAndLocations) {
  // The version is the first field of the first line; the date after "|" and the older release
  // below it must not get into it.
  EXPECT_EQ(UpdateFileFields("6.4.4.0|2026-12-01\r\n6.4.3.0|2026-01-01\r\n").value(0), QStringLiteral("6.4.4.0"));
  // Control characters inside the field are dropped, not taken as its end.
  EXPECT_EQ(UpdateFileFields("6.4.\t4.0\n\r").value(0), QStringLiteral("6.4.4.0"));
  QString url, name;
  // With a single field the name is appended to the address passed in.
  ASSERT_TRUE(LocationDownload("vk-linux-64-6.4.4.tar.gz\r\n", "http://h/d/", url, name));
  EXPECT_EQ(url, QStringLiteral("http://h/d/vk-linux-64-6.4.4.tar.gz"));
  // With two fields the first is the folder's address and replaces the one passed in; the second
  // is the file name.
  ASSERT_TRUE(LocationDownload("https://mirror.test/dl/|vk-linux-64.tar.gz", "http://h/d/", url, name));
  EXPECT_EQ(url, QStringLiteral("https://mirror.test/dl/vk-linux-64.tar.gz"));
  EXPECT_EQ(name, QStringLiteral("vk-linux-64.tar.gz"));
  EXPECT_FALSE(LocationDownload("\r\n", "http://h/d/", url, name));
  // Only the last part of the server's name is proposed for saving.
  const struct {
    const char* text;
    const char* name;  // "": refused
  } hostile[] = {{"../../../../tmp/X.sh", "X.sh"},
                 {"http://h/|..\\..\\evil.tar.gz", "evil.tar.gz"},
                 {"/etc/cron.d/job", "job"},
                 {"..", ""},
                 {"sub/", ""}};
  for (const auto& h : hostile) {
    // The result must be true just where a name is expected. After a refusal the name is not
    // looked at, as it may still be that of an earlier case.
    EXPECT_EQ(LocationDownload(h.text, "http://h/d/", url, name), *h.name != 0) << h.text;
    if (*h.name) {
      EXPECT_EQ(name, QString::fromLatin1(h.name)) << h.text;
    }
  }
  // 1 selects MD5 and 2 SHA256. Only the last suffix is replaced: "vk.tar.gz" becomes
  // "vk.tar.md5", not "vk.md5".
  EXPECT_EQ(ChecksumUrl("http://h/d/vk.tar.gz", 1), QStringLiteral("http://h/d/vk.tar.md5"));
  EXPECT_EQ(ChecksumUrl("http://h/d/vk.tar.gz", 2), QStringLiteral("http://h/d/vk.tar.sha256"));
}


// One server serves all cases, each from a folder of its own. An empty version file counts as no
// server, just like a missing one, and the result then carries the version RunCheck passed in,
// 6.4.3.2.
TEST_F(UpdateCheck, ServerAnswers) {
  tmp.write("www/newer/vk-linux-64.ver", "6.4.4.0|2026-12-01\r\n6.4.3.0\r\n");
  tmp.write("www/equal/vk-linux-64.ver", "6.4.3.2\n");
  tmp.write("www/empty/vk-linux-64.ver", "");
  tmp.write("www/moved/real.ver", "6.5.0.0\n");
  server.Start(tmp.file("www"), {"--redirect", "moved/vk-linux-64.ver=moved/real.ver"});
  const struct {
    const char* dir;
    TUpdateStatus status;
    const char* version;
  } cases[] = {{"newer/", usAvail, "6.4.4.0"}, {"equal/", usNotAvail, "6.4.3.2"}, {"empty/", usNoServer, "6.4.3.2"},
               {"missing/", usNoServer, "6.4.3.2"}, {"moved/", usAvail, "6.5.0.0"}};
  for (const auto& c : cases) {
    const TUpdateCheckJob::TResult r = RunCheck(server.Base() + QString::fromLatin1(c.dir));
    EXPECT_EQ(r.Status, c.status) << c.dir << " " << r.ErrorMsg.toStdString();
    EXPECT_EQ(r.Version, QString::fromLatin1(c.version)) << c.dir;
  }
  // The log names the target of the redirect, which shows that the check asked for it itself.
  EXPECT_TRUE(server.Requests().contains("/moved/real.ver"));
  EXPECT_FALSE(RunCheck(server.Base() + "missing/").ErrorMsg.isEmpty());
}

TEST_F(UpdateCheck, HttpsTrustsTheProgramsRootOnly) {
  MakeTestAuthority(tmp.path());
  tmp.write("www/vk-linux-64.ver", "6.4.4.0\n");
  THttpSSLParams ssl;
  // MakeTestAuthority makes no vaultkeep.crt or vaultkeep.key; of the files named here only the
  // root ca.pem exists.
  SetSSLParams(tmp.path() + "/", "ca.pem", "vaultkeep.crt", "vaultkeep.key", "pwd", ssl);
  {
    // The block ends this server before the next one starts, since both write the same
    // requests.log.
    TUpdateServer https;
    https.Start(tmp.file("www"), {"--cert", tmp.file("server.pem"), "--key", tmp.file("server.key")}, true);
    const TUpdateCheckJob::TResult r = RunCheck(https.Base(), ssl);
    EXPECT_EQ(r.Status, usAvail) << r.ErrorMsg.toStdString();
    // Without the root file the test authority is unknown.
    const TUpdateCheckJob::TResult unknown = RunCheck(https.Base(), {});
    EXPECT_EQ(unknown.Status, usNoServer);
    EXPECT_FALSE(unknown.ErrorMsg.isEmpty());
  }
  TUpdateServer other;
  // This certificate is signed with its own key, so knowing the test authority does not help: the
  // check has to fail although a root file is given.
  other.Start(tmp.file("www"), {"--cert", tmp.file("other.pem"), "--key", tmp.file("other.key")}, true);
  const TUpdateCheckJob::TResult r = RunCheck(other.Base(), ssl);
  EXPECT_EQ(r.Status, usNoServer);
  EXPECT_FALSE(r.ErrorMsg.isEmpty());
}

TEST_F(UpdateCheck, WeeklyCheckOnItsDay) {
  Serve("6.4.4.0\n");
  flow.Settings.UpdateDay = 3;
  flow.Settings.LastUpdateCheck = EncodeDate(2026, 12, 9);
  now = EncodeDateTime(2026, 12, 15, 9, 0, 0, 0);  // 6 days after: not due
  flow.AutoCheckForUpdate();
  // No job was started at all, so there is nothing to wait for.
  EXPECT_FALSE(flow.IsUpdating());
  now = EncodeDateTime(2026, 12, 18, 9, 0, 0, 0);  // the Friday 9 days after
  flow.AutoCheckForUpdate();
  Wait();
  EXPECT_EQ(views.calls, QStringList{"offer 6.4.4.0 neg"});
  // The day stored is the check day, Wednesday the 16th, and not Friday the 18th when the check
  // ran. The weekly rhythm thus stays on Wednesdays.
  EXPECT_EQ(flow.Settings.LastUpdateCheck, EncodeDate(2026, 12, 16));
  // Only the whole day number at the start is compared; the stored value may go on after it.
  EXPECT_TRUE(Cfg("LastCheck").startsWith(QString::number(int(EncodeDate(2026, 12, 16)))));
}

TEST_F(UpdateCheck, FirstStartChoosesTheDayWithUpdatesOff) {
  VkSettings.StartSettings.CheckUpdates = false;
  Serve("6.4.4.0\n");
  flow.AutoCheckForUpdate();
  EXPECT_EQ(flow.Settings.UpdateDay, 3);
  EXPECT_EQ(Cfg("WeekDay"), "3");
  EXPECT_FALSE(flow.IsUpdating());
  // The day is chosen and saved without a single request to the server.
  EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(UpdateCheck, DeclinedVersionIsNotOfferedAgain) {
  Serve("6.4.4.0\n");
  flow.Settings.UpdateDay = 3;
  flow.Settings.LastUpdateCheck = now - 7;
  views.answer = mrNo;
  flow.AutoCheckForUpdate();
  Wait();
  EXPECT_EQ(views.calls, QStringList{"offer 6.4.4.0 neg"});
  EXPECT_EQ(Cfg("LastCheckedVersion"), "6.4.4.0");
  views.calls.clear();
  now += 7;
  flow.AutoCheckForUpdate();
  // Without this an empty list of calls below could also mean that no check was due. The two
  // requests counted at the end confirm that the second check asked the server.
  ASSERT_TRUE(flow.IsUpdating());
  Wait();
  EXPECT_TRUE(views.calls.isEmpty()) << views.calls.join(", ").toStdString();
  EXPECT_EQ(server.Requests().size(), 2);
}

TEST_F(UpdateCheck, CheckOnRequestSaysWhatItFound) {
  Serve("6.4.3.2\n");
  flow.CheckForUpdate();
  Wait();
  EXPECT_EQ(views.calls, (QStringList{"status", "info There is no new update available!"}));
  // A check on request also stores its day, not only the weekly one.
  EXPECT_TRUE(Cfg("LastCheck").startsWith(QString::number(int(EncodeDate(2026, 12, 16)))));

  // The empty text stands for an empty version file, "-" for a deleted one. Both must give the
  // same message.
  for (const QByteArray& text : {QByteArray(), QByteArray("-")}) {
    views.calls.clear();
    if (text.isEmpty()) tmp.write("www/vk-linux-64.ver", "");
    else QFile::remove(Www("vk-linux-64.ver"));
    flow.CheckForUpdate();
    Wait();
    // Must be an ASSERT, because the next line reads the second entry.
    ASSERT_EQ(views.calls.size(), 2);
    EXPECT_TRUE(views.calls[1].startsWith("error Update server is not available!")) << views.calls[1].toStdString();
    // The weekly check says nothing.
    views.calls.clear();
    flow.Settings.UpdateDay = 3;
    // The check on request has just run, so the last check is moved back a week to make the weekly
    // one due again.
    flow.Settings.LastUpdateCheck = now - 7;
    flow.AutoCheckForUpdate();
    ASSERT_TRUE(flow.IsUpdating());
    Wait();
    EXPECT_TRUE(views.calls.isEmpty()) << views.calls.join(", ").toStdString();
  }
}

// The server never answers, so the check is still running when the window reports the cancel.
// Neither an error nor an info may follow the status window.
TEST_F(UpdateCheck, CancelInTheStatusWindowShowsNothing) {
  TUpdateServer silent;
  silent.Start(tmp.file("www"), {"--silent"});
  flow.Settings.Url = silent.Base();
  flow.CheckForUpdate();
  views.cancelled = true;
  Wait();
  EXPECT_EQ(views.calls, QStringList{"status"});
}

}  // namespace
