// A clean-up of thousands of nested folders: the scan and the removal of the
// folders that became empty walk without the thread's stack.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "foundation/date_time.h"
#include "program/vk_settings.h"
#include "run/run_log.h"
#include "support/core_app.h"
#include "support/temp_dir.h"
#include "tools/age_limits.h"
#include "tools/cleanup_run.h"
#include "tools/cleanup_scan.h"

TEST(CleanupDeep, ThreeThousandLevelsAreScannedAndEmptied) {
  EnsureCoreApplication();
  TTempDir tmp;
  const QString root = tmp.file("backup");
  ASSERT_EQ(RunShell("mkdir '" + root + "' && /usr/bin/python3 -c \"import os, time\nos.chdir('" + root +
                     "')\nfor i in range(3000):\n  os.mkdir('d')\n  os.chdir('d')\n"
                     "open('old.txt', 'w').write('x')\nt = time.time() - 40 * 86400\nos.utime('old.txt', (t, t))\""),
            0);
  TCleanupScan scan;
  scan.Age = GetCleanupAgeLimits(1, 30, 0, false, Date());
  TFileTransferList list;
  int count = 0;
  QStringList errors;
  scan.ScanLocal(root, count, list, errors);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(count, 1);
  // The cleaned folder, the deepest folder and its file.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.GetFileTransferInfo(2).FSource.Path().endsWith("/d/d/old.txt"));

  TVkSettings prefs = FactorySettings();
  TRunLog log(prefs);
  TCleanupDelete del(log);
  int files = 0;
  int failed = 0;
  del.DeleteSelectedFiles(root, list, failed, files, false);
  EXPECT_EQ(files, 1);
  EXPECT_EQ(failed, 0);
  // The emptied levels go; the folder cleaned stays for the next backup.
  EXPECT_TRUE(QFileInfo(root).isDir());
  EXPECT_FALSE(QFileInfo::exists(root + "/d"));
}
