// The restore, verify and clean-up windows of the program as its own process
// on a private Xvfb display, driven with real mouse clicks through the window
// system (xdotool) on the buttons their pictures show. Each run works on an
// FTP server of the test that holds back its answer to one command until the
// test lets it go, so that a run is under way for as long as the test needs.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop_ui/window_session.h"
#include "support/xvfb.h"
#include "program/vk_settings.h"
#include "support/ftp_server.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_task.h"
#include "tools/restore_scan.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"

namespace {

struct TToolCase {
  const char* Name;      // the task file's name without extension, and of the pictures
  const char* Hold;      // the FTP command the run waits on
  bool ConfirmList;      // Start shows the selected files first
  bool InputWhileHeld;   // the run waits in a worker thread: its windows take input meanwhile
  bool CancelPage;       // a cancelled run ends on a final page
};

class ToolWindowClicks : public TWindowSession {
 protected:
  void SetUp() override {
    TWindowSession::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QFile::exists("/usr/bin/xdotool")) << "xdotool is needed (scripts/setup installs it)";
    QDir().mkpath(home_.file("ftp/bk"));
    QDir().mkpath(Shots());
  }

  // The FTP server over home/ftp that answers Hold only once the file
  // "release" exists.
  void StartServer(const char* hold) {
    TPyFtpServer::TOptions o;
    o.Root = home_.file("ftp");
    o.Log = home_.file("ftp.log");
    o.Hold = QString::fromLatin1(hold);
    o.HoldUntil = home_.file("release");
    server_ = std::make_unique<TPyFtpServer>(o);
  }
  void Release() { home_.write("release", ""); }
  TFtpParams Server() const {
    TFtpParams p;
    p.Host = "127.0.0.1";
    p.Port = server_->Port();
    p.Username = "tester";
    p.Password = "secret";
    p.Directory = "/bk";
    // A held command must never time out while the test is at work.
    p.ResponseTimeOut = 3600000;
    return p;
  }
  // How many command lines of the server's log start with Command.
  int Commands(const QString& command) const {
    int n = 0;
    for (const QString& line : QString::fromUtf8(ReadWholeFile(home_.file("ftp.log"))).split(u'\n'))
      if (line.startsWith(command + u' ') || line == command) ++n;
    return n;
  }

  // The task file of the case: the server's folder "bk" as the window's
  // location, the log in home/NAME.log.
  QString WriteTask(const TToolCase& c) {
    const QString log = home_.file(QString::fromLatin1(c.Name) + ".log");
    const QString name = QString::fromLatin1(c.Name);
    if (name == "restore") {
      TRestoreTask task(prefs_);
      task.UseFtp = true;
      task.FtpPar = Server();
      task.Origin = false;
      task.Dest = home_.file("back");
      task.RestoreMode = rmFiles;
      task.Overwrite = orAll;
      task.ProtMode = 2;
      task.TaskLogName = log;
      const QString file = home_.file("restore.rsj");
      EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
      return file;
    }
    if (name == "verify") {
      TVerifyTask task(prefs_);
      task.UseFtp = true;
      task.FtpPar = Server();
      task.Origin = false;
      task.Dest = home_.file("ref");
      task.ProtMode = 2;
      task.TaskLogName = log;
      const QString file = home_.file("verify.vfj");
      EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
      return file;
    }
    TCleanupTask task(prefs_);
    task.UseFtp = true;
    task.FtpPar = Server();
    task.Subject = csFiles;
    task.AgeMode = 3;  // older than TimeCount months
    task.TimeCount = 30;
    task.ProtMode = 2;
    task.TaskLogName = log;
    const QString file = home_.file("cleanup.cuj");
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }

  void Drive(const TToolCase& c);

  TVkSettings prefs_ = FactorySettings();
  std::unique_ptr<TPyFtpServer> server_;
};

void ToolWindowClicks::Drive(const TToolCase& c) {
  const QString name = QString::fromLatin1(c.Name);
  // The backup on the server, old enough for the clean-up, and the verify's reference.
  auto files = [&] {
    for (const char* file : {"a.txt", "b.txt", "c.txt"}) {
      QFile backup(home_.write(QStringLiteral("ftp/bk/") + file, QByteArray(1000, file[0])));
      ASSERT_TRUE(backup.open(QIODevice::ReadWrite) &&
                  backup.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4)), QFileDevice::FileModificationTime));
      home_.write(QStringLiteral("ref/") + file, QByteArray(1000, file[0]));
    }
  };
  StartServer(c.Hold);
  const QString taskFile = WriteTask(c);
  const QString tool = u'[' + QFileInfo(taskFile).fileName() + u']';
  const QString progress = QStringLiteral("=> ");
  const pid_t pid = Start({taskFile});

  // Load, Save as, Save, Scheduled tasks, Start, Close, Version info.
  const std::vector<QRect> commands = WaitRow(tool, Count(7), name + "-window");
  ASSERT_EQ(commands.size(), 7u) << WindowList().toStdString() << Err(0).toStdString();
  const QString toolId = Window(tool)->Id;
  const QRect start = commands[4], close = commands[5];
  // Start, and "Yes" under the list of the selected files, which opens
  // above the window: the list's "Viewer", "Yes", "No".
  auto startRun = [&](const QString& step) {
    files();
    Click(start);
    if (!c.ConfirmList) return;
    const std::vector<QRect> list = WaitRow({}, Count(3), name + step, false, toolId);
    ASSERT_EQ(list.size(), 3u) << WindowList().toStdString();
    Click(list[1]);
  };
  // The final page: "Done" and "Log" where the progress page had other buttons.
  std::vector<QRect> running;
  auto finalPage = [&](const QString& step) {
    return WaitRow(progress, [&running](const auto& row) { return row.size() == 2 && row != running; }, name + step);
  };
  auto done = [&](const std::vector<QRect>& page) {
    Click(page[0]);
    ASSERT_TRUE(WaitUntil([&] { return !Window(progress); })) << WindowList().toStdString();
  };

  startRun("-list");
  ASSERT_TRUE(WaitUntil([&] { return Commands(c.Hold) == 1; })) << WindowList().toStdString();
  // The progress page: Cancel, and Pause where the run can pause.
  running = WaitRow(progress, [](const auto& row) { return !row.empty(); }, name + "-progress");
  ASSERT_FALSE(running.empty()) << WindowList().toStdString();
  // A second Start while the run waits takes no effect; Cancel asks.
  Click(start);
  Click(running[0]);
  if (!c.InputWhileHeld) Release();
  const std::vector<QRect> sure = WaitRow("Confirm", Count(2), name + "-cancel-question");
  ASSERT_EQ(sure.size(), 2u) << WindowList().toStdString();
  Click(sure[0]);
  if (c.InputWhileHeld) Release();
  if (c.CancelPage) {
    const std::vector<QRect> page = finalPage("-cancelled");
    ASSERT_EQ(page.size(), 2u) << WindowList().toStdString();
    done(page);
  } else {
    ASSERT_TRUE(WaitUntil([&] { return !Window(progress); })) << WindowList().toStdString();
  }

  // Start again: the run goes to its end; "Log" on its final page shows the
  // log, and the viewer's "Close" is the last of its top row.
  startRun("-list-again");
  std::vector<QRect> page = finalPage("-finished");
  ASSERT_EQ(page.size(), 2u) << WindowList().toStdString();
  Click(page[1]);
  const std::vector<QRect> viewer =
      WaitRow("Show log file", [](const auto& row) { return !row.empty(); }, name + "-log", true);
  ASSERT_FALSE(viewer.empty()) << WindowList().toStdString();
  Click(viewer.back());
  ASSERT_TRUE(WaitUntil([&] { return !Window("Show log file"); })) << WindowList().toStdString();
  if (!c.CancelPage) {
    // Once more for a final page to end with "Done".
    startRun("-list-third");
    page = finalPage("-finished-again");
    ASSERT_EQ(page.size(), 2u) << WindowList().toStdString();
    done(page);
  }

  // Closing the window, the last one, ends the program.
  Click(close);
  EXPECT_EQ(WaitExit(pid), 0) << Err(0).toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(home_.file(name + ".log")));
  EXPECT_EQ(log.count("==> Start:"), c.CancelPage ? 2 : 3) << log.toStdString();
  EXPECT_EQ(log.count("Canceled by user"), 1) << log.toStdString();
}

TEST_F(ToolWindowClicks, Restore) {
  Drive({"restore", "RETR", true, true, true});
  for (const char* file : {"a.txt", "b.txt", "c.txt"})
    EXPECT_TRUE(ReadWholeFile(home_.file(QStringLiteral("back/") + file)) == QByteArray(1000, file[0])) << file;
}

TEST_F(ToolWindowClicks, Verify) { Drive({"verify", "RETR", false, true, false}); }

// The clean-up deletes on the main thread: the clicks wait until the server answers.
TEST_F(ToolWindowClicks, Cleanup) {
  Drive({"cleanup", "DELE", true, false, false});
  EXPECT_EQ(QDir(home_.file("ftp/bk")).entryList(QDir::Files), QStringList());
}

}  // namespace
