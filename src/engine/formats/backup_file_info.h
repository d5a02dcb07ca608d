#pragma once
// What the restore, verify and clean-up windows list of a backup file, and the
// tests of a backup file's kind by its extension (compared in lower case).
#include <QString>
#include <cstdint>

struct TGzFileInfo {
  QString Filename;
  uint32_t UnixTime = 0;  // Unix seconds
  uint16_t Attr = 0;      // file attributes
  int64_t Count = 0;      // entries: 1 for gzip and encrypted files
  int64_t CSize = 0;
  int64_t USize = 0;
  bool Encrypted = false;
  int EncMode = -1;  // key mode, -1 when none
};

bool IsGzFile(const QString& fileName);   // ".gz"
bool IsGzeFile(const QString& fileName);  // ".gze"
bool IsEncFile(const QString& fileName);  // ".enc"
bool IsZipFile(const QString& fileName);  // ".zip"
