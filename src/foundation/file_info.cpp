#include "foundation/file_info.h"

#include <sys/stat.h>

#include <QIODevice>

#include "foundation/file_attribute_data.h"
#include "foundation/path_utils.h"
#include "platform/file_attributes.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

void SearchRecToFileInfo(const TSearchRec& sr, TFileInfo& info) {
  info.Name = sr.Name;
  info.Attr = uint32_t(sr.Attr);
  info.Size = sr.Size;
  info.CreationTime = FileTimeToLocalDateTimeDef(sr.FindData.ftCreationTime);
  FileTimeToLocalDateTime(sr.FindData.ftLastWriteTime, info.DateTime);
  info.FileTime = sr.FindData.ftLastWriteTime;
  info.Res = sr.FindData.dwReserved0;
}

bool GetFileInfo(const QString& path, TFileInfo& info, bool includeDirs) {
  info = TFileInfo{};
  info.CreationTime = info.DateTime = Now();
  info.FileTime = NowFileTime();
  info.Attr = 0xFFFFFFFF;
  TSearchRec sr;
  bool found = FindPathEntry(path, faAnyFile, sr) == 0 && (includeDirs || !(sr.Attr & faDirectory));
  if (found) SearchRecToFileInfo(sr, info);
  FindClose(sr);
  return found;
}

bool GetFileInfoEx(const QString& path, int64_t& size, FILETIME& fileTime, uint32_t& attr, uint32_t& reparseTag,
                   bool includeDirs) {
  TFileInfo info;
  bool found = GetFileInfo(path, info, includeDirs);
  size = info.Size;
  fileTime = info.FileTime;
  attr = info.Attr;
  reparseTag = info.Res;
  return found;
}

bool IsDirectory(const QString& path) {
  int attr = FileGetAttr(path, false);
  return attr != -1 && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathNotFound(const QString& path) {
  struct stat st;
  int code = StatPath(path, st, false);
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

void ClearFileStreamData(TFileStreamData& streamData) {
  streamData.FileStream.reset();
  streamData.BufferSize = 0;
}

void ClearFileData(TFileData& data) {
  data.FileName.clear();
  data.FullPath.clear();
  data.FileSize = 0;
  data.FileAttr = FILE_ATTRIBUTE_ARCHIVE;
  ClearTimestamps(data.TimeStamps);
  ClearFileStreamData(data.StreamData);
}

bool GetFileData(const QString& path, TFileData& data) {
  ClearFileData(data);
  data.FileName = ExtractFileName(path);
  TSearchRec sr;
  if (FindPathEntry(path, faAnyFile, sr) != 0) return false;
  AttributeDataToTimestamps(sr.FindData, data.TimeStamps);
  data.FileSize = sr.Size;
  data.FileAttr = uint32_t(sr.Attr);
  FindClose(sr);
  return true;
}
