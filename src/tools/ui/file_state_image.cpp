/*
 * Picks the picture index of a list row: errors come first, then links, folders in directory mode,
 * and last encryption and compression.
 */
#include "tools/ui/file_state_image.h"

int FileStateImage(const TFileTransferInfo& entry, bool dirMode) {
  if (entry.FType == ftError) return fsiError;
  int base = fsiFile;
  if (entry.FType == ftLink)
    base = fsiLink;
  else if (dirMode && (entry.FType == ftDir || entry.FType == ftEmpty))
    base = fsiDir;
  else if (entry.Encrypted && entry.Compressed)
    base = fsiEncryptedCompressed;
  else if (entry.Encrypted)
    base = fsiEncrypted;
  else if (entry.Compressed)
    base = fsiCompressed;
  // Relies on the bases being even: an encrypted, compressed and selected file gives 8 + 1 = 9.
  return entry.IsSelected ? base + 1 : base;
}
