/*
 * Exercises the file store directly, below the scheduler objects, with a fresh pair of
 * configuration and state directories for each test. The store reports refusals by throwing, and
 * the fixture turns those into plain codes that can be compared. Folders are named by backslash
 * paths with "\" as the root, and tests look at the directory itself as well as at what the store
 * returns. The last test has two processes write to the same store at once.
 */
#include "scheduler/task_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include "platform/posix_file.h"
#include "scheduler/task_error.h"
#include "scheduler/task_xml.h"
#include "support/temp_dir.h"

namespace {

class TaskStore : public ::testing::Test {
 protected:
  TTempDir dir_;
  // The initializer uses dir_, so dir_ has to be declared, and thereby constructed, before it.
  TTaskStore store_{dir_.file(QStringLiteral("config")), dir_.file(QStringLiteral("state"))};

  QString TasksDir() const { return dir_.file(QStringLiteral("config/tasks")); }

  // The code a call raised, 0 when it raised nothing.
  template <typename F>
  static uint32_t CodeOf(F call) {
    // Only the store's own error type is turned into a code. Another exception passes through and
    // fails the test instead of being mistaken for a refusal.
    try {
      call();
    } catch (const ETaskSchedulerError& e) {
      return e.Code();
    }
    return 0;
  }

  static TTaskDefinition Described(const char* description) {
    TTaskDefinition def;
    def.RegistrationInfo.Description = QString::fromUtf8(description);
    return def;
  }
};

}  // namespace

TEST_F(TaskStore, RefusesNamesThatLeaveTheStoreOrBreakAFileName) {
  // The names cover path separators of both kinds, the two dot entries, the empty name, control
  // characters and a lone surrogate: 0xDC80 + 0xE9 is 0xDD69, which has no valid UTF-8 form
  // without a partner.
  const QString names[] = {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("."),
                           QStringLiteral(".."),   QString(),             QStringLiteral("a\\b"),
                           QStringLiteral("a\nb"), QStringLiteral("x\x7f"), QStringLiteral("x") + QChar(0xDC80 + 0xE9)};
  for (const QString& name : names) {
    EXPECT_EQ(CodeOf([&] { store_.RegisterTask(QStringLiteral("\\"), name, {}); }), 0x8007007Bu) << name.toStdString();
    EXPECT_EQ(CodeOf([&] { store_.CreateFolder(QStringLiteral("\\"), name); }), 0x8007007Bu) << name.toStdString();
  }
  // Here the name is fine and the folder path is what climbs out, so paths need the same check as
  // names.
  EXPECT_EQ(CodeOf([&] { store_.RegisterTask(QStringLiteral("\\..\\.."), QStringLiteral("x"), {}); }), 0x8007007Bu);
  // Nothing was written anywhere: not even the store's own folders hold a file.
  QByteArray listing;
  // Only regular files are searched for, so directories the store may have created do not count.
  RunShell(QStringLiteral("find '%1' -type f").arg(dir_.path()), &listing);
  EXPECT_EQ(listing, QByteArray());
}

TEST_F(TaskStore, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  store_.RegisterTask(QStringLiteral("\\"), QStringLiteral("Backup-Daily"), Described("first"));
  store_.RegisterTask(QStringLiteral("\\"), QStringLiteral("backup-DAILY"), Described("second"));
  // One file under the first spelling proves that the second call overwrote it; on a
  // case-sensitive file system a plain write would have left two.
  EXPECT_EQ(QDir(TasksDir()).entryList(QDir::Files), QStringList{QStringLiteral("Backup-Daily.xml")});
  const auto tasks = store_.Tasks(QStringLiteral("\\"));
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Definition.RegistrationInfo.Description, QStringLiteral("second"));
  store_.DeleteTask(QStringLiteral("\\"), QStringLiteral("BACKUP-daily"));
  EXPECT_TRUE(store_.Tasks(QStringLiteral("\\")).empty());
  EXPECT_EQ(CodeOf([&] { store_.DeleteTask(QStringLiteral("\\"), QStringLiteral("Backup-Daily")); }), 0x80070002u);
}

TEST_F(TaskStore, ADamagedFileIsListedAndCanBeDeleted) {
  store_.RegisterTask(QStringLiteral("\\"), QStringLiteral("good"), {});
  dir_.write(QStringLiteral("config/tasks/bad.xml"), "<Task><Triggers>");
  // The upper-case extension keeps this file out of the list, which is why two tasks are expected
  // and not three.
  dir_.write(QStringLiteral("config/tasks/other.XML"), "<Task/>");
  const auto tasks = store_.Tasks(QStringLiteral("\\"));
  ASSERT_EQ(tasks.size(), 2u);
  // "bad" comes before "good" although it was added later, so the result does not follow the order
  // of creation.
  EXPECT_EQ(tasks[0].Name, QStringLiteral("bad"));
  EXPECT_FALSE(tasks[0].Readable);
  EXPECT_TRUE(tasks[1].Readable);
  // Deletion goes by name and does not need the content to parse.
  store_.DeleteTask(QStringLiteral("\\"), QStringLiteral("bad"));
  EXPECT_EQ(store_.Tasks(QStringLiteral("\\")).size(), 1u);
}

TEST_F(TaskStore, FoldersAndRunState) {
  store_.CreateFolder(QStringLiteral("\\"), QStringLiteral("Vaultkeep"));
  EXPECT_EQ(CodeOf([&] { store_.CreateFolder(QStringLiteral("\\"), QStringLiteral("vaultkeep")); }), 0x800700B7u);
  EXPECT_EQ(store_.Folders(QStringLiteral("\\")), QStringList{QStringLiteral("Vaultkeep")});
  EXPECT_EQ(CodeOf([&] { store_.Tasks(QStringLiteral("\\Nowhere")); }), 0x80070002u);
  store_.RegisterTask(QStringLiteral("\\Vaultkeep"), QStringLiteral("Daily"), {});
  // A folder that still holds a task cannot be deleted. The test asks only for some error, not for
  // a particular code.
  EXPECT_NE(CodeOf([&] { store_.DeleteFolder(QStringLiteral("\\"), QStringLiteral("Vaultkeep")); }), 0u);

  // A task that has no recorded run gives the default state, not an error.
  EXPECT_EQ(store_.RunState(QStringLiteral("\\Vaultkeep"), QStringLiteral("daily")), TTaskRunState{});
  EXPECT_EQ(TTaskRunState{}.LastResult, 0x41303);
  TTaskRunState state;
  state.LastRunTime = QStringLiteral("2025-03-01T14:30:00");
  // This is 0x80070002 read as a signed 32-bit number: 2147942402 - 4294967296 = -2147024894. It
  // checks that negative results survive being stored.
  state.LastResult = -2147024894;
  state.MissedRuns = 2;
  state.Pid = 4321;
  state.Queued = 1;
  store_.SetRunState(QStringLiteral("\\Vaultkeep"), QStringLiteral("DAILY"), state);
  EXPECT_EQ(store_.RunState(QStringLiteral("\\Vaultkeep"), QStringLiteral("Daily")), state);
  // The task has to go first, since the folder is refused while it is in use.
  store_.DeleteTask(QStringLiteral("\\Vaultkeep"), QStringLiteral("Daily"));
  store_.DeleteFolder(QStringLiteral("\\"), QStringLiteral("VAULTKEEP"));
  EXPECT_TRUE(store_.Folders(QStringLiteral("\\")).isEmpty());
}

TEST_F(TaskStore, ParallelProgramsLeaveEveryTaskWhole) {
  const auto registerMany = [&](const char* prefix) {
    // Each process opens its own store on the shared directories, as two separate programs would.
    TTaskStore store(dir_.file(QStringLiteral("config")), dir_.file(QStringLiteral("state")));
    for (int i = 0; i < 100; ++i) {
      TTaskDefinition def = Described(prefix);
      // The long text makes each file larger, so a partly written one is more likely to be
      // noticed.
      def.Data = QString(2000, u'x');
      store.RegisterTask(QStringLiteral("\\"), QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(i), def);
    }
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must leave through _exit on both paths. Returning would run the fixture's
  // destructors and the rest of the test program a second time, in the copied process.
  if (child == 0) {
    try {
      registerMany("child");
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  registerMany("parent");
  int status = 0;
  // The child has to be finished before the directory is counted, or its last files could be
  // absent.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Hidden files are included so that leftover temporary files would push the count above 200,
  // that is 100 from each process, or fail the extension check.
  const QStringList files = QDir(TasksDir()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(files.size(), 200);
  for (const QString& f : files) EXPECT_TRUE(f.endsWith(QLatin1String(".xml"))) << f.toStdString();
  QByteArray lint;
  EXPECT_EQ(RunShell(QStringLiteral("cd '%1' && xmllint --noout *.xml 2>&1").arg(TasksDir()), &lint), 0)
      << lint.toStdString();
  for (const TStoredTask& t : store_.Tasks(QStringLiteral("\\"))) EXPECT_TRUE(t.Readable) << t.Name.toStdString();
}
