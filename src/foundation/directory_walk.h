#pragma once
// Folder tests and whole-tree walks on the folder listing. No function raises.
// The walks never enter a symbolic link: CountFiles passes over a link to a folder,
// DeleteDirectoryTree removes the link itself and leaves its target alone.
#include <QString>

// No entry but "." and ".."; a folder that cannot be listed counts as empty.
bool IsEmptyDirectory(const QString& dir);
// No subfolder (a link to a folder counts as one); true when it cannot be listed.
bool HasNoSubDirs(const QString& dir);
// True when Dir is a folder (links followed) that can be listed; ErrorCode is 0, 3 when
// it is no folder, else the listing's code (5: no access).
bool CheckDirectory(const QString& dir, int& errorCode);
bool CanListDirectory(const QString& dir);
// Files in Dir (and its subfolders when Recursive) whose extension is Ext; an empty Ext
// counts every file. 0 for a folder that cannot be listed.
int CountFiles(const QString& dir, bool recursive, const QString& ext);
// Deletes everything below Dir, and Dir too when DeleteRoot. A folder keeps whatever
// could not be deleted. True when nothing failed (also when Dir does not exist).
bool DeleteDirectoryTree(const QString& dir, bool deleteRoot);
// The same, counting the files and folders deleted and the entries that failed.
struct TDeleteCounts {
  int Files = 0;
  int Folders = 0;
  int Errors = 0;
};
bool DeleteDirectoryTree(const QString& dir, bool deleteRoot, TDeleteCounts& counts);
