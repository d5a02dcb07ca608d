#pragma once
// What the destination tests share: a log that records its lines, a run host
// that records (and can act on) its sleeps, and a fixture of mount tables
// whose volumes are file-system images labelled by mkfs.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "backup/log_writer.h"
#include "engine/run_host.h"
#include "platform/mount_table.h"
#include "support/temp_dir.h"

// Lines as "<mode>|<text>"; error entries as "E<mode>|<group>|<message>|<detail1>|<detail2>".
class TRecordingLog : public TLogWriter {
 public:
  explicit TRecordingLog(int level = 3) : level_(level) {}
  void WriteToLog(int mode, const QString& msg) override { lines << QString::number(mode) + "|" + msg; }
  void WriteErrorToLog(int mode, const QString& g, const QString& a, const QString& e1, const QString& e2) override {
    lines << "E" + QString::number(mode) + "|" + g + "|" + a + "|" + e1 + "|" + e2;
  }
  int CurrentLogMode() const override { return level_; }
  QStringList lines;

 private:
  int level_;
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
