#include "foundation/icon_style.h"

#include <gtest/gtest.h>

#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "support/temp_dir.h"

namespace {

class IconStyle : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ConfigFile; ConfigFile = dir_.file("Vaultkeep.cfg"); }
  void TearDown() override {
    ConfigFile = saved_;
    IconStyleIndex = 0;
    IconDir = QStringLiteral("images");
  }
  TTempDir dir_;
  QString saved_;
};

TEST_F(IconStyle, CommandLineWinsOverConfigFile) {
  dir_.write("Vaultkeep.cfg", "[Config]\nIconStyle=1\n");
  struct {
    const char* name;
    QStringList args;
    int style;
    int source;
  } cases[] = {
      {"design_p", {"/design:p"}, 1, 2},   {"des_plain_dash", {"-des:plain"}, 1, 2}, {"design_n", {"/design:n"}, 0, 2},
      {"design_unknown", {"/design:x"}, 0, 2}, {"design_upper", {"/DESIGN:PLAIN"}, 1, 2},
      {"last_wins", {"/design:plain", "/design:none"}, 0, 2}, {"config_file", {"task.vkt"}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadIconStyle(c.args), c.style);
    EXPECT_EQ(GetIconStyleSource(), c.source);
  }
}

TEST_F(IconStyle, ConfigFileEntryOrItsAbsence) {
  EXPECT_EQ(ReadIconStyle({}), 0);  // no file
  EXPECT_EQ(GetIconStyleSource(), 1);
  dir_.write("Vaultkeep.cfg", "[Language]\nLangID=de\n");
  EXPECT_EQ(ReadIconStyle({}), 0);
  EXPECT_EQ(GetIconStyleSource(), 0);  // to be asked once
  dir_.write("Vaultkeep.cfg", "[Config]\nIconStyle=7\n");
  EXPECT_EQ(ReadIconStyle({}), 0);  // out of range: built-in images
  EXPECT_EQ(GetIconStyleSource(), 1);
}

TEST_F(IconStyle, ArchiveNames) {
  IconDir = "images";
  IconStyleIndex = 1;
  EXPECT_EQ(IconSetFileName("status"), IncludeTrailingPathDelimiter(ProgramDir) + "images/status-plain.zip");
  IconStyleIndex = 0;
  IconDir = "/opt/icons";
  EXPECT_EQ(IconSetFileName("dialogs"), QStringLiteral("/opt/icons/dialogs-none.zip"));
}

}  // namespace
