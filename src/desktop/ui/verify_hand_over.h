#pragma once
// "Verify backup ..." of the task editor: where the open task's backup lies
// by its layout, handed to the verify window. Main thread.
#include <QString>

class TBackupForm;

struct TVerifyHandOver {
  QString Location;  // the backup folder, or for the zip layouts the archive
  QString ZipBase;   // the bare destination of the layouts 6 and 7, else empty
  QString Reference; // the folder the backup is compared with
};

// For a local destination; Documents stands in for the reference without sources.
TVerifyHandOver VerifyHandOver(const TBackupForm& form, const QString& documents);
// Opens the verify window on the open task's backup (VerifyBackupDirWindow or
// VerifyBackupFtpWindow); the verify task file it saved, or empty.
QString VerifyTaskBackup(const TBackupForm& form, const QString& documents);
