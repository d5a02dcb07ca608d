#pragma once
// The result code word of the engine's workers and its message texts.
// Low 16 bits: error number (bits 0-7), severity (bits 8-11), operation
// (bits 12-15); 0 = success. Plain functions; callable from any thread.
#include <QString>

// Error numbers (bits 0-7).
enum : int {
  errCreate = 1, errOpen = 2, errClose = 3, errRead = 4, errWrite = 5, errAttributes = 6, errDiskFull = 7,
  errHeader = 8, errCorrupt = 9, errEncrypt = 10, errDecrypt = 11, errVerify = 12, errPathTooLong = 13,
  errNotFound = 14, errTimestamp = 15, errSummary = 16, errTimeout = 17, errUndefinedStream = 18,
  errPermissions = 19, errExists = 20, errSizeMismatch = 21, errOpenVerify = 22, errCreateDir = 23,
  errFtpRead = 24, errFtpWrite = 25, errFtpConnect = 26, errFtpClosed = 27, errFtpData = 28, errFtpTimeout = 29,
  errDifferent = 30, errNewSegment = 31, errZipSignature = 32, errExtract = 33, errFormat = 34, errRename = 35,
  errNextSegment = 36, errStreams = 37, errDelete = 38, errZipFormat = 40, errUserBreak = 128,
};

// Severity (bits 8-11) and operation (bits 12-15).
enum : int {
  sevError = 0x100, sevWarning = 0x200, sevError2 = 0x300,
  opCopy = 0x1000, opGzip = 0x2000, opGunzip = 0x3000, opZip = 0x4000, opEncrypt = 0x5000, opDecrypt = 0x6000,
  opUnzip = 0x7000,
};

// Code words the workers produce (error number with severity; the worker
// adds its operation bits when it finishes).
enum : int {
  cwCreate = 0x101, cwOpen = 0x102, cwRead = 0x104, cwWrite = 0x105, cwClearAttr = 0x106, cwDiskFull = 0x107,
  cwCorrupt = 0x109, cwEncrypt = 0x10A, cwDecrypt = 0x10B, cwVerify = 0x10C, cwNotFound = 0x10E,
  cwTimeout = 0x111, cwSizeMismatch = 0x115, cwOpenVerify = 0x116, cwDifferent = 0x11E, cwRename = 0x123,
  cwAttrWarning = 0x206, cwTimestampWarning = 0x20F, cwSummaryWarning = 0x210, cwPermissionsWarning = 0x213,
  cwStreamsWarning = 0x225,
  // The source changed while it was read: the copy holds the data as read.
  cwChangedWarning = 0x215, cwOpen2 = 0x302, cwRead2 = 0x304, cwNotFound2 = 0x30E,
  cwUndefinedStream = 0x112,
};

inline int CopyErrorNumber(int code) { return code & 0xFF; }
inline int CopyErrorSeverity(int code) { return (code >> 8) & 0xF; }
inline int CopyErrorOperation(int code) { return (code >> 12) & 0xF; }

// The message of a code word. Name1: the file worked on; Name2: the second
// file (reference of a comparison, destination of a copy), ignored when
// Name1 is empty. Never raises: an unknown number gets its own text.
QString GetCopyErrorText(int code, const QString& name1, const QString& name2);

// The message with one name: DestName when the error lies on the written
// side (create, write, attributes, path, time stamp, exists, folder, FTP
// write, rename), else SourceName.
QString GetCopyErrorTextForFile(const QString& sourceName, const QString& destName, int code);

// The detail of cwChangedWarning.
QString ChangedWhileReadText();

// "System error: " + the text of a Windows code + " (0x%.8x)".
QString SystemErrorText(unsigned errorCode);
// The same for the calling thread's last Windows error.
QString LastSystemErrorText();
