// The log and mail lines of a source folder and its destination.
#include "run/source_lines.h"

#include <gtest/gtest.h>

#include "dest_test_support.h"
#include "platform/posix_file.h"

namespace {

// Checks how one source entry and its destination are worded in the log and in the mail, with a
// FAT image labelled Stick mounted so that one path can be shown in label form. Log and mail
// collect lines over several calls and are compared once at the end.
class SourceLines : public TMountFixture {};

TEST_F(SourceLines, PlainLabelledAndNotSelectedEntries) {
  const QString stick = tmp_.file("media/Stick");
  ASSERT_TRUE(ForceDirectories(stick + "/Data"));
  SetMounts({{stick, LabelledImage("Stick"), "vfat"}});
  TTestLog log(0x01);
  QStringList mail;
  LogSourceLines(log.log, mail, 1, "/home/anna/", "", "");
  LogDestLine(log.log, mail, "/bak/DrvR/home/anna/");
  EXPECT_TRUE(log.log.LogTime);
  // The mapping /=/run/snap adds a bracketed line with the path below /run/snap to the log, but
  // not to the mail.
  LogSourceLines(log.log, mail, 2, stick + "/Data/", "Stick", "/=/run/snap");
  EXPECT_FALSE(log.log.LogTime);
  // A negative number means not selected: -3 logs the 3rd entry on one line and adds nothing to
  // the mail.
  LogSourceLines(log.log, mail, -3, "/srv/x/", "", "");
  EXPECT_EQ(log.Take(), (QStringList{
                            "  1st Directory: ",
                            "    Source: /home/anna/",
                            "    Dest.: /bak/DrvR/home/anna/",
                            "  2nd Directory: ",
                            "    Source: :Stick:/Data/ (" + stick + "/Data/)",
                            "            (/run/snap" + stick + "/Data/)",
                            "  3rd Directory: Not selected: \"/srv/x/\"",
                        }));
  EXPECT_EQ(mail, (QStringList{"  Source: /home/anna/", "  Dest.: /bak/DrvR/home/anna/",
                               "  Source: :Stick:/Data/ (" + stick + "/Data/)"}));

  // A verbose log puts an empty line before each entry.
  TTestLog verbose(0x03);
  LogSourceLines(verbose.log, mail, 4, "/a/", "", "");
  EXPECT_EQ(verbose.Take(), (QStringList{"", "  4th Directory: ", "    Source: /a/"}));
}

}  // namespace
