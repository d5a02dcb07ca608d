#include "widgets/shell_dir_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <functional>

#include "foundation/mem_ini_file.h"
#include "platform/name_codec.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"
#include "widgets/kt_buttons.h"

namespace {

// A home with its XDG folders and its own trash.
class ShellDirDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    env_.set("HOME", EncodeFileName(tmp_.path()));
    env_.set("XDG_CONFIG_HOME", EncodeFileName(tmp_.file(".config")));
    env_.set("XDG_DATA_HOME", EncodeFileName(tmp_.file(".local/share")));
    tmp_.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    for (const char* d : {"Desktop", "Documents", ".local/share", "work"}) ASSERT_TRUE(QDir().mkpath(tmp_.file(d)));
    ini_ = tmp_.file("prog.ini");
  }

  // Runs the chooser once; Answer acts on the shown window.
  bool Run(TShellDirDialog& dialog, QString& dir, const QString& home, bool fileView,
           std::function<void(QWidget*)> answer) {
    OnNextModal("ShellDirDialog", std::move(answer));
    return dialog.Execute("Select directory", false, fileView, true, home, dir);
  }

  TEnvGuard env_;
  TTempDir tmp_;
  QString ini_;
};

void Click(QWidget* w, const char* button) { w->findChild<QAbstractButton*>(button)->click(); }
QString PathBox(QWidget* w) { return w->findChild<QComboBox*>("cbxSelectedDir")->currentText(); }
bool Down(QWidget* w, const char* button) { return w->findChild<TKtSpeedButton*>(button)->Down(); }
void TypePath(QWidget* w, const QString& path) {
  auto* edit = w->findChild<QComboBox*>("cbxSelectedDir")->lineEdit();
  edit->clear();
  QTest::keyClicks(edit, path);
}

TEST_F(ShellDirDialogTest, OpensWhereTheCallSaysAndAnswersOkCancelEscape) {
  TShellDirDialog dialog;
  QString dir;
  EXPECT_FALSE(Run(dialog, dir, QString(), false, [](QWidget* w) {
    EXPECT_TRUE(Down(w, "spbDesktop"));  // nothing given: the desktop, nothing selected
    EXPECT_EQ(w->findChild<QTreeWidget*>("ShellTreeView")->currentItem(), nullptr);
    EXPECT_FALSE(w->findChild<QWidget*>("cbxFiles")->isVisible());
    EXPECT_FALSE(w->findChild<QWidget*>("spbHome")->isVisible());
    Click(w, "btbCancel");
  }));
  EXPECT_TRUE(dir.isEmpty());

  dir = tmp_.file("gone");
  ASSERT_TRUE(Run(dialog, dir, tmp_.path(), true, [this](QWidget* w) {
    EXPECT_TRUE(Down(w, "spbComputer"));
    EXPECT_EQ(PathBox(w), tmp_.file("Documents"));  // a missing folder opens the documents
    EXPECT_TRUE(w->findChild<QLabel*>("laVolHint")->text().contains(" free of "));
    EXPECT_TRUE(w->findChild<QWidget*>("cbxFiles")->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>("spbHome")->isVisible());
    TypePath(w, tmp_.file("work"));
    EXPECT_EQ(static_cast<TShellDirDialog*>(w)->TreePath(), tmp_.file("work"));
    TypePath(w, tmp_.file("nowhere"));
    EXPECT_FALSE(w->findChild<QWidget*>("btbOK")->isEnabled());
    TypePath(w, tmp_.file("work"));
    SaveScreenshot(w, "shell_dir_dialog");
    QTest::keyClick(w, Qt::Key_Return);
  }));
  EXPECT_EQ(dir, tmp_.file("work") + "/");

  QString kept = dir;
  EXPECT_FALSE(Run(dialog, kept, QString(), true, [](QWidget* w) {
    EXPECT_EQ(w->findChild<QComboBox*>("cbxSelectedDir")->count(), 1);  // the history
    QTest::keyClick(w, Qt::Key_Escape);
  }));
  EXPECT_EQ(kept, dir);
}

TEST_F(ShellDirDialogTest, CreatesAndDeletesFolders) {
  TShellDirDialog dialog;
  tmp_.write("work/old/inner/f1.txt", "1");
  tmp_.write("work/old/f2.txt", "2");
  tmp_.write("work/trashme/f.txt", "t");
  tmp_.write("work/keep/k.txt", "k");
  QString dir = tmp_.file("work");
  ASSERT_TRUE(Run(dialog, dir, QString(), true, [this](QWidget* w) {
    auto* self = static_cast<TShellDirDialog*>(w);
    // New folder below the selected one.
    OnNextModal("InputStringDialog", [](QWidget* input) {
      input->findChild<QLineEdit*>("TextFeld")->setText("Fresh");
      input->findChild<QAbstractButton*>("OKBtn")->click();
    });
    Click(w, "spbNew");
    EXPECT_TRUE(QDir(tmp_.file("work/Fresh")).exists());
    EXPECT_EQ(self->TreePath(), tmp_.file("work/Fresh"));

    // Into the trash.
    TypePath(w, tmp_.file("work/trashme"));
    ClickInNextModal("SelectDialog", "Button1", [](QWidget* ask) {
      EXPECT_TRUE(ask->findChild<QLabel*>("stCaption")->text().contains("trashme"));
    });
    OnNextModal("ShowMsgDialog", [](QWidget* info) {
      EXPECT_TRUE(info->findChild<QLabel*>("stInfo")->text().contains("moved to Recycle Bin!"));
      info->close();
    });
    w->findChild<QAction*>("itmDelete")->trigger();
    EXPECT_FALSE(QDir(tmp_.file("work/trashme")).exists());
    EXPECT_TRUE(QFile::exists(tmp_.file(".local/share/Trash/info/trashme.trashinfo")));
    EXPECT_EQ(ReadWholeFile(tmp_.file(".local/share/Trash/files/trashme/f.txt")), "t");
    EXPECT_EQ(self->TreePath(), tmp_.file("work"));  // the tree moved one folder up

    // For good, with the numbers.
    TypePath(w, tmp_.file("work/old"));
    ClickInNextModal("SelectDialog", "Button0");
    OnNextModal("ShowMsgDialog", [](QWidget* info) {
      EXPECT_TRUE(info->findChild<QLabel*>("stInfo")->text().contains("2 directories with 2 files deleted!"));
      info->close();
    });
    w->findChild<QAction*>("itmDelete")->trigger();
    EXPECT_FALSE(QDir(tmp_.file("work/old")).exists());

    // Cancel changes nothing.
    TypePath(w, tmp_.file("work/keep"));
    OnNextModal("SelectDialog", [](QWidget* ask) { QTest::keyClick(ask, Qt::Key_Escape); });
    w->findChild<QAction*>("itmDelete")->trigger();
    EXPECT_TRUE(QFile::exists(tmp_.file("work/keep/k.txt")));
    EXPECT_EQ(self->TreePath(), tmp_.file("work/keep"));

    // The files panel lists the files of the folder.
    w->findChild<QCheckBox*>("cbxFiles")->setChecked(true);
    auto* files = w->findChild<QTreeWidget*>("ShellListView");
    EXPECT_TRUE(files->isVisible());
    ASSERT_EQ(files->topLevelItemCount(), 1);
    EXPECT_EQ(files->topLevelItem(0)->text(0), "k.txt");
    SaveScreenshot(w, "shell_dir_dialog_files");
    Click(w, "btbOK");
  }));
  EXPECT_EQ(dir, tmp_.file("work/keep") + "/");
}

TEST_F(ShellDirDialogTest, KeepsFifteenFoldersAndWritesItsSection) {
  {
    TShellDirDialog dialog;
    dialog.LoadFromIni(ini_, "Directories");
    for (int i = 0; i < 16; ++i) {
      const QString folder = tmp_.file(QStringLiteral("work/d%1").arg(i));
      ASSERT_TRUE(QDir().mkpath(folder));
      QString dir = folder;
      ASSERT_TRUE(Run(dialog, dir, QString(), true, [](QWidget* w) { Click(w, "btbOK"); }));
    }
    // The same folder again moves to the front, with no second entry.
    QString again = tmp_.file("work/d3");
    ASSERT_TRUE(Run(dialog, again, QString(), true, [](QWidget* w) { Click(w, "btbOK"); }));
    ASSERT_EQ(dialog.DirList().size(), 15);
    EXPECT_EQ(dialog.DirList().first(), tmp_.file("work/d3"));
    EXPECT_FALSE(dialog.DirList().contains(tmp_.file("work/d0")));  // the sixteenth dropped the oldest
    EXPECT_EQ(dialog.DirList().count(tmp_.file("work/d3")), 1);
  }
  const TMemIniFile ini(ini_);
  EXPECT_EQ(ini.ReadString("Directories", "History0", ""), tmp_.file("work/d3"));
  EXPECT_EQ(ini.ReadString("Directories", "History1", ""), tmp_.file("work/d15"));
  EXPECT_EQ(ini.ReadString("Directories", "History14", ""), tmp_.file("work/d1"));
  EXPECT_FALSE(ini.ValueExists("Directories", "History15"));
  for (const char* key : {"Top", "Left", "DirWidth", "FileWidth", "Fileview"})
    EXPECT_TRUE(ini.ValueExists("Directories", key)) << key;

  // A new chooser reads the history back; a stored files switch stays off without FileView.
  TMemIniFile edit(ini_);
  edit.WriteBool("Directories", "Fileview", true);
  edit.UpdateFile();
  TShellDirDialog second;
  second.LoadFromIni(ini_, "Directories");
  EXPECT_EQ(second.DirList().size(), 15);
  QString dir = tmp_.file("work");
  EXPECT_FALSE(Run(second, dir, QString(), false, [](QWidget* w) {
    EXPECT_FALSE(w->findChild<QWidget*>("ShellListView")->isVisible());
    EXPECT_FALSE(w->findChild<QWidget*>("cbxFiles")->isVisible());
    Click(w, "btbCancel");
  }));
}

TEST_F(ShellDirDialogTest, HomeButtonAndRoots) {
  TShellDirDialog dialog;
  dialog.LoadFromIni(ini_, "Directories");
  const QString home = tmp_.file("work/homedir");
  ASSERT_TRUE(QDir().mkpath(home));
  QString dir = home;
  ASSERT_TRUE(Run(dialog, dir, home, true, [](QWidget* w) { Click(w, "btbOK"); }));
  ASSERT_TRUE(QDir(home).removeRecursively());
  dir = tmp_.file("Desktop");
  EXPECT_FALSE(Run(dialog, dir, home, true, [this, home](QWidget* w) {
    QTest::keyClick(w, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(Down(w, "spbMyFiles"));
    auto* tree = w->findChild<QTreeWidget*>("ShellTreeView");
    EXPECT_EQ(tree->topLevelItem(0)->data(0, Qt::UserRole + 1).toString(), tmp_.file("Documents"));
    Click(w, "spbDesktop");
    EXPECT_TRUE(Down(w, "spbDesktop"));
    OnNextModal("ShowMsgDialog", [home](QWidget* err) {
      EXPECT_TRUE(err->findChild<QLabel*>("stInfo")->text().contains("Directory not found:"));
      err->close();
    });
    Click(w, "spbHome");  // the home folder is gone: it leaves the history
    EXPECT_EQ(w->findChild<QComboBox*>("cbxSelectedDir")->findText(home + "/"), -1);
    EXPECT_EQ(w->findChild<QComboBox*>("cbxSelectedDir")->findText(home), -1);
    QTest::keyClick(w, Qt::Key_Escape);
  }));
  EXPECT_FALSE(dialog.DirList().contains(home));
}

}  // namespace
