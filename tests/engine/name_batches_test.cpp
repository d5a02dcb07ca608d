#include "engine/name_batches.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TLimits {
  rlim_t Soft;
  rlim_t Hard;
};

rlim_t Hard() {
  struct rlimit files {};
  ::getrlimit(RLIMIT_NOFILE, &files);
  return files.rlim_max;
}

// Runs Check in a child whose open-file limits are Start (a hard limit once
// lowered stays lowered); the child's exit code is Check's first failed step.
int InChild(TLimits start, int (*check)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit files {start.Soft, start.Hard};
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(100);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

rlim_t Soft() {
  struct rlimit files {};
  ::getrlimit(RLIMIT_NOFILE, &files);
  return files.rlim_cur;
}

// A batch of at most Most files, less the few the descriptors the child
// holds open take from it.
bool Near(size_t most) { return NameBatchFiles() <= most && NameBatchFiles() + 8 >= most; }

}  // namespace

// A desktop's soft limit of 1,024 would hold a batch to 112 files: while
// batches are filled the limit is raised as far as the hard limit allows,
// and put back when the last of them goes.
TEST(NameBatches, BatchesAreFullSizeUnderADesktopsSoftLimitWhichComesBackAfterwards) {
  if (Hard() < 16512) GTEST_SKIP() << "the hard limit of open files is below what two full batches need";
  EXPECT_EQ(0, InChild({1024, Hard()}, [] {
              if (!Near(112)) return 1;
              {
                TNameBatches<int> first([](auto&) {});
                if (!Near(2048)) return 2;
                {
                  TNameBatches<int> second([](auto&) {});
                  if (!Near(2048)) return 3;
                }
                if (!Near(2048)) return 4;  // first still fills its batches
              }
              return Soft() == 1024 ? 0 : 5;
            }));
  // A hard limit below what two batches need: as far as it goes.
  EXPECT_EQ(0, InChild({1024, 4224}, [] {
              {
                TNameBatches<int> batches([](auto&) {});
                if (Soft() != 4224 || !Near(512)) return 1;
              }
              return Soft() == 1024 ? 0 : 2;
            }));
  // A hard limit that allows nothing more keeps the small batches.
  EXPECT_EQ(0, InChild({1024, 1024}, [] {
              TNameBatches<int> batches([](auto&) {});
              return Near(112) ? 0 : 1;
            }));
}

// Descriptors the process holds already are not the batches' to take.
TEST(NameBatches, BatchesLeaveTheDescriptorsOpenAlready) {
  EXPECT_EQ(0, InChild({1024, 1024}, [] {
              const size_t before = NameBatchFiles();
              for (int i = 0; i < 400; ++i)
                if (::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0) return 1;
              if (NameBatchFiles() + 50 != before) return 2;
              // A limit all but used up: batches of one file.
              while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {}
              return NameBatchFiles() == 1 ? 0 : 3;
            }));
}
