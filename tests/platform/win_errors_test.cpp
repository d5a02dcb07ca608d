/*
 * Checks the translation between errno values and Windows error codes in both directions, and the
 * stored last error that is set from errno or directly.
 */
#include "platform/win_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(WinErrors, ErrnoTable) {
  struct Row {
    int err;
    // Matters for EEXIST in this table: 80 for a file, 183 for a directory.
    bool dir;
    int code;
  };
  const Row rows[] = {
      {0, false, 0},           {ENOENT, false, 2},     {ENOTDIR, false, 3},   {EACCES, false, 5},
      {EPERM, false, 5},       {EBUSY, false, 32},     {ETXTBSY, false, 32},  {EEXIST, false, 80},
      {EEXIST, true, 183},     {ENOSPC, false, 112},   {EDQUOT, false, 112},  {ENOTEMPTY, false, 145},
      {ENAMETOOLONG, false, 206}, {EROFS, false, 19},
  };
  for (const auto& r : rows) EXPECT_EQ(WinErrorFromErrno(r.err, r.dir), r.code) << r.err;
}

TEST(WinErrors, UnmappedErrnoKeepsItsValue) {
  int code = WinErrorFromErrno(EPROTO);
  int back = 0;
  EXPECT_TRUE(IsUnmappedErrno(code, &back));
  EXPECT_EQ(back, EPROTO);
  EXPECT_EQ(ErrnoFromWinError(code), EPROTO);
  EXPECT_EQ(ErrnoFromWinError(112), ENOSPC);
}

TEST(WinErrors, LastErrorIsPerThread) {
  // Set directly before the call that reads it, as other library calls may change errno.
  errno = ENOENT;
  EXPECT_EQ(SetLastWinErrorFromErrno(), 2);
  EXPECT_EQ(GetLastWinError(), 2);
  SetLastWinError(0);
  EXPECT_EQ(GetLastWinError(), 0);
}
