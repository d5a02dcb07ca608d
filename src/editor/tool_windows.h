#pragma once
// The tool windows the task editor opens on its task ("Verify backup ...").
// The editor cannot reach the tools' windows; the window program fills these
// when it starts. Empty: no window is available. Interface thread only.
#include <QString>
#include <functional>

#include "engine/net/ftp_params.h"

// A new verify task of a local backup: the backup task file, its location,
// zip base folder, reference folder, drive identifier, destination layout and
// compressed flag. Returns the verify task file the window saved, or empty.
extern std::function<QString(const QString& buTask, const QString& source, const QString& base,
                             const QString& dest, const QString& driveId, int destMode, bool unCompress)>
    VerifyBackupDirWindow;
// The same for a backup on an FTP server.
extern std::function<QString(const TFtpParams& ftpPar, const QString& buTask, const QString& dest,
                             const QString& driveId)>
    VerifyBackupFtpWindow;
