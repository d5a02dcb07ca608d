// Removing a source entry from the editor's list, with and without deleting
// what earlier runs backed up from it: in temporary destinations of every
// layout, in an unmounted one, and on vsftpd started on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <unistd.h>

#include "editor/ui/confirm_remove_dialog.h"
#include "platform/mount_table.h"
#include "support/answering_prompter.h"
#include "support/env_guard.h"
#include "support/fake_gio.h"
#include "support/ftp_server.h"
#include "task/time_period.h"
#include "widgets/history_combo.h"
#include "editor_ui/editor_window_parts.h"

namespace {

// Answers questions with Answer and keeps the messages and password prompts.
class TRemovePrompter : public TAnsweringPrompter {
 public:
  void ShowText(const QString&, const QString& text, int) override { texts << text; }
  bool InputPassword(const QString&, const QString& prompt, QString& pwd) override {
    passwordPrompts << prompt;
    // An empty password stands for a user who cancels: the prompt is recorded, pwd stays untouched
    // and the caller gets false.
    if (password.isEmpty()) return false;
    pwd = password;
    return true;
  }
  bool ConfirmRetry(const QString& text) override {
    retries << text;
    // Refusing each retry ends the request for a missing medium at once, so the recorded list
    // shows how often it was made.
    return false;
  }
  QStringList texts, passwordPrompts, retries;
  QString password;
};

// A test fills the source list with AddEntry, sets the destination, writes backup files by hand
// and then calls Remove. Where the removal dialog is expected, its answer has to be armed before
// Remove, because the button's click does not return until the dialog is closed.
class RemoveSource : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    task.Prompts = &prompts;
    // Folders whose path holds "gone" stand for an unmounted volume.
    task.CheckSourceDir = [](const QString& dir, const QString&, bool, QString& fullDir) {
      fullDir = dir;
      // Zero means the folder is available; the path goes out unchanged in either case.
      return dir.contains("gone") ? kSourceNotAvailable : 0;
    };
    editor.Program = program.Parts();
    // With this pattern, layout 0 puts a source below a folder "DrvR", as Placed spells out.
    task.Task.Dest.DriveId = QStringLiteral("Drv?");
    editor.resize(1000, 680);
    editor.show();
  }
  void TearDown() override { editor.Program = {}; }

  // A source folder below the test folder, holding one file.
  QString Source(const QString& name) {
    tmp.write(name + "/file.txt", "source");
    return tmp.file(name);
  }
  void AddEntry(const QString& path) {
    auto entry = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
    entry->VPath = entry->SPath = path;
    entry->IsAvailable = true;
    task.SourceList.push_back(std::move(entry));
    // The list widget is filled again after each entry so that its rows match SourceList, which
    // Remove relies on.
    editor.FillSourceItems();
  }
  void SetDestination(const QString& dest, int mode, bool clearDest = false) {
    task.Task.Dest.Destination = dest;
    task.Task.Dest.DestMode = mode;
    task.Task.Mode.ClearDest = clearDest;
    // The task record and the edit field are set to the same path, so it makes no difference which
    // of them the editor reads.
    editor.BuZiel->setEditText(dest);
  }
  // Where a run of Mode places Source below Dest, written out by hand.
  static QString Placed(int mode, const QString& dest, const QString& source) {
    // For the destination /d and the source /s/alpha, layout 0 gives /d/DrvR/s/alpha, layout 1
    // /d/s/alpha, layout 3 /d/alpha, and the others /d itself. Keeping this apart from the
    // editor's own code lets the tests notice when the editor works out another folder.
    switch (mode) {
      case 0: return dest + "/DrvR" + source;
      case 1: return dest + source;
      case 3: return dest + "/" + QFileInfo(source).fileName();
      default: return dest;
    }
  }
  // Puts a backed-up file for Source where Mode places it.
  void Backup(int mode, const QString& dest, const QString& source, const QString& name = "file.txt") {
    const QString file = Placed(mode, dest, source) + "/" + name;
    // The write takes a path relative to the test folder, so its path and the slash are cut off:
    // with /tmp/x, the file /tmp/x/dest/a becomes dest/a. The destination must therefore lie below
    // the test folder.
    tmp.write(file.mid(tmp.path().size() + 1), "backup");
  }
  QStringList Paths() const {
    QStringList paths;
    for (const auto& e : task.SourceList) paths << e->SPath;
    return paths;
  }
  // Removes the entry of Path through the button.
  void Remove(const QString& path) {
    // A position in SourceList is used as the row. A path that is not in the list gives -1, which
    // leaves no row selected.
    editor.SelectedDirBox->setCurrentRow(int(Paths().indexOf(path)));
    editor.RemBtn->click();
  }
  // Answers the removal dialog with the box ticked, after looking at the folders it shows.
  void TickAndConfirm(const QString& source, const QString& backupDir, const QString& screenshot = QString()) {
    // The lambda runs after this method has returned, when the button opens the dialog, so the
    // strings are captured by value.
    ClickInNextModal("ConfirmDelDirDialog", "OKBtn", [source, backupDir, screenshot](QWidget* w) {
      const auto shown = [w](const char* name) {
        auto* label = w->findChild<QLabel*>(name);
        // A label may carry the folder in its tooltip, so the tooltip is preferred when it is set.
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
      };
      EXPECT_EQ(shown("laSDir"), source);
      EXPECT_EQ(shown("laDDir"), backupDir);
      w->findChild<QCheckBox*>("cbConfirm")->click();
      if (!screenshot.isEmpty()) {
        SaveScreenshot(w, screenshot);
      }
    });
  }

  TRemovePrompter prompts;
};

TEST_F(RemoveSource, TheDialogAnswersByItsBox) {
  struct TCase {
    const char* what;
    int ticks;
    const char* button;
    TModalResult result;
  };
  // The result tells a box that was ticked and unticked (mrNo) from one never touched (mrOk),
  // though both end up unticked. Cancel gives mrCancel even with the box ticked.
  const TCase cases[] = {{"ticked", 1, "OKBtn", mrYes},
                         {"ticked and unticked", 2, "OKBtn", mrNo},
                         {"never touched", 0, "OKBtn", mrOk},
                         {"No", 1, "CancelBtn", mrCancel}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClickInNextModal("ConfirmDelDirDialog", c.button, [&c](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), "Confirmation");
      // The box must start unticked each time, so deleting takes a deliberate click.
      EXPECT_FALSE(w->findChild<QCheckBox*>("cbConfirm")->isChecked());
      for (int i = 0; i < c.ticks; ++i) w->findChild<QCheckBox*>("cbConfirm")->click();
    });
    EXPECT_EQ(ConfirmRemoveSource(QPoint(20, 20), "/home/user/data", "/mnt/backup/data"), c.result);
  }
}

// Layouts 0, 1 and 3: exactly the entry's folder goes, every other entry's
// files and the destination's own files stay.
TEST_F(RemoveSource, DeletesExactlyTheEntrysBackedUpFolder) {
  for (int mode : {0, 1, 3}) {
    SCOPED_TRACE(mode);
    // Each layout gets its own folder tree, so files left by one cannot satisfy the checks of the
    // next.
    const QString base = QStringLiteral("mode%1").arg(mode);
    const QString alpha = Source(base + "/data/alpha");
    const QString beta = Source(base + "/data/beta");
    const QString dest = tmp.file(base + "/dest");
    // The task is shared by all rounds, and beta is still in its list from the round before.
    task.SourceList.clear();
    AddEntry(alpha);
    AddEntry(beta);
    SetDestination(dest, mode);
    Backup(mode, dest, alpha);
    // The second file makes the expected count 2, which a message with a fixed or missing count
    // would not match.
    Backup(mode, dest, alpha, "second.txt");
    Backup(mode, dest, beta);
    tmp.write(base + "/dest/keep.txt", "the destination's own");
    // Messages pile up in the prompter, so they are cleared for the exact comparison below.
    prompts.texts.clear();

    TickAndConfirm(alpha, Placed(mode, dest, alpha), mode == 0 ? "remove_source_dialog" : QString());
    Remove(alpha);

    EXPECT_EQ(Paths(), QStringList({beta}));
    EXPECT_FALSE(QFileInfo::exists(Placed(mode, dest, alpha)));
    // Beta's backup is a neighbour of the deleted folder: in layout 3, dest/alpha goes and
    // dest/beta stays.
    EXPECT_TRUE(QFileInfo::exists(Placed(mode, dest, beta) + "/file.txt"));
    EXPECT_TRUE(QFileInfo::exists(dest + "/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(alpha + "/file.txt"));  // the source itself
    EXPECT_EQ(prompts.texts, QStringList({"Directory was deleted: \"" + Placed(mode, dest, alpha) +
                                          "\"\n2 files deleted"}));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
  }
}

TEST_F(RemoveSource, Layout2NeverOffersToDeleteTheDestination) {
  const QString alpha = Source("data/alpha");
  const QString dest = tmp.file("dest");
  AddEntry(alpha);
  AddEntry(Source("data/beta"));
  // In this layout the files lie directly in the destination, so deleting "the entry's folder"
  // would take the whole destination with beta's files.
  SetDestination(dest, 2);
  Backup(2, dest, alpha);
  // No answer for the removal dialog is armed, because the question is expected to go through the
  // prompter.
  Remove(alpha);
  // The plain question, answered Yes: removed, nothing deleted.
  EXPECT_EQ(prompts.asked, QStringList({"Remove selected directory from task?"}));
  EXPECT_FALSE(Paths().contains(alpha));
  EXPECT_TRUE(QFileInfo::exists(dest + "/file.txt"));
}

// Where the folder is not the entry's own, or not where the run puts it,
// only the plain question is asked; Yes removes the entry and deletes nothing.
TEST_F(RemoveSource, IsNeverOfferedWhereTheFolderIsNotTheEntrysOwn) {
  struct TCase {
    const char* what;
    int mode;
    bool clearDest;
    const char* dest;  // below the case's folder; "@" stands for a relative path
    QStringList others;  // further entries below the case's folder
  };
  // In the last three rows the backup is shared. In layout 3, data/alpha and other/alpha both land
  // in dest/alpha. With "data" as a further entry, alpha's folder is also part of that entry's
  // backup. With "data/alpha/inner", that entry's backup lies inside alpha's folder and would go
  // with it.
  const TCase cases[] = {
      {"a zip layout", 4, false, "dest", {}},
      {"a zip layout per folder", 7, false, "dest", {}},
      {"a destination emptied before each run", 1, true, "dest", {}},
      {"a destination that contains the source", 1, false, "data", {}},
      {"a relative destination", 1, false, "@", {}},
      {"layout 3 with another entry of the same name", 3, false, "dest", {"other/alpha"}},
      {"layout 1 inside another entry's folder", 1, false, "dest", {"data"}},
      {"layout 0 holding another entry's folder", 0, false, "dest", {"data/alpha/inner"}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString base = QStringLiteral("case%1").arg(n++);
    const QString alpha = Source(base + "/data/alpha");
    // Joining "@" to the test folder would make it absolute, so the relative path is given
    // directly.
    const QString dest = QString(c.dest) == "@" ? QString("vk-relative-dest") : tmp.file(base + "/" + c.dest);
    task.SourceList.clear();
    AddEntry(alpha);
    for (const QString& other : c.others) AddEntry(Source(base + "/" + other));
    SetDestination(dest, c.mode, c.clearDest);
    // Backup can write only below the test folder, so the relative destination gets no file and is
    // not checked for one afterwards.
    if (QDir::isAbsolutePath(dest)) Backup(c.mode, dest, alpha, "backup.txt");
    // The prompter lives through all rows, so the earlier question has to go before the exact
    // comparison.
    prompts.asked.clear();
    Remove(alpha);
    EXPECT_EQ(prompts.asked, QStringList({"Remove selected directory from task?"}));
    EXPECT_FALSE(Paths().contains(alpha));
    if (QDir::isAbsolutePath(dest)) {
      EXPECT_TRUE(QFileInfo::exists(Placed(c.mode, dest, alpha) + "/backup.txt"));
    }
    EXPECT_TRUE(QFileInfo::exists(alpha + "/file.txt"));
  }
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(RemoveSource, YesWithoutTheBoxKeepsTheBackupAndNoKeepsTheEntry) {
  const QString alpha = Source("data/alpha");
  const QString dest = tmp.file("dest");
  AddEntry(alpha);
  SetDestination(dest, 1);
  Backup(1, dest, alpha);
  // Cancel answers for the entry as well as the backup: both stay, so the same entry can be
  // removed again below.
  ClickInNextModal("ConfirmDelDirDialog", "CancelBtn");
  Remove(alpha);
  EXPECT_EQ(Paths(), QStringList({alpha}));
  // OK with the box untouched removes the entry from the list but leaves its files alone.
  ClickInNextModal("ConfirmDelDirDialog", "OKBtn");
  Remove(alpha);
  EXPECT_TRUE(Paths().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(Placed(1, dest, alpha) + "/file.txt"));
  EXPECT_TRUE(prompts.texts.isEmpty());
  // Nothing selected: nothing happens.
  editor.RemBtn->click();
  // The removal dialog took the place of the plain question both times, and a click without a
  // selection must not ask it either.
  EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(RemoveSource, AllUnavailableEntriesGoTogether) {
  const QString alpha = Source("data/alpha");
  for (const QString& path : {tmp.file("gone-x"), alpha, tmp.file("gone-y")}) {
    AddEntry(path);
    // AddEntry marks each entry as available, so the mark is corrected afterwards and the list
    // filled once more below.
    task.SourceList.back()->IsAvailable = path == alpha;
  }
  editor.FillSourceItems();
  // Row 1 is alpha, the one available entry, so the command must go by availability and not by
  // what is selected.
  editor.SelectedDirBox->setCurrentRow(1);
  editor.UpdateReplaceItems();
  // Triggering a disabled action does nothing, so without this check a failure below would be
  // harder to place.
  ASSERT_TRUE(editor.pmiRemove->isEnabled());
  editor.pmiRemove->trigger();
  EXPECT_EQ(Paths(), QStringList({alpha}));
  // Alpha moved from row 1 to row 0 when the entry above it went, and it must still be the current
  // one.
  EXPECT_EQ(editor.SelectedDirBox->currentRow(), 0);
  // With no unavailable entry left, the command has nothing to do.
  EXPECT_FALSE(editor.pmiRemove->isEnabled());
  EXPECT_EQ(task.EditStatus, esChanged);
}

// A mount point planned in fstab whose disk is absent: its folder is not the
// backup, whatever it holds.
TEST_F(RemoveSource, AnUnmountedDestinationDeletesNothing) {
  // The test ends here for another user, before the system tables are replaced.
  ASSERT_EQ(geteuid(), 0u) << "the mount table fixture needs root";
  const QString alpha = Source("data/alpha");
  const QString dest = tmp.file("disk");
  // The folder exists and gets a file below, so a check that merely looks for the directory would
  // take it for the backup.
  QDir().mkpath(dest);
  const TSystemTables saved = SystemTables();
  TSystemTables tables = saved;
  // The folder is listed as a mount point of an absent device, and noauto says that it need not be
  // mounted at start.
  tables.Fstab = tmp.write("fstab", ("/dev/vkfix-absent " + dest + " ext4 noauto 0 0\n").toUtf8());
  SetSystemTables(tables);
  // The tables are shared by the whole process. A destructor puts them back on every way out,
  // including an early return from a failed assertion.
  struct TRestore {
    TSystemTables saved;
    ~TRestore() { SetSystemTables(saved); }
  } restore{saved};
  AddEntry(alpha);
  SetDestination(dest, 1);
  Backup(1, dest, alpha);
  // The dialog still offers the deletion; the missing volume is noticed only after it is
  // confirmed.
  TickAndConfirm(alpha, Placed(1, dest, alpha));
  Remove(alpha);
  // The entry goes from the list even though its backup could not be deleted.
  EXPECT_TRUE(Paths().isEmpty());
  EXPECT_EQ(prompts.errors, QStringList({"Directory \"" + dest + "\" not found!"}));
  EXPECT_TRUE(QFileInfo::exists(Placed(1, dest, alpha) + "/file.txt"));
}

// A medium by its label that is not there: asked for, then cancelled.
TEST_F(RemoveSource, AMissingMediumIsAskedForAndCancelledDeletesNothing) {
  const QString alpha = Source("data/alpha");
  AddEntry(alpha);
  // The label stands between two colons, followed by the path on the medium.
  SetDestination(":VK-ABSENT-MEDIUM:/bk", 1);
  TickAndConfirm(alpha, ":VK-ABSENT-MEDIUM:/bk" + alpha);
  Remove(alpha);
  EXPECT_TRUE(Paths().isEmpty());
  // Exactly one request is expected, since the prompter declines to retry; the error about the
  // destination then follows.
  EXPECT_EQ(prompts.retries, QStringList({"Volume \"VK-ABSENT-MEDIUM\" not found!\r\nPlease insert medium!"}));
  EXPECT_EQ(prompts.errors, QStringList({"Directory \":VK-ABSENT-MEDIUM:/bk\" not found!"}));
}

// A share destination is connected with the task's account, the password
// asked for, and disconnected again after the deletion.
TEST_F(RemoveSource, AShareIsConnectedForTheDeletionAndClosedAgain) {
  TTempDir gio;
  TEnvGuard env;
  InstallFakeGio(gio, env);
  gio.write("password", "s3cret\n");
  const QString alpha = Source("data/alpha");
  AddEntry(alpha);
  SetDestination("//server/share/bk", 1);
  task.Task.Info.UserAccount = "alice";
  prompts.password = "s3cret";
  // The share's content is kept below "share" in the gio folder, so //server/share/bk corresponds
  // to share/bk there.
  gio.write("share/bk" + alpha + "/file.txt", "backup");
  gio.write("share/bk/keep.txt", "the share's own");
  TickAndConfirm(alpha, "//server/share/bk" + alpha);
  Remove(alpha);
  EXPECT_TRUE(Paths().isEmpty());
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
  // Comparing the whole list also shows that the password was asked for just once.
  EXPECT_EQ(prompts.passwordPrompts,
            QStringList({"Network connection to \"//server/share/bk\" for user \"alice\" requires a password!"}));
  EXPECT_FALSE(QFileInfo::exists(gio.file("share/bk" + alpha)));
  EXPECT_TRUE(QFileInfo::exists(gio.file("share/bk/keep.txt")));
  const QString calls = QString::fromUtf8(ReadWholeFile(gio.file("log")));
  // The account name is part of the address that is mounted, and the next check looks for the
  // unmount of the same address.
  EXPECT_TRUE(calls.contains("ARGS mount smb://alice@server/share\n")) << calls.toStdString();
  EXPECT_TRUE(calls.contains("ARGS mount -u smb://alice@server/share")) << calls.toStdString();
}

// vsftpd's anonymous user in Root, whose folder "up" may be written.
class RemoveSourceFtp : public RemoveSource {
 protected:
  void SetUp() override {
    // The base part runs first, because the lines below change the task it has prepared.
    RemoveSource::SetUp();
    // The .keep files exist just to create their folders.
    home.write("work/.keep", "");
    home.write("anon/up/.keep", "");
    home.write("logs/.keep", "");
    TVsftpdServer::TOptions o;
    o.Root = home.file("anon");
    o.WorkDir = home.file("work");
    // The server has to be running before its port can be put into the task.
    server = std::make_unique<TVsftpdServer>(o);
    TFtpParams& p = task.Task.Dest.FtpPar;
    p.Host = QStringLiteral("127.0.0.1");
    p.Port = server->Port();
    p.Username = QStringLiteral("anonymous");
    p.Password = "guest@";
    p.SecureMode = 0;
    p.Directory = QStringLiteral("/up/dest");
    // The destination is now the server. The FTP tests do not call SetDestination, so the layout
    // is set here as well; with layout 1 the source's full path is added to /up/dest.
    task.Task.Dest.BuFtp = true;
    task.Task.Dest.DestMode = 1;
    // VkSettings is global, so a copy is kept for TearDown before the log folder is moved into the
    // test's own.
    saved_ = VkSettings;
    VkSettings.Directories.LogDir = home.file("logs/");
  }
  void TearDown() override {
    VkSettings = saved_;
    RemoveSource::TearDown();
  }
  // The server's file of Source's backup, and its path on the server.
  QString OnDisk(const QString& source) const { return home.file("anon/up/dest") + source; }
  static QString OnServer(const QString& source) { return "/up/dest" + source; }
  void ServerBackup(const QString& source, const QString& name) {
    home.write("anon/up/dest" + source + "/" + name, "backup");
    // The server's anonymous user deletes them.
    ASSERT_EQ(RunShell("chmod -R a+rwX '" + home.file("anon/up") + "'"), 0);
  }

  TTempDir home;
  std::unique_ptr<TVsftpdServer> server;
  TVkSettings saved_;
};

TEST_F(RemoveSourceFtp, DeletesTheEntrysServerFolderWithItsCount) {
  // The password typed for the server stays in the task's settings.
  task.Task.Dest.FtpPar.Password.clear();
  // Logging is switched on for the check of VkFtp.log at the end.
  task.Task.Dest.FtpPar.WriteLog = true;
  prompts.password = "guest@";
  const QString alpha = Source("data/alpha");
  const QString beta = Source("data/beta");
  AddEntry(alpha);
  AddEntry(beta);
  ServerBackup(alpha, "one.txt");
  // Two of the three files lie in a subfolder, so a count of 3 shows that the deletion went down
  // into it.
  ServerBackup(alpha, "sub/two.txt");
  ServerBackup(alpha, "sub/three.txt");
  ServerBackup(beta, "file.txt");
  TickAndConfirm(alpha, OnServer(alpha));
  Remove(alpha);
  EXPECT_EQ(Paths(), QStringList({beta}));
  EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString()
                                        << ReadWholeFile(server->LogFile()).toStdString();
  EXPECT_EQ(prompts.texts, QStringList({"Directory was deleted: \"" + OnServer(alpha) + "\"\n3 files deleted"}));
  EXPECT_FALSE(QFileInfo::exists(OnDisk(alpha)));
  EXPECT_TRUE(QFileInfo::exists(OnDisk(beta) + "/file.txt"));
  // One prompt has to serve the whole deletion, and the typed password is then found in the task.
  EXPECT_EQ(prompts.passwordPrompts.size(), 1);
  EXPECT_EQ(task.Task.Dest.FtpPar.Password, "guest@");
  // DELE is the FTP command that deletes a file, so the log must show the deletions themselves and
  // not just a login.
  EXPECT_TRUE(ReadWholeFile(home.file("logs/VkFtp.log")).contains("DELE")) << "no protocol log";
}

TEST_F(RemoveSourceFtp, AMissingFolderDeletesNothing) {
  const QString alpha = Source("data/alpha");
  const QString beta = Source("data/beta");
  AddEntry(alpha);
  AddEntry(beta);
  // Only beta gets a folder on the server, so changing into alpha's fails. The entry is still
  // removed, and beta's file shows that nothing else was deleted instead.
  ServerBackup(beta, "file.txt");
  TickAndConfirm(alpha, OnServer(alpha));
  Remove(alpha);
  EXPECT_EQ(Paths(), QStringList({beta}));
  EXPECT_EQ(prompts.errors, QStringList({"Could not change to directory: \"" + OnServer(alpha) + "\""}));
  EXPECT_TRUE(prompts.texts.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(OnDisk(beta) + "/file.txt"));
}

TEST_F(RemoveSourceFtp, ACancelledPasswordPromptStillRemovesTheEntry) {
  // The prompter's own password is empty as well, so the prompt counts as cancelled.
  task.Task.Dest.FtpPar.Password.clear();
  const QString alpha = Source("data/alpha");
  AddEntry(alpha);
  ServerBackup(alpha, "file.txt");
  TickAndConfirm(alpha, OnServer(alpha));
  Remove(alpha);
  EXPECT_TRUE(Paths().isEmpty());
  EXPECT_EQ(prompts.passwordPrompts.size(), 1);
  // value(0) gives an empty string when there was no prompt, so the check fails cleanly instead of
  // reading past the end of the list.
  EXPECT_TRUE(prompts.passwordPrompts.value(0).startsWith(
      QStringLiteral("Connection to FTP server: 127.0.0.1:%1\nfor user: anonymous").arg(server->Port())));
  EXPECT_EQ(prompts.errors, QStringList({"Connection to FTP server failed"}));
  // Without a login nothing could be deleted, though the entry has left the list.
  EXPECT_TRUE(QFileInfo::exists(OnDisk(alpha) + "/file.txt"));
}

}  // namespace
