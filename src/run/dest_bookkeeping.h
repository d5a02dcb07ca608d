#pragma once
// The files a backup keeps in its destination besides the copies: the
// time-stamp file "$TimeStamp.vku" (8 bytes: the run's start as a
// little-endian double of days since 1899-12-30, local time), and the names
// the destination walks must skip. Main thread.
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"

class TExtFtp;

inline const QString kTimeStampFileName = QStringLiteral("$TimeStamp.vku");
inline const QString kVssDocFileName = QStringLiteral("VssBackupDoc.xml");
inline const QString kLinkInfoExt = QStringLiteral("vklink");

// AtBase and Name is the time-stamp file or the snapshot document (any case).
bool IsSpecialDestFile(bool atBase, const QString& name);
// Name has the extension of a link-description file (any case).
bool IsLinkInfoFile(const QString& name);
// The link-description file of a link whose copy would be Path: Path +
// ".vklink", so that links whose names differ only after a dot keep files
// of their own. (Earlier files replaced Path's extension; they keep theirs.)
QString LinkInfoFileName(const QString& path);
// Its bytes: the UTF-8 byte-order mark, then "# Junction", the link's own
// text (a relative link stays relative) and the link kind, each ending in CR LF.
QByteArray LinkInfoBytes(const QString& linkText, int kind);

// A file of the user's named like one the backup keeps for itself (a name
// ending in ".vklink", "$TimeStamp.vku", or a name ending in the suffix
// itself) is stored as a plain copy with kUserFileSuffix appended, so that
// no tool takes it for the backup's own; the tools map it back.
inline const QString kUserFileSuffix = QStringLiteral(".vkfile");
bool ClashesWithOwnFile(const QString& name);
QString StoredUserFileName(const QString& name);
// A name the backup would store a file or link description under that is
// longer than a folder entry takes (255 bytes): such a file is refused with
// a line that names it, not left to fail at its temporary name.
bool StoredNameTooLong(const QString& name);
// "Not copied: ..." for the file Rel whose stored name Stored is too long.
QString StoredNameTooLongText(const QString& rel, const QString& stored);
// The user's name of a stored file: Stored without the suffix where the
// backup appended it, else Stored itself.
QString UserFileNameOf(const QString& stored);
// The backup's own link description at Path: a regular file (no link
// followed, no pipe opened) of at most 64 KiB that starts as LinkInfoBytes
// does. Anything else named so is the user's own file.
bool IsOwnLinkInfoFile(const QString& path);
// The backup's time stamp is 8 bytes long; another size is the user's file.
inline bool IsOwnTimestampSize(int64_t size) { return size == 8; }

// True when Dir holds nothing but a file named exactly "$TimeStamp.vku", also
// when it is empty or missing.
bool DestHoldsOnlyTimestamp(const QString& dir);

// Replaces Dir's time-stamp file with Time and gives it Time as last-write
// time. An existing file (or link) is removed first; when that fails nothing
// is written. Raises EInOutError when the file cannot be written.
void WriteTimestampFile(const QString& dir, TDateTime time);
// The time stored in Dir; 0 when the file is missing or unreadable. Missing
// bytes of a short file read as zero; a value that is no finite number reads as 0.
TDateTime ReadTimestampFile(const QString& dir);
// The same in the current folder of an FTP connection. The writer returns the
// transfer's result code word (0 = success); the reader never keeps more
// than the 8 bytes, whatever the server sends.
int WriteFtpTimestampFile(TExtFtp& ftp, TDateTime time);
TDateTime ReadFtpTimestampFile(TExtFtp& ftp);

// Text with every "%mode%" (any case) replaced by "Updt", "Full", "Diff" or
// "Incr" for Mode 0 to 3.
QString ModePlaceholderText(const QString& text, int mode);
