/*
 * Checks the record that keeps, for one task file, a device description under each pair of key and
 * folder. Entries are put in with Set, written by Save and read back by a fresh object made for
 * the same task file, so the answers come from disk. The ledger sandbox places the records in a
 * temporary folder. The last test damages a record on purpose and follows the error through Kept,
 * CheckDevice and Save.
 */
#include "run/device_identity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/name_codec.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"

namespace {

TEST(DeviceState, KeepsEachTasksEntriesWhateverTheirNamesHold) {
  TLedgerSandbox state;
  // A tab, a line break, a percent sign and a byte that is not UTF-8.
  const QString hostile = "/data/a\tb\nc%41" + DecodeFileName(QByteArray("\xff"));
  {
    TDeviceState s("/tasks/one.buj");
    EXPECT_TRUE(s.Kept(kSourceDeviceKey, hostile).isEmpty());
    s.Set(kSourceDeviceKey, hostile, "ext4 uuid 1\t2 root /");
    s.Set(kDestDeviceKey, ":LABEL:/backup", "vfat uuid AB-CD root /");
    s.Set(kSourceDeviceKey, hostile, "ext4 uuid 3 root /");  // replaces
    ASSERT_EQ(s.Save(), 0);
    EXPECT_TRUE(QFileInfo(s.File()).isFile());
    EXPECT_TRUE(s.File().startsWith(state.dir().path() + "/vaultkeep/devices/"));
  }
  const TDeviceState again("/tasks/one.buj");
  // Tabs divide the fields and line breaks the entries, as the sample records in the last test
  // show. A name written as it stands would split its own entry and not be found again.
  EXPECT_EQ(again.Kept(kSourceDeviceKey, hostile), "ext4 uuid 3 root /");
  EXPECT_EQ(again.Kept(kDestDeviceKey, ":LABEL:/backup"), "vfat uuid AB-CD root /");
  // Key and folder are matched together: this folder was kept as a source only.
  EXPECT_TRUE(again.Kept(kDestDeviceKey, hostile).isEmpty());
  const TDeviceState other("/tasks/two.buj");
  EXPECT_NE(other.File(), again.File());
  EXPECT_TRUE(other.Kept(kSourceDeviceKey, hostile).isEmpty());
  // Without a task file nothing is kept or written.
  TDeviceState none{QString()};
  EXPECT_TRUE(none.File().isEmpty());
  EXPECT_EQ(none.Save(), 0);
}

TEST(DeviceState, OneTaskFileUnderAnySpellingIsOneRecord) {
  TLedgerSandbox state;
  TTempDir tmp;
  tmp.write("tasks/t.buj", "x");
  // The folder has to exist, because the first spelling below passes through it before ".." leads
  // back.
  ASSERT_TRUE(QDir().mkpath(tmp.file("tasks/sub")));
  ASSERT_TRUE(QFile::link(tmp.file("tasks"), tmp.file("link")));
  TDeviceState s(tmp.file("tasks/t.buj"));
  s.Set(kDestDeviceKey, "/backup", "ext4 uuid 1 root /");
  ASSERT_EQ(s.Save(), 0);
  for (const QString& name : {tmp.file("tasks/sub/../t.buj"), tmp.file("tasks//./t.buj"), tmp.file("link/t.buj")}) {
    SCOPED_TRACE(name.toStdString());
    const TDeviceState again(name);
    EXPECT_EQ(again.File(), s.File());
    // A record also names its task, and one naming another task is refused, so the spelling must
    // not matter for that comparison either.
    EXPECT_TRUE(again.Error().isEmpty()) << again.Error().toStdString();
    EXPECT_EQ(again.Kept(kDestDeviceKey, "/backup"), "ext4 uuid 1 root /");
  }
}

// A record that exists but cannot be used is never read as "no entry": every
// folder is refused, the refusal names the record, and the record stays for
// the user to look at.
TEST(DeviceState, ARecordThatCannotBeUsedRefusesEveryFolderAndNamesItself) {
  TLedgerSandbox state;
  struct TCase {
    const char* name;
    QByteArray text;  // what the record holds; null: it is a folder
  };
  // The third text lacks the device field of an entry, and the fourth is well formed but names
  // another task. The first is empty but not null, so it becomes an empty file; only the
  // default-constructed QByteArray of the last case is null.
  const TCase cases[] = {
      {"emptied", ""},
      {"garbled", "\x01\x02 not a record\n"},
      {"a line that is no entry", "Task\t/tasks/one.buj\nDestination\t/backup\n"},
      {"another task's", "Task\t/tasks/other.buj\nDestination\t/backup\text4 uuid 1 root /\n"},
      {"a folder", QByteArray()},
  };
  const QString file = TDeviceState("/tasks/one.buj").File();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left a file or a folder, so both removals are tried and their
    // results ignored.
    QFile::remove(file);
    QDir(file).removeRecursively();
    // Saving a good record first creates the parent folder and proves that the place can be
    // written, so the later failure of Save comes from what lies there.
    TDeviceState good("/tasks/one.buj");
    good.Set(kDestDeviceKey, "/backup", "ext4 uuid 1 root /");
    ASSERT_EQ(good.Save(), 0);
    ASSERT_TRUE(QFile::remove(file));
    if (c.text.isNull()) {
      ASSERT_TRUE(QDir().mkpath(file));
    } else {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.text);
    }
    TDeviceState s("/tasks/one.buj");
    EXPECT_FALSE(s.Error().isEmpty());
    EXPECT_TRUE(s.Kept(kDestDeviceKey, "/backup").isEmpty());
    // This folder has no entry in any of the cases, so the refusal must come from the record's
    // state and not from a device that differs.
    const TDeviceCheck check = CheckDevice(s, kDestDeviceKey, "/never/kept", "/", nullptr);
    EXPECT_FALSE(check.Same);
    ASSERT_FALSE(check.Refusal.isEmpty());
    EXPECT_TRUE(check.Refusal[0].contains(file)) << check.Refusal[0].toStdString();
    s.Set(kDestDeviceKey, "/backup", "ext4 uuid 2 root /");
    EXPECT_NE(s.Save(), 0);
    if (!c.text.isNull()) {
      EXPECT_EQ(ReadWholeFile(file), c.text);
    }
  }
}

}  // namespace
