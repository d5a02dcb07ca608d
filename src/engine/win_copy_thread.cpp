/*
 * Runs one backup copy in the form that the options select and then, if asked, checks what was
 * written. Execute picks the route and the matching verify method; each route opens its files,
 * moves the data and either completes the destination or releases the streams. The plain, gzip and
 * zip routes use inherited methods, while the desktop-style copy and the encrypted file are built
 * here. Verification relies on state the copy leaves behind, so it has to follow the copy in the
 * same run.
 */
#include "engine/win_copy_thread.h"

#include <algorithm>

#include "engine/core/file_errors.h"
#include "engine/formats/enc_file.h"
#include "foundation/file_time.h"
#include "foundation/long_path.h"

TWinCopyThread::TWinCopyThread(const QString& aSourceName, const QString& aDestName,
                               std::shared_ptr<TEncryption> aEncryption, TCopyOptions aOptions, int aBufSize,
                               TThreadPriority aPriority)
    : TGZipThread(aSourceName, aDestName, std::move(aEncryption), aBufSize, aPriority) {
  FCompress = aOptions.Has(coCompress);
  FZipCompress = aOptions.Has(coZipCompress);
  FVerify = aOptions.Has(coVerify);
  FOverwrite = aOptions.Has(coOverwrite);
  FCopyStorage = aOptions.Has(coStorage);
  FCopyAltStreams = aOptions.Has(coAltStreams);
  FCopyAcl = aOptions.Has(coPermissions);
  FCopyAttr = aOptions.Has(coAttributes);
  FCopyTimeStamp = aOptions.Has(coTimeStamp);
  FCopyCrTm = aOptions.Has(coCreationTime);
  FCheckTime = aOptions.Has(coCheckTime);
  SetNoWriteCache(aOptions.Has(coNoCache));
  FResetArchive = aOptions.Has(coResetArchive);
  // The order decides the operation when several options apply: zip wins over gzip, and both win
  // over encryption. Execute tests them in the same order.
  FErrFlag = FZipCompress ? opZip : FCompress ? opGzip : FCrypting ? opEncrypt : opCopy;
  FBackupCopy = true;
}

void TWinCopyThread::Execute() {
  // Has to happen before the destination is opened by one of the routes below.
  if (FVerify) SetNoWriteCache(true);
  int result;
  // The default serves both the plain and the desktop-style copy; the other routes replace it.
  int (TWinCopyThread::*verify)() = &TWinCopyThread::VerifyCopy;
  if (FShellCopy & scmCopy) {
    result = ShellCopyFile();
  } else if (FZipCompress) {
    result = OpenFiles();
    if (result == 0) result = ZipCopy(FCompress);
    if (result != 0)
      ReleaseStreams();
    else  // the zip file gets the source's streams, permissions, times and attributes
      result = CompleteDestFromSource(false, FCopyAltStreams, FCopyAcl);
    verify = &TWinCopyThread::VerifyZipCopy;
  } else if (FCompress) {
    result = GZipCopy();
    verify = &TWinCopyThread::VerifyGZipCopy;
  } else if (FCrypting) {
    result = EncryptCopy();
    verify = &TWinCopyThread::VerifyEncryptedCopy;
  } else {
    result = PlainCopy();
  }
  // A copy of a source that changed while it was read is checked as well.
  if (FVerify && (result == 0 || result == cwChangedWarning)) {
    // A successful check returns 0 and must not overwrite cwChangedWarning from the copy.
    if (const int verified = (this->*verify)()) result = verified;
  }
  FinishThread(result);
}

int TWinCopyThread::ShellCopyFile() {
  if (!GetFileData(SourceNameXL, SourceFileData)) return cwNotFound;
  if (DestName.isEmpty()) return cwCreate;
  DoProgress(acCopy, false, -1);
  // VerifyCopy needs the CRC, so it is skipped only when nothing will be verified.
  FNoCrc = !FVerify;
  // The desktop's copy replaces the destination and keeps last-write time
  // and attributes whatever the options say.
  const bool overwrite = FOverwrite, timeStamp = FCopyTimeStamp, attr = FCopyAttr, reset = FResetArchive;
  FOverwrite = FCopyTimeStamp = FCopyAttr = true;
  FResetArchive = false;
  int result = OpenFiles();
  if (result == 0) result = CopyBlocks(*sSource, sDest.get(), true, SourceFileData.FileSize);
  if (result == 0)
    result = CompleteDest(false, false, SourceFileData.FileAttr, SourceFileData.TimeStamps, false);
  else
    ReleaseStreams();
  // Restored before the time stamp step below, which must see the caller's FCopyTimeStamp and not
  // the forced one.
  FOverwrite = overwrite;
  FCopyTimeStamp = timeStamp;
  FCopyAttr = attr;
  FResetArchive = reset;
  // That copy knows only failure; its warnings stay warnings.
  if (result != 0 && result != errUserBreak && CopyErrorSeverity(result) != CopyErrorSeverity(sevWarning))
    return cwWrite;
  // The CRC that VerifyCopy compares is the one of the data just copied.
  if (result == 0 && FCopyTimeStamp && FCopyCrTm &&
      CheckSysError(SetFileTimestampsXL(DestNameXL, SourceFileData.TimeStamps, FCheckTime, true, false)))
    result = cwTimestampWarning;
  return result;
}

// Writes header, encrypted blocks and trailer in that order, with the cipher's state running
// through all three. Any failure or cancellation goes through ReleaseStreams instead of completing
// the destination.
int TWinCopyThread::EncryptCopy() {
  int result = OpenFiles();
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  const int64_t size = SourceFileData.FileSize;
  DoProgress(acEncrypt, false, -size);
  try {
    const QByteArray header = EncHeaderBytes(FCrypting->GetKeyMode(), HeaderUnixTime(SourceFileData.TimeStamps.LastWriteTime),
                                             uint16_t(SourceFileData.FileAttr));
    sDest->WriteBuffer(header.constData(), header.size());
    if (!FCrypting->WriteHeader(*sDest)) result = cwEncrypt;
  } catch (const std::exception& e) {
    FSysErrMsg = ExceptionText(e);
    result = cwEncrypt;
  }
  const int64_t block = PrepareBlocks(size + 1);
  int64_t got = block;
  // A read shorter than a block marks the end of the file. If the data ends exactly on a block
  // boundary, one more read is needed to find that out.
  while (result == 0 && got == block) {
    FEvent.WaitFor();
    got = ReadBlock(*sSource, FBuffer.data(), block);
    if (got < 0) {
      result = cwRead;
      break;
    }
    UTotal += got;
    DoProgress(acEncrypt, true, UTotal);
    try {
      // Encrypts in place: FBuffer holds the cipher text when it is written.
      FCrypting->EncryptBlock(FBuffer.data(), uint32_t(got));
      sDest->WriteBuffer(FBuffer.data(), got);
    } catch (const std::exception& e) {
      result = WriteErrorCode(e);
      // Only a full disk keeps its own code; other failures of encrypting or writing are reported
      // as cwEncrypt.
      if (result != cwDiskFull) result = cwEncrypt;
    }
    if (result == 0 && GetUserBreak()) result = errUserBreak;
  }
  // The trailer closes the encrypted data, so it may follow only after the last block, and only
  // when all blocks succeeded.
  if (result == 0 && !FCrypting->WriteTrailer(*sDest)) result = cwEncrypt;
  // The file changed while it was read: a backup keeps what was read (the
  // file records no size) and reports the change when it completes.
  if (result == 0 && UTotal != size && !(FBackupCopy && SourceChanged())) result = cwRead;
  if (result != 0) {
    ReleaseStreams();
    return result;
  }
  return CompleteDestFromSource(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

// Needs no access to the source: the file is decrypted without an output stream, just to check it.
int TWinCopyThread::VerifyEncryptedCopy() {
  int result = OpenForVerify(DestNameXL);
  if (result != 0) return result;
  DoProgress(acVerify, false, -UTotal);
  result = SkipEncHeader(*sDest, FCrypting.get());
  if (result == 0) {
    // SkipEncHeader has moved the position past the header, so the rest of the file is the
    // encrypted stream.
    const int64_t length = sDest->Size() - sDest->Position();
    switch (FCrypting->DecryptStreamEx(*sDest, nullptr, length, true, [this] { return GetUserBreak(); })) {
      case orOk: break;
      case orUserBreak: result = errUserBreak; break;
      case orError: result = cwVerify; break;
    }
  }
  sDest.reset();
  return result;
}
