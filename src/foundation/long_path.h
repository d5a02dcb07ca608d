#pragma once
// Every file-system call on a backup's names goes through these wrappers.
// ExtendedLengthPath is the identity here (Linux has no short path limit to work
// around); the wrappers keep one place per operation and return Windows codes.
#include <QString>

#include "foundation/date_time.h"
#include "foundation/file_time.h"

QString ExtendedLengthPath(const QString& path);

// True when the folder exists afterwards.
bool ForceDirectoriesXL(const QString& dir);
int RemoveDirectoryXL(const QString& dir);
int DeleteDirectoryXL(const QString& dir, bool clearReadOnly);
bool DirectoryExistsXL(const QString& dir, bool followLink = true);
bool FileExistsXL(const QString& name, bool followLink = true);
int DeleteFileXL(const QString& name, bool clearReadOnly);
// 0 when the file does not exist.
int DeleteExistingFileXL(const QString& name, bool clearReadOnly);
bool TryDeleteFileXL(const QString& name, bool clearReadOnly);
// Renames or moves a file or folder; never replaces an existing NewName (183).
int RenameFileXL(const QString& oldName, const QString& newName);
// The rename's code when it failed, else minus the attribute call's code.
int RenameFileSetAttrXL(const QString& oldName, const QString& newName, int attr);
