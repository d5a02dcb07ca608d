#pragma once
// The program with its windows run in process under the offscreen platform,
// in a home folder of its own, while a script looks at its windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "desktop/ui/window_program.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "widgets/style_utils.h"
#include "widgets/widget_test_support.h"

class TProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    env.set("HOME", home.path().toUtf8());
    env.set("XDG_CONFIG_HOME", home.file("cfg").toUtf8());
    env.set("XDG_STATE_HOME", home.file("state").toUtf8());
    env.set("XDG_RUNTIME_DIR", home.file("run").toUtf8());
    QDir().mkpath(home.file("run"));
  }
  // A run in the dark look leaves it to the application.
  void TearDown() override { ApplyDarkMode(false); }

  // Runs the program with Args while Step is called every 10 ms with the
  // milliseconds since the start, until it returns true.
  int RunWithScript(const QStringList& args, std::function<bool(int64_t)> step) {
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (step(clock.elapsed())) timer.stop();
    });
    timer.start();
    return RunVaultkeepWithWindows(args, nullptr, printers);
  }

  // Closes the open modal window; its message when it is a message window.
  // A plain start with no task listed runs "New", whose message (the task
  // editor is not available) waits over the window.
  static bool CloseModal(QString* text = nullptr) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    if (auto* info = modal->findChild<QLabel*>(QStringLiteral("stInfo")); info && text) *text = info->text();
    modal->close();
    return true;
  }

  // Answers the open start dialog (a start naming a backup task file) with
  // the button of that object name; false when none is open.
  static bool AnswerStartDialog(const char* button) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != u"StartDialog") return false;
    modal->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
    return true;
  }

  TTempDir home;
  TEnvGuard env;
  // The printers the program finds installed; the system's when empty.
  TPrinterSource printers;
};
