#pragma once
// Which files of a backup of separated files the backup packed itself. A
// ".gz"/".gze" file, a ".zip" and an ".enc" file count as packed only when
// their header carries our mark (or, from earlier versions, our layout);
// every other file is the user's own and comes back as it is stored. The
// restore's scan and copy and the verify walk all decide here.
#include <QString>

#include "engine/formats/gzip_header.h"

enum class TStoredForm { AsIs, Gzip, Zip, Enc };

// The form of the backup file FileName. Gzip and Zip say whether ".gz"/".gze"
// and ".zip" files are looked at (the "Uncompress" choices); ".enc" files
// always are. Info receives what the header tells: for Gzip and Zip the
// packed file's name, time, sizes and encryption, for Enc its time,
// attributes and plain size. A file that cannot be read is AsIs. Never raises.
TStoredForm StoredFormOf(const QString& fileName, bool gzip, bool zip, TGzFileInfo& info);
