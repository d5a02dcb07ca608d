/*
 * Reads zip archives, split or not: it builds the entry list from the central directory, then
 * extracts or compares single entries. ReadDirectory must come first, since it sets the segment
 * numbers, the list and the sorted entry starts that the later checks search. Each entry passes
 * through LocateEntry, which finds its data and joins data spread over parts. RunEntry then runs
 * one worker on the shared streams and waits for it, while ExtractWorker and CompareWorker return
 * workers that have their own descriptor and encryption. Failures mostly travel as numbers and
 * become an EZipError at the outer methods.
 */
#include "engine/archive/zip_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "engine/core/file_errors.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/split_archive.h"
#include "engine/formats/zip_directory_end.h"
#include "engine/formats/zip_names.h"
#include "engine/archive/zip_read_thread.h"
#include "engine/core/run_host.h"
#include "engine/temp_file_stream.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/win_errors.h"

namespace {
// Entries gathered from several parts go through memory up to this size.
constexpr int64_t kGatherMemoryLimit = 0x3200000;
const QString kZipTmp = QStringLiteral("zip.tmp");

// A descriptor of its own on an archive file, read at its own position:
// several workers read one archive at once, each through one of these.
class TPositionedStream : public THandleStream {
 public:
  explicit TPositionedStream(int fd) : THandleStream(fd) {}
  // Fills the whole count unless the file ends first. Duplicated descriptors share one file
  // offset, so pread with pos_ is what keeps parallel readers from disturbing each other.
  int64_t Read(void* buffer, int64_t count) override {
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size_t(count - done), off_t(pos_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // pos_ is left unchanged on failure, even when earlier rounds of the loop had already read
        // some bytes.
        lastErrno_ = errno;
        return -1;
      }
      if (n == 0) break;
      done += n;
    }
    pos_ += done;
    return done;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = pos_;
    if (origin == TSeekOrigin::soBeginning) {
      base = 0;
    } else if (origin == TSeekOrigin::soEnd) {
      struct stat st;
      if (::fstat(fd_, &st) != 0) return -1;
      base = st.st_size;
    }
    // A position before the start is refused and the old one kept; one past the end is accepted,
    // and reads there return 0.
    if (base + offset < 0) return -1;
    pos_ = base + offset;
    return pos_;
  }

 private:
  int64_t pos_ = 0;
};

// The data of the first extra field with Tag; false when there is none.
bool FindExtraField(const QByteArray& extra, uint16_t tag, QByteArray& data) {
  for (const TZipExtraField& f : ParseZipExtraFields(extra)) {
    if (f.Tag == tag) {
      data = f.Data;
      return true;
    }
  }
  return false;
}
}  // namespace

int SetZipEntryTime(const QString& path, const TPkHeader& entry, bool followLink) {
  // The DOS stamp serves only entries without a Unix time. The result is 0 or an error code that
  // callers turn into text.
  if (!entry.HasUnixTime) return SetFileDosTimeXL(path, int(entry.TimeStamp), followLink);
  TFileTimestamps times;
  times.LastWriteTime = UnixTimespecToFileTime(entry.UnixTime, 0);
  times.Valid = true;
  return SetFileTimestampsXL(path, times, false, false, followLink);
}

// Turns an entry name into a relative path that cannot climb out of the target folder. "./a/b/"
// gives "a/b", while "/a", "a//b" and "a/../b" are refused. "./" succeeds with an empty path, so
// callers must handle that case. The path is written only on success.
bool SafeZipEntryPath(const QString& name, QString& path) {
  QString rest = name;
  if (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  if (rest.isEmpty() || rest.startsWith(QLatin1Char('/')) || rest.contains(QChar(0))) return false;
  QStringList kept;
  for (const QString& part : rest.split(QLatin1Char('/'))) {
    // "./a.txt" is what archivers write for the folder they were started in.
    if (part == QLatin1String(".")) continue;
    if (part.isEmpty() || part == QLatin1String("..")) return false;
    kept.append(part);
  }
  path = kept.join(QLatin1Char('/'));
  return true;
}

// The try around the initializer list is needed to catch what the base constructor throws; the
// open failure leaves here as an EZipError.
TZipRead::TZipRead(const QString& zipName, const QByteArray& password, int aKeyMode, int aBufSize) try
    : TZip(zipName, password, aKeyMode, aBufSize, fmOpenRead) {
} catch (const EExtFileStreamError& e) {
  throw EZipError(TryFormat(QStringLiteral("Error opening \"%s\""), {zipName}), 258, e.Message());
}

TZipRead::~TZipRead() = default;

// Never returns. Callers rely on this and go on without a return of their own after a failed
// check.
void TZipRead::RaiseRead(int number, const QString& sysErrMsg) const {
  throw EZipError(TryFormat(QStringLiteral("Error reading from \"%s\""), {ZName}), sevError + number, sysErrMsg);
}

QString TZipRead::Filename(int index) const {
  return index >= 0 && index < FileList.Count() ? FileList.Name(index) : QString();
}

bool TZipRead::IsEncrypted(int index) const {
  return index >= 0 && index < FileList.Count() && (FileList.Header(index).GpFlag & zfEncrypted);
}

bool TZipRead::NeedsPassword(const TPkHeader& entry) const {
  // An entry we cannot read at all says why when it is extracted, never
  // "Decryption failed", which would ask for another password.
  return (entry.GpFlag & zfEncrypted) && !FEncrypt && ZipEntryUnsupported(entry).isEmpty();
}

void TZipRead::Cancel() {
  // ZipThread is set only while RunZipWorker waits, so a call at another time does nothing.
  // Workers handed out by ExtractWorker and CompareWorker are not reached.
  if (ZipThread && !ZipThread->Done()) ZipThread->CancelThread();
}

// Reading the directory

bool TZipRead::LocalHiddenField(const TPkHeader& entry, QByteArray& field) {
  // FNumSeg is 0 for an unsplit archive; the disk number in the record is then ignored.
  const int segment = FNumSeg == 0 ? FCurSeg : entry.Segment;
  if (segment < 0 || segment > FCurSeg || entry.Offset < 0) return false;
  try {
    // A stream of its own: the directory is being read from the archive's.
    TExtFileStream part(segment == FCurSeg ? ExtendedLengthPath(ZName) : GetZipSegmentName(ZName, segment),
                        fmOpenRead | fmShareDenyNone);
    TZipLocalHeader local;
    return part.Seek(entry.Offset, TSeekOrigin::soBeginning) == entry.Offset && ReadZipLocalRecord(part, local) &&
           FindExtraField(local.Extra, kZipEncNameTag, field);
  } catch (const EInOutError&) {
  } catch (const EStreamError&) {
  }
  // An unreadable part or header counts as having no hidden name: the entry keeps its stored name
  // and the directory goes on being read.
  return false;
}

bool TZipRead::DecryptHiddenName(const QByteArray& field, int keyMode, QByteArray& name) {
  // A mode named by the AES field is the only one tried, and it stays set in the shared encryption
  // afterwards.
  if (keyMode >= 1 && keyMode <= 3) {
    FEncryption->SetKeyMode(keyMode);
    return DecryptName(field, name);
  }
  // Without an AES field to name the key length, the one that decrypts the
  // previous names is tried first.
  const int current = FEncryption->GetKeyMode();
  if (DecryptName(field, name)) return true;
  // With mode 2 current the order is 2, 1, 3. The mode that succeeds stays set, so the next name
  // starts with it.
  for (int mode = 1; mode <= 3; ++mode) {
    if (mode == current) continue;
    FEncryption->SetKeyMode(mode);
    if (DecryptName(field, name)) return true;
  }
  FEncryption->SetKeyMode(current);
  return false;
}

void TZipRead::ReadDirectory(const TDirStat& callback) {
  TZipDirectoryEnd end;
  if (int number = ReadZipDirectoryEnd(*FStream, end)) RaiseRead(number);
  // Both take the number of the last disk: 0 for an unsplit archive, 2 for one of three parts.
  FNumSeg = FCurSeg = int(end.ThisDisk);
  // Cleared only after the end record was read, so a failure before this keeps the previous list.
  FileList.Clear();
  FStarts.clear();
  int segment = int(end.DirDisk);
  std::shared_ptr<TStream> part;
  // When the directory starts in the last file, part is FStream itself, and the loop below moves
  // the archive's own position.
  int error = OpenSegment(segment, part);
  bod = int64_t(end.DirOffset);
  if (error == 0 && (bod < 0 || part->Seek(bod, TSeekOrigin::soBeginning) != bod)) error = errRead;

  RunHost& host = RunHost::current();
  bool nameFailed = false;
  for (uint64_t i = 0; i < end.TotalEntries && error == 0; ++i) {
    // Pumping for each record lets other events run while the list is still only partly filled.
    host.pump();
    TZipCentralRecord record;
    try {
      // The directory may go on in the next part, but the switch happens only between records,
      // when the current part is used up.
      if (part->Position() >= part->Size()) {
        if ((error = NextSegment(segment, part))) break;
      }
      if ((error = ReadZipCentralRecord(*part, record))) break;
    } catch (const EStreamError&) {
      error = errRead;
      break;
    }
    std::unique_ptr<TPkHeader> header = PkHeaderFromCentral(record, nullptr, error);
    if (error) break;
    QByteArray field, hidden;
    // Some writers keep a folder's hidden name in its local header only.
    if (FEncrypt && (record.Flags & zfEncryptedName) &&
        (FindExtraField(record.Extra, kZipEncNameTag, field) || LocalHiddenField(*header, field))) {
      // A name that does not decrypt keeps its placeholder; the failure is
      // reported once all records are read.
      if (DecryptHiddenName(field, header->EncMode, hidden)) {
        header->FName = hidden;
        header->Assign(*header, header->Offset);  // a folder by its real name
      } else {
        nameFailed = true;
      }
    }
    const QString name = DecodeZipName(header->FName, header->GpFlag, header->Host, record.Extra);
    if (FOnReadDirStatus) FOnReadDirStatus(int(i), name);
    if (callback) callback(int(i), name);
    // The same segment rule as in LocateEntry; OverlapsAnother finds an entry's own start only if
    // the two agree.
    FStarts.emplace_back(FNumSeg == 0 ? FCurSeg : header->Segment, header->Offset);
    FileList.Add(name, std::move(header));
  }
  part.reset();
  // OverlapsAnother does binary searches, which need this order.
  std::sort(FStarts.begin(), FStarts.end());
  // A structural error takes precedence over a failed name. FileList keeps the entries read so far
  // when this raises, so after errDecrypt alone it is complete.
  if (error == 0 && nameFailed) error = errDecrypt;
  if (error) RaiseRead(error);
}

// Extraction and comparison

bool TZipRead::OverlapsAnother(int segment, int64_t offset, int endSegment, int64_t end) const {
  // The entry's own start is one of them; a second one at or after it, before
  // its data ends, means two entries share bytes (a zip bomb's trick).
  const auto first = std::lower_bound(FStarts.begin(), FStarts.end(), std::make_pair(segment, offset));
  // Counts the starts from the entry's own up to, but not including, its end. With starts 0, 100
  // and 250, an entry from 100 to 250 counts 1 and is fine; ending at 251 it counts 2. Two records
  // with the same start also count 2. Pairs compare by segment first, so this works across parts.
  const auto last = std::lower_bound(FStarts.begin(), FStarts.end(), std::make_pair(endSegment, end));
  return last - first > 1;
}

int TZipRead::GatherEntry(int& segment, std::shared_ptr<TStream>& part, const TZipFileInfo& info,
                          std::unique_ptr<TStream>& gathered, QString& errText) {
  try {
    // The limit is 50 MiB, and the larger of the packed and unpacked sizes decides; beyond it a
    // temporary file is used.
    if (std::max(info.CSize, info.USize) > kGatherMemoryLimit)
      gathered = std::make_unique<TTempFileStream>(fZipTmpDir, kZipTmp);
    else
      gathered = std::make_unique<TMemoryStream>();
  } catch (const std::exception& e) {
    errText = QString::fromLocal8Bit(e.what());
    return errCreate;
  }
  // The part stands just behind the local header, so everything left in it belongs to this entry.
  // The caller has made sure that the data does not end here.
  int64_t length = part->Size() - part->Position();
  if (int number = CopySegment(*part, *gathered, errText, SpeedLimit(), length)) return number;
  while (gathered->Size() < info.CSize) {
    if (int number = NextSegment(segment, part)) return number;
    // With CSize 1000, 300 bytes left in the first part and a second part of 500, the third gives
    // just 200. Stopping exactly there leaves part at the entry's end, which LocateEntry reads
    // back for its overlap check.
    length = std::min(info.CSize - gathered->Size(), part->Size());
    if (int number = CopySegment(*part, *gathered, errText, SpeedLimit(), length)) return number;
  }
  // The worker reads from the current position, so the gathered data must be rewound.
  gathered->SetPosition(0);
  return 0;
}

// Finds the entry's data and fills data.Info from the local header. Returns 0 or an error number.
// With data.Own set, 0 without Ready means that the data runs over several parts and cannot be
// read through one descriptor.
int TZipRead::LocateEntry(const TPkHeader& entry, bool useKey, TEntryData& data, QString& errText) {
  errText = ZipEntryUnsupported(entry);
  if (!errText.isEmpty()) return errFormat;
  if (entry.Offset < 0 || entry.CSize < 0 || entry.USize < 0) return errRead;
  // An unsplit archive holds everything in its own file.
  const int first = FNumSeg == 0 ? FCurSeg : entry.Segment;
  int segment = first;
  // A reference, so that GatherEntry's step to another part replaces data.Part itself, which keeps
  // the stream alive for the worker.
  std::shared_ptr<TStream>& part = data.Part;
  if (int number = OpenSegment(segment, part)) return number;
  if (data.Own) {
    // A view of its own, so that nothing here moves while other workers read.
    const auto* file = dynamic_cast<const THandleStream*>(part.get());
    // The duplicate stays open after data.Part is released, which happens as soon as OwnEntryData
    // returns.
    const int fd = file ? ::fcntl(file->Handle(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
      errText = SystemErrorText(unsigned(WinErrorFromErrno(errno)));
      return errRead;
    }
    data.OwnPart = std::make_unique<TPositionedStream>(fd);
  }
  TStream& stream = data.OwnPart ? *data.OwnPart : *part;
  TZipFileInfo& info = data.Info;
  if (stream.Seek(entry.Offset, TSeekOrigin::soBeginning) != entry.Offset || !ReadZipLocalHeader(stream, info))
    return errRead;
  // With this flag the zip format puts the checksum and sizes behind the data, so the local header
  // cannot be relied on for them and the directory's values are used.
  if (info.Flag & zfDataDescriptor) {
    info.Crc = entry.CRC;
    info.CSize = entry.CSize;
    info.USize = entry.USize;
  }
  // The check above covered the directory's sizes; these may come from the local header.
  if (info.CSize < 0 || info.USize < 0) return errRead;
  // Changes the shared encryption, so only callers that run one worker at a time pass useKey;
  // OwnEntryData passes false and clones instead.
  if (useKey && FEncryption && info.KeyMode >= 1 && info.KeyMode <= 3) FEncryption->SetKeyMode(info.KeyMode);

  int64_t end = stream.Position() + info.CSize;
  // Data starting at 140 with CSize 1000 ends at 1140; in a part of 1100 bytes it continues in the
  // next. The last file has no next part, so it is not gathered from.
  if (segment != FCurSeg && end > stream.Size()) {
    // Gathered into a stream of its own, which the reader's own worker reads.
    if (data.Own) return 0;
    if (int number = GatherEntry(segment, part, info, data.Gathered, errText)) return number;
    end = part->Position();
  }
  // The start uses the first segment and the end the segment reached by gathering, since the entry
  // may span parts.
  if (OverlapsAnother(first, entry.Offset, segment, end)) {
    errText = QStringLiteral("The data of the entry overlaps another entry");
    return errRead;
  }
  data.Ready = true;
  return 0;
}

int TZipRead::RunEntry(const TPkHeader& entry, bool useKey, const TMakeWorker& makeWorker, QString& errText) {
  TEntryData data;
  if (int number = LocateEntry(entry, useKey, data, errText)) return number;
  // The worker refers to streams owned by data. Being declared later, it is destroyed first, so
  // they outlive it.
  std::unique_ptr<TCopyThread> worker = makeWorker(data.Gathered ? *data.Gathered : *data.Part, data.Info);
  const int code = RunZipWorker(*worker);
  errText = worker->SysErrorMsg();
  return CopyErrorNumber(code);
}

// Gives a worker what it needs to run beside others: a stream of its own and, for encrypted
// entries, a clone of the encryption. Returns nullptr when the data is spread over parts; the
// caller must then use ExtractToFile or CompareToFile. Other failures raise.
std::unique_ptr<TStream> TZipRead::OwnEntryData(int index, TZipFileInfo& info, std::shared_ptr<TEncryption>& crypt) {
  if (index < 0 || index >= FileList.Count()) RaiseRead(errRead);
  const TPkHeader& header = FileList.Header(index);
  if (NeedsPassword(header)) RaiseRead(errDecrypt);
  TEntryData data;
  data.Own = true;
  QString errText;
  if (int number = LocateEntry(header, false, data, errText)) RaiseRead(number, errText);
  if (!data.Ready) return nullptr;
  info = data.Info;
  // One encryption serves one worker at a time.
  if ((header.GpFlag & zfEncrypted) && FEncryption) crypt = FEncryption->Clone();
  return std::move(data.OwnPart);
}

// The worker is returned without being started, and without a progress handler.
std::unique_ptr<TCopyThread> TZipRead::ExtractWorker(int index, const QString& destFilename, bool resetArchiveBit) {
  TZipFileInfo info;
  std::shared_ptr<TEncryption> crypt;
  std::unique_ptr<TStream> data = OwnEntryData(index, info, crypt);
  if (!data) return nullptr;
  auto worker = std::make_unique<TZipReadThread>(std::move(data), destFilename, std::move(crypt), info, SpeedLimit(),
                                                 FBufferSize, FPriority);
  // ExtractToFile sets time and attributes itself after its worker ends; here nobody waits, so the
  // worker gets the header.
  worker->SetEntryProperties(FileList.Header(index), resetArchiveBit);
  // RunZipWorker normally hands over the folder, but it does not run this worker.
  worker->SetTempDir(fZipTmpDir);
  return worker;
}

std::unique_ptr<TCopyThread> TZipRead::CompareWorker(int index, const QString& refFilename) {
  TZipFileInfo info;
  std::shared_ptr<TEncryption> crypt;
  std::unique_ptr<TStream> data = OwnEntryData(index, info, crypt);
  if (!data) return nullptr;
  auto worker = std::make_unique<TZipCompareThread>(std::move(data), refFilename, std::move(crypt), info,
                                                    SpeedLimit(), FBufferSize, FPriority);
  worker->SetTempDir(fZipTmpDir);
  return worker;
}

// Leaves out the index and password checks, which the overload taking an index makes before
// calling this one.
void TZipRead::ExtractToFile(const TPkHeader& pkHeader, const QString& destFilename, bool resetArchiveBit) {
  QString errText;
  const int number = RunEntry(
      pkHeader, true,
      [&](TStream& data, const TZipFileInfo& info) {
        auto worker = std::make_unique<TZipReadThread>(data, destFilename, FEncryption, info, SpeedLimit(),
                                                       FBufferSize, FPriority, FOnProgress);
        worker->SetDeferredFlush(FDeferredFlush);
        return worker;
      },
      errText);
  if (number != 0) {
    // Set or cleared only on a failure here: a read error clears it, a later success leaves it as
    // it was.
    FErrorFlag = number == errWrite || number == errDiskFull;
    RaiseRead(number, errText);
  }
  // The data is complete by now, so failures from here on carry warning severity instead of error.
  if (int code = SetZipEntryTime(destFilename, pkHeader))
    throw EZipError(TryFormat(QStringLiteral("Error setting timestamps of \"%s\""), {destFilename}),
                    int(sevWarning) + int(errTimestamp), SystemErrorText(unsigned(code)));
  int attr = pkHeader.Attr;
  // Attributes 0x21 become 0x01: only the archive bit goes.
  if (resetArchiveBit) attr &= ~FILE_ATTRIBUTE_ARCHIVE;
  if (int code = FileSetAttrXL(destFilename, attr))
    throw EZipError(TryFormat(QStringLiteral("Error setting attributes of \"%s\""), {destFilename}),
                    int(sevWarning) + int(errAttributes), SystemErrorText(unsigned(code)));
}

void TZipRead::ExtractToFile(int index, const QString& destFilename, bool resetArchiveBit) {
  if (index < 0 || index >= FileList.Count()) RaiseRead(errRead);
  const TPkHeader& header = FileList.Header(index);
  if (NeedsPassword(header)) RaiseRead(errDecrypt);
  ExtractToFile(header, destFilename, resetArchiveBit);
}

void TZipRead::ExtractToFolder(int index, const QString& targetDir, bool resetArchiveBit) {
  if (index < 0 || index >= FileList.Count()) RaiseRead(errRead);
  QString path;
  const bool isDir = FileList.Header(index).IsDir;
  // A folder entry "./" stands for the target folder itself.
  if (!SafeZipEntryPath(FileList.Name(index), path) || (path.isEmpty() && !isDir))
    RaiseRead(errExtract, TryFormat(QStringLiteral("Unsafe entry name \"%s\""), {FileList.Name(index)}));
  // The entry "docs/a.txt" extracted to "/out" gives dest "/out/docs/a.txt" and folder
  // "/out/docs/".
  const QString dest = IncludeTrailingPathDelimiter(targetDir) + path;
  const QString folder = isDir ? dest : ExtractFilePath(dest);
  if (!ForceDirectoriesXL(folder)) RaiseRead(errCreateDir, LastSystemErrorText());
  // For a folder entry the work ends with creating it; its time and attributes are not set here.
  if (!isDir) ExtractToFile(index, dest, resetArchiveBit);
}

bool TZipRead::ExtractToStream(int index, TStream& sDest) {
  // An index out of range gives false, whereas a failed extraction raises.
  if (index < 0 || index >= FileList.Count()) return false;
  QString errText;
  // Without the key: this form serves unencrypted entries only.
  const int number = RunEntry(
      FileList.Header(index), false,
      [&](TStream& data, const TZipFileInfo& info) {
        return std::make_unique<TZipReadThread>(data, sDest, nullptr, info, SpeedLimit(), FBufferSize, FPriority,
                                                FOnProgress);
      },
      errText);
  // Rewound before the check, so the stream stands at 0 after a failure too and may then hold
  // partial data.
  sDest.SetPosition(0);
  if (number != 0)
    throw EZipError(TryFormat(QStringLiteral("Error extracting from \"%s\""), {ZName}), sevError + number, errText);
  return true;
}

bool TZipRead::ExtractToStream(const QString& filename, TStream& sDest) {
  const int index = FileList.IndexOf(filename);
  // A repeated name means its first entry; an unknown one gives false without raising.
  return index >= 0 && ExtractToStream(index, sDest);
}

void TZipRead::CompareToFile(const TPkHeader& pkHeader, const QString& refFilename) {
  // Always throws, so the code after a call to it can count on the check having passed.
  auto raise = [&](int number, const QString& errText) {
    throw EZipError(TryFormat(QStringLiteral("Error comparing file from \"%s\" to \"%s\""),
                              {ZName, ExtractFileName(refFilename)}),
                    sevError + number, errText);
  };
  const QString refXL = ExtendedLengthPath(refFilename);
  if (!FileExistsXL(refXL)) raise(errNotFound, QString());
  std::unique_ptr<TStream> ref;
  try {
    ref = std::make_unique<TExtFileStream>(refXL, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    raise(errCreate, e.Message());
  }
  QString errText;
  // The worker closes the reference; when none runs it closes here.
  const int number = RunEntry(
      pkHeader, true,
      [&](TStream& data, const TZipFileInfo& info) {
        // The reference moves into the worker only if RunEntry gets this far; when locating the
        // entry fails, ref still owns the file.
        return std::make_unique<TZipCompareThread>(data, std::move(ref), FEncryption, info, SpeedLimit(),
                                                   FBufferSize, FPriority, FOnProgress);
      },
      errText);
  ref.reset();
  if (number != 0) raise(number, errText);
}

void TZipRead::CompareToFile(int index, const QString& destFilename) {
  // An index out of range returns without comparing and without raising, unlike in ExtractToFile.
  if (index < 0 || index >= FileList.Count()) return;
  const TPkHeader& header = FileList.Header(index);
  if (NeedsPassword(header)) RaiseRead(errDecrypt);
  CompareToFile(header, destFilename);
}
