#pragma once
// Every file-system call on a backup's names goes through these wrappers.
// ExtendedLengthPath keeps a local name as it is (Linux has no short path limit
// to work around) and turns a share name ("//server/share/x") into the folder
// where its share is mounted. A share that is not mounted is never taken for a
// local path: its name stays as it is, which every file call refuses, and the
// wrappers fail with 53 (network path not found; false, 0 or -1 where they
// return no code, the last error 53). The wrappers keep one place per
// operation and report Windows codes (0 = success), Booleans, or 0 / a zero
// FILETIME for failed time queries.
#include <QString>

#include "foundation/date_time.h"
#include "foundation/file_info.h"
#include "foundation/file_time.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"
#include "platform/win_file_types.h"

QString ExtendedLengthPath(const QString& path);

bool ForceDirectoriesXL(const QString& dir);  // the folder exists afterwards
// The same, Dir made with the permission bits Mode and missing parents with
// ParentMode (both before the umask); a link where a folder belongs in a
// confined tree treated as Links says.
bool ForceDirectoriesXL(const QString& dir, unsigned mode, unsigned parentMode,
                        TLinkAtFolder links = TLinkAtFolder::Replace);
int RemoveDirectoryXL(const QString& dir);
int DeleteDirectoryXL(const QString& dir, bool clearReadOnly);
bool DirectoryExistsXL(const QString& dir, bool followLink = true);
bool IsEmptyDirectoryXL(const QString& dir);
bool FileExistsXL(const QString& name, bool followLink = true);
bool PathNotFoundXL(const QString& path);
int DeleteFileXL(const QString& name, bool clearReadOnly);
int DeleteExistingFileXL(const QString& name, bool clearReadOnly);  // 0 when missing
bool TryDeleteFileXL(const QString& name, bool clearReadOnly);
// Renames or moves a file or folder; never replaces an existing NewName (183).
int RenameFileXL(const QString& oldName, const QString& newName);
// The rename's code when it failed, else minus the attribute call's code.
int RenameFileSetAttrXL(const QString& oldName, const QString& newName, int attr);
bool GetFileInfoXL(const QString& name, TFileInfo& info);
bool FindFileDataXL(const QString& name, WIN32_FIND_DATA& findData);
// The attributes, size and times of Name in one status call; a Windows code.
int GetAttributeDataXL(const QString& name, WIN32_FILE_ATTRIBUTE_DATA& data, bool followLink);
int64_t FileSizeXL(const QString& name);
int FileGetAttrXL(const QString& name, bool followLink = true);
// Attr is masked by 0x31A7.
int FileSetAttrXL(const QString& name, int attr, bool followLink = true);
int ChangeFileAttrXL(const QString& name, int attr, bool clear, bool followLink);
void GetFileWriteTimeXL(const QString& name, FILETIME& fileTime);
TDateTime FileAgeXL(const QString& name, bool followLink = true);
TDateTime FileAgeDefXL(const QString& name, TDateTime def);
int SetFileDosTimeXL(const QString& name, int dosTime, bool followLink);
int SetFileLocalTimeXL(const QString& name, const FILETIME& localTime, bool followLink);
TDateTime DirectoryAgeXL(const QString& dir);
void GetDirTimestampsXL(const QString& dir, bool followLink, TFileTimestamps& timestamps);
int SetFileTimestampsXL(const QString& name, const TFileTimestamps& timestamps, bool check, bool allTimes,
                        bool followLink);
// 0 at once for a drive root.
int SetTimestampsNoRootXL(const QString& name, const TFileTimestamps& timestamps, bool check, bool allTimes);
bool IsReparsePointXL(const QString& path);
int CreateJunctionXL(const QString& linkDir, const QString& target);
void CopyFileCheckedXL(const QString& source, const QString& dest, int attr, int bufSize);  // raises ECopyError
int CopyFileAclXL(const QString& source, const QString& dest);
int CopyFolderAclXL(const QString& source, const QString& dest);
int CopyAlternateStreamsXL(const QString& source, const QString& dest);
int DeleteFilesOlderXL(const QString& dir, const QString& mask, TDateTime date);
bool CheckDirectoryXL(const QString& dir, int& errorCode);
int FindFirstXL(const QString& path, int attr, TSearchRec& searchRec);
