// The log button of a backup run's final page, in the program run in process
// offscreen: the viewer opens on the run's own log, as a restore run's page does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPushButton>

#include "desktop_ui/program_fixture.h"
#include "task/task_test_files.h"
#include "widgets/show_memo.h"
#include "widgets/text_view.h"

namespace {

class EditorLogView : public TProgramFixture {};

TEST_F(EditorLogView, TheFinalPageOfABackupRunShowsItsLog) {
  home.write("src/a.txt", "hello\n");
  const QString log = home.file("run.log");
  const QString task = WriteTaskText(home, "mine.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + log +
                                         "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                                         home.file("src") + "\nBackupMode=1\n");
  QString title, text;
  bool logClicked = false;
  const int code = RunWithScript({task}, [&](int64_t ms) {
    if (ms > 120000) {
      ADD_FAILURE() << "the run did not end";
      CloseModal();
      return true;
    }
    if (AnswerStartDialog("btnStart")) return false;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->objectName() == u"ShowTextDialog") {
      title = modal->windowTitle();
      text = static_cast<TShowTextDialog*>(modal)->Memo()->Lines().Text();
      modal->close();
      return true;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != u"ZeigFortschritt" || !w->isVisible() || logClicked) continue;
      auto* done = w->findChild<QPushButton*>(QStringLiteral("Button"));
      auto* viewLog = w->findChild<QAbstractButton*>(QStringLiteral("ViewLog"));
      if (done->text().startsWith(QStringLiteral("Done")) && viewLog->isVisible()) {
        logClicked = true;
        viewLog->click();
      }
    }
    return false;
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(logClicked);
  EXPECT_TRUE(QFile::exists(home.file("dest/a.txt")));
  EXPECT_TRUE(title.contains("Show log file")) << title.toStdString();
  // The viewer holds this run's log: its section line and the file it copied.
  EXPECT_TRUE(text.contains("Vaultkeep -")) << text.toStdString();
  EXPECT_TRUE(text.contains(home.file("src"))) << text.toStdString();
}

}  // namespace
