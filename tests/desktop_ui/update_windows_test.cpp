// The download window against an update server on 127.0.0.1 that stops
// sending half-way: its bar shows the progress, and Cancel ends the
// download without leaving a file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "desktop/ui/update_windows.h"
#include "desktop/update_test_support.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

TEST(UpdateDownload, CancelInTheWindowLeavesNoFile) {
  EnsureWidgetApplication();
  RequirePythonModules("http.server", "python3 with http.server is needed for the update tests");
  TTempDir tmp;
  QDir().mkpath(tmp.file("dl"));
  tmp.write("www/vk-linux-64-6.4.4.tar.gz", QByteArray(400000, 'v'));
  TUpdateServer server;
  server.Start(tmp.file("www"), {"--stall-after", "200000"});

  // Looks at the window while it downloads, as a user would.
  QString shot;
  TDownload window;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &window, [&window, &shot, &poll] {
    if (!window.isVisible() || window.findChild<QProgressBar*>("pbDownload")->value() < 25) return;
    poll.stop();
    shot = SaveScreenshot(&window, "update_download");
    window.findChild<QPushButton*>("btnCancel")->click();
  });
  poll.start();
  QString error;
  const QString target = tmp.file("dl/vk-linux-64-6.4.4.tar.gz");
  const bool ok = window.Execute("Download Vaultkeep Version 6.4.4.0", server.Base() + "vk-linux-64-6.4.4.tar.gz",
                                 target, {}, {}, 2, error);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(shot));
  EXPECT_TRUE(QDir(tmp.file("dl")).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
