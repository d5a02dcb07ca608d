#pragma once
// What removing a source entry from a task may delete of its backup: the
// folder in which a run places the entry, worked out as the run does, and its
// deletion on a local, removable or network destination or on the task's FTP
// server. Deleting is offered only for a folder strictly below the
// destination that holds no part of another entry's backup and no other
// entry's backup holds: never for layout 2, a zip layout, a destination
// emptied before each run, one that contains the source, or a relative one.
// Questions and messages go to the task's prompter. Interface thread only.
#include <QString>

class TBackupRequests;

class TBackupTask;

struct TBackupFolderPlan {
  bool Offer = false;  // the deletion may be offered
  QString Dest;        // the destination with its placeholders expanded
  QString BackupDir;   // the entry's folder there
};

// The plan for entry Index; DestText is the local destination as the editor
// shows it (the FTP folder comes from the task).
TBackupFolderPlan PlanBackupFolder(const TBackupTask& task, int index, const QString& destText);
// Dir names a folder of Dest's tree other than Dest: below it by whole
// names, none of them empty, "." or "..".
bool LiesStrictlyBelow(const QString& dest, const QString& dir);

// Deletes the plan's folder after making the destination reachable (the
// medium asked for, the share connected with the task's account and closed
// again when this connected it). Messages: "Directory was deleted" with the
// count, or the errors; an unreachable destination or a missing folder
// deletes nothing. Title: the caption of questions.
// Program deletes the folder; none: nothing is deleted.
void DeleteLocalBackupFolder(TBackupTask& task, int index, const TBackupFolderPlan& plan, const QString& title,
                             TBackupRequests* program);
// The same on the task's FTP server with a client of its own; a password
// typed for the server or its proxy stays in the task's FTP settings.
void DeleteFtpBackupFolder(TBackupTask& task, int index, const TBackupFolderPlan& plan, const QString& title);
