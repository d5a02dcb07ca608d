#pragma once
// Drive-identifier folders and the destination folder of a source folder by
// the task's layout. The whole tree "/" is one drive, whose letter is "R"; a
// volume-label source keeps its label as its drive, a share "//server/share".
// Restore, verify and clean-up find the drives back with DriveFolderRoot.
// Pure text functions; any thread.
#include <QChar>
#include <QString>

// The letter that stands for "/" in a drive-identifier pattern.
inline constexpr QChar kRootDriveLetter = QLatin1Char('R');

// The drive of a path: ":label:" for a label path, "//server/share" for a
// share path, "/" for any other absolute path; empty for a relative one.
QString PathDrive(const QString& path);
// Path below its drive without a leading "/"; empty for the drive itself.
QString PathBelowDrive(const QString& path);

// The folder of Drive, with a trailing "/": "//server/share" gives
// "server/share/"; "/" puts kRootDriveLetter for every "?" of DriveId (or
// appends it when DriveId has none): "Drv?" gives "DrvR/"; a label drive
// (":label:" or the bare label) gives the label.
QString DriveIdDirName(const QString& driveId, const QString& drive);
// The inverse of DriveIdDirName for restore, verify and clean-up: Root, the
// tree "/" unless a caller moves it, with a trailing "/", when FolderName is
// exactly the folder a backup writes for "/" under DriveId; empty for any
// other name ("drvR", "DrvA", "DrvR.old"), which stands for no drive here.
QString DriveFolderRoot(const QString& folderName, const QString& driveId, const QString& root = QStringLiteral("/"));
// DriveId with "?" appended when it has none: the pattern of drive folders.
QString DriveIdPattern(const QString& driveId);
// The folder that Path inside a drive folder stands for: the first
// component of Path (not its first or last) that is a drive folder gives
// DriveFolderRoot of it and Root, plus the components after it, with a
// trailing "/". Empty when none is.
QString DriveFolderTarget(const QString& path, const QString& driveId, const QString& root = QStringLiteral("/"));
// The destination folder of SourcePath under DestBase: layouts 1 and 7 keep
// the path below the drive, 2 uses DestBase itself, 3 the last folder name,
// the others (0, 4, 5, 6) the drive's folder plus the path below the drive.
QString GetDestSubDir(int destMode, const QString& driveId, const QString& destBase, const QString& sourcePath);
// Mapping is Drive + "=" + Replacement (a source volume and where its snapshot
// is reached). When both parts are set and Path lies on Drive, Drive at the
// start of Path is replaced; else Path.
QString ReplaceMappedDrive(const QString& path, const QString& mapping);
