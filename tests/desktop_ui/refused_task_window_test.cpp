// Task files that are there but hold no task, named on the command line of
// the program with its windows, in process under the offscreen platform.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "desktop_ui/program_fixture.h"
#include "task/task_test_files.h"

namespace {

// Opens the pipe Path for writing and closes it again when it is not
// dismissed within ten minutes: a run stuck opening it for reading goes on
// to its end, and Released tells.
class TPipeRelease {
 public:
  explicit TPipeRelease(const QString& path)
      : thread_([this, name = QFile::encodeName(path)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_.wait_for(lock, std::chrono::minutes(10), [this] { return dismissed_; })) return;
          Released = true;
          const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        }) {}
  ~TPipeRelease() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dismissed_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  TPipeRelease(const TPipeRelease&) = delete;
  TPipeRelease& operator=(const TPipeRelease&) = delete;

  std::atomic<bool> Released{false};

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool dismissed_ = false;
  std::thread thread_;
};

using RefusedTaskWindow = TProgramFixture;

// With a display such a file is said in an error window, as a missing one
// is, with the reason the log and "VkErrors.log" give; the start ends with
// exit code 1.
TEST_F(RefusedTaskWindow, ATaskFileThatHoldsNoTaskIsSaidInAWindowInEveryKind) {
  for (const auto& kind : kTaskKindOptions) {
    for (TNoTask noTask : kNoTasks) {
      const QString name = QString(NoTaskName(noTask)) + "." + kind.Ext;
      SCOPED_TRACE((kind.Option + QString(" ") + name).toStdString());
      const QString path = MakeNoTask(home, name, noTask);
      const QString reason = NoTaskReason(path, noTask);
      QStringList messages;
      TPipeRelease guard(noTask == TNoTask::Pipe ? path : home.file("no pipe"));
      const int code = RunWithScript({kind.Option, path}, [&](int64_t) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != u"ShowMsgDialog") return false;
        messages << modal->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
        modal->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
        return false;
      });
      EXPECT_FALSE(guard.Released);
      EXPECT_EQ(code, 1);
      ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
      EXPECT_TRUE(messages.first().contains(reason)) << messages.first().toStdString();
      const QString errors = QString::fromUtf8(ReadWholeFile(home.file("cfg/vaultkeep/VkErrors.log")));
      EXPECT_TRUE(errors.trimmed().endsWith(reason)) << errors.toStdString();
    }
  }
}

// A plain start (no switch) naming a restore, verify or clean-up file that
// holds no task opens its window, which says why, and ends as a start
// naming a missing task file does: exit code 1.
TEST_F(RefusedTaskWindow, APlainStartOfAToolFileThatHoldsNoTaskEndsWithCodeOne) {
  for (const auto& kind : kTaskKindOptions) {
    if (QLatin1String(kind.Ext) == "buj") continue;
    for (TNoTask noTask : kNoTasks) {
      const QString name = QString(NoTaskName(noTask)) + "." + kind.Ext;
      SCOPED_TRACE(name.toStdString());
      const QString path = MakeNoTask(home, name, noTask);
      int errors = 0;
      TPipeRelease guard(noTask == TNoTask::Pipe ? path : home.file("no pipe"));
      const int code = RunWithScript({path}, [&](int64_t) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return false;
        if (modal->objectName() == u"ShowMsgDialog") ++errors;
        modal->close();
        return false;
      });
      EXPECT_FALSE(guard.Released);
      EXPECT_EQ(code, 1);
      EXPECT_EQ(errors, 1);
    }
  }
}

}  // namespace
