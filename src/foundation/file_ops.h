#pragma once
// File operations of the run engine: the checked copy, attribute letters and
// deletes (also of read-only files, by mask and by age).
#include <QString>

#include "foundation/date_time.h"
#include "foundation/ext_file_stream.h"

// Copies Source to Dest with its last-write time, permission bits and attributes
// (Attr, or the source's when Attr < 0). The data goes into a temporary file beside
// Dest that replaces Dest only after a complete copy, so a failed copy leaves a
// previous Dest as it was; a link at Dest is replaced, never written through.
// Nothing happens when both name the same file. Raises ECopyError.
void CopyFileChecked(const QString& source, const QString& dest, int attr, int bufSize);

// "r", "a", "h", "s" or "-" each, then "L" for a link: "ra--", "-a--L".
QString FileAttrToStr(uint16_t attr);
// Deletes a file whatever its read-only bit; true when it is gone.
bool EraseFile(const QString& name);
// True when the file did not exist or was deleted.
bool DeleteFileIfExists(const QString& name);
// Number of files deleted.
int DeleteFilesByMask(const QString& dir, const QString& mask);
int DeleteFilesOlder(const QString& dir, const QString& mask, TDateTime date);
