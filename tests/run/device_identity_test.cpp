#include "run/device_identity.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "platform/name_codec.h"
#include "support/ledger_sandbox.h"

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
  EXPECT_EQ(again.Kept(kSourceDeviceKey, hostile), "ext4 uuid 3 root /");
  EXPECT_EQ(again.Kept(kDestDeviceKey, ":LABEL:/backup"), "vfat uuid AB-CD root /");
  EXPECT_TRUE(again.Kept(kDestDeviceKey, hostile).isEmpty());
  const TDeviceState other("/tasks/two.buj");
  EXPECT_NE(other.File(), again.File());
  EXPECT_TRUE(other.Kept(kSourceDeviceKey, hostile).isEmpty());
  // Without a task file nothing is kept or written.
  TDeviceState none{QString()};
  EXPECT_TRUE(none.File().isEmpty());
  EXPECT_EQ(none.Save(), 0);
}

}  // namespace
