#pragma once
// One entry of a zip archive in memory, as the archive's entry list keeps it,
// and its conversion to and from a central directory record.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "engine/formats/zip_records.h"

class TEncryption;

class TPkHeader {
 public:
  // Fn FName, Eb EBuffer, Ec ErrCode, Al DirLength, Ts TimeStamp, Chk CRC,
  // AA Attr, AV PkVersion, AF GpFlag, AM CompMethod, EV EncVers, ED EncMode,
  // EM EncMeth, SM Segment, Ofs Offset, CSz CSize, USz USize.
  TPkHeader(const QByteArray& Fn, const QByteArray& Eb, uint32_t Ec, uint16_t Al, uint32_t Ts, uint32_t Chk,
            uint16_t AA, uint16_t AV, uint16_t AF, uint16_t AM, uint16_t EV, uint16_t ED, uint16_t EM, uint16_t SM,
            int64_t Ofs, int64_t CSz, int64_t USz);
  // Becomes a copy of APkHeader with the local header at Ofs.
  void Assign(const TPkHeader& APkHeader, int64_t Ofs);

  QByteArray FName;    // the name field's bytes, or the decrypted name
  QByteArray EBuffer;  // encrypted-name field data (writer only)
  QByteArray ExactTime;  // extended-timestamp field of a time DOS cannot hold (writer only)
  uint32_t ErrCode = 0;
  uint32_t TimeStamp = 0;  // DOS date and time
  uint32_t CRC = 0;
  uint16_t PkVersion = 0;
  uint16_t GpFlag = 0;
  uint16_t Attr = 0;  // external attributes
  uint16_t CompMethod = 0;
  uint16_t Tag = 0;
  uint16_t DirLength = 0;  // length of the central record when read
  uint16_t Segment = 0;    // disk number start
  uint16_t EncMode = 0;    // AES strength, 0 = no AES field
  uint16_t EncVers = 0;
  uint16_t EncMeth = 0;
  int64_t Offset = 0;
  int64_t CSize = 0;
  int64_t USize = 0;
  // Both sizes 0 and the folder attribute or a name ending in a separator:
  // an empty file is not a folder.
  bool IsDir = false;
  bool Zip64 = false;  // Offset, CSize or USize is 0xFFFFFFFF or more
  // The system that made the entry (high byte of version made by): decides
  // how a name field without flag bit 11 is read (zip_names.h).
  uint8_t Host = kZipHostFat;
  // Unix mode (type and permission bits) in the high word of the external
  // attributes of a Unix host's entry; 0 when the entry stores none.
  uint16_t Mode = 0;
  // The modification time of the extended-timestamp field, Unix seconds.
  bool HasUnixTime = false;
  int64_t UnixTime = 0;

 private:
  void Compute();
};

// The central record of an entry as the writers write it: Zip64 field when a
// value needs it, then for files with an AES strength the AES field, then,
// with an encrypted name, the encrypted-name field, and for a plain name that
// is not ASCII the Unicode Path field; CRC 0 for AE-2. A folder's record
// carries no AES field.
TZipCentralRecord ZipCentralRecordOf(const TPkHeader& entry);

// The entry of a central record as the readers take it, whatever its method
// (ZipEntryUnsupported tells which can be extracted). NameKey decrypts hidden
// names (flag bit 8); without it the placeholder stays. Error: 0 or 11 (the
// name does not decrypt); null unless 0.
std::unique_ptr<TPkHeader> PkHeaderFromCentral(const TZipCentralRecord& record, TEncryption* nameKey, int& error);

// Why the entry's data cannot be extracted: a method other than store and
// deflate (also inside AES), or an encryption other than AES. Empty when it
// can.
QString ZipEntryUnsupported(const TPkHeader& entry);
