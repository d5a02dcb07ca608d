#pragma once
// The worker that checks a backup copy against its source (the reference):
// a plain copy, a gzip file (".gz", ".gze"), an encrypted single file
// (".enc") or a per-file zip. The copy is turned back into plain bytes, in
// memory or in a private temporary file, and compared byte by byte.
// Caller's protocol: copy_thread.h.
#include <memory>

#include "engine/archive/gzip_thread.h"
#include "engine/capped_stream.h"

class TCompareThread : public TGUnZipThread {
 public:
  // AVerifyName: the copy; ARefName: the reference. AZipCompress: a per-file
  // zip, else ACompress: a gzip file, else with AEncryption an ".enc" file,
  // else a plain copy. Operation bits 0x4000, 0x3000, 0x6000, or none for a
  // plain copy. Finding, opening and reading the copy fail with severity 3
  // (782, 770, 772); a copy one byte longer or shorter gives 277, one with
  // other content 286, one that does not decrypt 267.
  TCompareThread(const QString& aVerifyName, const QString& aRefName, std::shared_ptr<TEncryption> aEncryption,
                 bool aCompress, bool aZipCompress, int aBufSize, TThreadPriority aPriority = tpNormal);

 protected:
  void Execute() override;
  int CompareEncFile(TStream& reference, TStream& copy);
  int CompareGzFile(TStream& reference, TStream& copy);
  int CompareZipFile(TStream& reference, TStream& copy);

 private:
  // The unpacked copy, capped at the reference's size (a copy that unpacks to
  // more stops there with 277): memory for references up to 50 MiB, else a
  // private file BaseName-XXXXXX in TempDir that goes with the stream.
  int CreateStagingStream(TStream& reference, const QString& baseName, std::unique_ptr<TCappedStream>& temp);

  bool FCompress;
  bool FZipCompress;
};
