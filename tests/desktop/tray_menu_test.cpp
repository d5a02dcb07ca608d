// The notification menu's rules without widgets: the "Start backups" items
// and what they run, the progress tip, the icon styles, the overview's anchor
// and the preferences call with everything it applies.
#include "desktop/tray_menu.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QStringList>

#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "foundation/icon_style.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "program/auto_task.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "support/answering_prompter.h"
#include "support/core_app.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Takes slot numbers from 1 to 16 and fills the element one below: 12 puts /tasks/task12.buj at
// index 11. Unlisted slots stay default, which means free.
std::vector<TAutoTask> Slots(std::initializer_list<int> used) {
  std::vector<TAutoTask> slotList(16);
  for (int nr : used) slotList[size_t(nr - 1)] = TAutoTask(QStringLiteral("/tasks/task%1.buj").arg(nr));
  return slotList;
}

// Records what the state shows in the notification area.
class TRecordingIcon : public TNotifyIcon {
 public:
  bool Available() const override { return true; }
  // Logs the resource name but not the hint, and notes that the icon is up so that IconShown
  // answers the state truthfully.
  void ShowIcon(const QString& resource, const QString&) override {
    shown = true;
    calls << "show " + resource;
  }
  void RemoveIcon() override {
    shown = false;
    calls << "remove";
  }
  bool IconShown() const override { return shown; }
  void ShowMessage(const QString&, const QString&) override {}
  bool shown = false;
  QStringList calls;
};

// Works on the global VkSettings, which ini_ refers to, so the settings are saved and restored
// along with the folder names and icon style. startParts_ follows state_ because its destructor
// still needs it.
class TrayMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    // Set before anything is loaded, so a lookup through this variable lands in the temporary
    // directory.
    env_.set("XDG_CONFIG_HOME", dir_.file("config").toUtf8());
    saved_ = {IniDir, TaskFolder, ConfigFile, WorkTempDir, DefaultLogFile};
    savedSettings_ = VkSettings;
    savedStyle_ = IconStyleIndex;
    savedSource_ = IconStyleSource;
    // The folder name ends in a slash because file names are appended to it directly. It has to be
    // set before ConfigFile and the INI name, which are built from it.
    IniDir = dir_.path() + "/ini/";
    ConfigFile = IniDir + ProgramName + ".cfg";
    dir_.write("ini/" + ProgramName + ".cfg", "[Config]\nLanguage=en\n");
    dir_.write("ini/" + ProgramName + ".ini", "[Config]\nTaskCount=0\nOldIcon=0\n");
    TProgramIniStart start;
    start.DefTaskDir = dir_.path() + "/";
    ini_.LoadFromIni(IniDir + ProgramName + ".ini", start);
    startParts_.ini = &ini_;
    state_.Icon = &icon_;
    startParts_.prompts = &answers_;
  }
  void TearDown() override {
    // The recorder belongs to the fixture, so the state lets go of it before the members are
    // destroyed.
    state_.Icon = nullptr;
    IniDir = saved_[0];
    TaskFolder = saved_[1];
    ConfigFile = saved_[2];
    WorkTempDir = saved_[3];
    DefaultLogFile = saved_[4];
    VkSettings = savedSettings_;
    IconStyleIndex = savedStyle_;
    IconStyleSource = savedSource_;
  }
  // Reads the file itself, not the loaded INI, so it shows what was really stored; -1 means the
  // key is absent.
  int IniOldIcon() const { return ReadIniInteger(ini_.IniName(), "Config", "OldIcon", -1); }

  TTempDir dir_;
  TEnvGuard env_;
  QStringList saved_;
  TVkSettings savedSettings_;
  unsigned char savedStyle_ = 0, savedSource_ = 0;
  TProgramIni ini_{VkSettings};
  TMainState state_;
  TTestStart startParts_{state_};
  TRecordingIcon icon_;
  TAnsweringPrompter answers_;
};

// Only the caption is hexadecimal: slot 12 shows as C and slot 16 as 10, while name and tag keep
// the decimal number. The entry for all comes first with tag 0, and it too is left out when no
// slot is used.
TEST_F(TrayMenu, StartBackupsListsTheUsedSlotsInHexadecimal) {
  const std::vector<TTaskMenuItem> items = BuildTaskMenu(Slots({1, 2, 12, 16}));
  QStringList seen;
  for (const TTaskMenuItem& item : items) seen << item.Caption + u'|' + item.Name + u'|' + QString::number(item.Tag);
  EXPECT_EQ(seen, QStringList({"All \"By request\"|itmAll|0", "1 - task1|itmAuto1|1", "2 - task2|itmAuto2|2",
                               "C - task12|itmAuto12|12", "10 - task16|itmAuto16|16"}));
  EXPECT_TRUE(BuildTaskMenu(Slots({})).empty());  // the submenu is disabled
}

// Tag 0 stands for all slots and becomes "#0"; 12 becomes "#12", in decimal unlike the caption.
// Tag 3 is in range but free, 17 and -1 are out of range, and all three are refused.
TEST_F(TrayMenu, AnItemRunsItsSlotOrAll) {
  const std::vector<TAutoTask> slotList = Slots({12});
  const struct {
    int tag;
    bool runs;
    const char* argument;
    const char* name;
  } cases[] = {{0, true, "#0", "all"}, {12, true, "#12", "task12"}, {3, false, "", ""}, {17, false, "", ""},
               {-1, false, "", ""}};
  for (const auto& c : cases) {
    QString argument, name;
    EXPECT_EQ(TaskMenuArgument(c.tag, slotList, argument, name), c.runs) << c.tag;
    if (c.runs) {
      EXPECT_EQ(argument, c.argument);
      EXPECT_EQ(name, c.name);
    }
  }
}

// An action adds " - " and its text, a name adds a line break and its text, and the percentage
// always closes. Backup, docs and 0 thus give " - Backup", then "docs - 0%" on the second line; an
// empty part takes its separator with it.
TEST_F(TrayMenu, ProgressInfoPutsTheActionLineFirst) {
  const struct {
    const char* action;
    const char* name;
    int progress;
    const char* info;
  } cases[] = {{"", "", 42, " - 42%"},
               {"", "docs", 7, "\ndocs - 7%"},
               {"Backup", "", 100, " - Backup - 100%"},
               {"Backup", "docs", 0, " - Backup\ndocs - 0%"}};
  for (const auto& c : cases) {
    state_.SetProgressInfo(c.action, c.name, c.progress);
    EXPECT_EQ(state_.ProgressInfo, c.info) << c.action << "|" << c.name;
  }
}

// The overview keeps 50 pixels from the edges of the work area. With the panel at the bottom, x is
// 1000 - 200 - 50 = 750 and y is 760 - 100 - 50 = 610. A panel at the left gives x = 40 + 50 = 90,
// and one at the top y = 30 + 50 = 80.
TEST_F(TrayMenu, OverviewGoesToThePanelsCorner) {
  const QRect bounds(0, 0, 1000, 800);
  const QSize size(200, 100);
  const struct {
    QRect work;
    QPoint pos;
  } cases[] = {
      {QRect(0, 0, 1000, 760), QPoint(750, 610)},  // panel at the bottom
      {QRect(0, 0, 1000, 800), QPoint(750, 650)},  // no panel
      {QRect(0, 0, 960, 800), QPoint(710, 650)},   // at the right
      {QRect(40, 0, 960, 800), QPoint(90, 650)},   // at the left
      {QRect(0, 30, 1000, 770), QPoint(750, 80)},  // at the top
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScheduleOverviewPos(bounds, c.work, size), c.pos) << c.work.x() << "," << c.work.y();
}

TEST_F(TrayMenu, AnIconStyleIsStoredAtOnceAndTheIconPutAnew) {
  // Brings the icon up first, since the cases expect a shown icon to be removed and put back.
  state_.ShowNotifyBalloon(QString(), QString());
  const struct {
    int oldIcon;
    const char* resource;
  } cases[] = {{1, "BICC"}, {2, "BICB"}, {2, "BICB"}, {0, "BIC"}};  // the checked one again too
  for (const auto& c : cases) {
    // A value that no case uses is planted each time, so even choosing style 2 twice in a row
    // proves that the file was written again.
    WriteIniInteger(ini_.IniName(), "Config", "OldIcon", 9);
    icon_.calls.clear();
    state_.SetIconStyle(c.oldIcon);
    EXPECT_EQ(IniOldIcon(), c.oldIcon);
    EXPECT_EQ(icon_.calls, QStringList({"remove", QString("show ") + c.resource})) << c.oldIcon;
    EXPECT_EQ(state_.GetNotifyIcon(), c.resource);
  }
}

// With source 0 the configuration has no IconStyle key, and cancelling stores the current style 1,
// not the 0 picked in the dialog. With source 1 the planted 7 must survive untouched.
TEST_F(TrayMenu, CancelledPreferencesApplyNothingButMayStoreTheViewStyle) {
  for (const unsigned char source : {0, 1}) {
    IconStyleIndex = 1;
    IconStyleSource = source;
    WriteIniInteger(ConfigFile, "Config", "IconStyle", 7);
    if (source == 0) {
      TMemIniFile cfg(ConfigFile);
      cfg.DeleteKey("Config", "IconStyle");
      // Key changes stay in memory until this call, and the state has to find the key gone from
      // the file.
      cfg.UpdateFile();
    }
    const TVkSettings before = VkSettings;
    const QString taskFolder = TaskFolder;
    // The dialog changes folder, view style and INI name before it returns false, so anything
    // applied despite the cancel would show.
    state_.Preferences = [](int page, TSettingsEdit& edit) {
      EXPECT_EQ(page, 3);
      edit.Settings.Directories.TaskDir = "/elsewhere";
      edit.ViewStyle = 0;
      edit.IniName = "/elsewhere/vaultkeep.ini";
      return false;
    };
    EXPECT_FALSE(state_.EditSettings(3));
    EXPECT_TRUE(VkSettings == before);
    EXPECT_EQ(TaskFolder, taskFolder);
    EXPECT_EQ(ini_.IniName(), IniDir + ProgramName + ".ini");
    EXPECT_EQ(ReadIniInteger(ConfigFile, "Config", "IconStyle", -1), source == 0 ? 1 : 7) << int(source);
  }
}

TEST_F(TrayMenu, MovedPreferencesTakeTheConfigurationAlongOrStayWhenACopyFails) {
  // Gives the stored path a known value, to which a failed move has to return.
  WriteIniPathToRegistry(IniDir);
  const QString oldIni = ini_.IniName();
  const QString oldCfg = ConfigFile;
  const QString tasks = dir_.path() + "/tasks/";
  // Installs a dialog that moves the INI to the folder, then runs the preferences. The inner
  // function copies folder and tasks because it stays in the state after this call returns.
  auto moveTo = [&](const QString& folder) {
    state_.Preferences = [folder, tasks](int, TSettingsEdit& edit) {
      edit.IniName = folder + ProgramName + ".ini";
      edit.Settings.Directories.TaskDir = tasks;
      WriteIniPathToRegistry(folder);  // as the dialog does
      return true;
    };
    return state_.EditSettings(0);
  };

  // A folder that cannot be written: nothing moves, and the user is told.
  const QString readOnly = dir_.path() + "/ro/";
  ASSERT_TRUE(ForceDirectories(readOnly));
  // A read-only mount is used because permission bits would not stop root, and mounting needs such
  // rights. Where they are lacking, the test fails here.
  ASSERT_EQ(::mount("tmpfs", readOnly.toUtf8().constData(), "tmpfs", MS_RDONLY, "size=64k"), 0);
  // The result is true because the dialog was confirmed, even though the files could not be
  // copied.
  EXPECT_TRUE(moveTo(readOnly));
  ::umount2(readOnly.toUtf8().constData(), MNT_DETACH);
  QString stored;
  ReadIniPathFromRegistry(QString(), stored);
  // The dialog had already stored the new folder, so the state must have written the old one back.
  EXPECT_EQ(stored, IniDir);
  EXPECT_EQ(ini_.IniName(), oldIni);
  EXPECT_EQ(ConfigFile, oldCfg);
  // Stops the test unless there is exactly one error, as the next line reads the first element.
  ASSERT_EQ(answers_.errors.size(), 1);
  // The closing slash is cut off, so the message may name the folder with or without it.
  EXPECT_TRUE(answers_.errors[0].contains(readOnly.chopped(1))) << answers_.errors[0].toStdString();
  EXPECT_EQ(TaskFolder, tasks);  // the rest of the preferences still apply
  // The test never creates this folder itself, so applying the preferences must have done so.
  EXPECT_TRUE(DirectoryExists(tasks));

  // A writable folder takes both files, and the program uses them from there.
  answers_.errors.clear();
  const QString moved = dir_.path() + "/moved/";
  ASSERT_TRUE(ForceDirectories(moved));
  EXPECT_TRUE(moveTo(moved));
  EXPECT_TRUE(answers_.errors.isEmpty()) << answers_.errors.join('\n').toStdString();
  EXPECT_EQ(ini_.IniName(), moved + ProgramName + ".ini");
  EXPECT_EQ(ConfigFile, moved + ProgramName + ".cfg");
  // The language was written to the old configuration in SetUp, so finding it here shows that the
  // content came along.
  EXPECT_EQ(ReadIniString(ConfigFile, "Config", "Language", ""), "en");
  EXPECT_TRUE(FileExists(ini_.IniName()));
  ReadIniPathFromRegistry(QString(), stored);
  EXPECT_EQ(stored, moved);
}

TEST_F(TrayMenu, AChangedViewStyleAsksForARestart) {
  IconStyleIndex = 0;
  IconStyleSource = 1;
  // The ImageStyle key is planted so that its removal can be seen: after the style goes from 0 to
  // 1, only IconStyle may remain in the file.
  WriteIniInteger(ConfigFile, "Config", "ImageStyle", 1);
  state_.Preferences = [](int, TSettingsEdit& edit) {
    edit.ViewStyle = 1;
    return true;
  };
  // Answering yes must both mark the restart and request the program's end; the question has to be
  // asked exactly once.
  answers_.answer = true;
  EXPECT_TRUE(state_.EditSettings(0));
  EXPECT_EQ(ReadIniInteger(ConfigFile, "Config", "IconStyle", -1), 1);
  EXPECT_EQ(ReadIniInteger(ConfigFile, "Config", "ImageStyle", -1), -1);
  ASSERT_EQ(answers_.asked.size(), 1);
  EXPECT_TRUE(answers_.asked[0].contains("Restart immediately?"));
  EXPECT_TRUE(state_.RestartWanted);
  EXPECT_TRUE(state_.EndRequested());
}

}  // namespace
