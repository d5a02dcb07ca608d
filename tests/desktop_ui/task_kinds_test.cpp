// One task kind, read back the same by every part that names it: its task
// files' extension, the switch a scheduled task's command line starts it
// with, the caption the runs and the main menu give its files, and its log.
#include "task/task_kinds.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/command_line.h"
#include "desktop/main_commands.h"
#include "sched_tasks/sched_task_kinds.h"
#include "app/start_modes.h"
#include "run/run_texts.h"

namespace {

TEST(TaskKinds, ExtensionSwitchCaptionAndLogKindRoundTrip) {
  const struct {
    TTaskKind kind;
    TVkAction scheduled;  // the scheduled task that runs the kind's files
    const char* ext;
    const char* option;  // as the user types it
    TStartMode mode;
    const char* caption;
    TLogKind log;
    const char* logPrefix;
  } rows[] = {
      {tkBackup, paBackup, "buj", "-force", TStartMode::Batch, "Backup task", lkBackup, ""},
      {tkRestore, paRestore, "rsj", "-restore", TStartMode::Tools, "Restore task", lkRestore, "R-"},
      {tkVerify, paVerify, "vfj", "-verify", TStartMode::Tools, "Verify task", lkVerify, "V-"},
      {tkCleanup, paCleanup, "cuj", "-clean", TStartMode::Tools, "Cleanup task", lkCleanup, "C-"},
  };
  ASSERT_EQ(std::size(rows), std::size(kTaskKinds));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.caption);
    const TTaskKindInfo& info = TaskKindInfo(row.kind);
    const QString file = QStringLiteral("/tasks/Daily.") + row.ext;

    // Extension: a file of the kind, in any case, is of the kind; only the
    // tools' kinds are tool kinds.
    EXPECT_EQ(TaskFileExt(row.kind), QStringLiteral(".") + row.ext);
    EXPECT_EQ(VkActionExt(row.scheduled), TaskFileExt(row.kind));
    for (const QString& name : {file, file.toUpper()}) {
      TTaskKind kind = row.kind == tkBackup ? tkRestore : tkBackup;
      ASSERT_TRUE(TaskKindOfFile(name, kind)) << name.toStdString();
      EXPECT_EQ(kind, row.kind);
      EXPECT_EQ(ToolKindOfFile(name, kind), row.kind != tkBackup);
    }

    // Switch: the option the user types and the switches a scheduled task's
    // command line holds start the kind.
    TCmdValues typed;
    ASSERT_TRUE(ParseCommandLine({row.option, file}, QString(), typed).isEmpty());
    EXPECT_EQ(StartModeOf(typed), row.mode);
    EXPECT_EQ(TaskKindOf(typed), row.kind);
    TCmdValues scheduled;
    const QStringList switches = VkActionSwitches(row.scheduled).split(u' ', Qt::SkipEmptyParts);
    EXPECT_EQ(switches.value(0), QStringLiteral("/") + info.Switch);
    ASSERT_TRUE(ParseCommandLine(switches + QStringList{file}, QString(), scheduled).isEmpty());
    EXPECT_EQ(StartModeOf(scheduled), row.mode);
    EXPECT_EQ(TaskKindOf(scheduled), row.kind);
    EXPECT_EQ(VkActionName(row.scheduled), QString::fromLatin1(info.Name));
    EXPECT_EQ(GetTaskFileFilter(row.scheduled), QString(info.FileType) + "|*." + row.ext);

    // Caption: the runs' and the main menu's text for a file of the kind.
    EXPECT_STREQ(info.Caption, row.caption);
    EXPECT_EQ(TaskKindText(file + ", other.buj"), row.caption);
    EXPECT_STREQ(TaskFileKindText(file.toUpper()), row.caption);

    // Log kind: the kind's log settings and the start of its logs' names.
    EXPECT_EQ(info.LogKind, row.log);
    EXPECT_EQ(TaskKindOfLog(row.log), row.kind);
    EXPECT_STREQ(info.LogPrefix, row.logPrefix);
  }
  // A backup to a server has log settings of its own; anything else is no kind.
  EXPECT_EQ(TaskKindOfLog(lkFtpBackup), tkBackup);
  TTaskKind kind;
  for (const char* name : {"/tasks/notes.txt", "/tasks/rsj", "/tasks/Daily.buj.bak"})
    EXPECT_FALSE(TaskKindOfFile(name, kind)) << name;
  EXPECT_STREQ(TaskFileKindText("/tasks/notes.txt"), "File");
  EXPECT_EQ(TaskKindText("notes.txt"), "Backup task");
}

}  // namespace
