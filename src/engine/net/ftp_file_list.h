#pragma once
// Listings of one server directory: local names (case-sensitive), each owning
// the entry as the server listed it.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/date_time.h"

class TFtpFileInfo {
 public:
  TFtpFileInfo(const QString& fileName, int64_t size, TDateTime modified, TDateTime modifiedGmt)
      : FFileName(fileName), FSize(size), FModifiedDate(modified), FModifiedDateGMT(modifiedGmt) {}

  QString FFileName;  // as the server listed it
  int64_t FSize;
  TDateTime FModifiedDate;  // local time
  TDateTime FModifiedDateGMT;  // UTC
  bool FPlainFile = true;  // false for a link or a special file
};

class TFtpInfoList {
 public:
  virtual ~TFtpInfoList() = default;

  int Count() const { return int(names_.size()); }
  const QString& Strings(int index) const { return names_[index]; }
  const TFtpFileInfo* Objects(int index) const { return infos_[size_t(index)].get(); }
  // -1 when Name is not in the list (exact case).
  int IndexOf(const QString& name) const { return int(names_.indexOf(name)); }
  void Add(const QString& name, std::unique_ptr<TFtpFileInfo> info);
  void Clear();

 private:
  QStringList names_;
  std::vector<std::unique_ptr<TFtpFileInfo>> infos_;
};

// The files (and links and other non-directories) of one directory.
class TFileList : public TFtpInfoList {};
// The sub-directories of one directory, without "." and "..".
class TDirectoryList : public TFtpInfoList {};
