// The destination line, connecting destinations for the tools, and the
// background free-space query, with fixture mount tables and real folders.
#include "run/destination_info.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include "dest_test_support.h"
#include "engine/core/prompter.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/network_logon.h"
#include "run/volume_paths.h"
#include "support/core_app.h"

namespace {

class DestinationInfo : public TMountFixture {};

TEST_F(DestinationInfo, LinesByKindOfDestination) {
  const QString stick = tmp_.file("media/Stick");
  ASSERT_TRUE(ForceDirectories(stick + "/Bak"));
  // Nothing is really mounted: the table only claims that the image is the source of this ordinary
  // folder. The label is looked up through the image, while the sizes are those of the file system
  // that holds the folder, which is why the pattern above asks GetDiskSize for stick.
  SetMounts({{stick, LabelledImage("Stick"), "vfat"}});
  TVkLogSettings prefs;
  // Other processes change the free space of the test's file system between two reads,
  // so only the total is compared exactly.
  const QString sizes = " \\(\\S.* free of " + QRegularExpression::escape(SizeToText(false, GetDiskSize(stick), prefs)) + "\\)";
  int state = -1;
  const QString byLabel = GetDestinationInfo(":Stick:/Bak", prefs, state);
  EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape("Backup destination on local drive " + stick + "/Bak") +
                                 sizes + "$")
                  .match(byLabel)
                  .hasMatch())
      << byLabel.toStdString();
  EXPECT_EQ(state, dsLocal);
  // A destination given as a path is not repeated in the line; the label form above shows the
  // folder it was resolved to.
  const QString byPath = GetDestinationInfo(stick + "/Bak", prefs, state);
  EXPECT_TRUE(QRegularExpression("^Backup destination on local drive" + sizes + "$").match(byPath).hasMatch())
      << byPath.toStdString();
  EXPECT_EQ(state, dsLocal);
  EXPECT_EQ(GetDestinationInfo(":Gone:/Bak", prefs, state), "Backup destination not available");
  EXPECT_EQ(state, dsNotAvailable);
  // The fixture mounts no share, so the server line depends on no mount, and it carries no sizes.
  EXPECT_EQ(GetDestinationInfo("//server/share/bak", prefs, state), "Backup destination on server");
  EXPECT_EQ(state, dsServer);

  const QString planned = tmp_.file("backupdisk");
  ASSERT_TRUE(ForceDirectories(planned));
  // The entry plans a mount that the mount table does not hold. The folder itself exists, yet the
  // destination must count as not available.
  SetFstab(("/dev/vkfix-absent " + planned + " ext4 noauto 0 0\n").toUtf8());
  EXPECT_EQ(DestinationInfoText(planned + "/bak", prefs), "Backup destination not available");
  EXPECT_TRUE(IsRemovableOrNoRoot(planned));
  EXPECT_FALSE(IsRemovableOrNoRoot(stick));  // an image file, no removable disk
}

TEST_F(DestinationInfo, ConnectDestinationForTheTools) {
  const QString stick = tmp_.file("media/Stick");
  ASSERT_TRUE(ForceDirectories(stick));
  SetMounts({{stick, LabelledImage("Stick"), "vfat"}});
  // The path is rewritten in place from label to mount point, so it has to be set anew before each
  // further case.
  QString path = ":Stick:/Bak";
  EXPECT_TRUE(ConnectDestinationPath("Restore", path, nullptr));
  EXPECT_EQ(path, stick + "/Bak");
  path = ":Gone:/Bak";
  EXPECT_FALSE(ConnectDestinationPath("Restore", path, nullptr));
  path = tmp_.path();
  EXPECT_TRUE(ConnectDestinationPath("Restore", path, nullptr));
  EXPECT_EQ(path, tmp_.path());

  // A share with a user but no password asks for it; cancelling gives up.
  THeadlessPrompter prompter({}, nullptr);
  path = "//server/share/bak";
  EXPECT_FALSE(ConnectDestination("Verify", "anna", "", &prompter, path));
  // An entry in Asked is the title, a bar and the question. The title is the caller's first
  // argument here, but the share itself when NetworkLogonPrompt asks, as in the next test.
  EXPECT_EQ(prompter.Asked(),
            QStringList{"Verify | Network connection to \"//server/share/bak\" for user \"anna\" requires a password!"});
  // A quiet run asks nothing.
  EXPECT_FALSE(ConnectDestination("Verify", "anna", "", nullptr, path));
  EXPECT_EQ(prompter.Asked().size(), 1);
}

TEST(NetworkLogon, AsksThePasswordOfTheAccountThroughThePrompter) {
  EXPECT_FALSE(NetworkLogonPrompt(nullptr));
  struct : THeadlessPrompter {
    bool InputPassword(const QString& title, const QString& prompt, QString& password) override {
      // The base call is made only to record the question in Asked; its answer is dropped and
      // replaced by the password below.
      THeadlessPrompter::InputPassword(title, prompt, password);
      password = "secret";
      return true;
    }
  } prompter;
  TUserAccount account{"anna", {}};
  ASSERT_TRUE(NetworkLogonPrompt(&prompter)("//nas/home", account));
  EXPECT_EQ(account.Username, "anna");
  EXPECT_EQ(account.Password, "secret");
  EXPECT_EQ(prompter.Asked(),
            QStringList{"//nas/home | Network connection to \"//nas/home\" for user \"anna\" requires a password!"});
}

TEST(KeyMode, ByPasswordLength) {
  // Lengths 15 and 16 pin the border: 1 to 15 characters give mode 1, 16 give mode 3, and an empty
  // password gives 0.
  EXPECT_EQ(KeyModeOfPassword(""), 0);
  EXPECT_EQ(KeyModeOfPassword("x"), 1);
  EXPECT_EQ(KeyModeOfPassword(QString(15, 'x')), 1);
  EXPECT_EQ(KeyModeOfPassword(QString(16, 'x')), 3);
}

TEST(NetGetVolThread, ReportsFreeSpaceOnTheCreatingThread) {
  // The result reaches the callback through this thread's event loop, which needs an application
  // object. As the callback runs here and not on the worker, done and where can be plain
  // variables.
  EnsureCoreApplication();
  TTempDir tmp;
  bool done = false;
  Qt::HANDLE where = nullptr;
  TNetGetVolThread query(tmp.path(), [&](TNetGetVolThread& t) {
    done = true;
    where = QThread::currentThreadId();
    EXPECT_TRUE(t.fSuccess);
    EXPECT_GT(t.nTotal.load(), 0);
    EXPECT_LE(t.nFree.load(), t.nTotal.load());
  });
  // Events must be pumped while waiting, since a blocking wait would keep the callback from
  // running. The limit of 120 seconds turns a lost report into a failure instead of a hang.
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(done);
  EXPECT_EQ(where, QThread::currentThreadId());
  EXPECT_EQ(query.fPath, tmp.path());

  // A query of a share that is not mounted fails; one freed early reports nothing.
  TNetGetVolThread missing("//vkfix-no-server/share", {});
  // No event loop is needed here: once wait returns, the worker has ended and its result can be
  // read directly.
  missing.wait();
  EXPECT_FALSE(missing.fSuccess);
  bool called = false;
  { TNetGetVolThread early(tmp.path(), [&](TNetGetVolThread&) { called = true; }); }
  // The query was destroyed at the closing brace above, so a report still queued for it would show
  // up now.
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

}  // namespace
