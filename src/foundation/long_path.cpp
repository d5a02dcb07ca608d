#include "foundation/long_path.h"

#include <cerrno>

#include "foundation/directory_walk.h"
#include "foundation/file_attribute_data.h"
#include "foundation/file_copy.h"
#include "foundation/file_ops.h"
#include "foundation/path_utils.h"
#include "foundation/reparse_points.h"
#include "platform/file_attributes.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

#define XL(p) ExtendedLengthPath(p)

QString ExtendedLengthPath(const QString& path) { return path; }

bool ForceDirectoriesXL(const QString& dir) { return ForceDirectories(XL(dir)); }

int RemoveDirectoryXL(const QString& dir) {
  int code = RemoveDirectoryPath(XL(dir));
  SetLastWinError(code);
  return code;
}

int DeleteDirectoryXL(const QString& dir, bool clearReadOnly) {
  if (clearReadOnly)
    if (int c = ChangeFileAttrXL(dir, faReadOnly, true, false)) return c;
  return RemoveDirectoryXL(dir);
}

bool DirectoryExistsXL(const QString& dir, bool followLink) {
  struct stat st;
  return StatPath(XL(dir), st, followLink) == 0 && S_ISDIR(st.st_mode);
}

bool IsEmptyDirectoryXL(const QString& dir) { return IsEmptyDirectory(XL(dir)); }

bool FileExistsXL(const QString& name, bool followLink) {
  struct stat st;
  return StatPath(XL(name), st, followLink) == 0 && !S_ISDIR(st.st_mode);
}

bool PathNotFoundXL(const QString& path) { return PathNotFound(XL(path)); }

int DeleteFileXL(const QString& name, bool clearReadOnly) {
  QString p = XL(name);
  if (clearReadOnly) {
    if (int c = ChangeFileAttrXL(p, faReadOnly, true, false)) return c;
  } else {
    // Unlinking needs only the folder here; keep the read-only protection of a file.
    int attr = FileGetAttr(p, false);
    if (attr >= 0 && (attr & faReadOnly) && !(attr & faSymLink)) {
      SetLastWinError(ERROR_ACCESS_DENIED);
      return ERROR_ACCESS_DENIED;
    }
  }
  int code = DeleteFilePath(p);
  SetLastWinError(code);
  return code;
}

int DeleteExistingFileXL(const QString& name, bool clearReadOnly) {
  return FileExistsXL(name, true) ? DeleteFileXL(name, clearReadOnly) : 0;
}

bool TryDeleteFileXL(const QString& name, bool clearReadOnly) { return DeleteFileXL(name, clearReadOnly) == 0; }

int RenameFileXL(const QString& oldName, const QString& newName) {
  if (RenameNoReplace(EncodeFileName(XL(oldName)), EncodeFileName(XL(newName))) == 0) return 0;
  int code = errno == EEXIST ? ERROR_ALREADY_EXISTS : WinErrorFromErrno(errno);
  if (code == ERROR_NOT_SAME_DEVICE) code = MoveFileAcross(XL(oldName), XL(newName));
  SetLastWinError(code);
  return code;
}

int RenameFileSetAttrXL(const QString& oldName, const QString& newName, int attr) {
  if (int c = RenameFileXL(oldName, newName)) return c;
  return -FileSetAttrXL(newName, attr, true);
}

bool GetFileInfoXL(const QString& name, TFileInfo& info) { return GetFileInfo(XL(name), info, false); }

bool FindFileDataXL(const QString& name, WIN32_FIND_DATA& findData) { return FindFileData(XL(name), findData); }

int64_t FileSizeXL(const QString& name) { return FileSizeFollow(XL(name)); }

int FileGetAttrXL(const QString& name, bool followLink) { return FileGetAttr(XL(name), followLink); }

int FileSetAttrXL(const QString& name, int attr, bool followLink) {
  return FileSetAttr(XL(name), attr & 0x31A7, followLink);
}

int ChangeFileAttrXL(const QString& name, int attr, bool clear, bool followLink) {
  return ChangeFileAttr(XL(name), attr, clear, followLink);
}

void GetFileWriteTimeXL(const QString& name, FILETIME& fileTime) { GetFileWriteTime(XL(name), fileTime); }

TDateTime FileAgeXL(const QString& name, bool followLink) { return FileAgeFollow(XL(name), followLink); }

TDateTime FileAgeDefXL(const QString& name, TDateTime def) {
  TDateTime dt = FileAgeFollow(XL(name), false);
  return dt == 0 ? def : dt;
}

int SetFileDosTimeXL(const QString& name, int dosTime, bool followLink) {
  return SetFileDosTime(XL(name), dosTime, followLink);
}

int SetFileLocalTimeXL(const QString& name, const FILETIME& localTime, bool followLink) {
  return SetFileLocalTimeEx(XL(name), localTime, followLink);
}

TDateTime DirectoryAgeXL(const QString& dir) { return DirectoryDateTime(XL(dir)); }

void GetDirTimestampsXL(const QString& dir, bool followLink, TFileTimestamps& timestamps) {
  GetDirTimestamps(XL(dir), followLink, timestamps);
}

int SetFileTimestampsXL(const QString& name, const TFileTimestamps& timestamps, bool check, bool allTimes,
                        bool followLink) {
  return SetFileTimestamps(XL(name), timestamps, check, allTimes, followLink);
}

int SetTimestampsNoRootXL(const QString& name, const TFileTimestamps& timestamps, bool check, bool allTimes) {
  if (IsDriveRoot(name)) return 0;
  return SetFileTimestamps(XL(name), timestamps, check, allTimes, false);
}

bool IsReparsePointXL(const QString& path) { return IsReparsePoint(XL(path)); }

int CreateJunctionXL(const QString& linkDir, const QString& target) { return CreateJunction(XL(linkDir), XL(target)); }

void CopyFileCheckedXL(const QString& source, const QString& dest, int attr, int bufSize) {
  CopyFileChecked(XL(source), XL(dest), attr, bufSize);
}

int CopyFileAclXL(const QString& source, const QString& dest) { return CopyFileAcl(XL(source), XL(dest)); }

int CopyAlternateStreamsXL(const QString& source, const QString& dest) {
  return CopyAlternateStreams(XL(source), XL(dest));
}

int DeleteFilesOlderXL(const QString& dir, const QString& mask, TDateTime date) {
  return DeleteFilesOlder(XL(dir), mask, date);
}

bool CheckDirectoryXL(const QString& dir, int& errorCode) {
  if (!DirectoryExistsXL(dir, true)) {
    errorCode = ERROR_PATH_NOT_FOUND;
    return false;
  }
  return CheckDirectory(XL(dir), errorCode);
}

int FindFirstXL(const QString& path, int attr, TSearchRec& searchRec) { return FindFirst(XL(path), attr, searchRec); }
