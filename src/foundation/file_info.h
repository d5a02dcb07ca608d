#pragma once
// Records describing folder entries (TFileInfo) and files to process (TFileData),
// filled from the folder listing. No function raises; all are thread-safe.
#include <QString>
#include <cstdint>
#include <memory>

#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "platform/file_find.h"

class QIODevice;

struct TFileInfo {
  QString Name;                // without folder
  TDateTime CreationTime = 0;  // local
  TDateTime DateTime = 0;      // last write, local
  FILETIME FileTime;           // last write, UTC
  int64_t Size = 0;
  uint32_t Attr = 0;
  uint32_t Res = 0;  // reparse tag of a link
};

// A stream over the file's data that travels with it (shared, counted).
struct TFileStreamData {
  std::shared_ptr<QIODevice> FileStream;
  uint32_t BufferSize = 0;
};

struct TFileData {
  QString FileName;
  QString FullPath;  // left to the caller
  TFileStreamData StreamData;
  int64_t FileSize = 0;
  uint32_t FileAttr = FILE_ATTRIBUTE_ARCHIVE;
  TFileTimestamps TimeStamps;
};

void SearchRecToFileInfo(const TSearchRec& sr, TFileInfo& info);
// The entry Path (a pattern lists its first match). Without a match, or for a folder
// when IncludeDirs is false, the result is false and Info holds the defaults: times of
// now, Attr 0xFFFFFFFF.
bool GetFileInfo(const QString& path, TFileInfo& info, bool includeDirs);
// GetFileInfo with four values copied out (the defaults when nothing is found).
bool GetFileInfoEx(const QString& path, int64_t& size, FILETIME& fileTime, uint32_t& attr, uint32_t& reparseTag,
                   bool includeDirs);
// The entry itself (links not followed) has the folder bit: a link to a folder counts.
bool IsDirectory(const QString& path);
// True only when Path or a folder on the way does not exist; false for other failures.
bool PathNotFound(const QString& path);
void ClearFileStreamData(TFileStreamData& streamData);
void ClearFileData(TFileData& data);
// FileName is set from Path even when nothing is found; folders count.
bool GetFileData(const QString& path, TFileData& data);
