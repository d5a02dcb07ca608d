#pragma once
// A zip archive split into parts: X.z01, X.z02, ... and the last file X.zip,
// which keeps the archive's name. Part k (extension "z" + k) is disk k-1.
// Names are taken as they are; the long-path wrappers do the file calls.
#include <QString>
#include <cstdint>

// The number of numbered parts from the closing records of the last file: 0
// without an end record. Raises EExtFileStreamError when it cannot be opened.
int GetZipSegmentCount(const QString& zipName);
// The name of part Index (0-based): the extension becomes "z01", "z02", ...
QString GetZipSegmentName(const QString& zipName, int index);
// The sizes of all parts and the last file; 0 when the last file is missing.
int64_t GetZipArchiveSize(const QString& zipName);

// Each returns a Windows code (0 = success) and stops at the first failing
// file: files already handled stay deleted, copied or renamed.
// Deletes the parts in order, then the last file; Count < 0 reads the count.
// 0 when the last file does not exist.
int DeleteZipArchive(const QString& zipName, int count);
// Copies every part and the last file to the same names of DestName, with
// their attributes; 2 when the source does not exist.
int CopyZipArchive(const QString& sourceName, const QString& destName);
// Moves every part and the last file to NewName's names. Never replaces an
// existing file. A rename that fails is undone for the files already moved,
// so the archive keeps all its old names or gets all new ones. With
// WaitSeconds > 0 a failed rename is retried after WaitSeconds * 40 ms, up to
// 26 attempts for the whole archive. 2 when OldName does not exist.
int RenameZipArchive(const QString& oldName, const QString& newName, int waitSeconds);
// Puts the archive OldName in place of the archive NewName: its parts first,
// each replacing the part of that name, then its last file in one step
// (taking the mode, owner, ACL and attributes of the file it replaces), then
// the further parts of the replaced archive (up to the first missing one)
// are deleted. An unsplit archive is replaced in one step. Retries as
// RenameZipArchive; a failure stops at that file. 2 when OldName does not exist.
int ReplaceZipArchive(const QString& oldName, const QString& newName, int waitSeconds);
