#pragma once
// The state picture of a row of the confirmation list: an even index for the
// entry's kind, the next one when it is selected.
#include "tools/file_transfer_list.h"

enum TFileStateImage {
  fsiFile = 0,
  fsiLink = 2,
  fsiCompressed = 4,
  fsiEncrypted = 6,
  fsiEncryptedCompressed = 8,
  fsiDir = 10,
  fsiError = 12,  // never shown selected
  fsiCount = 13
};

int FileStateImage(const TFileTransferInfo& entry, bool dirMode);
