// Opens a generated run log of about 50 MB in the text viewer (offscreen)
// and prints the median time next to `wc -l` on the same file, in
// alternating rounds.
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "engine/core/prompter.h"
#include "foundation/window_placement.h"
#include "widgets/show_memo.h"
#include "widgets/text_view.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/vk-viewer-bench");
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  const QString log = dir + "/run.log";

  QByteArray data;
  data.reserve(52 * 1024 * 1024);
  for (int run = 0; data.size() < 50 * 1024 * 1024; ++run) {
    data += "Vaultkeep - Backup of documents (" + QByteArray::number(run) + ")\r\n";
    data += "  ==> Start: 2026-12-12 13:00:00 - daily backup\r\n";
    for (int i = 0; i < 200; ++i) {
      data += "      -> /home/user/Documents/projects/report-" + QByteArray::number(i) + ".odt copied\r\n";
      if (i % 50 == 7) data += "  *** Error copying /home/user/Documents/locked-" + QByteArray::number(i) + ".db\r\n";
    }
    data += "    => 200 files copied\r\n\r\n";
  }
  data += "End of the benchmark log\r\n";
  WriteBenchFile(log, data);

  // The search runs through the whole text: its words are on the last line only.
  const QString last = QStringLiteral("END OF THE BENCHMARK");
  std::vector<double> ours, wc, search, grep;
  for (int round = 0; round < rounds; ++round) {
    wc.push_back(Seconds(RunProgram({"wc", "-l", log}, QString(), QString()).Time));
    grep.push_back(Seconds(RunProgram({"grep", "-ci", last, log}, QString(), QString()).Time));
    TShowTextDialog viewer;
    THeadlessPrompter prompter;
    viewer.SetPrompter(&prompter);
    auto start = TBenchClock::now();
    viewer.Execute("Log", log, "", "", "Vaultkeep -", "", "", "  *** ", "", MainFormCenterPos, -1, stShow, 511, 0);
    QApplication::processEvents();
    ours.push_back(Seconds(TBenchClock::now() - start));
    if (viewer.Memo()->Lines().RowCount() < 100000) return 2;
    viewer.Memo()->SetCaret(0);
    viewer.FindOptions() = {last, true, false, false};
    start = TBenchClock::now();
    if (!viewer.FindNext(false)) return 2;
    search.push_back(Seconds(TBenchClock::now() - start));
  }
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double mb = data.size() / 1048576.0;
  const double o = median(ours), w = median(wc), s = median(search), g = median(grep);
  std::printf("viewer open of %.1f MB: median %.3f s, wc -l %.3f s, ratio %.1f\n", mb, o, w, w > 0 ? o / w : 0.0);
  std::printf("search through %.1f MB, ignoring case: median %.3f s, grep -ci %.3f s, ratio %.1f\n", mb, s, g,
              g > 0 ? s / g : 0.0);
  return 0;
}
