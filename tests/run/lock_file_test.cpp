/*
 * Takes, reads and releases a lock file in a fresh temporary folder, with TLockHolder playing a
 * rival process. The tests cover the three states a run can meet: a file held by a live process,
 * one left behind by a run that has ended, and no file. CreateLockFile keeps its hold in the
 * global LockFileHandle, so teardown releases it before the next test.
 */
#include "run/lock_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "platform/posix_file.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace {

class LockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path() + "/";
    file_ = dir_ + "Vaultkeep.lock";
  }
  void TearDown() override {
    ReleaseLockFile();
    SetClock({});
  }
  TTempDir tmp_;
  QString dir_, file_;
};

}  // namespace

TEST_F(LockFile, HeldWhileTheBackupRuns) {
  ASSERT_TRUE(CreateLockFile(dir_, "Daily"));
  // The name is stored as UTF-16 little endian without mark or terminator, so five letters make 10
  // bytes. The explicit length is needed because the literal contains zero bytes.
  EXPECT_EQ(ReadWholeFile(file_), QByteArray("D\0a\0i\0l\0y\0", 10));
  EXPECT_TRUE(LockFileExists(dir_));
  // Another process can neither take nor read it.
  {
    TLockHolder other(file_, 0, 10, false);
    EXPECT_EQ(other.state(), "held");
  }
  EXPECT_FALSE(CreateLockFile(dir_, "Other"));
  EXPECT_EQ(ReadWholeFile(file_), QByteArray("D\0a\0i\0l\0y\0", 10));
  // The variables start with values the call must change, so a ReadLockFile that returned without
  // setting them would fail here.
  QString text = "x";
  TDateTime time = 0;
  bool running = false;
  EXPECT_FALSE(ReadLockFile(dir_, text, time, &running));
  EXPECT_TRUE(running);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_TRUE(FileExists(file_));
}

TEST_F(LockFile, ReleaseRemovesOnlyOwnFile) {
  ASSERT_TRUE(CreateLockFile(dir_, "Daily"));
  ReleaseLockFile();
  EXPECT_FALSE(PathExists(file_));
  EXPECT_EQ(LockFileHandle, -1);
  // A refused creation does not make the other run's file ours.
  tmp_.write("Vaultkeep.lock", QByteArray("x\0", 2));
  EXPECT_FALSE(CreateLockFile(dir_, "Daily"));
  ReleaseLockFile();
  EXPECT_TRUE(FileExists(file_));
}

TEST_F(LockFile, LeftOverFileIsReadAndRemoved) {
  tmp_.write("Vaultkeep.lock", QByteArray("W\0e\0e\0k\0\xE4\0", 10));
  struct utimbuf times = {1700000000, 1700000000};  // 2023-11-14 22:13:20 UTC
  ASSERT_EQ(::utime(file_.toUtf8().constData(), &times), 0);
  QString text;
  TDateTime time = 0;
  bool running = true;
  EXPECT_TRUE(ReadLockFile(dir_, text, time, &running));
  EXPECT_FALSE(running);
  EXPECT_EQ(text, QString::fromUtf8("Week\xC3\xA4"));
  // TDateTime counts days, so 1e-6 allows a difference of about 0.09 seconds.
  EXPECT_NEAR(time, EncodeDateTime(2023, 11, 14, 22, 13, 20, 0), 1e-6);
  EXPECT_FALSE(PathExists(file_));
}

TEST_F(LockFile, MissingFile) {
  const TDateTime now = EncodeDateTime(2026, 5, 1, 8, 0, 0, 0);
  SetClock([now] { return now; });
  QString text = "x";
  TDateTime time = 0;
  EXPECT_FALSE(ReadLockFile(dir_, text, time));
  EXPECT_TRUE(text.isEmpty());
  // Without a file the time falls back to the clock, which is fixed here and so can be compared
  // exactly.
  EXPECT_EQ(time, now);
  EXPECT_FALSE(LockFileExists(dir_));
}

TEST_F(LockFile, FileOfAnotherRunningProcessStays) {
  TLockHolder other(file_, 0, 10, true, QByteArray("N\0i\0g\0h\0t\0", 10));
  ASSERT_EQ(other.state(), "locked");
  EXPECT_FALSE(CreateLockFile(dir_, "Daily"));
  QString text;
  TDateTime time = 0;
  bool running = false;
  EXPECT_FALSE(ReadLockFile(dir_, text, time, &running));
  EXPECT_TRUE(running);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(ReadWholeFile(file_), QByteArray("N\0i\0g\0h\0t\0", 10));
}
