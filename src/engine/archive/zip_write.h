#pragma once
// TZipWrite: writes a new zip archive one entry at a time: folders, files
// and streams, optionally in parts of a fixed size (X.z01, X.z02, ... and the
// last file X.zip), with AES and hidden names. Each entry's local header is
// written first and patched after its data; entry workers compress and
// encrypt while the calling thread waits, pumping the run host.
//
// Calling order: create; set TempDir, EncryptNames and the events; add
// entries; WriteDirectory; optionally Verify; destroy. Main thread only;
// Cancel, Suspend and Resume come re-entrantly from the pump while an add or
// Verify waits. Failures raise EZipError (zip_archive.h).
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "engine/archive/zip_archive.h"
#include "foundation/file_info.h"
#include "platform/replace_file.h"

class TZipWriteThread;

class Prompter;

class TZipWrite : public TZip {
 public:
  // Starts ZipName beside a file of that name, which it replaces only when
  // WriteDirectory completes the archive; the full parts of a split archive
  // wait beside their names too (each keeps a descriptor open) and take
  // them just before the last file does. Entry names are taken
  // relative to BasicDirectory. AMaxSize > 0 writes parts of that many bytes
  // and starts the first with the split marker. An empty password writes
  // plain entries; AKeyMode 1-3 picks the AES key length, anything else
  // picks it by the password. ABufSize <= 0 gives 512 KiB.
  // Raises EZipError 257 when the file cannot be created.
  TZipWrite(const QString& zipName, const QString& basicDirectory, int64_t aMaxSize, const QByteArray& password,
            int aKeyMode = 0, int aBufSize = 0);
  TZipWrite(const QString& zipName, const QString& basicDirectory, const QByteArray& password, int aKeyMode = 0,
            int aBufSize = 0);
  ~TZipWrite() override;

  int64_t MaxSize() const { return fMaxSize; }
  const TZipEntryList& Directory() const { return FileList; }
  // Hidden names need a password: without one the setting stays off.
  bool EncryptNames() const { return FEncNames; }
  void SetEncryptNames(bool value) { FEncNames = value && FEncrypt; }
  // Replaces OnProgress during Verify (which clears OnProgress for good).
  void SetOnVerifyProgress(TFileProgressEvent handler) { FOnVerifyProgress = std::move(handler); }
  // Asked at a part change when the target's free space is not above the
  // part size whether to stop (the add then fails with 263); null: nobody is
  // asked and the write goes on.
  void SetQuestions(Prompter* questions) { FQuestions = questions; }
  // The archive cannot be completed: a part change failed, or an entry that
  // had already filled earlier parts failed. Every later add and
  // WriteDirectory raise; delete the archive with its NumberOfSegments parts.
  bool Broken() const { return FBroken; }
  // The file of the last entry added changed while it was read: the entry
  // holds the data as it was read.
  bool LastEntryChanged() const { return FLastEntryChanged; }
  // The permission bits the archive takes when it is complete: the
  // narrowest of its members' (bits for their owner), at most 0600 when one
  // of them is not readable by everyone or unknown; 0600 without members.
  unsigned ArchiveMode() const { return FAnyMember ? FMemberModes : 0600; }
  // The permission bits the following members may count with: 0700 for
  // files that not everyone may reach through their folders.
  void SetMemberMask(unsigned mask) { FMemberMask = mask; }

  // A folder entry for DirName, named relative to the base folder with a
  // trailing "/". Nothing happens unless DirName is an existing folder below
  // the base folder. Raises EZipError 261, 263 or 287.
  void AddDir(const QString& dirName);
  // Drops the last entry when it is a folder entry (cutting the file back)
  // and returns its name; otherwise returns an empty text.
  QString RemLastDir();

  // Adds the file SourceName. Without FileName the entry is named by
  // SourceName relative to the base folder. Ratio receives the compressed
  // size per mille of the file's size, or -1 when nothing was gained, the
  // file was stored or is empty. Without FileData the file's data is read
  // first (270 when it does not exist, 260 when it cannot be read).
  // With a password the data is always deflated. Raises EZipError with
  // 256 + the error number; the archive stays usable unless Broken().
  void AddFile(const QString& sourceName, bool aCompress);
  void AddFile(const QString& sourceName, int& aRatio, bool aCompress);
  void AddFile(const QString& sourceName, const QString& fileName, bool aCompress);
  void AddFile(const QString& sourceName, const QString& fileName, int& aRatio, bool aCompress);
  void AddFile(const QString& sourceName, const TFileData& fileData, bool aCompress);
  void AddFile(const QString& sourceName, const QString& fileName, const TFileData& fileData, int& aRatio,
               bool aCompress);
  // Reads the data from SourceName (a snapshot's copy, say) and names the
  // entry by FilePath relative to the base folder.
  void AddFileFrom(const QString& sourceName, const QString& filePath, const TFileData& fileData, int& aRatio,
                   bool aCompress);
  // Adds the files (not folders) of Directory that match the masks of
  // Filter (separated by ";"; the list ends at the first empty mask), each
  // as SubDir/name, compressed; Count grows per file added. A file that
  // fails is skipped and its error text goes to ErrList (when given).
  void AddFiles(const QString& directory, const QString& filter, const QString& subDir, int& count,
                QStringList* errList);
  // Adds the rest of ASource as the entry AName (named like a file, never
  // hidden; time now, never encrypted, no part check). The stream is given up: the worker
  // frees it. Raises EZipError with 256 + the error number.
  void AddStream(std::unique_ptr<TStream> aSource, const QString& aName, bool aCompress);

  // Writes the central directory and the end records, then closes the last
  // file, so that a write lost on close is reported too, and puts it in
  // place. Raises EZipError 261 (263 when the disk is full).
  void WriteDirectory();
  // Re-reads every entry and checks its CRC or authentication code; raises
  // EZipError with the verify worker's code word (268 for bad data).
  void Verify();
  // Deletes the parts and the last file (294 on failure) or renames them to
  // NewName's names (295); both close the archive first. Parts and a last
  // file not yet in place are dropped, leaving an older archive as it was.
  void DeleteZipFile();
  void RenameZipFile(const QString& newName);

  // Stops the running worker; every later wait returns 128. A part copy in
  // progress ends first.
  void Cancel();
  void Suspend();
  void Resume();

  // Closes the full part, sets it aside for the next part name and opens a
  // new last file. 0 (also without parts), 7 when the target is short of space
  // and OnFullDisk said stop, 31 when the part cannot be renamed or the new
  // file not created. On failure no file is open and the archive is broken.
  int NewSegment();
  // True when a record of ASpace bytes does not fit into the current part.
  bool CheckSegment(int64_t aSpace);

 private:
  struct TNewEntry;
  struct TLastFile {
    std::unique_ptr<TReplaceFile> file;
    std::shared_ptr<TZipStream> stream;
  };

  TZipWrite(const QString& zipName, const QString& basicDirectory, int64_t aMaxSize, const QByteArray& password,
            int aKeyMode, int aBufSize, TLastFile lastFile);
  // A new private last file for ZipName; Code receives a Windows code.
  static TLastFile StartLastFile(const QString& zipName, int& code);
  static QString ExceptionText(const std::exception& e);
  // errDiskFull for a full disk, else errWrite.
  static int WriteErrorNumber(const std::exception& e);
  // Memory, or above 50 MiB of entry Size a private "zip.tmp" in TempDir
  // (deleted with the stream); 0 or 1 with Text.
  int CreateStagingStream(int64_t size, std::unique_ptr<TStream>& stream, QString& text);
  // Raises EZipError(Message, Code) once the archive is broken or closed.
  void CheckUsable(const char* message, int code);
  // Name field, hidden name and flags from Name.
  void NameEntry(TNewEntry& entry, const QString& name, bool hide);
  // Starts a new part first when CheckPart and the header does not fit,
  // then writes the header; 0, 5, 7 or 31 with Text.
  int PlaceHeader(TNewEntry& entry, bool checkPart, QString& text);
  // A file entry's data through a write worker, written into the archive or
  // staged and copied into the parts; 0 or an error number with Text.
  // Stage: compression is on; Deflate: what the worker does to the data.
  int WriteFileData(const QString& sourceName, TNewEntry& entry, int64_t size, bool stage, bool deflate,
                    QString& text);
  // Waits for the worker and takes its CRC and sizes; 128 once cancelled,
  // else the low byte of its code.
  int RunWriteWorker(TZipWriteThread& worker, TNewEntry& entry, QString& text);
  // Copies Size bytes of Data into the current part and the parts after it.
  int CopyIntoParts(TStream& data, int64_t size, QString& text);
  int StartNextPart(QString& text);
  // CRC and sizes into the entry's local header; 0 or 5.
  int PatchLocalHeader(const TNewEntry& entry, QString& text);
  // Takes back a failed entry (or marks the archive broken when it cannot)
  // and raises EZipError(Message, 256 + Code, Text).
  [[noreturn]] void FailEntry(const char* message, const TNewEntry& entry, int code, const QString& text);
  // The verify worker's code word for one entry; 0 when it is sound.
  int VerifyEntry(const TPkHeader& entry, QString& text);
  // Reopens the last file for reading once WriteDirectory has closed it.
  bool OpenLastFile(QString& text);

  TFileProgressEvent FOnVerifyProgress;
  Prompter* FQuestions = nullptr;
  bool FCanceled = false;
  int64_t fMaxSize = 0;
  bool FBroken = false;
  bool FClosed = false;  // directory written, or deleted or renamed
  // The last file until it is put in place.
  std::unique_ptr<TReplaceFile> FLastFile;
  // The full parts, in order; the first FPartsInPlace have taken their names.
  std::vector<std::unique_ptr<TReplaceFile>> FParts;
  size_t FPartsInPlace = 0;
  unsigned FMemberModes = 0777;  // see ArchiveMode
  bool FAnyMember = false;
  unsigned FMemberMask = 0777;
  bool FLastEntryChanged = false;
};
