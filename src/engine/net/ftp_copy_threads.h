#pragma once
// Workers that move one file between the local disk and an FTP server with the
// processing of the local workers: TWriteFtpThread uploads a file unchanged,
// as a gzip file (".gz", ".gze" with an encryption), as a per-file zip or as an
// encrypted single file (".enc"), and can read the upload back to verify it;
// TReadFtpThread downloads one and unpacks it; TCompareFtpThread unpacks it and
// compares the result with a local file.
// The caller hands over its connected client, standing in the server
// directory, and leaves it alone from Start until Done; the worker reports the
// client's transfer work as progress. Caller's protocol: copy_thread.h; call
// CancelThread on a started worker only. Server names are the names before the
// client's name mapping, or as listed (SetSourceKind). Intermediate data stays in memory up to a limit, above
// it in private temporary files in the client's TempDir.
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/archive/gzip_thread.h"
#include "engine/net/ftp_client.h"
#include "engine/win_copy_thread.h"

class TWriteFtpThread : public TGZipThread {
 public:
  // AOptions: coCompress (gzip, or deflate in the zip), coZipCompress,
  // coVerify (read the upload back; not for zips); the others are ignored.
  // ADestDir: the server directory a reconnect returns to.
  TWriteFtpThread(TExtFtp& aFtp, const QString& aSourceName, const QString& aDestDir, const QString& aDestName,
                  std::shared_ptr<TEncryption> aEncryption, TCopyOptions aOptions, int aBufSize,
                  TThreadPriority aPriority = tpNormal);
  ~TWriteFtpThread() override;

  // Bytes uploaded; for a zip the size of the source. Valid after Done.
  int64_t DestSize() const { return FFileSize; }
  // Lets a running transfer end, stops the client's retries, resumes a
  // paused worker and waits for Done.
  void CancelThread() override;
  // Shuts the connection down under the transfer, waits for the thread's end.
  void AbortThread() override;

 protected:
  void Execute() override;

 private:
  int UploadZip();
  int UploadProcessed();
  int Upload(TStream& data, bool reconnect);
  int VerifyUpload(TStream& data);

  TExtFtp& FFtp;
  std::atomic<bool> FInterrupted{false};
  bool FZipCompress;
  QString FDestDir;
  int64_t FFileSize = 0;
};

class TReadFtpThread : public TGUnZipThread {
 public:
  // ASourceName: the server file; ADestName: the local file, replaced only
  // once the new one is complete. AFileSize: the server file's size as
  // listed (it chooses memory or temporary files, and a download of another
  // size fails, stopping one byte past it; negative: unknown, the reader asks
  // the server by SIZE). ACompress: a gzip file, AZipCompress: a per-file zip;
  // with neither, an encryption means an ".enc" file.
  TReadFtpThread(TExtFtp& aFtp, const QString& aSourceName, const QString& aDestName, int64_t aFileSize,
                 std::shared_ptr<TEncryption> aEncryption, bool aCompress, bool aZipCompress, int aBufSize,
                 TThreadPriority aPriority = tpNormal);
  ~TReadFtpThread() override;

  // Modification time (Unix seconds) from the downloaded file's header; 0 when none.
  uint32_t ModTime() const { return FModTime; }
  // Listed: the source name is the server's own, sent as it is. Before Start.
  void SetSourceKind(TFtpName kind) { FSourceKind = kind; }
  // As TWriteFtpThread's.
  void CancelThread() override;
  void AbortThread() override;

 protected:
  void Execute() override;
  // FFileSize from the server's SIZE when the caller did not know it.
  void AskSize();
  // Downloads the server file into a new stream: memory, or above Limit bytes
  // or of unknown size a temporary file BaseName.
  int Download(int64_t limit, const QString& baseName, std::unique_ptr<TStream>& copy);
  // The server file into Dest, failing as CheckReceived does, and at once
  // when the server sends more than FFileSize bytes.
  int Receive(TStream& dest);
  // 0 when Received bytes are what the server listed (FFileSize; negative:
  // unknown), else the FTP read error with the counts in the message.
  int CheckReceived(int64_t received);
  // One encrypted stream of Length bytes at Source's position into Dest (null:
  // check only): 0, 128 cancelled, 260 unreadable, 263 disk full under Dest,
  // 267 wrong password or damaged.
  int Decrypt(TStream& source, TStream* dest, int64_t length, bool speedLimit);
  // The body of a gzip file (Source after its header) into Dest; decrypted
  // data goes to a temporary file with PlainOnDisk.
  int UnpackGz(TStream& source, TStream& dest, int keyMode, int64_t uSize, bool plainOnDisk);

  TExtFtp& FFtp;
  std::atomic<bool> FInterrupted{false};
  uint32_t FModTime = 0;
  bool FZipCompress;
  int64_t FFileSize;
  TFtpName FSourceKind = TFtpName::Local;
};

// The local file to compare with is the worker's DestName.
class TCompareFtpThread : public TReadFtpThread {
 public:
  using TReadFtpThread::TReadFtpThread;

  int64_t DestSize() const { return FFileSize; }

 protected:
  void Execute() override;

 private:
  int CompareDownload();
};
