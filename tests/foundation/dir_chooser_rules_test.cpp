#include "foundation/dir_chooser_rules.h"

#include <gtest/gtest.h>

#include <QDir>

#include "foundation/mem_ini_file.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class DirChooserRules : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", EncodeFileName(tmp_.path()));
    env_.set("XDG_CONFIG_HOME", EncodeFileName(tmp_.file(".config")));
    tmp_.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    ASSERT_TRUE(QDir().mkpath(tmp_.file("Docs")));
  }
  TEnvGuard env_;
  TTempDir tmp_;
};

TEST_F(DirChooserRules, StartFolderAndRoot) {
  TStartFolder s = ChooseStartFolder(QString(), QString());
  EXPECT_EQ(s.Root, drDesktop);
  EXPECT_TRUE(s.Path.isEmpty());

  s = ChooseStartFolder(QString(), tmp_.path());  // the home folder stands in
  EXPECT_EQ(s.Root, drComputer);
  EXPECT_EQ(s.Path, tmp_.path());

  s = ChooseStartFolder(tmp_.file("gone"), tmp_.path());  // no folder: the documents
  EXPECT_EQ(s.Root, drComputer);
  EXPECT_EQ(s.Path, tmp_.file("Docs"));

  ASSERT_TRUE(QDir(tmp_.file("Docs")).removeRecursively());
  s = ChooseStartFolder(tmp_.file("gone"), QString());  // nor documents: the working folder
  EXPECT_EQ(s.Path, GetCurrentDir());
  EXPECT_FALSE(IsOnNetworkMount(tmp_.path()));
}

TEST_F(DirChooserRules, HistoryKeepsFifteenAndTellsCaseApart) {
  QStringList h;
  for (int i = 0; i < 16; ++i) AddDirToHistory(h, QStringLiteral("/d%1").arg(i));
  ASSERT_EQ(h.size(), kDirHistoryCount);
  EXPECT_EQ(h.first(), "/d15");
  EXPECT_EQ(h.last(), "/d1");  // the oldest went
  AddDirToHistory(h, "/d7");
  EXPECT_EQ(h.first(), "/d7");
  EXPECT_EQ(h.size(), kDirHistoryCount);
  AddDirToHistory(h, "/D7");  // another folder here
  EXPECT_EQ(h.mid(0, 2), QStringList({"/D7", "/d7"}));
  AddDirToHistory(h, QString());
  EXPECT_EQ(h.first(), "/D7");
}

TEST_F(DirChooserRules, SettingsSectionRoundTrips) {
  const QString ini = tmp_.file("prog.ini");
  TDirDialogSettings s;
  s.Left = 7;
  EXPECT_FALSE(LoadDirDialogSettings(ini, "Directories", s));  // no file: nothing read
  EXPECT_EQ(s.Left, 7);

  tmp_.write("prog.ini", "[Directories]\r\nHistory0=/a\r\nHistory1=\r\nHistory2=/c\r\nHistory9=old\r\nStale=1\r\n"
                         "Top=0\r\n[Other]\r\nKeep=1\r\n");
  s.FileWidth = 99;
  ASSERT_TRUE(LoadDirDialogSettings(ini, "Directories", s));
  EXPECT_EQ(s.History, QStringList({"/a", "/c", "old"}));  // gaps are passed over
  EXPECT_EQ(s.FileWidth, 99);  // missing keys keep the current value
  EXPECT_FALSE(s.FileView);

  s.History = {"/x", "/y"};
  s.Top = 40;
  s.Left = 50;
  s.DirWidth = 300;
  s.FileView = true;
  SaveDirDialogSettings(ini, "Directories", s);
  const TMemIniFile file(ini);
  EXPECT_EQ(file.ReadSection("Directories"),
            QStringList({"History0", "History1", "Top", "Left", "DirWidth", "FileWidth", "Fileview"}));
  EXPECT_EQ(file.ReadString("Other", "Keep", ""), "1");
  TDirDialogSettings back;
  ASSERT_TRUE(LoadDirDialogSettings(ini, "Directories", back));
  EXPECT_EQ(back.History, s.History);
  EXPECT_EQ(back.Top, 40);
  EXPECT_EQ(back.Left, 50);
  EXPECT_EQ(back.DirWidth, 300);
  EXPECT_EQ(back.FileWidth, 99);
  EXPECT_TRUE(back.FileView);
}

TEST_F(DirChooserRules, FreeSpaceLine) {
  EXPECT_TRUE(FreeSpaceText(tmp_.path()).contains(" free of "));
  EXPECT_TRUE(FreeSpaceText(tmp_.file("gone")).isEmpty());
  EXPECT_TRUE(FreeSpaceText(QString()).isEmpty());
}

}  // namespace
