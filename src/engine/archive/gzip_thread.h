#pragma once
// Workers that write a file as a gzip file of ours (".gz", or ".gze" with an
// encrypted body, gzip_header.h) and restore one, ours or another program's.
// Caller's protocol and threading: copy_thread.h.
#include <QString>
#include <memory>

#include "engine/copy_thread.h"
#include "engine/formats/aes_stream.h"

class TGZipThread : public TCopyThread {
 public:
  // AEncryption (may be null) encrypts the body; the worker keeps a reference
  // and hooks it to its pause event and progress handler.
  TGZipThread(const QString& aSourceName, const QString& aDestName, std::shared_ptr<TEncryption> aEncryption,
              int aBufSize, TThreadPriority aPriority = tpNormal);

  // The name written into the header: the source's name without folder.
  const QString& Filename() const { return FName; }
  void SetFilename(const QString& name) { FName = name; }
  TZCompressionLevel CompressionLevel() const { return FCompLevel; }
  void SetCompressionLevel(TZCompressionLevel level) { FCompLevel = level; }
  // CRC-32 of the source, valid after Done.
  uint32_t Crc() const { return FCrc; }

 protected:
  void Execute() override;
  int WriteGzHeader(TStream& dest, const QString& name, uint32_t unixTime, int keyMode);
  // Writes CRC and ISIZE, then the sizes into the header; leaves Dest inside the header.
  int WriteGzTrailer(TStream& dest, uint32_t crc);
  int GZipCopy();
  // Re-reads the written file: the CRC of its data, or the authentication
  // code of an encrypted body.
  int VerifyGZipCopy();

  // Per-file zip (per_file_zip.cpp). ZipCopy writes the zip of sSource into
  // sDest; WriteZipData writes one entry's data from Source at sDest's
  // position (CRC in FCrc, bytes read in UTotal, written in CTotal);
  // VerifyZipCopy re-reads a per-file zip destination.
  int ZipCopy(bool aCompress);
  int WriteZipData(TStream& source, bool aCompress);
  int VerifyZipCopy();

  QString FName;
};

class TGUnZipThread : public TCopyThread {
 public:
  // AEncryption: the password of an encrypted file; without one an encrypted
  // file fails with 267. The gzip file's name in the header is not used:
  // the caller names the destination.
  TGUnZipThread(const QString& aSourceName, const QString& aDestName, std::shared_ptr<TEncryption> aEncryption,
                int aBufSize, TThreadPriority aPriority = tpNormal);

  uint32_t Crc() const { return FCrc; }

 protected:
  void Execute() override;
  // ReadGzHeader (gzip_header.h) with its 8 and 4 as codes.
  int ReadGzHeaderEx(TStream& source, QString& name, uint32_t& unixTime, int& keyMode, int64_t& cSize,
                     int64_t& uSize);
  int ReadGzSizes(TStream& source, int& keyMode, int64_t& cSize, int64_t& uSize);
  // Reads a member's trailer: 265 when its CRC or ISIZE disagree with the
  // member just inflated (FCrc, MemberSize), 260 when it cannot be read.
  int CheckGzTrailer(TStream& source, int64_t memberSize);
  // Inflates every member from Source's position (behind the first header)
  // into Dest (null: check only), each checked by its trailer, as zcat reads
  // gzip files joined by cat. USize: the first header's size, which is our
  // size field's (the first member) or the last trailer's ISIZE. 265 also
  // when USize agrees with neither, or when bytes behind a trailer are not
  // an unencrypted gzip member.
  int GUnZipMembers(TStream& source, TStream* dest, bool speedLimit, int64_t uSize);
  int GUnZipCopy();
};
