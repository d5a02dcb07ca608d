// The program as its own process on a private Xvfb display and session bus:
// its notification icon as a StatusNotifierItem with a fake watcher and a
// fake notification server, a second start, and SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "desktop_ui/window_session.h"
#include "support/xvfb.h"
#include "program/program_texts.h"
#include "task/task_test_files.h"

namespace {

// The notification area's and the main window's side of a session.
class TTrayWindows : public TWindowSession {
 protected:
  // The program INI's [Config] section before the start, and a listed task:
  // a plain start with none runs "New", whose message would hold the window.
  void WriteIni(const QString& config) {
    const QString task = WriteTaskText(home_, "listed.buj", "[Global]\nDestination=" + home_.file("dest") + "\n");
    home_.write("cfg/vaultkeep/vaultkeep.ini",
                Utf16LeFile("[Config]\n" + config + "[MyBackup]\nCount=1\nTask0=" + task + "\n"));
  }
  // "viewable", "unmapped" or "none"; Action "close" asks a viewable window
  // to close, "unmap" takes it off the screen behind the program's back.
  QString MainWindowState(const char* action = nullptr) const {
    QStringList args = {VK_SOURCE_DIR "/tests/support/x_window.py", display_, "Vaultkeep - Control Panel"};
    if (action) args << QString::fromLatin1(action);
    return Python(args);
  }
  QStringList Lines(const QString& tray, const char* name) const {
    QFile f(tray + u'/' + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  // The notifications the fake server got: summary and body.
  std::vector<std::pair<QString, QString>> Notifications(const QString& tray) const {
    std::vector<std::pair<QString, QString>> list;
    for (const QString& line : Lines(tray, "notify")) {
      const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
      list.emplace_back(o.value("summary").toString(), o.value("body").toString());
    }
    return list;
  }
  QString Item(const QString& tray, const QString& what) const {
    const QStringList item = Lines(tray, "items").value(0).split(u' ');
    return Python({VK_SOURCE_DIR "/tests/support/tray_item.py", bus_.Address(), item.value(0), item.value(1), what});
  }
  QString Ui(const QStringList& args) const {
    return Python(QStringList{VK_SOURCE_DIR "/tests/support/x_ui.py", display_} + args);
  }
  // The id of the topmost viewable window whose title Accept takes; empty
  // when there is none.
  QString WindowId(const std::function<bool(const QString&)>& accept) const {
    QString id;
    for (const QString& line : Ui({"windows"}).split(u'\n', Qt::SkipEmptyParts))
      if (accept(line.section(u' ', 5))) id = line.section(u' ', 0, 0);
    return id;
  }
  // The buttons of the window's lowest row, left to right, once it shows Count.
  std::vector<QRect> Buttons(const QString& id, size_t count) const {
    std::vector<QRect> buttons;
    WaitUntil([&] {
      buttons.clear();
      for (const QString& line : Ui({"buttons", id, "bottom"}).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        if (f.size() == 4) buttons.emplace_back(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
      }
      return buttons.size() == count;
    });
    return buttons;
  }
  void Click(const QRect& rect) const { ASSERT_EQ(XClick(display_, rect.center()).toStdString(), ""); }
};

class TrayIcon : public TTrayWindows {};

// One item whose tip is the program's name and version; Activate is the left
// click: the visible window with "Keep running in background" hides, and the
// balloon that says so carries its title since notifications are on.
TEST_F(TrayIcon, OneItemWithTheProgramsTipWhoseLeftClickHidesTheWindow) {
  const QString tray = bus_.StartFakeTray(true);
  ASSERT_FALSE(tray.isEmpty()) << bus_.Error().toStdString();
  WriteIni("SysTray=1\nShowNotifications=1\n");
  const pid_t pid = Start({});
  ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "viewable"; })) << Err(0).toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !Lines(tray, "items").isEmpty(); }));
  EXPECT_EQ(Item(tray, "tooltip"), ProgramNameVersion(3));

  Item(tray, "activate");
  EXPECT_TRUE(WaitUntil([&] { return MainWindowState() == "unmapped"; }));
  ASSERT_TRUE(WaitUntil([&] { return !Notifications(tray).empty(); }));
  const auto notes = Notifications(tray);
  EXPECT_EQ(notes.back(), std::make_pair(QString("Vaultkeep"), QString("will remain active to perform scheduled backups!")));
  EXPECT_EQ(Lines(tray, "items").size(), 1);  // changed in place, never registered again

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0) << Err(0).toStdString();
}

// However the window went away (the icon's click, its close button, or the
// desktop unmapping it without a word), the icon's click (through the
// schedule overview's "Control Panel") and a second plain start bring it
// back, every time.
TEST_F(TrayIcon, AHiddenWindowAlwaysComesBack) {
  const QString tray = bus_.StartFakeTray(true);
  ASSERT_FALSE(tray.isEmpty()) << bus_.Error().toStdString();
  WriteIni("SysTray=1\nShowNotifications=1\n");
  const pid_t pid = Start({});
  ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "viewable"; })) << Err(0).toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !Lines(tray, "items").isEmpty(); }));
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    switch (round % 3) {
      case 0: Item(tray, "activate"); break;
      case 1: MainWindowState("close"); break;
      default: MainWindowState("unmap"); break;
    }
    ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "unmapped"; }));
    if (round % 2 == 0) {
      // The schedule overview, whose "Control Panel" shows the window. The
      // call on the bus is answered while the overview is still open.
      EXPECT_EQ(Item(tray, "activate"), "answered");
      QString overview;
      ASSERT_TRUE(WaitUntil([&] {
        overview = WindowId([](const QString& title) { return title.startsWith(u"Vaultkeep") && !title.contains(u"Control Panel"); });
        return !overview.isEmpty();
      })) << Ui({"windows"}).toStdString();
      const std::vector<QRect> buttons = Buttons(overview, 2);
      ASSERT_EQ(buttons.size(), 2u);
      Click(buttons.front());
    } else {
      const pid_t second = Start({});
      EXPECT_EQ(WaitExit(second), 0) << Err(1).toStdString();
    }
    ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "viewable"; }));
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0) << Err(0).toStdString();
}

// During a backup run the icon turns; the balloon of the run names the task
// and has no title with notifications off.
TEST_F(TrayIcon, TheIconTurnsDuringARun) {
  const QString tray = bus_.StartFakeTray(true);
  ASSERT_FALSE(tray.isEmpty()) << bus_.Error().toStdString();
  WriteIni("ShowNotifications=0\n");
  // About 2 s at the speed limit.
  home_.write("src/big.bin", QByteArray(2 << 20, 'x'));
  const QString task = WriteTaskText(home_, "turn.buj",
                                     "[Global]\nDestination=" + home_.file("dest") + "\nLogName=" +
                                         home_.file("run.log") + "\nLogFile=2\nDestMode=2\nCompress=0\n"
                                         "BufferSize=65536\nSpeed=1000\nDirCount=1\n[Dir000]\nSource=" +
                                         home_.file("src") + "\nBackupMode=1\n");
  const pid_t pid = Start({"-force", "-prompt:quiet", task});
  ASSERT_EQ(WaitExit(pid), 0) << Err(0).toStdString();
  const QStringList icons = Lines(tray, "icons");
  ASSERT_GE(icons.size(), 5) << "the icon did not turn";
  // The frames follow each other every 200 ms while the run goes on.
  std::vector<int64_t> gaps;
  for (qsizetype i = 1; i < icons.size(); ++i) gaps.push_back(icons[i].toLongLong() - icons[i - 1].toLongLong());
  std::sort(gaps.begin(), gaps.end());
  EXPECT_LE(gaps[gaps.size() / 2], 250) << icons.join(' ').toStdString();
  const auto notes = Notifications(tray);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front().first, QString());
  EXPECT_TRUE(notes.front().second.startsWith(ProgramNameVersion(3) + "\nBackup task: \n- ")) << notes.front().second.toStdString();
  EXPECT_TRUE(notes.front().second.endsWith(task)) << notes.front().second.toStdString();
}

// Without a watcher there is no icon; the window and the balloons still work.
TEST_F(TrayIcon, WithoutAWatcherTheProgramRunsOnWithoutAnIcon) {
  const QString tray = bus_.StartFakeTray(false);
  ASSERT_FALSE(tray.isEmpty()) << bus_.Error().toStdString();
  WriteIni("SysTray=1\nShowNotifications=1\n");
  const pid_t pid = Start({});
  ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "viewable"; })) << Err(0).toStdString();
  MainWindowState("close");
  ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "unmapped"; }));
  ASSERT_TRUE(WaitUntil([&] { return !Notifications(tray).empty(); }));
  EXPECT_EQ(Notifications(tray).back().second, "will remain active to perform scheduled backups!");
  EXPECT_TRUE(Lines(tray, "items").isEmpty());
  // Still running: a second plain start shows the window.
  const pid_t second = Start({});
  EXPECT_EQ(WaitExit(second), 0) << Err(1).toStdString();
  EXPECT_TRUE(WaitUntil([&] { return MainWindowState() == "viewable"; }));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0) << Err(0).toStdString();
}

class ProgressPlace : public TTrayWindows {
 protected:
  // The frames the window manager gave the progress window (titled with the
  // task), "X Y W H".
  QStringList ProgressFrames(const QString& wm) const {
    QStringList frames;
    for (const QString& line : Lines(wm, "frames"))
      if (line.section(u'\t', 0, 0).endsWith(".buj")) frames << line.section(u'\t', 1);
    return frames;
  }
  int IniInt(const char* key) const {
    const QString text = IniText();
    const qsizetype at = text.indexOf("[StatusWindow]");
    if (at < 0) return INT_MIN;
    const QRegularExpression re(QStringLiteral("\r?\n%1=(-?\\d+)").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(text, at);
    return m.hasMatch() ? m.captured(1).toInt() : INT_MIN;
  }
};

// Under a window manager that frames its windows, the progress window opens
// where the last run left it, run after run, its title bar on the screen; the
// first batch run writes a program INI as every program INI is written; a
// child of a parallel run opens apart and stores nothing.
TEST_F(ProgressPlace, TheProgressWindowStaysWhereItWasLeft) {
  const QString wm = bus_.StartFakeWindowManager(display_);
  ASSERT_FALSE(wm.isEmpty()) << bus_.Error().toStdString();
  home_.write("src/a.txt", "a");
  const QString task = WriteTaskText(home_, "place.buj",
                                     "[Global]\nDestination=" + home_.file("dest") +
                                         "\nDirCount=1\n[Dir000]\nSource=" + home_.file("src") + "\nBackupMode=1\n");
  QStringList frames;
  QList<QPoint> stored;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const pid_t pid = Start({"-force", "-prompt:delay", "-wait:1", task});
    ASSERT_EQ(WaitExit(pid), 0) << Err(0).toStdString();
    if (run == 0) {
      QFile f(ini_);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_TRUE(f.read(2) == QByteArray("\xff\xfe")) << "not UTF-16";
      EXPECT_TRUE(IniText().contains("[Unicode]")) << IniText().toStdString();
    }
    stored << QPoint(IniInt("Left"), IniInt("Top"));
    frames = ProgressFrames(wm);
    ASSERT_EQ(frames.size(), run + 1) << Lines(wm, "frames").join('\n').toStdString();
    EXPECT_GE(frames.last().section(u' ', 1, 1).toInt(), 0) << frames.join(" | ").toStdString();
  }
  // The place of the first run comes back ever after.
  EXPECT_EQ(stored.count(stored.first()), stored.size());
  EXPECT_EQ(frames.count(frames.first()), frames.size()) << frames.join(" | ").toStdString();

  const pid_t child = Start({"-force", "-prompt:delay", "-wait:1", "-xinst:2", task});
  ASSERT_EQ(WaitExit(child), 0) << Err(0).toStdString();
  frames = ProgressFrames(wm);
  EXPECT_NE(frames.last(), frames.first());
  EXPECT_EQ(QPoint(IniInt("Left"), IniInt("Top")), stored.first());
}

class WindowEnd : public TTrayWindows {};

// A plain start shows the window; a second plain start makes the first show
// its hidden window and ends at once; SIGTERM ends the first with code 0
// after it wrote its program INI.
TEST_F(WindowEnd, ASecondStartShowsTheFirstAndSigtermEndsIt) {
  WriteIni("SysTray=1\n");
  const pid_t first = Start({});
  ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "viewable"; })) << Err(0).toStdString();
  MainWindowState("close");  // closing hides it
  ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "unmapped"; }));
  QFile::remove(ini_);

  QElapsedTimer clock;
  clock.start();
  const pid_t second = Start({});
  EXPECT_EQ(WaitExit(second), 0) << Err(1).toStdString();
  // Its own start-up is most of it; a loaded machine may take longer.
  RecordProperty("HandOverMs", int(clock.elapsed()));
  EXPECT_TRUE(WaitUntil([&] { return MainWindowState() == "viewable"; }));

  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first), 0) << Err(0).toStdString();
  const QString ini = IniText();
  EXPECT_TRUE(ini.contains("SysTray=1") && ini.contains("Width=")) << ini.toStdString();
}

// The menu as a desktop with a StatusNotifierWatcher reads it: the title,
// "Start backups" with the slots in hexadecimal, the icon styles as one
// checked group. A click on a slot over the bus opens the immediate-start
// dialog, whose "Perform backup" runs the slot while the item's tip shows
// the run's task and percentage.
class TrayMenuOverDBus : public TTrayWindows {
 protected:
  QString Menu(const QString& tray, const QStringList& args) const {
    const QStringList item = Lines(tray, "items").value(0).split(u' ');
    return Python(QStringList{VK_SOURCE_DIR "/tests/support/tray_menu.py", bus_.Address(), item.value(0),
                              item.value(1)} + args);
  }
};

TEST_F(TrayMenuOverDBus, TheMenuStartsASlotChosenOverTheBus) {
  const QString tray = bus_.StartFakeTray(true);
  ASSERT_FALSE(tray.isEmpty()) << bus_.Error().toStdString();
  // A few seconds at the speed limit; the tip's progress follows the files.
  for (int i = 0; i < 6; ++i) home_.write(QString("src/%1.bin").arg(i), QByteArray(1 << 20, 'x'));
  const QString slow = WriteTaskText(home_, "task12.buj",
                                     "[Global]\nDestination=" + home_.file("dest") + "\nLogName=" +
                                         home_.file("run.log") + "\nLogFile=2\nDestMode=2\nCompress=0\n"
                                         "BufferSize=65536\nSpeed=1000\nDirCount=1\n[Dir000]\nSource=" +
                                         home_.file("src") + "\nBackupMode=1\nFileCount=6\nByteCountH=0\n"
                                         "ByteCountL=6291456\n");
  const QString other = WriteTaskText(home_, "other.buj", "[Global]\nDestination=" + home_.file("none") + "\n");
  WriteIni("TaskCount=12\n[AutoTask0]\nName=" + other + "\nMode=7\n[AutoTask1]\nName=" + other +
           "\nMode=7\n[AutoTask11]\nName=" + slow + "\nMode=7\nAutoEnd=2\n");
  const pid_t pid = Start({});
  ASSERT_TRUE(WaitUntil([&] { return MainWindowState() == "viewable"; })) << Err(0).toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !Lines(tray, "items").isEmpty(); }));

  QStringList layout;
  ASSERT_TRUE(WaitUntil([&] {
    layout = Menu(tray, {"layout"}).split(u'\n');
    return layout.contains("  C - task12");
  })) << layout.join(u'\n').toStdString();
  EXPECT_EQ(layout.mid(0, 7), QStringList({"Vaultkeep", "-", "Start backups", "  All \"By request\"", "  1 - other",
                                           "  2 - other", "  C - task12"}));
  const qsizetype styles = layout.indexOf("Taskbar icon");
  ASSERT_GE(styles, 0);
  EXPECT_EQ(layout.mid(styles + 1, 3), QStringList({"  White arrow|checked", "  Yellow arrow", "  Old-style"}));
  EXPECT_TRUE(layout.contains("Check for update ..."));

  ASSERT_EQ(Menu(tray, {"click", "Start backups", "C - task12"}), "clicked");
  QString dialog;
  ASSERT_TRUE(WaitUntil([&] {
    dialog = WindowId([](const QString& title) { return title == u"Backup task: task12"; });
    return !dialog.isEmpty();
  })) << Ui({"windows"}).toStdString();
  const std::vector<QRect> buttons = Buttons(dialog, 4);
  ASSERT_EQ(buttons.size(), 4u);
  Click(buttons.front());  // "Perform backup"

  // While it runs, the item's tip names the task and its progress.
  const QRegularExpression progress(QStringLiteral("\ntask12 - \\d+%$"));
  QString tip;
  EXPECT_TRUE(WaitUntil([&] {
    tip = Item(tray, "tooltip");
    return progress.match(tip).hasMatch() || QFile::exists(home_.file("dest/5.bin"));
  }));
  EXPECT_TRUE(progress.match(tip).hasMatch()) << tip.toStdString();
  EXPECT_TRUE(tip.startsWith(ProgramNameVersion(3) + "\ntask12 - ")) << tip.toStdString();
  EXPECT_TRUE(WaitUntil([&] { return QFile(home_.file("dest/5.bin")).size() == (1 << 20); }));
  // Afterwards the tip is the program's alone.
  EXPECT_TRUE(WaitUntil([&] { return (tip = Item(tray, "tooltip")) == ProgramNameVersion(3); })) << tip.toStdString();

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0) << Err(0).toStdString();
}

}  // namespace
