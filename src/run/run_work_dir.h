#pragma once
// The private folder of one run for its work files ("VkTemp.zip",
// "VssBackupDoc.xml", the zip work file): a new folder with a unique name
// (mode 0700) inside the temporary folder in use (in this user's private
// folder there when others may write to it), so that parallel runs never
// share a work file and the files keep their names. Removed with its files
// when the object goes; held while it exists, so that the next run removes
// it when a killed run left it behind. While it exists, every name below it
// resolves through the folder made here (a confined tree): whoever may write
// the temporary folder cannot put anything else in its place. Main thread.
#include <QString>

#include "platform/path_at.h"

class TRunWorkDir {
 public:
  TRunWorkDir() = default;
  ~TRunWorkDir();
  TRunWorkDir(const TRunWorkDir&) = delete;
  TRunWorkDir& operator=(const TRunWorkDir&) = delete;

  // Creates the folder in Base (with trailing "/") and removes the folders
  // there that killed runs of this user left; a Windows code, 0 = success.
  int Create(const QString& base);
  // The folder with trailing "/"; empty before Create succeeded.
  const QString& Path() const { return path_; }
  // Path + Name.
  QString FileName(const QString& name) const { return path_ + name; }
  // Deletes the files in the folder and the folder itself; errors ignored.
  void Remove();

 private:
  QString path_;
  int held_ = -1;  // holds the folder while it is in use
  TConfinedTree tree_;
};
