#pragma once
// What the destination tests share: a run log in a file of its own, a run host
// that records (and can act on) its sleeps, a prompter that answers retries
// and choices as told, and a fixture of mount tables whose volumes are
// file-system images labelled by mkfs.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "platform/mount_table.h"
#include "program/vk_settings.h"
#include "run/run_log.h"
#include "support/temp_dir.h"

// A run log at Word in a file of its own, open for the life of the object.
class TTestLog {
 public:
  explicit TTestLog(int word) { EXPECT_EQ(log.OpenLogFile(word, dir_.file("run.log"), false), 0); }
  ~TTestLog() { log.CloseLogFile(); }
  // The lines written since the last call.
  QStringList Take() {
    QString text = QString::fromUtf8(ReadWholeFile(dir_.file("run.log")));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList all = text.split("\r\n");
    all.removeLast();  // after the last line end
    const QStringList fresh = all.mid(taken_);
    taken_ = all.size();
    return fresh;
  }
  const TVkSettings prefs = FactorySettings();
  TRunLog log{prefs};

 private:
  TTempDir dir_;
  qsizetype taken_ = 0;
};

// Installed for the life of the object; sleeps return at once.
class TRecordingHost : public RunHost {
 public:
  TRecordingHost() { RunHost::setCurrent(this); }
  ~TRecordingHost() override { RunHost::setCurrent(nullptr); }
  void sleepMs(int ms) override {
    sleeps.push_back(ms);
    if (onSleep) onSleep(ms);
  }
  std::vector<int> sleeps;
  std::function<void(int)> onSleep;
};

// Keeps every question in Asked like the headless prompter; retries and
// choices are answered by OnRetry and OnChoose when set, errors kept in Errors.
class TAnsweringPrompter : public THeadlessPrompter {
 public:
  TAnsweringPrompter() : THeadlessPrompter({}, nullptr) {}
  void ShowError(const QString& text, int seconds) override {
    THeadlessPrompter::ShowError(text, seconds);
    Errors << text;
  }
  bool ConfirmRetry(const QString& text) override {
    THeadlessPrompter::ConfirmRetry(text);
    return OnRetry ? OnRetry(text) : false;
  }
  int Choose(const QString& title, const QString& text, const QStringList& buttons, int def) override {
    THeadlessPrompter::Choose(title, text, buttons, def);
    return OnChoose ? OnChoose(title, text, buttons) : def;
  }
  std::function<bool(const QString& text)> OnRetry;
  std::function<int(const QString& title, const QString& text, const QStringList& buttons)> OnChoose;
  QStringList Errors;
};

// Points the mount tables at files of a temporary folder for one test.
class TMountFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SystemTables();
    tmp_.write("fstab", "");
    SetMounts({});
  }
  void TearDown() override { SetSystemTables(saved_); }

  // A FAT image labelled Label (made once per test); returns its path.
  QString LabelledImage(const QString& label) {
    const QString image = tmp_.file("img-" + label);
    QByteArray out;
    EXPECT_EQ(RunShell("mkfs.vfat -C -n '" + label + "' '" + image + "' 1024 2>&1", &out), 0)
        << "mkfs.vfat (dosfstools) is needed: " << out.toStdString();
    return image;
  }
  // One mountinfo line per (mount point, source, type); the root is always mounted.
  void SetMounts(const std::vector<std::array<QString, 3>>& mounts) {
    QByteArray text = "20 1 254:0 / / rw - ext4 /dev/vkfix-root rw\n";
    int id = 30;
    for (const auto& m : mounts) {
      text += QString("%1 20 0:%1 / %2 rw - %4 %3 rw\n").arg(id).arg(m[0], m[1], m[2]).toUtf8();
      ++id;
    }
    tmp_.write("mountinfo", text);
    SetSystemTables({tmp_.file("mountinfo"), tmp_.file("fstab"), saved_.Sysfs, saved_.Proc});
  }
  void SetFstab(const QByteArray& text) { tmp_.write("fstab", text); }

  TTempDir tmp_;
  TSystemTables saved_;
};
