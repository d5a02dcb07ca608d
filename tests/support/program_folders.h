#pragma once
// The program-wide folders a run uses (IniDir, DefaultLogFile, WorkTempDir,
// TaskFolder) pointed into a test's folder while the object lives; the old
// values come back when it ends, however the test ends.
#include <QDir>
#include <QFileInfo>
#include <QString>

#include "program/program_values.h"

class TProgramFolders {
 public:
  // Creates IniDir and the folder of DefaultLog.
  TProgramFolders(const QString& iniDir, const QString& defaultLog, const QString& workTemp, const QString& taskFolder)
      : saved_{IniDir, DefaultLogFile, WorkTempDir, TaskFolder} {
    IniDir = iniDir;
    DefaultLogFile = defaultLog;
    WorkTempDir = workTemp;
    TaskFolder = taskFolder;
    QDir().mkpath(iniDir);
    QDir().mkpath(QFileInfo(defaultLog).path());
  }
  // Below Dir: "ini/", "vaultkeep.log", "temp/", and Dir itself for the tasks.
  explicit TProgramFolders(const QString& dir)
      : TProgramFolders(dir + "/ini/", dir + "/vaultkeep.log", dir + "/temp/", dir + "/") {}
  ~TProgramFolders() {
    IniDir = saved_[0];
    DefaultLogFile = saved_[1];
    WorkTempDir = saved_[2];
    TaskFolder = saved_[3];
  }
  TProgramFolders(const TProgramFolders&) = delete;
  TProgramFolders& operator=(const TProgramFolders&) = delete;

 private:
  QString saved_[4];
};
