// The remote folder browser against vsftpd with TLS, started on 127.0.0.1.
#include "editor/ui/ftp_dir_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "editor/ui/ftp_dialog.h"
#include "program/vk_settings.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Each test gets its own running server, certificate and folder tree, and reaches the browser
// either directly through Select or by the Browse button of the settings dialog through
// BrowseFromSettings. Folders made through FTP can be checked on disk below home.
class FtpDirDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // Made before the server starts, since its options name the two files. The certificate is
    // issued for the address the tests connect to.
    MakeTestCertificate(home.path(), "server", "127.0.0.1");
    home.write("work/.keep", "");
    // The files serve only to create their folders; the browser lists folders, so they do not show
    // up in the tree.
    home.write("anon/up/alpha/.keep", "");
    home.write("anon/up/beta/gamma/.keep", "");
    home.write("anon/up/beta/delta/.keep", "");
    TVsftpdServer::TOptions o;
    // The server's top is this folder, so the path /up seen by a client is anon/up below home.
    o.Root = home.file("anon");
    o.WorkDir = home.file("work");
    o.Cert = home.file("server.crt");
    o.Key = home.file("server.key");
    server = std::make_unique<TVsftpdServer>(o);
    GetCertInfos(certs);
    // The settings are shared by the whole program. The full copy is taken before the log folder
    // is redirected, and TearDown puts it back.
    saved_ = VkSettings;
    VkSettings.Directories.LogDir = home.file("logs/");
  }
  void TearDown() override { VkSettings = saved_; }

  // Returns true on OK and then sets subDir to the chosen folder; after Cancel subDir keeps what
  // it had.
  bool Select(const QString& user, const QString& dir, const QByteArray& pwd, QString& subDir) {
    return SelectFtpDir("127.0.0.1", user, dir, pwd, server->Port(), certs, 2, QString(), true, false, false, subDir);
  }
  // Names in the order of the tree, so a comparison also checks the sorting.
  static QStringList Children(QTreeWidgetItem* item) {
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
    return names;
  }
  static QTreeWidget* Tree(QWidget* w) { return w->findChild<QTreeWidget*>("tvDirs"); }
  static QString Text(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name)->text(); }
  // Runs the settings dialog, browses with Browse(window) set up, and returns the folder field afterwards.
  QString BrowseFromSettings(TFtpParams& p, bool writeLog, const std::function<void()>& answerBrowse) {
    QString folder;
    ClickInNextModal("FtpDialog", "CancelBtn", [&](QWidget* w) {
      if (writeLog) {
        w->findChild<QAbstractButton*>("cbWriteLog")->click();
      }
      // Arms the answer for whichever window the Browse button opens. It must run before the
      // click, which blocks until that window is closed.
      answerBrowse();
      w->findChild<QAbstractButton*>("btnBrowse")->click();
      // Read while the settings dialog is still open. It is cancelled afterwards, so the record
      // never receives the folder.
      folder = w->findChild<QComboBox*>("cbDirectory")->currentText();
    });
    EditFtpSettings(p, true, 0, home.file("vaultkeep.ini"));
    return folder;
  }
  TFtpParams Params(const QString& user, const QByteArray& pwd) const {
    TFtpParams p;
    p.Host = QStringLiteral("127.0.0.1");
    p.Port = server->Port();
    p.Username = user;
    p.Password = pwd;
    p.SecureMode = 2;
    p.Directory = QStringLiteral("/up");
    return p;
  }

  // Declared before the server on purpose: members are destroyed in reverse order, so the server
  // goes first, while its folders still exist.
  TTempDir home;
  std::unique_ptr<TVsftpdServer> server;
  TCertInfos certs;
  TVkSettings saved_;
};

TEST_F(FtpDirDialog, BrowsesTheServersFoldersOverTls) {
  QString subDir;
  ClickInNextModal("FtpDirDialog", "OKBtn", [this](QWidget* w) {
    EXPECT_EQ(Text(w, "edRoot"), QStringLiteral("ftps://127.0.0.1:%1/up").arg(server->Port()));
    QTreeWidgetItem* root = Tree(w)->topLevelItem(0);
    // ASSERT leaves only the callback, not the test; OK is still clicked and Select returns.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "/up");
    EXPECT_EQ(Children(root), QStringList({"alpha", "beta"}));
    QTreeWidgetItem* beta = root->child(1);
    beta->setExpanded(true);
    // Sorted by name, although gamma was created first in SetUp. Hence child(1) below is gamma.
    EXPECT_EQ(Children(beta), QStringList({"delta", "gamma"}));
    Tree(w)->setCurrentItem(beta->child(1));
    EXPECT_EQ(Text(w, "edSelected"), "/up/beta/gamma");
    SaveScreenshot(w, "ftp_dir_dialog");
  });
  // If the call fails, the server's log is printed with the failure, as the cause is often visible
  // only there.
  EXPECT_TRUE(Select("anonymous", "/up", "guest@", subDir)) << ReadWholeFile(server->LogFile()).toStdString();
  EXPECT_EQ(subDir, "/up/beta/gamma");
}

TEST_F(FtpDirDialog, AMissingStartFolderIsMadeAndThePasswordIsAskedFor) {
  QString subDir = QStringLiteral("unchanged");
  QString prompt;
  // Answers the question for the password, which appears because Select is given an empty one.
  // Both answers are armed in advance and each waits for the window of its own name.
  OnNextModal(QStringLiteral("PasswordDialog"), [&prompt](QWidget* w) {
    prompt = w->findChild<QLabel*>("lblPrompt")->text();
    w->findChild<QLineEdit*>("edtPwd")->setText("guest@");
    w->findChild<QAbstractButton*>("OKBtn")->click();
  });
  ClickInNextModal("FtpDirDialog", "CancelBtn", [](QWidget* w) {
    // Neither "new" nor "deeper" existed, so the missing levels have been made one below the
    // other.
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "/up/new/deeper");
    EXPECT_EQ(Tree(w)->topLevelItem(0)->childCount(), 0);
  });
  EXPECT_FALSE(Select("anonymous", "/up/new/deeper", QByteArray(), subDir));
  EXPECT_EQ(subDir, "unchanged");
  // The new folder stays on the server even though the browser was cancelled.
  EXPECT_TRUE(QFileInfo(home.file("anon/up/new/deeper")).isDir());
  // The window shows the CR LF of the text as one line break.
  EXPECT_EQ(prompt, QStringLiteral("Connection to FTP server: 127.0.0.1:%1\nfor user: anonymous\nrequires a password!")
                        .arg(server->Port()));
}

TEST_F(FtpDirDialog, OneDirectoryUpStopsAtTheTop) {
  QString subDir;
  ClickInNextModal("FtpDirDialog", "OKBtn", [this](QWidget* w) {
    auto* up = w->findChild<QAbstractButton*>("btnUp");
    // Starting at /up/beta, the first click gives /up and the second "/". The third changes
    // nothing, as there is no level above.
    up->click();
    EXPECT_EQ(Text(w, "edRoot"), QStringLiteral("ftps://127.0.0.1:%1/up").arg(server->Port()));
    EXPECT_EQ(Children(Tree(w)->topLevelItem(0)), QStringList({"alpha", "beta"}));
    up->click();
    EXPECT_EQ(Text(w, "edRoot"), QStringLiteral("ftps://127.0.0.1:%1/").arg(server->Port()));
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "/");
    EXPECT_EQ(Children(Tree(w)->topLevelItem(0)), QStringList({"up"}));
    up->click();
    EXPECT_EQ(Text(w, "edRoot"), QStringLiteral("ftps://127.0.0.1:%1/").arg(server->Port()));
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "/");
    EXPECT_EQ(Text(w, "edSelected"), "/");
  });
  EXPECT_TRUE(Select("anonymous", "/up/beta", "guest@", subDir));
  // OK with the top selected returns "/" and not an empty text.
  EXPECT_EQ(subDir, "/");
}

TEST_F(FtpDirDialog, ARefusedLogInLeavesTheFolderField) {
  TFtpParams p = Params("someone", "wrong");
  QStringList errors;
  const QString folder = BrowseFromSettings(p, false, [&errors] {
    // Only a message box is expected here. The browser window does not open after a refused
    // log-in, so no answer is armed for it.
    OnNextModal(QStringLiteral("ShowMsgDialog"), [&errors](QWidget* error) {
      errors << error->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
      error->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
    });
  });
  EXPECT_EQ(errors, QStringList({"Connection to FTP server failed"}));
  EXPECT_EQ(folder, "/up");
}

TEST_F(FtpDirDialog, TheProtocolLogIsWrittenOnlyWhenAsked) {
  const QString log = home.file("logs/VkFtp.log");
  // Creates the log folder beforehand, so that a missing log below means it was not asked for, and
  // not that it had nowhere to go.
  home.write("logs/.keep", "");
  TFtpParams p = Params("anonymous", "guest@");
  // OK without choosing a folder returns the one the browser started in.
  QString folder = BrowseFromSettings(p, false, [] { ClickInNextModal("FtpDirDialog", "OKBtn"); });
  EXPECT_EQ(folder, "/up");
  EXPECT_FALSE(QFileInfo::exists(log));
  // The same steps again with cbWriteLog clicked, so the box is the only difference that can bring
  // the log file about.
  folder = BrowseFromSettings(p, true, [] {
    ClickInNextModal("FtpDirDialog", "OKBtn", [](QWidget* w) {
      QTreeWidgetItem* root = Tree(w)->topLevelItem(0);
      Tree(w)->setCurrentItem(root->child(0));
    });
  });
  EXPECT_EQ(folder, "/up/alpha");
  EXPECT_TRUE(QFileInfo::exists(log));
}

}  // namespace
