#pragma once
// A run as root acts only on files that no other user may change: a task
// file, or a program started before or after a backup, that another user
// owns or may change would hand that user root's rights at the next run.
// A start whose command line says "-trust" vouches for such files and uses
// them. Runs as another user are not concerned.
#include <QString>

// Set once at the start, before any run; main thread.
void SetTrustOtherUsers(bool trust);

// Whether this run judges files by the rule: it runs as root and "-trust"
// was not given.
bool JudgesOtherUsersFiles();

// Empty when this run may use the file Path (the task file or the program
// named KindText, e.g. "Task file"); else why not, naming the file, the file
// or folder another user may change, and its owner. A file that is not
// found is left to the caller.
QString UntrustedFileReason(const QString& path, const QString& kindText);
