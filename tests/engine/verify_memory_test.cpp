// Verifying copies that unpack to far more than their reference (a source
// that shrank since its backup, or a planted bomb): the comparison stops at
// the reference's size with 277, in a child process whose peak memory stays small.
#include <gtest/gtest.h>

#include "support/memory_probe.h"
#include "support/temp_dir.h"

namespace {

constexpr int64_t kMemoryBoundKiB = 100 * 1024;

TEST(VerifyMemory, CopiesThatUnpackPastTheReferenceStopAtItsSize) {
  TTempDir tmp;
  // 64 MiB of zeros packed by Debian's gzip and Info-ZIP's zip: about 64 KiB each.
  ASSERT_EQ(RunShell(QStringLiteral("cd '%1' && head -c 64M /dev/zero > zeros && gzip -c zeros > zeros.gz && "
                                    "zip -q zeros.zip zeros && rm zeros")
                         .arg(tmp.path())),
            0);
  const QString reference = tmp.write("reference.txt", "ten bytes!");
  struct Case {
    const char* label;
    QStringList args;
  };
  const Case cases[] = {
      {"gzip file", {"compare", "gz", tmp.file("zeros.gz"), reference}},
      {"per-file zip", {"compare", "zip", tmp.file("zeros.zip"), reference}},
      {"archive entry", {"zip-compare", tmp.file("zeros.zip"), reference}},
  };
  for (const Case& c : cases) {
    const TProbeRun run = RunMemoryProbe(c.args);
    EXPECT_EQ(run.ExitStatus, 0) << c.label;
    EXPECT_EQ(run.Output.trimmed(), "code=277") << c.label << ": " << run.Output.toStdString();
    EXPECT_GT(run.PeakRssKiB, 0) << c.label;
    EXPECT_LT(run.PeakRssKiB, kMemoryBoundKiB) << c.label;
  }
}

}  // namespace
