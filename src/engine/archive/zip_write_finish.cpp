// TZipWrite: the central directory and end records, verification, and
// deleting or renaming the written archive.
#include <algorithm>
#include <memory>

#include "engine/archive/zip_write.h"
#include "engine/archive/zip_write_thread.h"
#include "engine/core/file_errors.h"
#include "engine/core/run_host.h"
#include "engine/formats/split_archive.h"
#include "engine/formats/write_file_stream.h"
#include "engine/formats/zip_directory_end.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/translation.h"
#include "platform/win_errors.h"

namespace {
// N_ marks the texts for translation where they are defined; Tr looks them up when an error is
// raised.
const char* const kDirEntryMsg = N_("Error writing directory entry: \"%s\"");
const char* const kEndRecordMsg = N_("Error writing end record");
const char* const kVerifyMsg = N_("Error verifying \"%s\"");
const char* const kDeleteMsg = N_("Error deleting file");
const char* const kRenameMsg = N_("Error renaming file");

constexpr int kDirectoryCode = 0x100 | errWrite;  // 261
constexpr int kDeleteCode = 0x100 | errDelete;    // 294
constexpr int kRenameCode = 0x127;                // 295
// A code word of this archive's own verification steps.
int VerifyCode(int number) { return opZip | sevError | number; }
}  // namespace

// Works in three stages: the records, part by part; the end records, built from the positions and
// counts the loop gathered; then the move of the finished files to their names. An error in the
// first two stages is raised before any file is committed here, so an older archive of the same
// name is still there.
void TZipWrite::WriteDirectory() {
  CheckUsable(kEndRecordMsg, kDirectoryCode);
  TZipDirectoryEnd end;
  end.TotalEntries = uint64_t(FileList.Count());
  int firstInLastPart = 0;
  for (int i = 0; i < FileList.Count(); ++i) {
    const QByteArray record = ZipCentralRecordOf(FileList.Header(i)).Bytes();
    try {
      // The check takes the size of the whole record, so a record moves to the next part rather
      // than being split across two.
      if (CheckSegment(record.size())) {
        if (NewSegment() != 0)
          throw EZipError(TryFormat(Tr(kDirEntryMsg), {FileList.Name(i)}), kDirectoryCode, LastSystemErrorText());
        // Record i opens the new part. With 10 records and the last change before record 7, the
        // last part holds 10 - 7 = 3 of them; without a change the index stays 0 and all are
        // counted.
        firstInLastPart = i;
      }
      // The directory starts where its first record lands, after any part change.
      if (i == 0) {
        end.DirDisk = uint32_t(FCurSeg);
        end.DirOffset = uint64_t(FStream->Position());
      }
      FStream->WriteBuffer(record.constData(), record.size());
    } catch (const EZipError&) {
      // An error from a failed part change goes out as raised, with the system error text read
      // right after the failure.
      throw;
    } catch (const std::exception& e) {
      throw EZipError(TryFormat(Tr(kDirEntryMsg), {FileList.Name(i)}), kDirectoryCode, ExceptionText(e));
    }
    end.DirSize += uint64_t(record.size());
  }
  try {
    const int64_t position = FStream->Position();
    // Without entries the loop never set the start of the directory, so it is the current
    // position, with a size of 0.
    if (FileList.Count() == 0) {
      end.DirDisk = uint32_t(FCurSeg);
      end.DirOffset = uint64_t(position);
    }
    end.ThisDisk = uint32_t(FCurSeg);
    end.DiskEntries = end.TotalEntries - uint64_t(firstInLastPart);
    // No part check precedes the end records: they follow the last directory record in the same
    // part, the one ThisDisk names. The position is taken before they are written.
    const QByteArray tail = ZipDirectoryEndBytes(end, uint64_t(position));
    FStream->WriteBuffer(tail.constData(), tail.size());
    // Finish stands inside the try and ahead of every Commit, so that an error on closing still
    // stops the archive from replacing an older one.
    FStream->Finish();
  } catch (const std::exception& e) {
    throw EZipError(Tr(kEndRecordMsg), 0x100 | WriteErrorNumber(e), ExceptionText(e));
  }
  // Only a complete archive takes the place of an older one.
  auto fail = [&](int code) {
    // From here on some files may already have their names, so the archive is marked broken and
    // cannot be added to or completed again.
    FBroken = true;
    throw EZipError(Tr(kEndRecordMsg), 0x100 | (code == ERROR_DISK_FULL ? errDiskFull : errWrite),
                    SystemErrorText(unsigned(code)));
  };
  const unsigned mode = ArchiveMode();
  // The member itself is the loop counter and grows only after a successful Commit. If the second
  // of three parts fails it stays at 1, and DeleteZipFile then deletes just the first part by name
  // and drops the others. The last file comes after all parts, so its name never appears before
  // theirs.
  for (; FPartsInPlace < FParts.size(); ++FPartsInPlace) {
    if (int code = FParts[FPartsInPlace]->SetOrigin(mode)) fail(code);
    if (int code = FParts[FPartsInPlace]->Commit()) fail(code);
  }
  if (int code = FLastFile->SetOrigin(mode)) fail(code);
  if (int code = FLastFile->Commit()) fail(code);
  // Complete: nothing may be added any more, but Verify reads it again.
  FClosed = true;
}

void TZipWrite::Verify() {
  const bool limit = SpeedLimit();
  // A negative count announces the total; the calls in the loop then pass the index of the entry
  // about to be checked.
  if (FOnVerifyProgress) FOnVerifyProgress(acZipVerify, -int64_t(FileList.Count()), limit);
  SetOnProgress({});
  RunHost& host = RunHost::current();
  for (int i = 0; i < FileList.Count(); ++i) {
    if (FOnVerifyProgress) FOnVerifyProgress(acZipVerify, i, limit);
    host.pump();
    QString text;
    const int code = VerifyEntry(FileList.Header(i), text);
    if (code != 0) throw EZipError(TryFormat(Tr(kVerifyMsg), {FileList.Name(i)}), code, text);
    // Reached only when the entry itself gave 0. The pass then ends without an error and the
    // entries after it are not read.
    if (FCanceled) return;
  }
}

bool TZipWrite::OpenLastFile(QString& text) {
  // A handle of 0 or more means the stream is still open. The reopened stream stays in FStream, so
  // later entries use it again.
  if (FStream->Handle() >= 0) return true;
  try {
    FStream = std::make_shared<TZipStream>(ExtendedLengthPath(ZName), fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    text = e.Message();
    return false;
  }
  return true;
}

int TZipWrite::VerifyEntry(const TPkHeader& entry, QString& text) {
  // An entry without stored bytes counts as sound, and no part is opened for it.
  if (entry.CSize == 0) return 0;
  if (!OpenLastFile(text)) return VerifyCode(errOpen);
  int index = entry.Segment;
  std::shared_ptr<TStream> part;
  if (OpenSegment(index, part) != 0) return VerifyCode(errNextSegment);
  TZipLocalHeader header;
  int64_t dataPos;
  try {
    // The local record varies in length with its name and extra field, so the start of the data is
    // taken from the stream position after reading it.
    part->SetPosition(entry.Offset);
    if (!ReadZipLocalRecord(*part, header)) return VerifyCode(errHeader);
    dataPos = part->Position();
  } catch (const std::exception& e) {
    text = ExceptionText(e);
    return VerifyCode(errRead);
  }
  TStream* source = part.get();
  std::unique_ptr<TStream> staged;
  // The last part has no successor, so only earlier parts can overflow. With parts of 1000 bytes,
  // dataPos 900 and CSize 1300, the loop copies 100, 1000 and then 200 bytes.
  if (index != FCurSeg && dataPos + entry.CSize > part->Size()) {
    // The data goes on in the following parts: gather it first.
    if (int code = CreateStagingStream(entry.USize, staged, text)) return VerifyCode(code);
    DoProgress(acCopy, false, -entry.CSize);
    int64_t missing = entry.CSize;
    int64_t n = std::min(missing, part->Size() - dataPos);
    for (;;) {
      if (int code = CopySegment(*part, *staged, text, false, n)) return VerifyCode(code);
      missing -= n;
      if (missing <= 0) break;
      if (NextSegment(index, part) != 0) return VerifyCode(errNextSegment);
      n = std::min(missing, part->Size());
    }
    // The copy left the position at the end; the worker reads from where the stream stands.
    staged->SetPosition(0);
    source = staged.get();
  }
  // Decided per entry, because entries from AddStream are plain even in an archive with a
  // password. The worker only borrows the source, so part and staged are declared before it and
  // outlive it.
  const bool encrypted = entry.GpFlag & zfEncrypted;
  TZipVerifyThread worker(encrypted ? FEncryption : nullptr, entry.CRC, *source, entry.CSize, entry.USize,
                          entry.CompMethod != zmStored, SpeedLimit(), FBufferSize, FPriority, FOnProgress);
  const int code = RunZipWorker(worker);
  text = worker.SysErrorMsg();
  return code;
}

void TZipWrite::DeleteZipFile() {
  FStream->Close();
  FClosed = true;
  // Files not yet in place are dropped; their names may hold an older archive.
  // A part change that failed left no last file.
  const bool lastInPlace = FLastFile && FLastFile->Handle() < 0;
  if (FLastFile) FLastFile->Discard();
  // WriteDirectory commits the last file after all parts, so a last file in place means that every
  // part is too; otherwise only the counted ones are.
  const int inPlace = lastInPlace ? FCurSeg : int(FPartsInPlace);
  FParts.clear();
  // With FCurSeg 2 and the last file in place, this deletes parts 0 and 1 and then ZipName itself.
  // With one part in place and the last file pending, it deletes part 0 only.
  for (int i = 0; i < inPlace || (i == FCurSeg && lastInPlace); ++i) {
    const QString name = i < FCurSeg ? GetZipSegmentName(ZName, i) : ExtendedLengthPath(ZName);
    if (int code = DeleteExistingFileXL(name, false))
      throw EZipError(Tr(kDeleteMsg) + QStringLiteral(": ") + name, kDeleteCode, SystemErrorText(unsigned(code)));
  }
}

void TZipWrite::RenameZipFile(const QString& newName) {
  FStream->Close();
  FClosed = true;
  for (int i = 0; i <= FCurSeg; ++i) {
    const bool last = i == FCurSeg;
    // A part or last file not yet in place takes the new name directly.
    TReplaceFile* pending = last ? (FLastFile && FLastFile->Handle() >= 0 ? FLastFile.get() : nullptr)
                                 : (size_t(i) >= FPartsInPlace && size_t(i) < FParts.size() ? FParts[size_t(i)].get()
                                                                                          : nullptr);
    // After a completed WriteDirectory nothing is pending, and each file is renamed from its old
    // name below.
    if (pending) {
      pending->SetTarget(last ? ExtendedLengthPath(newName) : GetZipSegmentName(newName, i));
      if (!last) ++FPartsInPlace;
      if (int code = pending->Commit())
        throw EZipError(Tr(kRenameMsg) + QStringLiteral(": ") + ZName, kRenameCode, SystemErrorText(unsigned(code)));
      continue;
    }
    const QString from = last ? ExtendedLengthPath(ZName) : GetZipSegmentName(ZName, i);
    const QString to = last ? ExtendedLengthPath(newName) : GetZipSegmentName(newName, i);
    if (int code = RenameFileXL(from, to))
      throw EZipError(Tr(kRenameMsg) + QStringLiteral(": ") + from, kRenameCode, SystemErrorText(unsigned(code)));
  }
  // Changed only after the loop, which builds the old names from it.
  ZName = newName;
}
