#pragma once
// A ready-made backup task for a mail client's profile folder: file by file as
// single zip files, without caches, logs, crash reports, lock and temporary
// database files, with the calendar data as a second source entry.
#include <QString>

class TBackupTask;

// Writes the task file FileName, taking the drive-identifier pattern from the
// open task of Form. On failure Form's ShowError gets "Error saving task
// "<file>"!" and the result is false.
bool WriteMailProfileTask(const QString& fileName, const QString& profileDir, const QString& destination,
                          TBackupTask& form);
