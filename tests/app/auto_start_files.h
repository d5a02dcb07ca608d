#pragma once
// A small task and a program INI whose slots name it, for the tests of the
// program's automatic starts.
#include <QString>

#include "support/temp_dir.h"
#include "task/task_test_files.h"

// The shell command that runs the program in a home of its own with Args;
// Env adds variables ("NAME='value' ...").
inline QString AutoStartCommand(const TTempDir& home, const QString& args, const QString& env = {}) {
  return QStringLiteral("cd '%1' && mkdir -p run && exec env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' "
                        "XDG_STATE_HOME='%1/state' XDG_RUNTIME_DIR='%1/run' %4 '%2' %3 >'%1/out' 2>'%1/err'")
      .arg(home.path(), QString::fromUtf8(VK_PROGRAM), args, env);
}

// A task backing up Home/src into Home/dest, logging into Home/run.log.
inline QString WriteSmallTask(const TTempDir& home) {
  home.write("src/a.txt", "hello");
  return WriteTaskText(home, "t.buj",
                       "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                           "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" + home.file("src") +
                           "\nBackupMode=1\n");
}

// Home/vk.ini with Count slots and Sections: "[AutoTask0]" ... as text; an
// automatic start waits the shortest start-up delay, 5 s.
inline QString WriteProgramIni(const TTempDir& home, int count, const QString& sections) {
  home.write("vk.ini", Utf16LeFile("[Config]\nStartup=5\nTaskCount=" + QString::number(count) + "\n" + sections));
  return home.file("vk.ini");
}
