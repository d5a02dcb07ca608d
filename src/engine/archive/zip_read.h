#pragma once
// TZipRead: reads the central directory of an existing zip archive (also a
// split one, through its last file, or one with Zip64 records) into the entry
// list, and extracts entries to files or streams or compares them with files.
// Every method runs on the main thread; extraction and comparison run in an
// entry worker while the reader pumps the run host. Failures raise EZipError
// with the zip operation bits in its code.
//   create; set OnProgress, OnTimeout, OnReadDirStatus; ReadDirectory; then
//   any number of extractions and comparisons, one at a time; Cancel from an
//   event handled while one of them waits.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/archive/zip_archive.h"
#include "engine/formats/archive_info.h"

// Called per central record with its index and list name.
using TGetNumStrProc = std::function<void(int value, const QString& s)>;
using TDirStat = std::function<void(int n, const QString& s)>;

// Sets the last-write time Entry stores on Path: the extended timestamp's
// exact time when it has one, else its DOS time. 0 or a Windows code.
int SetZipEntryTime(const QString& path, const TPkHeader& entry, bool followLink = true);

class TZipRead : public TZip {
 public:
  // Opens ZipName for reading; the directory is not read yet. Raises
  // EZipError "Error opening ..." (258) with the stream's message.
  TZipRead(const QString& zipName, const QByteArray& password, int aKeyMode = 0, int aBufSize = 0);
  ~TZipRead() override;

  void SetOnReadDirStatus(TGetNumStrProc handler) { FOnReadDirStatus = std::move(handler); }
  // Files extracted into new names are named without waiting for the disk;
  // the caller brings them there with FlushDeferredCommits (deferred_flush.h).
  void SetDeferredFlush(bool defer) { FDeferredFlush = defer; }
  // Offset of the central directory in the part where it starts.
  int64_t DirectoryOffset() const { return bod; }
  const TZipEntryList& Directory() const { return FileList; }

  // Reads the closing records and the central directory into the entry list,
  // replacing what an earlier call read; the end record is also found
  // behind an archive comment. List names use "/" separators; hidden names
  // are decrypted when the password is known, else they keep their
  // placeholders. Entries of any method are listed (extraction refuses the
  // ones it cannot read). Raises EZipError "Error reading from ..." with
  // 256 + 4 (read), 11 (hidden names that do not decrypt: raised after all
  // records, which stay listed), 32 (signature), 36 (part missing) or 40
  // (directory does not meet the end record). Records read before another
  // error stay in the list.
  void ReadDirectory(const TDirStat& callback = {});

  // The list name of entry Index; empty out of range.
  QString Filename(int index) const;
  // Flag bit 0 of entry Index; false out of range.
  bool IsEncrypted(int index) const;

  // Writes the entry's data to DestFilename, then gives it the entry's time
  // (local DOS time) and attributes (without the archive bit when
  // ResetArchiveBit). An existing file is replaced only once the new data is
  // complete, so a wrong password or damaged data leaves it as it was; a new
  // file that fails part way stays. Raises EZipError "Error reading from
  // ..." with 256 + 1, 4 (also a CRC mismatch), 11, 34 (a method or an
  // encryption that is not supported, named in SysErrorMsg; before anything
  // is written), 36, 128 (cancelled or timed out) or another worker number;
  // "Error setting timestamps of ..." (527) and "Error setting attributes of
  // ..." (518) after the data.
  void ExtractToFile(const TPkHeader& pkHeader, const QString& destFilename, bool resetArchiveBit);
  // As above; 260 for an index out of range, 267 for an AES entry of an
  // archive without password.
  void ExtractToFile(int index, const QString& destFilename, bool resetArchiveBit);
  // Extracts entry Index under TargetDir at its list name: a folder entry
  // becomes a folder (23 when it cannot be made), a file gets its folders and
  // is extracted as ExtractToFile does; "." components are dropped. A name
  // that would leave TargetDir (absolute, a ".." component, an empty
  // component, a NUL) raises 289 ("Could not extract file") before anything
  // is written.
  void ExtractToFolder(int index, const QString& targetDir, bool resetArchiveBit);

  // Extracts an unencrypted entry into SDest at its position, then sets SDest
  // to 0. False for an index (or name) not in the list; raises EZipError
  // "Error extracting from ..." with 256 + number (11 for an encrypted entry).
  bool ExtractToStream(int index, TStream& sDest);
  // The first entry of that name, compared without regard to case.
  bool ExtractToStream(const QString& filename, TStream& sDest);

  // Compares the entry with RefFilename. Raises EZipError "Error comparing
  // file from ... to ..." with 256 + 14 (missing), 1 (not opened), 21 (other
  // size), 30 (other content) or a read number.
  void CompareToFile(const TPkHeader& pkHeader, const QString& refFilename);
  // Nothing for an index out of range; 267 as for ExtractToFile.
  void CompareToFile(int index, const QString& destFilename);

  // A worker of its own for entry Index, not started, that does what
  // ExtractToFile does (and ends with its numbers: 527 and 518 are
  // warnings). It reads the archive through a descriptor of its own and
  // decrypts with an encryption of its own, so that several run at once,
  // beside each other and this reader, which may be gone before they end.
  // Null for an entry whose data runs on into a later part: ExtractToFile
  // extracts that one. Raises EZipError as ExtractToFile does for what is
  // found before the data (260, 267, 34, 36).
  std::unique_ptr<TCopyThread> ExtractWorker(int index, const QString& destFilename, bool resetArchiveBit);
  // The same for CompareToFile, comparing the entry with RefFilename; the
  // worker ends with CompareToFile's numbers.
  std::unique_ptr<TCopyThread> CompareWorker(int index, const QString& refFilename);

  // Cancels a running worker (it ends with 128); a paused one stays paused.
  void Cancel();
  void ClearFileList() { FileList.Clear(); }

 private:
  using TMakeWorker = std::function<std::unique_ptr<TCopyThread>(TStream& data, const TZipFileInfo& info)>;
  // Where an entry's data is read from.
  struct TEntryData {
    bool Own = false;  // through a descriptor of its own (OwnPart), never gathered
    bool Ready = false;  // found and checked
    std::shared_ptr<TStream> Part;  // the part where the data starts (or ends, when gathered)
    std::unique_ptr<TStream> OwnPart;
    std::unique_ptr<TStream> Gathered;
    TZipFileInfo Info;  // the local header
  };
  // Reads the entry's local header from its part and gathers data that runs
  // into later parts (not for an own view: Ready then stays false), leaving
  // the stream at the data. Returns 0 or an error number; ErrText receives
  // the failure's text.
  int LocateEntry(const TPkHeader& entry, bool useKey, TEntryData& data, QString& errText);
  // LocateEntry, then runs the worker MakeWorker builds over the data.
  int RunEntry(const TPkHeader& entry, bool useKey, const TMakeWorker& makeWorker, QString& errText);
  // Entry Index's data through a descriptor of its own with its local header,
  // and an encryption of its own for an encrypted entry; null when it runs
  // on into a later part. Raises EZipError.
  std::unique_ptr<TStream> OwnEntryData(int index, TZipFileInfo& info, std::shared_ptr<TEncryption>& crypt);
  // Gathers Length bytes from Part's position and the parts behind it.
  // Segment ends as the part where the data ends.
  int GatherEntry(int& segment, std::shared_ptr<TStream>& part, const TZipFileInfo& info,
                  std::unique_ptr<TStream>& gathered, QString& errText);
  // True when the span from an entry's local header at (Segment, Offset) to
  // the end of its data at (EndSegment, End) holds another entry's start.
  bool OverlapsAnother(int segment, int64_t offset, int endSegment, int64_t end) const;
  // The encrypted-name field of the entry's local header; false when it has
  // none or cannot be read.
  bool LocalHiddenField(const TPkHeader& entry, QByteArray& field);
  // Decrypts an encrypted-name field with the key length KeyMode (the
  // entry's AES strength), or, for 0, with whichever length works.
  bool DecryptHiddenName(const QByteArray& field, int keyMode, QByteArray& name);
  [[noreturn]] void RaiseRead(int number, const QString& sysErrMsg = QString()) const;
  // An AES entry of an archive opened without password.
  bool NeedsPassword(const TPkHeader& entry) const;

  TGetNumStrProc FOnReadDirStatus;
  bool FDeferredFlush = false;
  int64_t bod = 0;
  // Where each listed entry's local header starts (part, offset), sorted.
  std::vector<std::pair<int, int64_t>> FStarts;
};

// The path below a target folder of a list name, with "/" separators,
// without "." components and without a trailing "/" (empty for "./"); false
// for an absolute name, an empty name or component, a ".." component, or a
// NUL character.
bool SafeZipEntryPath(const QString& name, QString& path);
