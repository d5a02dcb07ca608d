#pragma once
// "Verify backup ..." of the task editor: where the open task's backup lies
// by its layout, handed to the verify window. Main thread.
#include <QString>
#include <functional>

#include "engine/net/ftp_params.h"

class TBackupForm;

struct TVerifyHandOver {
  QString Location;  // the backup folder, or for the zip layouts the archive
  QString ZipBase;   // the bare destination of the layouts 6 and 7, else empty
  QString Reference; // the folder the backup is compared with
};

// For a local destination; Documents stands in for the reference without sources.
TVerifyHandOver VerifyHandOver(const TBackupForm& form, const QString& documents);
// The verify window's two ways in: a local backup (the backup task file, its
// location, zip base folder, reference folder, drive identifier, destination
// layout and compressed flag) and a backup on an FTP server. Each returns the
// verify task file the window saved, or empty.
struct TVerifyWindowCalls {
  std::function<QString(const QString& buTask, const QString& source, const QString& base, const QString& dest,
                        const QString& driveId, int destMode, bool unCompress)>
      Dir;
  std::function<QString(const TFtpParams& ftpPar, const QString& buTask, const QString& dest,
                        const QString& driveId)>
      Ftp;
};
// Opens the verify window through Verify on the open task's backup; the
// verify task file it saved, or empty.
QString VerifyTaskBackup(const TBackupForm& form, const QString& documents, const TVerifyWindowCalls& verify);
