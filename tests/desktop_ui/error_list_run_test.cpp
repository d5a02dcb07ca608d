// A backup run of the window program whose task shows the live error list:
// the list window follows the run's errors as they happen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

#include "desktop/ui/window_program.h"
#include "desktop_ui/program_fixture.h"
#include "editor/ui/string_list_dialog.h"
#include "support/faulty_disk.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "widgets/widget_test_support.h"

namespace {

// What the list window held when it was hidden, and where it stood.
class TListWatch : public QObject {
 public:
  // A filter on the application object sees the events of all its widgets, so the list window need
  // not exist yet. The QApplication itself must exist before the watch is made and still exist
  // when it is destroyed.
  TListWatch() { qApp->installEventFilter(this); }
  ~TListWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The type check makes the cast below valid. Every path returns false, so the watch never
    // swallows an event.
    if (watched->objectName() != u"ShowStringListDialog" || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show) ++shows;
    // The contents are read on hiding, when the run has added its errors. A later hide would
    // replace the earlier record.
    if (event->type() == QEvent::Hide && shows > 0) {
      title = w->windowTitle();
      desc = w->findChild<QLabel*>(QStringLiteral("laDesc"))->text();
      auto* list = w->findChild<QListWidget*>(QStringLiteral("lbList"));
      items.clear();
      for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
      frame = w->frameGeometry();
      SaveScreenshot(w, "string_list_run");
    }
    return false;
  }
  int shows = 0;
  QString title, desc;
  QStringList items;
  QRect frame;
};

class StringListDialog : public TProgramFixture {};

// Two of three files have unreadable parts, so two list entries are expected. LogFile=1154 is
// 0x482, that is 0x400 + 0x80 + 2.
TEST_F(StringListDialog, ABackupRunShowsItsErrorsInTheLiveList) {
  ASSERT_EQ(::geteuid(), 0u) << "the unreadable files live on a loop-mounted disk";
  TFaultyDisk disk;
  disk.AddFile("bad1.bin", RandomBytes(20000, 11), {{4096, 4096}});
  disk.AddFile("bad2.bin", RandomBytes(20000, 12), {{8192, 4096}});
  disk.AddFile("good.txt", RandomBytes(3000, 13), {});
  const QString mounted = disk.Mount();
  // Mount() returns an error text, empty on success.
  ASSERT_TRUE(mounted.isEmpty()) << mounted.toStdString();
  // Long log with the error summary (0x80) and the live list (0x400).
  const QString task = WriteTaskText(home, "daily.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nLogName=" +
                                         home.file("run.log") + "\nLogFile=1154\nDestMode=2\nCompress=0\nDirCount=1\n"
                                         "[Dir000]\nSource=" + disk.file("").chopped(1) + "\nBackupMode=1\n");
  // Has to be in place before the run, or the window's show event would be missed.
  TListWatch watch;
  const int code = RunVaultkeepWithWindows({"-force", "-wait:1", task});
  const QString log = QString::fromUtf8(ReadWholeFile(home.file("run.log")));
  EXPECT_NE(code, 0) << log.toStdString();
  // One show for two errors: the window stays open and grows instead of opening anew.
  EXPECT_EQ(watch.shows, 1);
  EXPECT_EQ(watch.title, "Backup task: daily");
  EXPECT_EQ(watch.desc, "Summary of errors:");
  // Stops the test on a wrong count, since the next lines index both entries.
  ASSERT_EQ(watch.items.size(), 2) << watch.items.join('\n').toStdString() << "\n" << log.toStdString();
  EXPECT_TRUE(watch.items[0].startsWith("(1) ")) << watch.items[0].toStdString();
  EXPECT_TRUE(watch.items[1].startsWith("(2) ")) << watch.items[1].toStdString();
  // Searched in the joined text, because the order in which the two files fail is not fixed here.
  EXPECT_TRUE(watch.items.join('\n').contains("bad1.bin")) << watch.items.join('\n').toStdString();
  EXPECT_TRUE(watch.items.join('\n').contains("bad2.bin")) << watch.items.join('\n').toStdString();
  // At the top right corner of the work area.
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(watch.frame.top() - work.top(), 5);
  // The gap at the right edge: with a work area from 0 to 800 and a frame at 495, 300 wide, 800 -
  // 795 = 5.
  EXPECT_EQ(work.left() + work.width() - (watch.frame.left() + watch.frame.width()), 5);
  // The window object outlives the run and is only hidden.
  ASSERT_NE(StringListWindow(), nullptr);
  EXPECT_FALSE(StringListWindow()->isVisible());
}

}  // namespace
