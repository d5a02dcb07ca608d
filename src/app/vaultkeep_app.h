#pragma once
// The program without windows: sets the program-wide values, runs the task
// files of the command line one after another and returns the exit code of
// the last run. SIGINT cancels the running task, SIGTERM cancels all; either
// ends with the cancel code after the run's clean-up. Needs a
// QCoreApplication; main thread.
#include <QStringList>

int RunVaultkeep(const QStringList& args);

// The program-wide folders and values of a start: configuration folder,
// task folder, default log file, work folder, locale formats, event source.
void InitProgramValues();
