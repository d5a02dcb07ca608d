// The list "My backup tasks": sorting between comment lines, moving the
// selection, opening files, removing, and the list in the program INI.
#include "app/backup_task_list.h"
#include "desktop/task_info.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "engine/net/ftp_connection.h"
#include "foundation/comma_text.h"
#include "foundation/date_time.h"
#include "foundation/history_list.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "run/run_texts.h"
#include "program/auto_task.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/value_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class BackupPage : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTaskFolder_ = TaskFolder;
    TaskFolder = tmp_.path() + "/tasks/";
  }
  void TearDown() override { TaskFolder = savedTaskFolder_; }
  // "(x)" is a comment line, "*" marks a selected entry.
  void Fill(const QStringList& entries) {
    TTaskList stored;
    for (const QString& e : entries) {
      const QString text = QString(e).remove('*');
      stored.Items.push_back(text.startsWith('(') ? TTaskListItem{text.mid(1, text.size() - 2), true}
                                                  : TTaskListItem{text, false});
    }
    list.Load(stored);
    for (int i = 0; i < entries.size(); ++i) list.Select(i, entries[i].contains('*'));
  }
  QStringList Shown() const {
    QStringList out;
    for (const TBackupListEntry& e : list.Items())
      out << (e.Comment ? "(" + e.Text + ")" : e.Text) + (e.Selected ? "*" : "");
    return out;
  }

  TTempDir tmp_;
  QString savedTaskFolder_;
  TBackupTaskList list;
};

TEST_F(BackupPage, SortingAndMovingTheSelection) {
  struct Row {
    QStringList before;
    int caret;
    enum { Sort, Up, Down } op;
    QStringList after;
    int caretAfter;
  };
  const Row rows[] = {
      // Each run between comment lines on its own; the caret entry stays selected.
      {{"b", "a*", "(x)", "d", "c"}, -1, Row::Sort, {"a", "b", "(x)", "c", "d"}, -1},
      {{"b", "a", "(x)", "d", "c"}, 4, Row::Sort, {"a", "b", "(x)", "c*", "d"}, 3},
      {{"(z)", "Beta", "alpha", "C"}, 1, Row::Sort, {"(z)", "alpha", "Beta*", "C"}, 2},
      // The two top entries stay; entries 1 and 3 up: 3 goes to position 2.
      {{"a*", "b*", "c", "d"}, -1, Row::Up, {"a*", "b*", "c", "d"}, 0},
      {{"a*", "b", "c*", "d"}, -1, Row::Up, {"a*", "c*", "b", "d"}, 0},
      {{"a", "b*", "c*", "d"}, -1, Row::Up, {"b*", "c*", "a", "d"}, 0},
      {{"a", "(x)", "c*"}, -1, Row::Up, {"a", "c*", "(x)"}, 1},
      {{"a*", "b", "c*", "d*"}, -1, Row::Down, {"b", "a*", "c*", "d*"}, 3},
      {{"a", "b*", "c", "d"}, -1, Row::Down, {"a", "c", "b*", "d"}, 2},
      {{"a", "b", "c*", "d*"}, -1, Row::Down, {"a", "b", "c*", "d*"}, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.before.join(' ').toStdString());
    Fill(row.before);
    list.SetCurrent(row.caret);
    if (row.op == Row::Sort)
      list.Sort();
    else if (row.op == Row::Up)
      list.MoveUp();
    else
      list.MoveDown();
    EXPECT_EQ(Shown(), row.after);
    EXPECT_EQ(list.Current(), row.caretAfter);
  }
}

TEST_F(BackupPage, AddingAndOpeningNeverListsATaskTwice) {
  const QString t = TaskFolder;
  Fill({"a", "(a)", "b"});
  EXPECT_EQ(list.AddTask(t + "a", -1), 0);           // already on top
  EXPECT_EQ(list.AddTask(t + "b", 1), 2);            // listed: stays
  EXPECT_EQ(list.AddTask(t + "b", -1), 0);           // listed below the top: moves up
  EXPECT_EQ(list.AddTask(t + "B", 2), 2);            // names compare with case
  EXPECT_EQ(list.AddTask("/elsewhere/x.buj", 9), 4);  // outside the task folder: absolute
  EXPECT_EQ(Shown(), (QStringList{"b", "a", "B", "(a)", "/elsewhere/x.buj"}));
  EXPECT_EQ(list.Expand(0), t + "b.buj");
  EXPECT_EQ(list.Expand(3), "");
  EXPECT_EQ(list.Expand(4), "/elsewhere/x.buj");

  // Three files at once (the dialog's last first): the first chosen on top, current.
  Fill({"a", "b"});
  list.SetCurrent(1);
  EXPECT_EQ(list.OpenFiles({t + "z.buj", t + "b", t + "y.buj"}), t + "y.buj");
  EXPECT_EQ(Shown(), (QStringList{"y.buj", "b", "z.buj", "a"}));
  // One file goes before the caret entry, unless listed.
  list.SetCurrent(3);
  list.OpenFiles({t + "n.buj"});
  list.OpenFiles({t + "b"});
  EXPECT_EQ(Shown(), (QStringList{"y.buj", "b", "z.buj", "n.buj", "a"}));
  list.SetCurrent(-1);
  list.OpenFiles({t + "a"});
  EXPECT_EQ(Shown(), (QStringList{"a", "y.buj", "b", "z.buj", "n.buj"}));

  // Loading drops a repeated task name, not a repeated comment.
  Fill({"a", "(c)", "a", "(c)", "A"});
  EXPECT_EQ(Shown(), (QStringList{"a", "(c)", "(c)", "A"}));
}

TEST_F(BackupPage, CommentsAndRemoving) {
  Fill({"a", "b*", "c"});
  EXPECT_EQ(list.InsertComment("==> daily"), 1);
  list.ClearSelection();
  EXPECT_EQ(list.InsertComment("end"), 4);
  EXPECT_EQ(Shown(), (QStringList{"a", "(==> daily)", "b", "c", "(end)"}));

  Fill({"a", "b*", "c", "d*"});
  EXPECT_EQ(list.RemoveSelected(), 1);  // "c" now at the first removed place
  EXPECT_EQ(Shown(), (QStringList{"a", "c"}));
  Fill({"a", "b", "c*"});
  EXPECT_EQ(list.RemoveSelected(), 1);  // past the end: the last entry
  Fill({"a"});
  EXPECT_EQ(list.RemoveSelected(), -1);  // nothing selected
  list.Select(0);
  EXPECT_EQ(list.RemoveSelected(), -1);  // now empty
  EXPECT_EQ(list.Count(), 0);
}

// The list with its comment lines reads back from the program INI unchanged.
TEST_F(BackupPage, TheListReadsBackFromTheProgramIni) {
  TEnvGuard env;
  env.set("XDG_CONFIG_HOME", (tmp_.path() + "/config").toUtf8());
  env.set("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
  ASSERT_TRUE(ForceDirectories(tmp_.path() + "/tmp"));
  ASSERT_TRUE(ForceDirectories(tmp_.path() + "/cfg"));
  for (const char* name : {"tasks/b.buj", "tasks/a task.buj", "tasks/sub/c.buj", "other/d.buj"})
    tmp_.write(name, "[Global]\n");
  const QString iniName = tmp_.file("cfg/Vaultkeep.ini");
  tmp_.write("cfg/Vaultkeep.ini", ("[Config]\nJobDir=" + tmp_.path() + "/tasks/\n").toUtf8());
  TProgramIniStart start;
  start.DefTaskDir = tmp_.path() + "/tasks/";
  const QString saved = TaskFolder;
  {
    TVkSettings s;
    InitDefaultSettings(s, start.DefTaskDir);
    TProgramIni ini(s);
    ini.LoadFromIni(iniName, start);
    Fill({"(==> \"Daily\", 1)", "b", "a task", "(&odd & ;comment=)", "sub/c", tmp_.path() + "/other/d.buj"});
    list.Store(ini.BackupList);
    ini.SaveToIni();
  }
  const QStringList before = Shown();
  TVkSettings s;
  InitDefaultSettings(s, start.DefTaskDir);
  TProgramIni ini(s);
  ASSERT_TRUE(ini.LoadFromIni(iniName, start));
  list.Load(ini.BackupList);
  EXPECT_EQ(Shown(), before);
  TaskFolder = saved;
}

// The information pane of table-driven task files.
TEST_F(BackupPage, ThePaneShowsWhatTheTaskFileHolds) {
  struct Row {
    const char* name;
    const char* global;  // lines of [Global]
    const char* dest;
    int tag;
    int modeImage;
  };
  const Row rows[] = {
      {"nozip", "Destination=/d\nDestMode=5", "/d/VK-Zip-%date%.zip", dtZip, miNone},
      {"emptyzip", "Destination=/d\nDestMode=5\nZipName=", "/d", dtFolder, miNone},
      {"dotted", "Destination=/d/\nDestMode=4\nZipName=arch.\nCompress=1", "/d/arch.zip", dtZip, miCompress},
      {"folder", "Destination=/d\nDestMode=2\nZipName=x\nEncrypt=1", "/d", dtFolder, miEncrypt},
      {"both", "Destination=/d\nDestMode=3\nEncrypt=2\nCompress=1", "/d", dtFolder, miEncryptCompress},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString file =
        tmp_.write(QString("tasks/%1.buj").arg(row.name), QString("[Global]\n%1\n").arg(row.global).toUtf8());
    const TTaskPaneInfo info = ReadTaskPaneInfo(file, VkSettings.LogSettings);
    EXPECT_TRUE(info.Read);
    EXPECT_EQ(info.Name, row.name);
    EXPECT_EQ(info.Destination, row.dest);
    EXPECT_EQ(info.DestTag, row.tag);
    EXPECT_EQ(info.ModeImage, row.modeImage);
    EXPECT_EQ(info.LogMode, 1);
    EXPECT_TRUE(info.LastBackup.isEmpty());
  }

  // FTP: the server's address joined with "/" to the zip name; the log text,
  // the images and the description.
  const QStringList lines{"say \"hi\", then", "second"};
  const QString note = StoredTaskNote(ListToCommaText(lines));
  EXPECT_FALSE(note.contains('"'));
  const QString ftp = tmp_.write(
      "tasks/ftp.buj",
      ("[Global]\nFtpBackup=1\nDestMode=4\nZipName=z\nLogFile=198\nSendMail=1\nBakFiles=1\n"
       "Note=" + note + "\nLastBackup=01.02.2026 10:00\n"
       "[Ftp]\nHost=ftp.example.org\nDirectory=/up\n[User]\nUsername=u\n").toUtf8());
  const TTaskPaneInfo info = ReadTaskPaneInfo(ftp, VkSettings.LogSettings);
  EXPECT_EQ(info.Destination, GetTaskFtpUrl(TUnicodeIniFile::CreateForRead(ftp)) + "/z.zip");
  EXPECT_TRUE(info.Destination.contains("ftp.example.org"));
  EXPECT_EQ(info.DestTag, dtFtp);
  EXPECT_EQ(info.LogText, "Log: " + ProtModeText(198));
  EXPECT_TRUE(info.MailImage && info.SecImage && info.UserImage && !info.ExecImage);
  EXPECT_EQ(info.Description, lines);
  EXPECT_EQ(StoredTaskNote(info.TaskNote), note);
  EXPECT_EQ(info.LastBackup, "Last backed up: 01.02.2026 10:00");

  // A damaged file is found but not read; a missing one is not found.
  const QString damaged = tmp_.write("tasks/damaged.buj", QByteArray("\xff\xfe\x00garbage", 11));
  EXPECT_TRUE(ReadTaskPaneInfo(damaged, VkSettings.LogSettings).Found);
  EXPECT_FALSE(ReadTaskPaneInfo(damaged, VkSettings.LogSettings).Read);
  EXPECT_FALSE(ReadTaskPaneInfo(tmp_.file("tasks/none.buj"), VkSettings.LogSettings).Found);
}

// The shipped example's description is one line in the pane, its comma and
// blanks kept.
TEST_F(BackupPage, ThePaneShowsTheExampleTasksDescriptionOnOneLine) {
  QFile example(QStringLiteral(VK_SOURCE_DIR "/examples/sample-task.buj.in"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const QString buj = tmp_.write("tasks/t.buj", example.readAll());
  EXPECT_EQ(ReadTaskPaneInfo(buj, VkSettings.LogSettings).Description,
            QStringList{"Sample task: every file of the sample folder, text compressed with gzip"});
}

// The slots with a name that run the task, numbered from 1 with their slot
// number; a free slot, another task and a path in another case are left out.
TEST_F(BackupPage, TheSlotsThatRunATask) {
  const QString task = tmp_.file("tasks/a.buj");
  std::vector<TAutoTask> autoTasks(16);
  auto bind = [&](int index, const QString& path, TAutoStart mode) {
    autoTasks[size_t(index)].TaskPath = path;
    autoTasks[size_t(index)].TaskName = "a";
    autoTasks[size_t(index)].BuProcess = mode;
    autoTasks[size_t(index)].WeekDay = 0x03;  // Monday, Tuesday
    autoTasks[size_t(index)].NextTime = EncodeDateTime(2026, 12, 14, 8, 30, 0, 0);
  };
  const QString days = ShortDayName(1) + "," + ShortDayName(2);
  const struct {
    TAutoStart mode;
    QString text;
  } modes[] = {{asNone, "Deactivated"},
               {asLogon, "Always on logon"},
               {asDaily, "Once per day on logon"},
               {asDailyAt, "At 08:30 on " + days},
               {asLogoff, "On logoff not before 08:30"},
               {asWeekly, "On first logon on " + days},
               {asWeekDay, "On first logoff on " + days},
               {asByRequest, "By request"}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.text.toStdString());
    bind(6, task, m.mode);
    const std::vector<TSlotLine> lines = TaskScheduleLines(autoTasks, task);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, "1: " + m.text + " (7)");
    EXPECT_EQ(lines[0].Slot, 7);
  }
  bind(14, task, asLogon);
  bind(2, tmp_.file("tasks/A.buj"), asLogon);
  bind(3, tmp_.file("tasks/b.buj"), asLogon);
  autoTasks[0].TaskPath = task;  // no name: a free slot
  std::vector<TSlotLine> lines = TaskScheduleLines(autoTasks, task);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, "1: By request (7)");
  EXPECT_EQ(lines[1].Text, "2: Always on logon (15)");
  EXPECT_EQ(AutoTaskIndexOf(autoTasks, task), 6);
  EXPECT_EQ(AutoTaskIndexOf(autoTasks, task, 7), 14);
  EXPECT_EQ(AutoTaskIndexOf(autoTasks, QString()), -1);
  EXPECT_TRUE(TaskScheduleLines(autoTasks, tmp_.file("tasks/c.buj")).empty());
}

// A recent task goes to the top, relative to the task folder when below it;
// one given in full before is not kept twice.
TEST_F(BackupPage, RecentTasksAreRelativeToTheTaskFolder) {
  THistoryList recent;
  recent.AddString(tmp_.file("tasks/a.buj"));
  AddRecentTask(recent, tmp_.file("tasks/b.buj"));
  AddRecentTask(recent, "/elsewhere/c.buj");
  AddRecentTask(recent, tmp_.file("tasks/a.buj"));
  AddRecentTask(recent, tmp_.file("tasks/b.buj"));
  EXPECT_EQ(recent.Strings(), (QStringList{"b.buj", "a.buj", "/elsewhere/c.buj"}));
}

}  // namespace
