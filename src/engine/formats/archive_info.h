#pragma once
// Facts of backup files read from their zip records: the first local header,
// the entry count, the information the tool windows list, and whether an
// archive is encrypted. Readers never raise for malformed contents.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "engine/formats/gzip_header.h"
#include "foundation/stream.h"

// One local header.
struct TZipFileInfo {
  QString Filename;  // "/" separators
  uint16_t Flag = 0;
  uint16_t Method = 0;
  uint32_t TimeStamp = 0;  // DOS date and time
  uint32_t Crc = 0;
  int64_t CSize = 0;
  int64_t USize = 0;
  int KeyMode = 0;  // AES strength, 0 without AES field
  uint16_t AesMethod = 8;  // the AES field's method of the encrypted data: 0 stored, 8 deflated
  bool OwnMark = false;    // the extra fields hold our per-file zip's mark
};

// Reads the local header at Source's position with its name and extra fields;
// Source then stands at the first data byte. False for a wrong signature or
// a read error.
bool ReadZipLocalHeader(TStream& source, TZipFileInfo& info);

// The total entry count from the closing records, Zip64 ones included; -1
// without them. Source goes back to 0 when a count was found.
int64_t ReadZipEntryCount(TStream& source);

// Where the central directory begins in the last file Last of a zip
// archive; -1 when the closing records cannot be read or the directory
// begins in an earlier part.
int64_t ZipDirectoryStart(TStream& last);
// The entry names of that directory, folders left out; false when it cannot
// be read whole from Last or a record hides its name.
bool ReadZipFileNames(TStream& last, QStringList& names);

// The end of a file of Size bytes of which only Bytes, from Size -
// Bytes.size() on, are at hand (the end of a file on a server): reading
// before them raises EReadError. Read-only.
class TFileTailStream : public TStream {
 public:
  TFileTailStream(int64_t size, QByteArray bytes) : size_(size), start_(size - bytes.size()), bytes_(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  int64_t size_, start_;
  QByteArray bytes_;
  int64_t pos_ = 0;
};

// 0 for a per-file zip (one entry, flag 0x0080), 1 for another zip, 2 when
// the file is missing, unreadable or without entries. With 0 or 1, Info
// holds the first entry's name, time, sizes and encryption, the entry count
// and the file's attributes; with 0 also its origin (poOwn when the entry
// carries the mark, else poEarlier).
int GetZipFileInfo(const QString& fileName, TGzFileInfo& info);
// Name + ".zip" is a per-file zip.
bool IsSingleFileZip(const QString& name);

// Flag bit 0 of the first entry (in the first part of a split archive);
// KeyMode receives its AES strength, -1 when no header could be read.
// Raises EExtFileStreamError when a file cannot be opened.
bool IsZipEncrypted(const QString& zipName, int& keyMode);

// The extension is ".zip", in any case.
bool IsZipFile(const QString& fileName);
