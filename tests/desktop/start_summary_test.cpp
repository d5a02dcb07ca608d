// What the start dialog shows of a task file: its status icons, and the
// automatic slot found in the program INI when no main window exists.
#include "desktop/start_summary.h"

#include <gtest/gtest.h>

#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/temp_dir.h"

namespace {

// Every case overwrites the same task file and reads it afresh, so no icon can carry over from the
// case before.
TEST(StartDialog, TheIconsFollowTheTaskFile) {
  EnsureCoreApplication();
  TTempDir dir;
  // Compress and Encrypt together pick the mode icon, and with neither key both icon and hint stay
  // empty. A wait value of 8192, before or after, turns on ExtIcon while 4096 does not. Either
  // SyncFiles or BakFiles is enough for SecIcon.
  const struct {
    const char* global;
    const char* modeIcon;
    const char* modeHint;
    bool ext, mail, sec;
  } cases[] = {
      {"Compress=1\nEncrypt=0", "task-compress", "Compress files", false, false, false},
      {"Compress=0\nEncrypt=1", "task-encrypt", "Encrypt files", false, false, false},
      {"Compress=1\nEncrypt=2", "task-encrypt-compress", "Encrypt and compress files", false, false, false},
      {"PreWait=8192\nSendMail=1", "", "", true, true, false},
      {"PostWait=8192\nSyncFiles=1", "", "", true, false, true},
      {"PreWait=4096\nSendMail=0\nBakFiles=1", "", "", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.global);
    const QString file = dir.write("t.buj", QByteArray("[Global]\nDestination=/d\n") + c.global + "\n");
    // The empty last argument means no schedule lookup is supplied, so AutoIcon must stay off.
    const TStartSummary s = ReadStartSummary(file, TVkLogSettings(), {});
    EXPECT_EQ(s.ModeIcon, c.modeIcon);
    EXPECT_EQ(s.ModeHint, c.modeHint);
    EXPECT_EQ(s.ExtIcon, c.ext);
    EXPECT_EQ(s.MailIcon, c.mail);
    EXPECT_EQ(s.SecIcon, c.sec);
    EXPECT_FALSE(s.AutoIcon);
    EXPECT_EQ(s.DestHint, "Destination: /d");
  }
  EXPECT_FALSE(ReadStartSummary(dir.file("missing.buj"), TVkLogSettings(), {}).Pane.Found);
}

TEST(StartDialog, TheScheduleComesFromTheFirstSixteenSlotsOfTheProgramIni) {
  EnsureCoreApplication();
  TTempDir dir;
  const QString task = dir.file("Tasks/Home.buj");
  QByteArray ini = "[Config]\nTaskCount=18\n";
  // TaskCount covers all 18 sections, so a task in section 16 is missed because of the sixteen
  // slot limit and not because the file announces too few.
  for (int i = 0; i < 18; ++i) ini += "[AutoTask" + QByteArray::number(i) + "]\nName=/other" + QByteArray::number(i) + ".buj\n";
  // Only slot 17 (section 16) runs the task: beyond the sixteen slots.
  const QString beyond = dir.write("beyond.ini", QByteArray(ini).replace("Name=/other16.buj", "Name=" + task.toUtf8()));
  bool active = true;
  QString schedule = "x";
  EXPECT_FALSE(FindAutoTaskScheduleIn(beyond, task, active, schedule));
  EXPECT_FALSE(FindAutoTaskScheduleIn(dir.file("none.ini"), task, active, schedule));

  // Sections 3 (by request) and 5: the first one counts; names compare without case.
  QByteArray both = ini;
  // The line break inside the new name adds a Mode key to section 3. Its path is in upper case
  // throughout, so it is found only if folders compare without case too.
  both.replace("Name=/other3.buj", "Name=" + task.toUpper().toUtf8() + "\nMode=5");
  both.replace("Name=/other5.buj", "Name=" + task.toUtf8());
  const QString found = dir.write("found.ini", both);
  EXPECT_TRUE(FindAutoTaskScheduleIn(found, task, active, schedule));
  EXPECT_TRUE(active);
  EXPECT_FALSE(schedule.isEmpty());

  // The file is written at the very path that task names, so the lookup passed in finds it in
  // found.ini. The hint must then carry the same schedule text as the direct call above.
  const TStartSummary s = ReadStartSummary(dir.write("Tasks/Home.buj", "[Global]\nDestination=/d\n"), TVkLogSettings(),
                                           [&found](const QString& name, bool& a, QString& text) {
                                             return FindAutoTaskScheduleIn(found, name, a, text);
                                           });
  EXPECT_TRUE(s.AutoIcon);
  EXPECT_EQ(s.AutoImage, "task-scheduled");
  EXPECT_EQ(s.AutoHint, "Time schedule for backup: " + schedule);
}

}  // namespace
