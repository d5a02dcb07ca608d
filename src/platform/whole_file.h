#pragma once
// Reading small files (settings and task files) as a whole, on byte-preserving
// names, and comparing a file with another; ReplaceFileBytes (replace_file.h)
// writes them. Callable from any thread.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Reads the whole file into Data. Returns a Windows code; 0 = success,
// 2 when the file does not exist.
int ReadFileBytes(const QString& path, QByteArray& data);

// What comparing a file with its reference, both in open folders, found.
enum class TFileMatch {
  Same,          // both regular files with the same bytes
  RefMissing,    // the reference does not exist (or is a folder)
  SizeDiffers,
  Different,     // same size, other bytes
  Undecided,     // anything else (open or read failure, not a regular file,
                 // larger than the limit): left to a caller that reports it
};
// Compares the file Name in the open folder Dir with the file RefName in
// RefDir, neither through a link (a link is Undecided). Neither open waits
// on a planted pipe. Files larger than MaxSize are not read:
// Undecided. Buffer is scratch space the caller keeps between calls.
TFileMatch CompareFilesAt(int dir, const char* name, int refDir, const char* refName, int64_t maxSize,
                          std::vector<char>& buffer);
