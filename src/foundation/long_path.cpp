#include "foundation/long_path.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/directory_walk.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_attribute_data.h"
#include "foundation/file_copy.h"
#include "foundation/file_ops.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/reparse_points.h"
#include "platform/file_attributes.h"
#include "platform/name_codec.h"
#include "platform/network_share.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

// Name with a share name replaced by the folder where its share is mounted.
// False, with the last error 53, for a share that is not mounted: a share
// name never stands for a local path.
bool Local(const QString& name, QString& local) {
  local = ExtendedLengthPath(name);
  if (!IsNetworkName(local)) return true;
  SetLastWinError(ERROR_BAD_NETPATH);
  return false;
}

}  // namespace

QString ExtendedLengthPath(const QString& path) {
  if (!IsNetworkName(path)) return path;
  const QString local = ResolveNetworkPath(path);
  return local.isEmpty() ? path : local;
}

bool ForceDirectoriesXL(const QString& dir) {
  QString p;
  return Local(dir, p) && ForceDirectories(p);
}

bool ForceDirectoriesXL(const QString& dir, unsigned mode, unsigned parentMode, TLinkAtFolder links) {
  QString p;
  return Local(dir, p) && ForceDirectories(p, mode, parentMode, links);
}

int RemoveDirectoryXL(const QString& dir) {
  QString p;
  if (!Local(dir, p)) return ERROR_BAD_NETPATH;
  int code = RemoveDirectoryPath(p);
  SetLastWinError(code);
  return code;
}

int DeleteDirectoryXL(const QString& dir, bool clearReadOnly) {
  QString p;
  if (!Local(dir, p)) return ERROR_BAD_NETPATH;
  if (clearReadOnly)
    if (int c = ChangeFileAttrXL(p, faReadOnly, true, false)) return c;
  return RemoveDirectoryXL(p);
}

bool DirectoryExistsXL(const QString& dir, bool followLink) {
  QString p;
  struct stat st;
  return Local(dir, p) && StatPath(p, st, followLink) == 0 && S_ISDIR(st.st_mode);
}

bool IsEmptyDirectoryXL(const QString& dir) {
  QString p;
  return Local(dir, p) && IsEmptyDirectory(p);
}

bool FileExistsXL(const QString& name, bool followLink) {
  QString p;
  struct stat st;
  return Local(name, p) && StatPath(p, st, followLink) == 0 && !S_ISDIR(st.st_mode);
}

bool PathNotFoundXL(const QString& path) {
  QString p;
  return !Local(path, p) || PathNotFound(p);
}

int DeleteFileXL(const QString& name, bool clearReadOnly) {
  QString p;
  if (!Local(name, p)) return ERROR_BAD_NETPATH;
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
  QString p;
  if (!Local(name, p)) return ERROR_BAD_NETPATH;
  return FileExistsXL(p, true) ? DeleteFileXL(p, clearReadOnly) : 0;
}

bool TryDeleteFileXL(const QString& name, bool clearReadOnly) { return DeleteFileXL(name, clearReadOnly) == 0; }

int RenameFileXL(const QString& oldName, const QString& newName) {
  QString from, to;
  if (!Local(oldName, from) || !Local(newName, to)) return ERROR_BAD_NETPATH;
  if (RenameNoReplace(EncodeFileName(from), EncodeFileName(to)) == 0) return 0;
  int code = errno == EEXIST ? ERROR_ALREADY_EXISTS : WinErrorFromErrno(errno);
  if (code == ERROR_NOT_SAME_DEVICE) code = MoveFileAcross(from, to);
  SetLastWinError(code);
  return code;
}

int RenameFileSetAttrXL(const QString& oldName, const QString& newName, int attr) {
  if (int c = RenameFileXL(oldName, newName)) return c;
  return -FileSetAttrXL(newName, attr, true);
}

bool GetFileInfoXL(const QString& name, TFileInfo& info) {
  QString p;
  return Local(name, p) && GetFileInfo(p, info, false);
}

bool FindFileDataXL(const QString& name, WIN32_FIND_DATA& findData) {
  QString p;
  return Local(name, p) && FindFileData(p, findData);
}

int GetAttributeDataXL(const QString& name, WIN32_FILE_ATTRIBUTE_DATA& data, bool followLink) {
  QString p;
  return Local(name, p) ? GetAttributeData(p, data, followLink) : int(ERROR_BAD_NETPATH);
}

int64_t FileSizeXL(const QString& name) {
  QString p;
  return Local(name, p) ? FileSizeFollow(p) : 0;
}

int FileGetAttrXL(const QString& name, bool followLink) {
  QString p;
  return Local(name, p) ? FileGetAttr(p, followLink) : -1;
}

int FileSetAttrXL(const QString& name, int attr, bool followLink) {
  QString p;
  return Local(name, p) ? FileSetAttr(p, attr & 0x31A7, followLink) : ERROR_BAD_NETPATH;
}

int ChangeFileAttrXL(const QString& name, int attr, bool clear, bool followLink) {
  QString p;
  return Local(name, p) ? ChangeFileAttr(p, attr, clear, followLink) : ERROR_BAD_NETPATH;
}

void GetFileWriteTimeXL(const QString& name, FILETIME& fileTime) {
  QString p;
  if (Local(name, p)) {
    GetFileWriteTime(p, fileTime);
  } else {
    fileTime = FILETIME{};
  }
}

TDateTime FileAgeXL(const QString& name, bool followLink) {
  QString p;
  return Local(name, p) ? FileAgeFollow(p, followLink) : TDateTime(0);
}

TDateTime FileAgeDefXL(const QString& name, TDateTime def) {
  QString p;
  TDateTime dt = Local(name, p) ? FileAgeFollow(p, false) : TDateTime(0);
  return dt == 0 ? def : dt;
}

int SetFileDosTimeXL(const QString& name, int dosTime, bool followLink) {
  QString p;
  return Local(name, p) ? SetFileDosTime(p, dosTime, followLink) : ERROR_BAD_NETPATH;
}

int SetFileLocalTimeXL(const QString& name, const FILETIME& localTime, bool followLink) {
  QString p;
  return Local(name, p) ? SetFileLocalTimeEx(p, localTime, followLink) : ERROR_BAD_NETPATH;
}

TDateTime DirectoryAgeXL(const QString& dir) {
  QString p;
  return Local(dir, p) ? DirectoryDateTime(p) : TDateTime(0);
}

void GetDirTimestampsXL(const QString& dir, bool followLink, TFileTimestamps& timestamps) {
  QString p;
  if (Local(dir, p)) {
    GetDirTimestamps(p, followLink, timestamps);
  } else {
    timestamps = TFileTimestamps();
  }
}

int SetFileTimestampsXL(const QString& name, const TFileTimestamps& timestamps, bool check, bool allTimes,
                        bool followLink) {
  QString p;
  return Local(name, p) ? SetFileTimestamps(p, timestamps, check, allTimes, followLink) : ERROR_BAD_NETPATH;
}

int SetTimestampsNoRootXL(const QString& name, const TFileTimestamps& timestamps, bool check, bool allTimes) {
  if (IsDriveRoot(name)) return 0;
  QString p;
  return Local(name, p) ? SetFileTimestamps(p, timestamps, check, allTimes, false) : ERROR_BAD_NETPATH;
}

bool IsReparsePointXL(const QString& path) {
  QString p;
  return Local(path, p) && IsReparsePoint(p);
}

int CreateJunctionXL(const QString& linkDir, const QString& target) {
  QString link, to;
  if (!Local(linkDir, link) || !Local(target, to)) return ERROR_BAD_NETPATH;
  return CreateJunction(link, to);
}

void CopyFileCheckedXL(const QString& source, const QString& dest, int attr, int bufSize) {
  QString from, to;
  if (!Local(source, from))
    throw ECopyError(TryFormat(QStringLiteral("Error opening \"%s\""), {DisplayFileName(source)}), ERROR_BAD_NETPATH);
  if (!Local(dest, to))
    throw ECopyError(TryFormat(QStringLiteral("Error creating \"%s\""), {DisplayFileName(dest)}), ERROR_BAD_NETPATH);
  CopyFileChecked(from, to, attr, bufSize);
}

int CopyFileAclXL(const QString& source, const QString& dest) {
  QString from, to;
  if (!Local(source, from) || !Local(dest, to)) return ERROR_BAD_NETPATH;
  return CopyFileAcl(from, to);
}

int CopyFolderAclXL(const QString& source, const QString& dest) {
  QString from, to;
  if (!Local(source, from) || !Local(dest, to)) return ERROR_BAD_NETPATH;
  return CopyFolderAcl(from, to);
}

int CopyAlternateStreamsXL(const QString& source, const QString& dest) {
  QString from, to;
  if (!Local(source, from) || !Local(dest, to)) return ERROR_BAD_NETPATH;
  return CopyAlternateStreams(from, to);
}

int DeleteFilesOlderXL(const QString& dir, const QString& mask, TDateTime date) {
  QString p;
  return Local(dir, p) ? DeleteFilesOlder(p, mask, date) : 0;
}

bool CheckDirectoryXL(const QString& dir, int& errorCode) {
  QString p;
  if (!Local(dir, p)) {
    errorCode = ERROR_BAD_NETPATH;
    return false;
  }
  if (!DirectoryExistsXL(p, true)) {
    errorCode = ERROR_PATH_NOT_FOUND;
    return false;
  }
  return CheckDirectory(p, errorCode);
}

int FindFirstXL(const QString& path, int attr, TSearchRec& searchRec) {
  QString p;
  return Local(path, p) ? FindFirst(p, attr, searchRec) : ERROR_BAD_NETPATH;
}
