/*
 * Checks what kind of file a backup file is, then whether its header shows that the backup packed
 * it; a foreign origin, an unreadable header or an exception ends in AsIs.
 */
#include "engine/formats/stored_form.h"

#include <exception>

#include "engine/formats/archive_info.h"
#include "engine/formats/enc_file.h"

TStoredForm StoredFormOf(const QString& fileName, bool gzip, bool zip, TGzFileInfo& info) {
  info = TGzFileInfo();
  try {
    if (gzip && (IsGzFile(fileName) || IsGzeFile(fileName))) {
      if (GetGzFileInfo(fileName, info) && info.Origin != poForeign) return TStoredForm::Gzip;
    } else if (zip && IsZipFile(fileName)) {
      if (GetZipFileInfo(fileName, info) == 0 && info.Origin != poForeign) return TStoredForm::Zip;
    } else if (IsEncFile(fileName)) {
      if (GetEncFileInfo(fileName, info)) return TStoredForm::Enc;
    }
  } catch (const std::exception&) {
    // Unreadable: kept as stored; reading it again tells the error.
  }
  // Clears whatever a foreign or half-read header left behind.
  info = TGzFileInfo();
  return TStoredForm::AsIs;
}
