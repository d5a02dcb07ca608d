#pragma once
// The records that close a zip archive: the end record, and before it the
// Zip64 end record and its locator when the values outgrow the end record.
// They are always written together into the last file of an archive.
#include <QByteArray>
#include <cstdint>

#include "engine/formats/zip_records.h"
#include "foundation/stream.h"

struct TZipDirectoryEnd {
  uint32_t ThisDisk = 0;     // index of the last file (= count of numbered parts)
  uint32_t DirDisk = 0;      // part that holds the first central record
  uint64_t DiskEntries = 0;  // central records in the last file
  uint64_t TotalEntries = 0;
  uint64_t DirSize = 0;      // sum of the central records' lengths
  uint64_t DirOffset = 0;    // within part DirDisk
};

// True when the last file stands at Position (behind the central records)
// of 4 GiB or more, or there are 65535 entries or more, or the directory is
// 0xFFFFFFFF bytes or longer, or starts at 0xFFFFFFFF or beyond in an
// earlier part (parts may be larger than 4 GiB).
bool NeedsZip64End(const TZipDirectoryEnd& end, uint64_t position);

// The closing records for a last file that stands at Position: with Zip64
// records the end record's disk fields are 0xFFFF, its counts 0xFFFF only
// when they need it, its size saturated only when it needs it, its offset
// always 0xFFFFFFFF.
QByteArray ZipDirectoryEndBytes(const TZipDirectoryEnd& end, uint64_t position);

// Finds the end record of the last file of an archive: its last 22 bytes,
// or, behind an archive comment, the last end signature within 64 KiB of the
// end whose comment length reaches exactly to the end of the file. Returns
// its position, -1 when there is none, -2 on a read error.
int64_t FindZipEndRecord(TStream& last, TZipEndRecord& record);

// Reads the closing records from the last file of an archive. The end record
// is found by FindZipEndRecord; when it is saturated the locator must lie
// right before it. End receives
// the directory offset and size, the total entries (low 32 bits) and both
// disk numbers (low 16 bits). Returns 0, 32 (a signature is wrong), 40 (a
// directory that starts in the last file does not end at the end record) or
// 4 (read error).
int ReadZipDirectoryEnd(TStream& last, TZipDirectoryEnd& end);

// Reads Count bytes at Pos of Source into Bytes; false on a short read or a
// position outside the stream. Raises what the stream raises.
bool ReadZipBytesAt(TStream& source, int64_t pos, QByteArray& bytes, int count);
