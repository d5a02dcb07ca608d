/*
 * Checks which picture a row of the file list gets from its type, its compressed and encrypted
 * flags and the directory mode, first unselected and then selected.
 */
#include "tools/ui/file_state_image.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfirmFilesRows, StatePictureOfARow) {
  struct Row {
    TFileType type;
    bool comp, enc, dirMode;
    int image;
  } rows[] = {
      {ftFile, false, false, false, fsiFile},
      {ftFile, true, false, false, fsiCompressed},
      {ftFile, false, true, false, fsiEncrypted},
      {ftFile, true, true, false, fsiEncryptedCompressed},
      {ftLink, true, true, false, fsiLink},
      {ftDir, false, false, true, fsiDir},
      {ftDir, false, false, false, fsiFile},
      {ftError, true, true, false, fsiError},
  };
  for (const Row& r : rows) {
    TFileTransferInfo e(r.type, "/s", "/d", 0, 0, 0, 0, 0, r.comp, false, r.enc, false);
    EXPECT_EQ(FileStateImage(e, r.dirMode), r.image) << int(r.type);
    e.IsSelected = true;
    // A selected row uses the picture right after its plain one, hence image + 1. The error
    // picture has no selected twin and stays the same.
    EXPECT_EQ(FileStateImage(e, r.dirMode), r.type == ftError ? fsiError : r.image + 1)
        << int(r.type);
  }
}

}  // namespace
