#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/name_codec.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// A home folder with its own configuration folder and user-dirs.dirs.
class KnownFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.path() + "/home";
    env_.set("HOME", EncodeFileName(home_));
    env_.unset("XDG_CONFIG_HOME");
    env_.unset("XDG_DATA_HOME");
    env_.unset("XDG_CONFIG_DIRS");
    for (const char* v : {"ProgramFiles(x86)", "CommonProgramFiles(x86)", "ProgramW6432", "CommonProgramW6432"})
      env_.unset(v);
  }
  void WriteUserDirs(const QByteArray& text) { dir_.write("home/.config/user-dirs.dirs", text); }

  TTempDir dir_;
  TEnvGuard env_;
  QString home_;
};

TEST_F(KnownFolders, EveryGetterReturnsItsXdgFolder) {
  WriteUserDirs(
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/Neu\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
      "XDG_MUSIC_DIR=\"/srv/music/\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/My \\\"Videos\\\"\"\n");
  const struct {
    const char* name;
    QString (*getter)();
    QString expected;
  } rows[] = {
      {"documents", GetDocumentsDir, home_ + "/Dokumente"},
      {"roaming app data", GetRoamingAppDataDir, home_ + "/.config"},
      {"pictures", GetPicturesDir, home_ + "/Bilder"},
      {"videos with escaped quotes", GetVideosDir, home_ + "/My \"Videos\""},
      {"music, absolute with trailing slash", GetMusicDir, "/srv/music"},
      {"desktop", GetDesktopDir, home_ + "/Schreibtisch"},
      {"downloads", GetDownloadsDir, home_ + "/Downloads/Neu"},
      {"startup", GetStartupDir, home_ + "/.config/autostart"},
      {"common app data", GetCommonAppDataDir, "/etc/xdg"},
      {"favorites have no counterpart", GetFavoritesDir, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.getter(), r.expected);
  }
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), home_);
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), home_ + "/.local/share");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), home_ + "/Dokumente");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), home_ + "/.config");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), home_ + "/Schreibtisch");
  EXPECT_EQ(GetSpecialFolderPath(12345), "");
}

TEST_F(KnownFolders, BaseDirectoriesFollowTheEnvironment) {
  QByteArray cfg = EncodeFileName(dir_.path()) + "/cfg";
  env_.set("XDG_CONFIG_HOME", cfg + "/");
  env_.set("XDG_DATA_HOME", EncodeFileName(dir_.path()) + "/data");
  env_.set("XDG_CONFIG_DIRS", "relative:/opt/etc/xdg:/etc/xdg");
  dir_.write("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(GetRoamingAppDataDir(), DecodeFileName(cfg));
  EXPECT_EQ(GetStartupDir(), DecodeFileName(cfg) + "/autostart");
  EXPECT_EQ(GetKnownFolderPath(FOLDERID_LocalAppData), dir_.path() + "/data");
  EXPECT_EQ(GetDocumentsDir(), home_ + "/Docs");  // user-dirs.dirs of XDG_CONFIG_HOME
  EXPECT_EQ(GetCommonAppDataDir(), "/opt/etc/xdg");

  // Relative settings are invalid and ignored.
  env_.set("XDG_CONFIG_HOME", "relative/cfg");
  EXPECT_EQ(GetRoamingAppDataDir(), home_ + "/.config");
}

TEST_F(KnownFolders, MissingOrUnusableEntriesNeverBecomeRoot) {
  // No user-dirs.dirs: the usual English names below home.
  EXPECT_EQ(GetDocumentsDir(), home_ + "/Documents");
  EXPECT_EQ(GetDesktopDir(), home_ + "/Desktop");
  EXPECT_EQ(GetDownloadsDir(), home_ + "/Downloads");

  // A relative or unquoted entry is skipped; "$HOME/" means the home folder itself;
  // an entry naming "/" counts as no folder.
  WriteUserDirs(
      "XDG_DOCUMENTS_DIR=\"Documents\"\n"
      "XDG_PICTURES_DIR=$HOME/Pics\n"
      "XDG_DESKTOP_DIR=\"$HOME/\"\n"
      "XDG_MUSIC_DIR=\"/\"\n");
  EXPECT_EQ(GetDocumentsDir(), home_ + "/Documents");
  EXPECT_EQ(GetPicturesDir(), home_ + "/Pictures");
  EXPECT_EQ(GetDesktopDir(), home_);
  EXPECT_EQ(GetMusicDir(), "");

  // An empty or relative HOME is not used (no "/Documents"): the password database names the home.
  struct passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw && pw->pw_dir);
  const QString pwHome = DecodeFileName(pw->pw_dir);
  env_.set("XDG_CONFIG_HOME", EncodeFileName(dir_.path()) + "/nocfg");
  for (const char* home : {"", "relative/home"}) {
    SCOPED_TRACE(home);
    env_.set("HOME", home);
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), pwHome == "/" ? "" : pwHome);
    EXPECT_EQ(GetDocumentsDir(), pwHome == "/" ? "" : pwHome + "/Documents");
  }
  for (QString (*getter)() : {GetDocumentsDir, GetRoamingAppDataDir, GetPicturesDir, GetVideosDir, GetMusicDir,
                              GetDesktopDir, GetStartupDir, GetCommonAppDataDir}) {
    QString value = getter();
    EXPECT_NE(value, "/");
    EXPECT_FALSE(value.startsWith("//"));
    EXPECT_TRUE(value.isEmpty() || (value.startsWith('/') && !value.endsWith('/'))) << value.toStdString();
  }
}

TEST_F(KnownFolders, NonUtf8FolderNamesSurvive) {
  const QByteArray raw("$HOME/Dok\xFF", 10);
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"" + raw + "\"\n");
  EXPECT_EQ(EncodeFileName(GetDocumentsDir()), EncodeFileName(home_) + "/Dok\xFF");
}

TEST_F(KnownFolders, ProgramFilesModes) {
  EXPECT_EQ(GetProgramFilesDir(0), "/usr/bin");
  EXPECT_EQ(GetProgramFilesDir(1), "/usr/lib");
  // Without the variables the modes fall back to the folders.
  EXPECT_EQ(GetProgramFilesDir(2), "/usr/bin");
  EXPECT_EQ(GetProgramFilesDir(5), "/usr/lib");

  env_.set("ProgramFiles(x86)", "/opt/x86");
  env_.set("CommonProgramFiles(x86)", "/opt/x86/common");
  env_.set("ProgramW6432", "/opt/64/");
  env_.set("CommonProgramW6432", "/opt/64/common");
  const struct {
    int mode;
    const char* expected;
  } rows[] = {
      {0, "/usr/bin"},  {1, "/usr/lib"},        {2, "/opt/x86"},       {3, "/opt/x86/common"},
      {4, "/opt/64"},   {5, "/opt/64/common"},  {9, "/usr/bin"},       {0x80 | 2, "/opt/x86"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    EXPECT_EQ(GetProgramFilesDir(r.mode), r.expected);
  }
}

}  // namespace
