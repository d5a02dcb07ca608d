// The scheduler page's task field: which file the item under the caret opens.
#include "sched_tasks/sched_task_file.h"

#include <gtest/gtest.h>

#include "program/program_values.h"
#include "support/temp_dir.h"

namespace {

TEST(SchedTaskFile, TheFileUnderTheCaret) {
  const TTempDir dir;
  TaskFolder = dir.path() + "/tasks/";
  const QString list = QStringLiteral("a.buj,\"b,c.rsj\", /x/v.vfj,plain,y.txt");
  struct Case {
    int caret;
    TTaskKind kind;
    QString path;
    bool log;
  };
  const Case cases[] = {
      {0, tkBackup, TaskFolder + "a.buj", true},
      {5, tkBackup, TaskFolder + "a.buj", true},
      {6, tkRestore, TaskFolder + "b,c.rsj", false},
      {9, tkRestore, TaskFolder + "b,c.rsj", false},
      {16, tkVerify, "/x/v.vfj", false},
      {27, tkBackup, TaskFolder + "plain.buj", true},
      {33, tkBackup, TaskFolder + "y.txt.buj", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caret);
    const TSchedTaskFile f = SchedTaskFileAt(list, c.caret);
    EXPECT_EQ(f.Kind, c.kind);
    EXPECT_EQ(f.Path, c.path);
    EXPECT_EQ(f.ShowLog, c.log);
  }
  EXPECT_FALSE(SchedTaskFileAt(QString(), 0).Kind);
  // Caret 6 stands between the two commas, in an empty item, which has no kind although both
  // neighbours have one.
  EXPECT_FALSE(SchedTaskFileAt("a.buj,,b.buj", 6).Kind);
  EXPECT_EQ(SchedTaskFileAt("x.cuj", 2).Kind, tkCleanup);
}

}  // namespace
