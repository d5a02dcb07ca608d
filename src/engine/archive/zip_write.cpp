/*
 * Builds a zip archive by appending entries to the current part. An add writes a local header with
 * zero CRC and sizes, lets a worker produce the data, patches the header with the worker's results
 * and then lists the entry in FileList. With a positive fMaxSize the output is split: the part
 * being written stands under the archive's own name, and NewSegment gives it a part name before it
 * opens the next. A failed add goes through FailEntry, which cuts the part back to the entry's
 * start or sets FBroken; CheckUsable then refuses later adds.
 */
#include "engine/archive/zip_write.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "engine/archive/zip_write_thread.h"
#include "engine/core/file_errors.h"
#include "engine/core/prompter.h"
#include "engine/formats/le_bytes.h"
#include "engine/formats/split_archive.h"
#include "engine/formats/write_file_stream.h"
#include "engine/formats/zip_names.h"
#include "engine/temp_file_stream.h"
#include "foundation/file_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/file_attributes.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
#include "platform/win_errors.h"

namespace {
// N_ only marks the texts for translation; Tr looks them up when an error is raised, so a constant
// must reach Tr unchanged.
const char* const kCreateMsg = N_("Error creating \"%s\"");
const char* const kAddFileMsg = N_("Error adding file to \"%s\"");
const char* const kAddDirMsg = N_("Error adding directory to \"%s\"");
const char* const kAddStreamMsg = N_("Error adding stream to \"%s\"");
const char* const kClosedText = N_("The archive is incomplete or closed.");

// Error numbers of an add are raised as 256 + number.
constexpr int kAddCodeBase = 0x100;
constexpr int kCreateCode = kAddCodeBase + errCreate;  // 257
// Above this size the data of a split archive's entry is staged in a file.
constexpr int64_t kStageMemoryLimit = 0x3200000;
const char kZipTmp[] = "zip.tmp";

// Writes Bytes at Pos; raises EWriteError when the stream cannot seek there.
void WriteAt(TStream& stream, int64_t pos, const QByteArray& bytes) {
  // The position is left behind the written bytes, so a caller that patches must seek back to the
  // end before anything is appended.
  if (stream.Seek(pos, TSeekOrigin::soBeginning) != pos) throw EWriteError("cannot seek in the zip file");
  stream.WriteBuffer(bytes.constData(), bytes.size());
}
}  // namespace

// An entry while it is being written.
struct TZipWrite::TNewEntry {
  QByteArray Name;     // the name field: the name, or the placeholder of a hidden one
  QByteArray EncName;  // the encrypted-name field's data, or empty
  uint16_t Version = kZipVersionDefault;
  uint16_t Flags = 0;
  // Unix tools take the mode of a Unix host's entries.
  uint8_t Host = kZipHostUnix;
  uint16_t Mode = 0;  // the source's type and permission bits; 0 when not known
  uint16_t Method = zmStored;
  uint32_t TimeStamp = 0;
  QByteArray ExactTime;  // the extended-timestamp field: the time to the second
  // Has to be settled before the header is placed: it decides the header's length and where
  // PatchLocalHeader puts the sizes.
  bool Zip64 = false;   // the local header has the Zip64 field
  bool HasAes = false;  // the local header has the AES field
  TPKExtraEncField Aes;
  // FailEntry reads -1 as nothing written yet, so nothing has to be cut off.
  int64_t Offset = -1;  // of the local header in its part; -1 before it is placed
  int Segment = 0;
  uint32_t Crc = 0;
  int64_t CSize = 0;
  int64_t USize = 0;

  // CRC and sizes stay 0 (0xFFFFFFFF with Zip64) until the header is patched.
  QByteArray LocalHeader() const {
    TZipLocalHeader h;
    h.Version = ZipLocalVersion(Version, Host);
    h.Flags = Flags;
    h.Method = Method;
    h.TimeStamp = TimeStamp;
    h.Name = Name;
    // This field must stay the first in Extra, because PatchLocalHeader computes its place from
    // the name's length alone.
    if (Zip64) {
      h.CSize = h.USize = kZipMax32;
      h.Extra = LocalZip64Field(0, 0);
    }
    if (HasAes) h.Extra += Aes.Bytes();
    if (!EncName.isEmpty()) h.Extra += ZipExtraFieldBytes(kZipEncNameTag, EncName);
    h.Extra += ZipUnicodePathField(Name, Flags, Host);
    h.Extra += ExactTime;
    return h.Bytes();
  }

  // Takes the values as they are now, so call it once the worker's CRC and sizes are in. The AES
  // values go in as 0 unless HasAes is set.
  std::unique_ptr<TPkHeader> Header(uint16_t attr) const {
    auto header = std::make_unique<TPkHeader>(Name, EncName, 0, 0, TimeStamp, Crc, attr, Version, Flags, Method,
                                              HasAes ? Aes.Version : 0, HasAes ? Aes.Mode : 0,
                                              HasAes ? Aes.Method : 0, uint16_t(Segment), Offset, CSize, USize);
    header->Host = Host;
    header->Mode = Mode;
    header->ExactTime = ExactTime;
    return header;
  }
};

// Opens the replacement file for ZipName and a stream on a duplicate of its descriptor, so that
// the stream can be closed on its own while the file object still decides the final name. On
// failure code is not 0 and the stream stays null.
TZipWrite::TLastFile TZipWrite::StartLastFile(const QString& zipName, int& code) {
  TLastFile last;
  last.file = std::make_unique<TReplaceFile>();
  // Private until the archive is complete and its members' modes are known.
  last.file->SetOrigin(0600);
  code = last.file->Open(ExtendedLengthPath(zipName), true);
  const int fd = code == 0 ? last.file->DupHandle() : -1;
  if (code == 0 && fd < 0) code = GetLastWinError();
  if (code == 0) last.stream = std::make_shared<TZipStream>(fd, ExtendedLengthPath(zipName));
  return last;
}

// Opens the file inside the delegating call because the base class needs the finished stream as an
// argument. A failure to open therefore raises 257 before any part of the object exists.
TZipWrite::TZipWrite(const QString& zipName, const QString& basicDirectory, int64_t aMaxSize,
                     const QByteArray& password, int aKeyMode, int aBufSize)
    : TZipWrite(zipName, basicDirectory, aMaxSize, password, aKeyMode, aBufSize, [&] {
        int code = 0;
        TLastFile last = StartLastFile(zipName, code);
        if (code != 0)
          throw EZipError(TryFormat(Tr(kCreateMsg), {zipName}), kCreateCode, SystemErrorText(unsigned(code)));
        return last;
      }()) {}

TZipWrite::TZipWrite(const QString& zipName, const QString& basicDirectory, int64_t aMaxSize,
                     const QByteArray& password, int aKeyMode, int aBufSize, TLastFile lastFile) try
    : TZip(zipName, password, aKeyMode, aBufSize, std::move(lastFile.stream)),
      fMaxSize(aMaxSize),
      FLastFile(std::move(lastFile.file)) {
  FBaseDir = IncludeTrailingPathDelimiter(basicDirectory);
  // The marker takes the first four bytes of the first part only, so its first local header starts
  // at offset 4; in an unsplit archive it starts at 0. NewSegment writes no marker.
  if (fMaxSize > 0) {
    QByteArray marker;
    TLeWriter(marker).U32(kZipSplitMarker);
    FStream->WriteBuffer(marker.constData(), marker.size());
  }
} catch (const EWriteFileStreamError& e) {
  // The handler also covers the base class and member initialisation. It may use the parameter
  // zipName but no members, which are already destroyed here.
  throw EZipError(TryFormat(Tr(kCreateMsg), {zipName}), kCreateCode, QString::fromUtf8(e.what()));
}

TZipWrite::TZipWrite(const QString& zipName, const QString& basicDirectory, const QByteArray& password,
                     int aKeyMode, int aBufSize)
    : TZipWrite(zipName, basicDirectory, int64_t(0), password, aKeyMode, aBufSize) {}

TZipWrite::~TZipWrite() = default;

// Called before an add writes anything, so a refused call leaves the stream and the list
// untouched.
void TZipWrite::CheckUsable(const char* message, int code) {
  if (FBroken || FClosed) throw EZipError(TryFormat(Tr(message), {ZName}), code, Tr(kClosedText));
}

QString TZipWrite::ExceptionText(const std::exception& e) {
  if (auto* io = dynamic_cast<const EInOutError*>(&e)) return io->Message();
  return QString::fromUtf8(e.what());
}

// Disk full keeps a number of its own; FailEntry sets FErrorFlag for both results.
int TZipWrite::WriteErrorNumber(const std::exception& e) {
  return IsDiskFullError(e) ? errDiskFull : errWrite;
}

// Size is the expected amount before packing. The limit is 50 MiB: exactly 52428800 bytes still
// stay in memory, one more goes to a temporary file. A failure is returned as errCreate with its
// text, not thrown.
int TZipWrite::CreateStagingStream(int64_t size, std::unique_ptr<TStream>& stream, QString& text) {
  try {
    if (size > kStageMemoryLimit)
      stream = std::make_unique<TTempFileStream>(fZipTmpDir, QString::fromLatin1(kZipTmp));
    else
      stream = std::make_unique<TMemoryStream>();
  } catch (const std::exception& e) {
    text = ExceptionText(e);
    return errCreate;
  }
  return 0;
}

// Parts

bool TZipWrite::CheckSegment(int64_t aSpace) { return fMaxSize > 0 && FStream->Position() + aSpace > fMaxSize; }

// Closes the current part, gives it its part name and opens the next under the archive's name.
// Does nothing for an unsplit archive. The reason for a failure is left as the last system error,
// which callers must read at once; each failure after the close leaves FBroken set, as there is no
// open stream to go on with.
int TZipWrite::NewSegment() {
  if (fMaxSize <= 0) return 0;
  if (FBroken || FClosed) {
    SetLastWinError(ERROR_INVALID_HANDLE);
    return errNewSegment;
  }
  // A write lost on close would leave a damaged part behind.
  int code = FStream->Close();
  // Asked only when the free space is no more than one full part, and only when FQuestions is set.
  // A yes means stop.
  if (code == 0 && FQuestions && GetDiskFree(ExtractFilePath(ZName)) <= fMaxSize &&
      FQuestions->Confirm(Tr("Zip archive"),
                          TryFormat(Tr("Low disk space for the next part of \"%s\".") + QStringLiteral("\r\n") +
                                        Tr("Stop writing the archive?"),
                                    {ZName}),
                          true)) {
    FBroken = true;
    SetLastWinError(ERROR_DISK_FULL);
    return errDiskFull;
  }
  // FCurSeg still is the number of the part just closed; it is raised only after the next part is
  // open.
  if (code == 0) {
    // An older archive's part of that name stays until the new archive is complete.
    FLastFile->SetTarget(GetZipSegmentName(ZName, FCurSeg));
    FParts.push_back(std::move(FLastFile));
  }
  if (code == 0) {
    TLastFile last = StartLastFile(ZName, code);
    if (code == 0) {
      FLastFile = std::move(last.file);
      FStream = std::move(last.stream);
    }
  }
  int result = 0;
  if (code != 0) {
    // Stored again because calls made since the failure may have changed the last error.
    FBroken = true;
    SetLastWinError(code);
    result = errNewSegment;
  } else {
    ++FCurSeg;
  }
  FNumSeg = FCurSeg;
  return result;
}

// Entries

void TZipWrite::NameEntry(TNewEntry& entry, const QString& name, bool hide) {
  entry.Name = EncodeZipName(name, entry.Flags, entry.Host);
  if (hide && EncryptName(entry.Name, entry.EncName)) {
    // The number is the entry's place in the list counted from 1: with four entries listed, the
    // fifth gets 5. This must happen before the header is built, since the patch offset depends on
    // the length of Name. The list itself receives the real name from the caller.
    entry.Name = ZipNamePlaceholder(FileList.Count() + 1);
    entry.Flags |= zfEncryptedName;
  }
}

// Writes the header with its still empty CRC and sizes at the current position. With checkPart a
// header that does not fit moves to a new part as a whole: at position 950 of 1000, 50 bytes still
// fit and 51 do not.
int TZipWrite::PlaceHeader(TNewEntry& entry, bool checkPart, QString& text) {
  const QByteArray header = entry.LocalHeader();
  if (checkPart && CheckSegment(header.size())) {
    if (int code = NewSegment()) {
      text = LastSystemErrorText();
      return code;
    }
  }
  try {
    // Noted before the write, so that FailEntry can also cut off a header that was written only in
    // part.
    entry.Offset = FStream->Position();
    entry.Segment = FCurSeg;
    FStream->WriteBuffer(header.constData(), header.size());
  } catch (const std::exception& e) {
    text = ExceptionText(e);
    return WriteErrorNumber(e);
  }
  return 0;
}

// Fills in the CRC and sizes once they are known. It writes to the current stream, so it must run
// before a part change moves on from the part that holds the header.
int TZipWrite::PatchLocalHeader(const TNewEntry& entry, QString& text) {
  try {
    QByteArray bytes;
    // AES version 2 entries keep a CRC of 0 in the local header; their data is checked by its
    // authentication code instead.
    if (!(entry.HasAes && entry.Aes.Version == 2)) {
      TLeWriter(bytes).U32(entry.Crc);
      WriteAt(*FStream, entry.Offset + TZipLocalHeader::kCrcOffset, bytes);
      bytes.clear();
    }
    // The 4 skips the field's tag and length: with a name of 8 bytes the sizes start 30 + 8 + 4 =
    // 42 bytes into the header. Here the uncompressed size comes first, in the plain header fields
    // the compressed one.
    if (entry.Zip64) {
      TLeWriter(bytes).U64(uint64_t(entry.USize)).U64(uint64_t(entry.CSize));
      WriteAt(*FStream, entry.Offset + TZipLocalHeader::kSize + entry.Name.size() + 4, bytes);
    } else {
      TLeWriter(bytes).U32(uint32_t(entry.CSize)).U32(uint32_t(entry.USize));
      WriteAt(*FStream, entry.Offset + TZipLocalHeader::kCSizeOffset, bytes);
    }
    // The entry's data or the next header is appended from here; without this step it would
    // overwrite what follows the patched fields.
    if (FStream->Seek(0, TSeekOrigin::soEnd) < 0) throw EWriteError("cannot seek in the zip file");
  } catch (const std::exception& e) {
    text = ExceptionText(e);
    return WriteErrorNumber(e);
  }
  return 0;
}

// Runs the worker to its end and copies its results into the entry, also after a failure. A cancel
// outranks whatever code the worker ended with.
int TZipWrite::RunWriteWorker(TZipWriteThread& worker, TNewEntry& entry, QString& text) {
  const int code = RunZipWorker(worker);
  text = worker.SysErrorMsg();
  // The archive is no more open than its most private member.
  const TCopyThread::TSourceState& source = worker.SourceState();
  // A source whose mode is not known counts as 0600.
  const unsigned member = source.Known ? source.Mode & FMemberMask & 0777 : 0600;
  // Group rights survive only when others may read too: 0644 stays 0644, but 0640 becomes 0600.
  // The results are combined with AND, so rights once lost do not come back with a later member.
  FMemberModes &= member & (member & 04 ? 0777 : 0600);
  FAnyMember = true;
  // When the mode is not known, a value set beforehand stays, such as the one AddStream gives.
  if (source.Known) entry.Mode = uint16_t(S_IFREG | source.Mode);
  FLastEntryChanged = worker.Changed();
  entry.Crc = worker.Crc();
  entry.USize = worker.UncompressedSize();
  entry.CSize = worker.CompressedSize();
  return FCanceled ? int(errUserBreak) : CopyErrorNumber(code);
}

// Unsplit, the worker writes straight behind the header. In a split archive the CRC and sizes must
// be known while the header's part is still open, so the worker first writes to a staging stream
// or, without stage, only reads the file through; the data is spread over the parts after the
// patch.
int TZipWrite::WriteFileData(const QString& sourceName, TNewEntry& entry, int64_t size, bool stage,
                             bool deflate, QString& text) {
  const bool split = fMaxSize > 0;
  std::unique_ptr<TStream> data;
  TStream* dest = FStream.get();
  if (split) {
    dest = nullptr;
    if (stage) {
      if (int code = CreateStagingStream(size, data, text)) return code;
      dest = data.get();
    }
  }
  // For a split archive the speed limit is left to CopyIntoParts, which writes to the parts.
  TZipWriteThread worker(sourceName, entry.HasAes ? FEncryption : nullptr, dest, deflate, !split && SpeedLimit(),
                         FBufferSize, FPriority, FOnProgress);
  int code = RunWriteWorker(worker, entry, text);
  if (code != 0) return code;
  // Without a destination the data is stored as it is, so both sizes are the same.
  if (!dest) entry.CSize = entry.USize;
  // The decision for a Zip64 header was taken from the size the file had
  // when it was listed; a file that has grown past 4 GiB since cannot be
  // described by the header already written.
  if (!entry.Zip64 && (entry.USize >= int64_t(kZipMax32) || entry.CSize >= int64_t(kZipMax32))) {
    text = Tr("The file grew beyond 4 GiB while it was added.");
    return errSizeMismatch;
  }
  if ((code = PatchLocalHeader(entry, text)) != 0 || !split) return code;
  if (data) {
    data->SetPosition(0);
  } else {
    // Read again as the worker read it: a link put in the file's place since is not followed.
    WIN32_FIND_DATA found;
    struct stat st;
    int openCode = 0;
    const int fd = OpenForReading(ExtendedLengthPath(sourceName), QByteArray(), found, st, openCode);
    // Only a regular file is read again; anything else now found under the name is reported as
    // access denied.
    if (fd >= 0 && !S_ISREG(st.st_mode)) {
      ::close(fd);
      openCode = ERROR_ACCESS_DENIED;
    }
    // After the close above fd still holds its old number, so openCode has to be tested as well.
    if (fd < 0 || openCode) {
      text = OpenFailureText(sourceName, openCode);
      return errOpen;
    }
    data = std::make_unique<TExtFileStream>(fd, sourceName);
  }
  return CopyIntoParts(*data, entry.CSize, text);
}

int TZipWrite::StartNextPart(QString& text) {
  int code = NewSegment();
  if (code != 0) text = LastSystemErrorText();
  return code;
}

// Fills the current part, then whole parts, then writes the rest. With parts of 1000, position 900
// and 2500 bytes, it writes 100, 1000, 1000 and 400, changing parts three times.
int TZipWrite::CopyIntoParts(TStream& data, int64_t size, QString& text) {
  if (FCanceled) return errUserBreak;
  // The position can already lie beyond the limit, for a header larger than a part; the space is
  // then 0, not negative.
  const int64_t space = std::max<int64_t>(0, fMaxSize - FStream->Position());
  if (size <= space) {
    DoProgress(acZipCopy, false, -size);
    int code = CopySegment(data, *FStream, text, false, size);
    return code == 0 && FCanceled ? int(errUserBreak) : code;
  }
  const bool limit = SpeedLimit();
  DoProgress(acZipCopy, limit, -space);
  int code = CopySegment(data, *FStream, text, limit, space);
  // A cancel that came during the copy stops before the part change, so the
  // entry still lies in one part and can be cut off.
  if (code == 0 && !FCanceled) code = StartNextPart(text);
  int64_t rest = size - space;
  // A rest of exactly one part is left to the last copy, so no empty part is started behind it.
  while (code == 0 && !FCanceled && rest > fMaxSize) {
    DoProgress(acSegmentCopy, limit, -fMaxSize);
    code = CopySegment(data, *FStream, text, limit, fMaxSize);
    if (code == 0 && !FCanceled) code = StartNextPart(text);
    rest -= fMaxSize;
  }
  if (code == 0 && !FCanceled) {
    DoProgress(acSegmentCopy, limit, -rest);
    code = CopySegment(data, *FStream, text, limit, rest);
  }
  // A cancel during the last copy still fails the entry, although its data is complete.
  return code == 0 && FCanceled ? int(errUserBreak) : code;
}

// Takes back what the entry wrote and raises 256 + code; it does not return. After a successful
// cut the position is the entry's start again and further entries can be added. With FBroken
// already set the stream is left alone, as it may be closed.
void TZipWrite::FailEntry(const char* message, const TNewEntry& entry, int code, const QString& text) {
  // An entry that began in an earlier part cannot be taken back: cutting
  // the current part at that offset would destroy other data.
  if (!FBroken && entry.Offset >= 0) {
    if (entry.Segment != FCurSeg || !FStream->SetSize(entry.Offset) ||
        FStream->Seek(entry.Offset, TSeekOrigin::soBeginning) != entry.Offset)
      FBroken = true;
  }
  FErrorFlag = code == errWrite || code == errDiskFull;
  throw EZipError(TryFormat(Tr(message), {ZName}), kAddCodeBase + code, text);
}

// The short forms lead to the one that takes file data and an entry name. Where no entry name is
// given, it is the path relative to FBaseDir.
void TZipWrite::AddFile(const QString& sourceName, bool aCompress) {
  int ratio;
  AddFile(sourceName, ExtractRelativePath(FBaseDir, sourceName), ratio, aCompress);
}

void TZipWrite::AddFile(const QString& sourceName, int& aRatio, bool aCompress) {
  AddFile(sourceName, ExtractRelativePath(FBaseDir, sourceName), aRatio, aCompress);
}

void TZipWrite::AddFile(const QString& sourceName, const QString& fileName, bool aCompress) {
  int ratio;
  AddFile(sourceName, fileName, ratio, aCompress);
}

void TZipWrite::AddFile(const QString& sourceName, const QString& fileName, int& aRatio, bool aCompress) {
  // Nothing has been written at this point, so these errors skip FailEntry and its cutting.
  auto fail = [&](int code, const QString& text) {
    FErrorFlag = false;
    throw EZipError(TryFormat(Tr(kAddFileMsg), {ZName}), kAddCodeBase + code, text);
  };
  if (!FileExistsXL(sourceName)) fail(errNotFound, QString());
  TFileData data;
  if (!GetFileData(ExtendedLengthPath(sourceName), data)) fail(errRead, LastSystemErrorText());
  AddFile(sourceName, fileName, data, aRatio, aCompress);
}

void TZipWrite::AddFile(const QString& sourceName, const TFileData& fileData, bool aCompress) {
  int ratio;
  AddFile(sourceName, ExtractRelativePath(FBaseDir, sourceName), fileData, ratio, aCompress);
}

// Reads the data from sourceName but names the entry after filePath, for contents that lie
// somewhere other than the path they stand for.
void TZipWrite::AddFileFrom(const QString& sourceName, const QString& filePath, const TFileData& fileData,
                            int& aRatio, bool aCompress) {
  AddFile(sourceName, ExtractRelativePath(FBaseDir, filePath), fileData, aRatio, aCompress);
}

// Settles everything the header's length depends on, then places the header, writes the data and
// lists the entry only after success, so a failed file leaves no record in FileList.
void TZipWrite::AddFile(const QString& sourceName, const QString& fileName, const TFileData& fileData, int& aRatio,
                        bool aCompress) {
  CheckUsable(kAddFileMsg, kAddCodeBase + errNewSegment);
  const int64_t size = fileData.FileSize;
  TNewEntry e;
  e.TimeStamp = ZipDosTime(fileData.TimeStamps.LastWriteTime, e.ExactTime);
  // Decided from the listed size before packing, since the finished size is not known when the
  // header is written.
  e.Zip64 = size > kZip64EntryThreshold;
  NameEntry(e, fileName, FEncNames);
  bool compress = aCompress;
  bool deflate;  // what the worker does to the data; always what the headers say
  if (FEncrypt) {
    // Encryption ignores aCompress. The flag also makes a split archive stage the data, which
    // encrypted output needs even when it is only stored, as it differs from the source file.
    compress = true;
    e.Version = kZipVersionAes;
    e.Flags |= zfEncrypted;
    e.Method = zmAes;
    e.HasAes = true;
    e.Aes = PkExtraCrypt;
    e.Aes.Version = AesVendorVersion(size);
    // The header's own method only says AES; the real one is kept in this field. An empty file is
    // stored, not deflated.
    e.Aes.Method = size > 0 ? zmDeflate : zmStored;
    deflate = e.Aes.Method == zmDeflate;
  } else {
    e.Version = e.Zip64 ? kZipVersionZip64 : kZipVersionDefault;
    deflate = size > 0 && compress;
    e.Method = deflate ? zmDeflate : zmStored;
    if (deflate) e.Flags |= zfMaxCompression;
  }
  QString text;
  int code = PlaceHeader(e, true, text);
  if (code == 0) code = WriteFileData(sourceName, e, size, compress, deflate, text);
  if (code != 0) FailEntry(kAddFileMsg, e, code, text);
  // The ratio is in thousandths: 250 of 1000 bytes give 250, and 1 of 16 gives 62.5, rounded to
  // 62. It is -1 for an empty file, without compression, or when nothing was saved.
  if (!compress || e.USize == 0) {
    aRatio = -1;
  } else {
    // Banker's rounding, as the default rounding mode does.
    const int ratio = int(std::nearbyint(1000.0 * double(e.CSize) / double(e.USize)));
    aRatio = ratio >= 1000 ? -1 : ratio;
  }
  FileList.Add(fileName, e.Header(uint16_t(fileData.FileAttr)));
}

// Adds the files that match the masks in filter, separated by semicolons, without going into
// subfolders. The first empty mask ends the list, and a file that fits two masks is added for
// each. count is only raised, so the caller sets its start value.
void TZipWrite::AddFiles(const QString& directory, const QString& filter, const QString& subDir, int& count,
                         QStringList* errList) {
  for (const QString& mask : filter.split(QLatin1Char(';'))) {
    if (mask.isEmpty()) break;
    TSearchRec sr;
    for (int found = FindFirstXL(JoinPath(directory, mask), faAnyFile, sr); found == 0; found = FindNext(sr)) {
      if (!IsNotDotDir(sr.Name) || (sr.Attr & faDirectory)) continue;
      // A file that cannot be added does not stop the others; its error goes to errList when there
      // is one, and count stays as it was.
      try {
        AddFile(JoinPath(directory, sr.Name), JoinPath(subDir, sr.Name), true);
        ++count;
      } catch (const EZipError& e) {
        if (errList)
          errList->append(e.SysErrorMsg.isEmpty() ? e.Message() : e.Message() + QStringLiteral(": ") + e.SysErrorMsg);
      }
    }
    FindClose(sr);
  }
}

void TZipWrite::AddDir(const QString& dirName) {
  if (!DirectoryExistsXL(dirName)) return;
  // Folder entries end with "/", which is what tells readers they are folders.
  const QString name = ExtractRelativePath(FBaseDir, IncludeTrailingPathDelimiter(dirName));
  // The base folder itself has an empty relative name and gets no entry.
  if (name.isEmpty()) return;
  CheckUsable(kAddDirMsg, kAddCodeBase + errNewSegment);
  TNewEntry e;
  NameEntry(e, name, FEncNames);
  e.Version = FEncrypt ? kZipVersionAes : kZipVersionDefault;
  TFileTimestamps times;
  GetDirTimestampsXL(dirName, true, times);
  e.TimeStamp = ZipDosTime(times.LastWriteTime, e.ExactTime);
  const int attr = FileGetAttrXL(dirName);
  struct stat st;
  if (StatPath(dirName, st) == 0 && S_ISDIR(st.st_mode)) e.Mode = uint16_t(st.st_mode);
  // A folder has no data to encrypt, but its hidden name is encrypted, so the local header carries
  // the AES field with the method stored.
  if (!e.EncName.isEmpty()) {
    e.HasAes = true;
    e.Aes = PkExtraCrypt;
    e.Aes.Version = 2;
    e.Aes.Method = zmStored;
  }
  QString text;
  // No patch follows: CRC and sizes of a folder are 0, as the header already says.
  if (int code = PlaceHeader(e, true, text)) FailEntry(kAddDirMsg, e, code, text);
  // Its central record gets no AES field.
  e.HasAes = false;
  FileList.Add(name, e.Header(uint16_t(attr >= 0 ? attr : faDirectory)));
}

// Takes the last entry back if it is a folder and returns its list name, else an empty string.
// Cutting the stream at its offset is enough because nothing was written behind its header.
QString TZipWrite::RemLastDir() {
  if (FileList.Count() == 0 || FBroken || FClosed) return {};
  const int last = FileList.Count() - 1;
  // Not by the sizes alone: an empty stored file has them 0 too.
  const TPkHeader& entry = FileList.Header(last);
  // A folder placed in an earlier part stays, since only the current part can be cut.
  if (!entry.IsDir || entry.Segment != FCurSeg) return {};
  if (!FStream->SetSize(entry.Offset) || FStream->Seek(entry.Offset, TSeekOrigin::soBeginning) != entry.Offset)
    return {};
  const QString name = FileList.Name(last);
  FileList.Delete(last);
  return name;
}

// Adds the rest of the source from its position, with neither name nor data encrypted, even in an
// archive with a password. The entry goes into the current part as a whole, without a check of the
// space left.
void TZipWrite::AddStream(std::unique_ptr<TStream> aSource, const QString& aName, bool aCompress) {
  CheckUsable(kAddStreamMsg, kAddCodeBase + errNewSegment);
  TNewEntry e;
  // Like a file's name: a CP437 name cannot hold every character.
  NameEntry(e, aName, false);
  e.Mode = S_IFREG | 0600;  // the program's own text: private
  e.TimeStamp = ZipDosTime(NowFileTime(), e.ExactTime);
  // Measured before the source is handed to the worker below, which takes it over.
  const int64_t size = aSource ? aSource->Size() - aSource->Position() : 0;
  const bool deflate = size > 0 && aCompress;
  if (deflate) {
    e.Method = zmDeflate;
    e.Flags |= zfMaxCompression;
  }
  QString text;
  int code = PlaceHeader(e, false, text);
  if (code == 0) {
    TZipWriteThread worker(std::move(aSource), nullptr, FStream.get(), deflate, SpeedLimit(), FBufferSize, FPriority,
                           FOnProgress);
    code = RunWriteWorker(worker, e, text);
  }
  if (code == 0) code = PatchLocalHeader(e, text);
  if (code != 0) FailEntry(kAddStreamMsg, e, code, text);
  FileList.Add(aName, e.Header(faArchive));
}

// Steering

void TZipWrite::Cancel() {
  // The pause is lifted first, so that a paused worker can run on and notice the cancel.
  if (ZipThread) {
    ZipThread->SetPaused(false);
    if (!ZipThread->Done()) ZipThread->CancelThread();
  }
  // Set without a worker too: CopyIntoParts checks it between its copies, and RunWriteWorker lets
  // it override the worker's result.
  FCanceled = true;
}

void TZipWrite::Suspend() {
  if (ZipThread && !ZipThread->Done()) ZipThread->SetPaused(true);
}

void TZipWrite::Resume() {
  if (ZipThread && !ZipThread->Done()) ZipThread->SetPaused(false);
}
