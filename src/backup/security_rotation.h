#pragma once
// Pruning and rotation of backup security copies at a destination: dated
// security folders past their age, and the numbered versions of a zip archive
// that a new archive replaces. Failures are logged as errors of group "B" and
// the work goes on. Main thread.
#include <QString>

#include <functional>

#include "task/sec_settings.h"

class TDestFiles;
class TRunLog;

// With BakSec.AgeInWeeks > 0 and the folder mode sdRootDate: deletes every
// folder of Dir named DirPrefix + DirSuffix + "-yyyy-mm-dd" (a plain folder,
// not a link) whose date lies more than AgeInWeeks weeks before today.
void DeleteOldSecurityDirs(const QString& dir, const TSecSettings& bakSec, TRunLog& log);

// Keeps the archive at ZipPath as security copy before a new archive takes
// its name: the numbered versions move up by one (the oldest, and versions
// past their age beyond MinHist, are deleted) and ZipPath becomes version 1;
// without numbering it replaces the one copy. The parts of a split archive
// move with their last file. Failed renames count into ErrCount.
void RotateZipVersions(const QString& zipPath, const TSecSettings& bakSec, TDestFiles& files, TRunLog& log,
                       int& errCount);

// The folder of the security copies of the archive at ZipPath: its own, or
// with a folder mode its subfolder DirPrefix + DirSuffix.
QString ZipSecurityFolder(const QString& zipPath, const TSecSettings& bakSec);
// The first free numbered copy of the archive ZipName in Folder: "." + Stem +
// a two-digit number before its extension, with its last file and first part
// both free; empty when all 99 are taken. Taken tells whether a name is in
// use (by default: a local file).
QString FreeZipVersionName(const QString& folder, const QString& zipName, const QString& stem,
                           const std::function<bool(const QString&)>& taken = {});

// Deletes the archive Name with all its parts, also parts that its last file
// does not count (left over from an older archive of more parts). Windows code.
int DeleteWholeZipArchive(const QString& name);

// The name of version K of the archive ZipName in Folder (K < 1: the one
// unnumbered copy): "#" of the file suffix becomes K in two digits.
QString ZipVersionName(const QString& folder, const QString& zipName, const TSecSettings& bakSec, int k);
