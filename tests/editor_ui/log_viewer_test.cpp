// The program's log viewer on a log that our own run log wrote: each run's
// header is a section, each error line an error.
#include "editor/ui/log_viewer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/text_view_data.h"
#include "program/printer_settings.h"
#include "program/vk_settings.h"
#include "run/run_log.h"
#include "support/temp_dir.h"
#include "widgets/form_placement.h"
#include "widgets/show_memo.h"
#include "widgets/text_view.h"
#include "widgets/widget_test_support.h"

namespace {

TEST(LogViewer, NavigatesARunLogByItsOwnMarks) {
  EnsureWidgetApplication();
  TTempDir dir;
  TVkSettings prefs = FactorySettings();
  prefs.LogSettings.LogSize = 1000;  // no size limit moves the log between the runs
  const QString file = dir.file("logs/task.log");
  for (int run = 1; run <= 3; ++run) {
    TRunLog log(prefs);
    log.SysVersion = [] { return QStringLiteral("Linux"); };
    log.IsPortable = true;
    ASSERT_EQ(log.OpenLogFile(2 | pmSummary, file, false), 0);
    log.InitLog("Backup");
    log.BeginLog(EncodeDateTime(2026, 12, run, 10, 0, 0, 0), "Daily");
    log.WriteToLog("    => a.txt copied");
    for (int e = 1; e < run; ++e) log.WriteErrorToLog("C", QStringLiteral("Error copying e%1.txt").arg(e), 5);
    log.WriteErrorSummary();
    log.CloseMailLog();
    log.CloseLogFile();
  }
  // The lines each button has to reach, found in the file itself.
  const QStringList fileLines = MemoLines(QString::fromUtf8(ReadWholeFile(file)).remove(QChar(0xFEFF)));
  std::vector<qsizetype> sections, errors;
  for (qsizetype i = 0; i < fileLines.size(); ++i) {
    if (fileLines[i].startsWith(RunLogSectionText())) sections.push_back(i + 1);
    if (fileLines[i].startsWith(QString::fromUtf16(kLogErrorMark))) errors.push_back(i + 1);
  }
  ASSERT_EQ(sections.size(), 3u);
  ASSERT_EQ(errors.size(), 5u);  // three errors and the summary heads of runs 2 and 3

  TTextViewer viewer;
  ShowLogViewer(viewer, file, false);
  TShowTextDialog* shown = viewer.Window();
  ASSERT_TRUE(shown && QTest::qWaitForWindowExposed(shown));
  TTextView* memo = shown->Memo();
  const auto caretLine = [memo] { return memo->Lines().RowOf(memo->Position()) + 1; };
  const auto click = [shown](const char* button) {
    auto* b = shown->findChild<QPushButton*>(button);
    ASSERT_TRUE(b && b->isVisible()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  };
  memo->SetCaret(0);
  for (qsizetype line : errors) {
    click("NextErrBtn");
    EXPECT_EQ(caretLine(), line);
  }
  click("NextErrBtn");
  EXPECT_EQ(shown->findChild<QLabel*>("NavPanel")->text(), "No further errors!");
  memo->SetCaret(0);
  for (qsizetype line : sections) {  // the search starts at the caret, so the first run's header is a hit
    click("NextSectBtn");
    EXPECT_EQ(caretLine(), line);
    EXPECT_EQ(shown->findChild<QLabel*>("LinePanel")->text(),
              QStringLiteral(" Line: %1 of %2").arg(line).arg(fileLines.size() + 1));
  }
  SaveScreenshot(shown, "log_viewer_run_log");
  viewer.CloseShown();
}

// The viewer opens over the main window, or in the screen's middle without
// one, until its settings file holds a place of its own.
TEST(LogViewer, OpensOverItsOwnerUntilItsPlaceIsStored) {
  EnsureWidgetApplication();
  TTempDir dir;
  const QString log = dir.write("task.log", "Vaultkeep - Backup task\r\n");
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(work.x() + work.width() / 2, work.y() + work.height() / 3, work.width() / 2 - 10,
                    work.height() / 2);
  const QString savedIni = ViewerIniName;
  const struct {
    const char* name;
    const char* ini;  // the settings file's text
    bool owner;
    QPoint center;  // where the viewer's middle goes; null: its corner at Left and Top
  } cases[] = {
      {"settings without a place, an owner", "[View]\nWidth=300\nHeight=200\n", true, owner.geometry().center()},
      {"settings without a place, no owner", "[View]\nWidth=300\nHeight=200\n", false, work.center()},
      {"a stored place", "[View]\nTop=40\nLeft=30\nWidth=300\nHeight=200\n", true, QPoint()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerIniName = dir.write("viewer.ini", c.ini);
    if (c.owner) owner.show();
    SetMainForm(c.owner ? &owner : nullptr);
    TTextViewer viewer;
    ShowLogViewer(viewer, log, false);
    TShowTextDialog* shown = viewer.Window();
    ASSERT_TRUE(shown && QTest::qWaitForWindowExposed(shown));
    if (c.center.isNull()) {
      EXPECT_EQ(shown->pos(), QPoint(30, 40));
    } else {
      // A few pixels off where the window grows to its smallest size once shown.
      const QPoint off = shown->frameGeometry().center() - c.center;
      EXPECT_LE(off.manhattanLength(), 8) << off.x() << "," << off.y();
    }
    viewer.CloseShown();
    owner.hide();
  }
  SetMainForm(nullptr);
  ViewerIniName = savedIni;
}

}  // namespace
