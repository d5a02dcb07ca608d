// The autostart entry follows the slots and "Keep running in background".
#include "desktop/autostart_link.h"

#include <gtest/gtest.h>

#include <QFile>

#include "foundation/program_identity.h"
#include "program/program_texts.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class AutostartLink : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", home_.file("cfg").toUtf8());
    env_.set("HOME", home_.path().toUtf8());
    link_ = home_.file("cfg/autostart/" + ProgramName + ".desktop");
  }
  // The fixture with this program, home and version put in.
  QByteArray Fixture(const char* name) const {
    QFile f(QStringLiteral(VK_SOURCE_DIR "/tests/data/autostart_link_test/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll())
        .replace("@NAME@", ProgramName)
        .replace("@PROGRAM@", ProgramDir + ProgramName)
        .replace("@HOME@", home_.path())
        .replace("@VERSION@", ProgramNameVersion(3))
        .toUtf8();
  }
  QByteArray Link() const { return ReadWholeFile(link_); }
  QString Validate() const {
    QByteArray out;
    RunShell("desktop-file-validate '" + link_ + "' 2>&1; echo rc=$?", &out);
    return QString::fromUtf8(out).trimmed();
  }

  TTempDir home_;
  TEnvGuard env_;
  QString link_;
};

TEST_F(AutostartLink, FollowsTheSlotsAndKeepRunning) {
  UpdateAutostartLink(false, false);  // nothing there: no error, nothing made
  EXPECT_FALSE(QFile::exists(link_));

  UpdateAutostartLink(false, true);
  EXPECT_EQ(Link(), Fixture("stay.desktop"));
  EXPECT_EQ(Validate(), "rc=0");

  // An active slot: the program ends once no slot waits.
  UpdateAutostartLink(true, true);
  EXPECT_EQ(Link(), Fixture("auto.desktop"));
  EXPECT_EQ(Validate(), "rc=0");

  UpdateAutostartLink(false, false);
  EXPECT_FALSE(QFile::exists(link_));
}

// An entry of another copy of the program, or one run through pkexec, is
// written anew; one the user disabled for this program stays as it is.
TEST_F(AutostartLink, RewritesAnEntryOfAnotherProgramOnly) {
  struct TCase {
    const char* name;
    QByteArray before;
    bool rewritten;
  };
  const QByteArray exec = (ProgramDir + ProgramName).toUtf8();
  const TCase cases[] = {
      {"another copy", "[Desktop Entry]\nType=Application\nName=x\nExec=/opt/old/vaultkeep /auto\n", true},
      {"run as root", "[Desktop Entry]\nType=Application\nName=x\nExec=pkexec " + exec + " /auto\n", true},
      {"other arguments", "[Desktop Entry]\nType=Application\nName=x\nExec=" + exec + " /auto /stay\n", true},
      {"not an entry", "garbage", true},
      {"disabled by the user",
       "[Desktop Entry]\nType=Application\nName=x\nExec=" + exec + " /auto\nX-GNOME-Autostart-enabled=false\n", false},
  };
  for (const TCase& c : cases) {
    home_.write("cfg/autostart/" + ProgramName + ".desktop", c.before);
    UpdateAutostartLink(true, false);
    EXPECT_EQ(Link(), c.rewritten ? Fixture("auto.desktop") : c.before) << c.name;
  }
}

}  // namespace
