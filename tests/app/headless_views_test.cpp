/*
 * Checks the one-line progress display by what it writes to a temporary file, with a clock the
 * tests drive themselves. Each view lives in an inner block, because leaving it wipes the line,
 * and only then is the output read back.
 */
#include "app/headless_views.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "program/program_values.h"
#include "program/vk_settings.h"

namespace {

// Takes the stream's position after the flush as the size, so it must be called before anything
// else moves that position, and before the file is closed.
QByteArray Written(FILE* f) {
  std::fflush(f);
  const long size = std::ftell(f);
  std::rewind(f);
  QByteArray out(size, '\0');
  if (size > 0) {
    EXPECT_EQ(std::fread(out.data(), 1, size_t(size), f), size_t(size));
  }
  return out;
}

TEST(HeadlessProgressView, DrawsOneLineOnATerminal) {
  TVkLogSettings prefs;
  prefs.DecimalSizes = true;
  FILE* f = std::tmpfile();
  int64_t now = 0;
  {
    // The clock moves on a full redraw interval at each reading, so no update is held back.
    THeadlessProgressView view(prefs, f, 1, [&] { return now += THeadlessProgressView::kRedrawMs; });
    EXPECT_TRUE(view.ShowsTexts());
    view.SetPrompt("/data/a\nb.txt");
    view.SetStepSize(1000000);
    view.SetStepProgress(40);
    view.SetSpeed(100000);
    // 40% of 1000000 leaves 600000, which at 100000 a second takes 6 seconds. The line break in
    // the name shows as "?".
    EXPECT_EQ(view.Line(), "/data/a?b.txt  40%  100 kB/s  0:06 left");
    view.SetPrompt("/data/c");
  }
  const QByteArray out = Written(f);
  std::fclose(f);
  // Redrawn in place, the shorter line padded over the longer one, wiped at the end.
  EXPECT_TRUE(out.startsWith("\r/data/a?b.txt   0%"));
  EXPECT_TRUE(out.contains("\r/data/a?b.txt  40%  100 kB/s  0:06 left"));
  // The new name starts at 0%, so the whole 1000000 remains, 10 seconds. This line has 33
  // characters and the one before 39, hence 6 spaces.
  const QByteArray last = "\r/data/c   0%  100 kB/s  0:10 left" + QByteArray(6, ' ');
  EXPECT_TRUE(out.endsWith(last + "\r" + QByteArray(33, ' ') + "\r")) << out.toStdString();
  EXPECT_EQ(out.count('\n'), 0);
  EXPECT_FALSE(out.contains('\x1b'));
}

TEST(HeadlessProgressView, DrawsAtMostOnceInAnIntervalAndCatchesUpAfterIt) {
  FILE* f = std::tmpfile();
  int64_t now = 1000;
  {
    THeadlessProgressView view(TVkLogSettings(), f, 1, [&] { return now; });
    view.SetPrompt("/data/first");
    // The clock stands still here, so these calls change the text that Line() gives but draw
    // nothing.
    for (int i = 0; i < 1000; ++i) view.SetPrompt(QStringLiteral("/data/f%1").arg(i));
    view.SetStepProgress(50);
    EXPECT_EQ(view.Line(), "/data/f999  50%");
    now += THeadlessProgressView::kRedrawMs;
    view.SetElapsedMs(0);  // the supervision's next report, or its watchdog's
    view.SetElapsedMs(0);
  }
  const QByteArray out = Written(f);
  std::fclose(f);
  EXPECT_EQ(out.count('\r'), 4) << out.toStdString();  // two drawings, and the wipe's two
  EXPECT_TRUE(out.startsWith("\r/data/first   0%\r/data/f999  50%")) << out.toStdString();
}

TEST(HeadlessProgressView, IsSilentOtherwise) {
  FILE* f = std::tmpfile();
  {
    THeadlessProgressView view(TVkLogSettings(), f, 0);
    EXPECT_FALSE(view.ShowsTexts());
    view.SetPrompt("/data/a");
    view.SetStepProgress(50);
    EXPECT_EQ(view.ShowStatus(psOK, "", "", "", 0, 5), 0);
  }
  EXPECT_TRUE(Written(f).isEmpty());
  std::fclose(f);
}

}  // namespace
