#pragma once
// A zip archive of a backup run (one for the run, per root folder or per
// folder). It is written under a work name beside its final name (the final
// name with ".tmp" before its extension), and takes the final name, in place
// of an older archive of that name, only once it is complete and verified.
// Source files that the task deletes after the backup, and archive bits that
// it resets, wait for that moment: they go only when the archive holding the
// files is in place, and never when it fails. An older archive that holds a
// file the new one lacks is kept under another name. Main thread only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/file_info.h"
#include "platform/file_attributes.h"

class TBackupForm;
class TDestFiles;
class TRunLog;
class TZipWrite;
struct TTaskSettings;

// What an archive takes of its run. Form gives the log, the preferences, the
// copy supervision, the progress view and the workers' priority; ErrCount is
// the run's error counter. The references must outlive the archive.
struct TArchiveRun {
  TBackupForm& Form;
  const TTaskSettings& Task;
  TDestFiles& DestFiles;
  int64_t& ErrCount;
  QString Password;  // the run's encryption password; empty for none
  int KeyMode = 1;   // its AES key length: 1 (128 bits) or 3 (256 bits)
  QString WorkDir;   // the run's work folder
};

class TBackupArchive {
 public:
  // Starts the work file for FinalName with the run's password, key length,
  // part size, name hiding and progress; entries are named below BaseDir.
  // Raises EZipError when the work file cannot be created.
  TBackupArchive(const TArchiveRun& run, const QString& finalName, const QString& baseDir);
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
  // when the destination is full, else the engine's code word (a warning
  // when the file changed while it was read: added as read); ErrMsg the
  // detail of a failure, Ratio the compression per mille or -1. When the task
  // resets archive bits, the bit of SourceName as it was before the add is
  // reset once the archive is in place, unless the file changed while read.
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
  // replaced. When the new archive takes only files with the archive bit, or
  // a file failed while it was written, an older archive holding a file that
  // the new one lacks is kept: as security copy, or under the first free
  // numbered name when security copies are off or their one name is taken;
  // when it cannot move, the new archive is discarded. So is an older archive
  // of which a new archive of every file lacks more than half the files, and
  // that is an error. Errors are logged;
  // > 0 counts as an error, < 0 as a warning, 0 success. Then the archive
  // bits noted are reset and the sources noted go to the trash.
  int PutInPlace(bool rotate);
  // For an older archive of the final name that lies elsewhere (on a
  // server): true when the rule of PutInPlace keeps it beside the new one.
  // Names are its file names, null when they could not be read; the loss of
  // more than half of them is logged, naming Shown, and counted as an error.
  bool KeepsOlder(const QStringList* names, const QString& shown);
  // The stem of the numbered name under which an older archive is kept ("bak").
  QString KeptStem() const;

 private:
  struct TPendingMark {
    QString Name;
    uint32_t Attr = 0;
    int Code = 0;  // reading the mark failed
    TArchiveMark Mark;
  };

  // The file entries of the older archive of the final name, and of them
  // those the new one lacks; Unknown when it cannot be read.
  struct TOlderFiles {
    int Files = 0;
    int Lacking = 0;
    bool Unknown = false;
  };
  TOlderFiles CompareOlder() const;
  TOlderFiles CompareNames(const QStringList& olderNames) const;
  // Whether the older archive stays beside the new one; logs and counts the
  // loss of more than half of its files.
  bool Keeps(const TOlderFiles& older, const QString& shown);
  int KeepOlder(bool rotate);
  void ResetArchiveBits();
  void DeleteSources();

  TArchiveRun run_;
  QString final_, work_;
  std::unique_ptr<TZipWrite> zip_;
  int files_ = 0;
  int segments_ = 0;
  int64_t errorsAtStart_ = 0;
  QStringList sources_, folders_;
  std::vector<TPendingMark> marks_;
};

// The work name of an archive: ".tmp" before the extension of FinalName.
QString ArchiveWorkName(const QString& finalName);
// Moves SourceName to the trash after a backup and logs the outcome in Log;
// a missing trash leaves the file where it is. False on failure (counted in
// ErrCount).
bool TrashSourceFile(TRunLog& log, int64_t& errCount, const QString& sourceName);
