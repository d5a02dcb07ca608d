#pragma once
// A zip archive of a backup run (one for the run, per root folder or per
// folder). It is written under a work name beside its final name (the final
// name with ".tmp" before its extension), and takes the final name, in place
// of an older archive of that name, only once it is complete and verified.
// Source files that the task deletes after the backup wait for that moment:
// they go to the trash only when the archive holding them is in place, and
// never when it fails. Main thread only.
#include <QString>
#include <QStringList>
#include <memory>

#include "foundation/file_info.h"

class TBackupRun;
class TZipWrite;

class TBackupArchive {
 public:
  // Starts the work file for FinalName with the run's password, key length,
  // part size, name hiding and progress; entries are named below BaseDir.
  // Raises EZipError when the work file cannot be created.
  TBackupArchive(TBackupRun& run, const QString& finalName, const QString& baseDir);
  // An archive never put in place leaves no work file behind.
  ~TBackupArchive();
  TBackupArchive(const TBackupArchive&) = delete;
  TBackupArchive& operator=(const TBackupArchive&) = delete;

  TZipWrite& Writer() { return *zip_; }
  const QString& FinalName() const { return final_; }
  const QString& WorkName() const { return work_; }
  // The file entries added so far.
  int Files() const { return files_; }
  // A full destination or a broken part ended the archive: it is not completed.
  bool Failed = false;

  // A folder entry; false after a failure (logged as the caller says with ErrMsg).
  bool AddDir(const QString& dir, QString& errMsg);
  // Adds SourceName, read from ReadName (a snapshot's copy). 2 when added, 3
  // when the destination is full, else the engine's code word; ErrMsg the
  // detail of a failure, Ratio the compression per mille or -1.
  int AddFile(const QString& readName, const QString& sourceName, const TFileData& data, bool compress, int& ratio,
              QString& errMsg);
  // Drops the last entry when it is a folder entry; its name or empty.
  QString RemoveLastDir();
  // The source is deleted once the archive is in place.
  void DeleteSourceLater(const QString& sourceName) { sources_ << sourceName; }
  // The same for a source folder that is removed when it is empty then.
  void RemoveFolderLater(const QString& dir) { folders_ << dir; }

  // Writes the central directory and, with Verify, checks every entry. 0 or
  // the zip error code, with its message and detail.
  int Complete(bool verify, QString& text, QString& detail);
  int Segments() const { return segments_; }
  // Removes the work file with its parts (also an unfinished one).
  void Discard();
  // Gives the completed work file the final name. The older archive of that
  // name goes first: with Rotate it becomes a security copy, else it is
  // deleted with all its parts. Errors are logged; > 0 counts as an error,
  // < 0 as a warning, 0 success. The sources noted go to the trash afterwards.
  int PutInPlace(bool rotate);

 private:
  void DeleteSources();

  TBackupRun& run_;
  QString final_, work_;
  std::unique_ptr<TZipWrite> zip_;
  int files_ = 0;
  int segments_ = 0;
  QStringList sources_, folders_;
};

// The work name of an archive: ".tmp" before the extension of FinalName.
QString ArchiveWorkName(const QString& finalName);
// Moves SourceName to the trash after a backup and logs the outcome; a
// missing trash leaves the file where it is. False on failure (counted).
bool TrashSourceFile(TBackupRun& run, const QString& sourceName);
