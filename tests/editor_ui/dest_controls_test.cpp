// The editor's destination, layout and backup-mode controls offscreen: the
// FTP and local pages, choosing the destination on a labelled volume, the
// placeholders, the layout buttons, the mode box, the maximum zip size and
// the security-copy buttons.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include "editor/ui/backup_editor.h"
#include "editor/ui/ftp_dialog.h"
#include "foundation/history_list.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/null_task_editor.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "task/time_period.h"
#include "widgets/history_combo.h"
#include "widgets/widget_test_support.h"
#include "editor_ui/editor_window_parts.h"

namespace {

// Puts a path or label in single quotes so the shell takes it as one word, spaces included. The
// text must not hold a single quote itself.
QString Quote(const QString& s) { return "'" + s + "'"; }

// An ext4 volume labelled Label, mounted for one test (root only).
class TLabelledVolume {
 public:
  // Creates a 16 MiB image file, formats it with the label and mounts it through a loop device.
  // The commands are joined by "&&", so the first one to fail ends the chain and mounted_ stays
  // false. The constructor reports nothing itself; a test has to ask Mounted() before it uses
  // path().
  TLabelledVolume(const TTempDir& dir, const QString& label) : mnt_(dir.file("mnt")) {
    const QString image = dir.file("vol.img");
    QDir().mkpath(mnt_);
    if (RunShell("truncate -s 16M " + Quote(image) + " && mkfs.ext4 -q -L " + Quote(label) + " " + Quote(image) +
                 " && mount -o loop " + Quote(image) + " " + Quote(mnt_) + " 2>/dev/null") == 0)
      mounted_ = true;
  }
  // Unmounts only what was mounted. The object must go before the temporary directory that holds
  // both the image and the mount point; as a local of the test body it does, because the fixture
  // outlives the body.
  ~TLabelledVolume() {
    if (mounted_) RunShell("umount " + Quote(mnt_));
  }
  bool Mounted() const { return mounted_; }
  const QString& path() const { return mnt_; }

 private:
  QString mnt_;
  bool mounted_ = false;
};

// Answers a text prompt with the preset text and reports it as confirmed, noting "title: label" in
// asked so that a test can count the prompts.
class TInputPrompter : public TAnsweringPrompter {
 public:
  bool InputText(const QString& title, const QString& label, QString& value) override {
    asked << title + ": " + label;
    value = text;
    return true;
  }
  QString text;
};

class DestControls : public ::testing::Test, protected TEditorWindowParts {
 protected:
  // Puts callbacks in place of the dialogs. They read the fixture's members at the moment of the
  // call, so a test changes an answer by assigning placeholder, chosenFolder or ftpOk before the
  // click, without installing a new callback. An empty placeholder or folder stands for a
  // cancelled choice.
  void SetUp() override {
    task.Prompts = &prompts;
    TakeSourceDirsAsGiven();
    dialogs.EditFtpWith = [this](TFtpParams& par) {
      // Counted before the answer is decided, so a cancelled request counts as well.
      ++ftpAsked;
      if (!ftpOk) return false;
      par.Host = "127.0.0.1";
      par.Username = "vk";
      return true;
    };
    dialogs.ChooseTimePlaceholderWith = [this](QPoint) { return placeholder; };
    dialogs.ChooseFolderWith = [this](const QString&, const QString& start) {
      folderStart = start;
      return chosenFolder;
    };
    // The window has to be shown, because isVisible() is false for every child of a hidden window
    // and the visibility checks below would mean nothing.
    editor.show();
    task.Task.Processing.Compress = false;
  }
  // Appends an entry whose two paths are the same and refreshes the editor, which would not
  // otherwise learn of a change made directly in the list. Calls add up: a second one gives the
  // task two sources.
  void AddSource(const QString& path) {
    auto entry = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
    entry->SPath = entry->VPath = path;
    task.SourceList.push_back(std::move(entry));
    editor.ShowCurrentEntry();
  }
  // Delivers the pending layout requests first, so the picture shows the controls where they
  // belong after the last change and not at their former places.
  void Shot(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_FALSE(SaveScreenshot(&editor, name).isEmpty()) << name.toStdString();
  }

  TInputPrompter prompts;
  int ftpAsked = 0;
  bool ftpOk = true;
  QString placeholder, chosenFolder, folderStart;
};

using DestinationControls = DestControls;
using BackupModeControls = DestControls;

TEST_F(DestinationControls, FtpAndLocalSwapTheBufferSizeOnlyAtTheOtherDefault) {
  const int local = prefs.CopySettings.BufferSize, ftp = prefs.CopySettings.FTPBufferSize;
  // With equal defaults a swapped size could not be told from an untouched one.
  ASSERT_NE(local, ftp);
  const struct {
    const char* name;
    int start, onFtp, back;
  } cases[] = {{"local default", local, ftp, local}, {"user's size", 1 << 20, 1 << 20, 1 << 20}};
  // The first row starts at the local default, becomes the FTP default on the FTP page and returns
  // to the local one. The second starts at 1 << 20 = 1048576, standing for a size the user picked,
  // and must pass both switches unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    task.Task.Transfer.TaskBufferSize = c.start;
    editor.rbFtp->click();
    EXPECT_TRUE(task.Task.Dest.BuFtp);
    EXPECT_EQ(editor.pcDest->currentWidget(), editor.tsFtp);
    EXPECT_EQ(editor.edtFtp->text(), "ftp://127.0.0.1:21/");
    EXPECT_EQ(task.Task.Transfer.TaskBufferSize, c.onFtp);
    EXPECT_EQ(task.EditStatus, esChanged);
    // Set back to saved so that the check after the next click proves that this click, and not the
    // earlier one, marked the task as changed.
    editor.SetEditStatus(esSaved);
    editor.rbWin->click();
    EXPECT_FALSE(task.Task.Dest.BuFtp);
    EXPECT_EQ(editor.pcDest->currentWidget(), editor.tsWin);
    EXPECT_EQ(task.Task.Transfer.TaskBufferSize, c.back);
    EXPECT_EQ(task.EditStatus, esChanged);
  }
  // A click on "FTP server" asks every time; a task with its server does not when shown.
  EXPECT_EQ(ftpAsked, 2);
  // Set directly in the task, as if it had been loaded; the counter must stay at the two requests
  // made by the two rounds above.
  task.Task.Dest.BuFtp = true;
  editor.ShowDestination();
  EXPECT_EQ(ftpAsked, 2);
  EXPECT_TRUE(editor.rbFtp->isChecked());
  EXPECT_FALSE(editor.pmiPlaceholder->isVisible());
}

TEST_F(DestinationControls, ACancelledFtpDialogReturnsToTheLocalPage) {
  // The real connection dialog, cancelled.
  dialogs.EditFtpWith = [this](TFtpParams& par) { return EditFtpSettings(par, true, 0, tmp.file("vaultkeep.ini")); };
  // Starts from the local default, the very value a switch to FTP would replace, so a swap left
  // behind by the cancelled dialog would show.
  task.Task.Transfer.TaskBufferSize = prefs.CopySettings.BufferSize;
  bool opened = false;
  // Armed before the click, since the click does not return until the dialog is closed. The flag
  // proves that the dialog really came up; without it the checks below would also pass if the
  // click did nothing.
  ClickInNextModal("FtpDialog", "CancelBtn", [&opened](QWidget*) { opened = true; });
  editor.rbFtp->click();
  EXPECT_TRUE(opened);
  EXPECT_FALSE(task.Task.Dest.BuFtp);
  EXPECT_EQ(editor.pcDest->currentWidget(), editor.tsWin);
  EXPECT_TRUE(editor.rbWin->isChecked());
  EXPECT_EQ(task.Task.Transfer.TaskBufferSize, prefs.CopySettings.BufferSize);
  EXPECT_NE(task.EditStatus, esChanged);

  // Confirmed: the FTP page shows the server, for review.
  ClickInNextModal("FtpDialog", "OKBtn", [](QWidget* w) {
    w->findChild<QComboBox*>("cbServer")->setEditText("backup.example.org");
    w->findChild<QComboBox*>("cbUsername")->setEditText("vk");
  });
  editor.rbFtp->click();
  ASSERT_TRUE(task.Task.Dest.BuFtp);
  EXPECT_EQ(task.Task.Dest.FtpPar.Host, "backup.example.org");
  EXPECT_TRUE(editor.edtFtp->text().contains("backup.example.org")) << editor.edtFtp->text().toStdString();
  editor.pcMain->setCurrentWidget(editor.tsSettings);
  EXPECT_FALSE(editor.cbCreationTime->isEnabled());
  Shot("editor_dest_ftp");
}

TEST_F(DestinationControls, AFolderOnTheLabelledVolumeKeepsTheLabel) {
  // Asserted, not skipped: run by an ordinary user, this test fails with the message.
  ASSERT_EQ(getuid(), 0u) << "mounting needs root";
  TLabelledVolume volume(tmp, "VkDest");
  ASSERT_TRUE(volume.Mounted()) << "mkfs.ext4 or the loop mount failed";
  QDir().mkpath(volume.path() + "/sub");
  QDir().mkpath(tmp.file("other"));
  const struct {
    const char* name;
    QString chosen, written;
  } cases[] = {{"on the volume", volume.path() + "/sub", ":VkDest:/sub"},
               {"elsewhere", tmp.file("other"), tmp.file("other")}};
  // A folder on the volume has its mount point replaced by the label between colons: "<mnt>/sub"
  // becomes ":VkDest:/sub". The folder "other" lies outside the mount, so its plain path is
  // written even though the old destination used a label.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither "old" nor a folder for the date exists on the fresh volume, so the folder choice has
    // to climb up to the mount point to find a place to start.
    task.Task.Dest.Destination = ":VkDest:/old/%date%";
    editor.ShowDestination();
    editor.SetEditStatus(esSaved);
    chosenFolder = c.chosen;
    editor.btnDestDir->click();
    EXPECT_EQ(folderStart, volume.path());  // the nearest existing folder of the resolved path
    EXPECT_EQ(task.Task.Dest.Destination, c.written);
    EXPECT_EQ(editor.BuZiel->currentText(), c.written);
    // The chosen folder also goes to the top of the box's list.
    EXPECT_EQ(editor.BuZiel->itemText(0), c.written);
    EXPECT_EQ(task.EditStatus, esChanged);
  }
  // The hint names the destination's volume.
  task.Task.Dest.Destination = ":VkDest:/sub";
  editor.ShowDestination();
  EXPECT_TRUE(editor.BuZiel->toolTip().startsWith("Destination volume: VkDest\n"))
      << editor.BuZiel->toolTip().toStdString();
  // Cancelled: nothing changes.
  chosenFolder.clear();
  editor.SetEditStatus(esSaved);
  editor.btnDestDir->click();
  EXPECT_EQ(task.Task.Dest.Destination, ":VkDest:/sub");
  EXPECT_EQ(task.EditStatus, esSaved);

  // "Use volume name instead of drive letter" switches between the forms; a
  // folder on a volume without a label says so and stays.
  const struct {
    QString from, to;
    int errors;
  } forms[] = {{volume.path() + "/sub", ":VkDest:/sub", 0},
               {":VkDest:/sub", volume.path() + "/sub", 0},
               {tmp.file("other"), tmp.file("other"), 1}};
  // The first two rows are each other's reverse. The third keeps its path and reports one error,
  // yet the task still counts as changed.
  for (const auto& f : forms) {
    SCOPED_TRACE(f.from.toStdString());
    prompts.errors.clear();
    task.Task.Dest.Destination = f.from;
    editor.ShowDestination();
    editor.SetEditStatus(esSaved);
    editor.pmiVolume->trigger();
    EXPECT_EQ(task.Task.Dest.Destination, f.to);
    ASSERT_EQ(prompts.errors.size(), f.errors);
    for (const QString& error : prompts.errors) EXPECT_TRUE(error.startsWith("No volume name available for "));
    EXPECT_EQ(task.EditStatus, esChanged);
  }
  prompts.errors.clear();

  // "%volume%" needs all sources on one labelled volume.
  task.Task.Dest.Destination = "/bk/";
  editor.ShowDestination();
  placeholder = "%VOLUME%";
  // The only source so far lies on VkDest, so the placeholder is accepted. The second AddSource
  // further down puts another source outside that volume; now no single name fits, and the
  // destination must stay "/bk/".
  AddSource(volume.path() + "/sub");
  editor.pmiPlaceholder->trigger();
  EXPECT_EQ(task.Task.Dest.Destination, "/bk/%VOLUME%");
  EXPECT_TRUE(prompts.errors.isEmpty());
  task.Task.Dest.Destination = "/bk/";
  editor.ShowDestination();
  AddSource(tmp.file("other"));
  editor.pmiPlaceholder->trigger();
  EXPECT_EQ(task.Task.Dest.Destination, "/bk/");
  EXPECT_EQ(prompts.errors,
            QStringList({"Placeholder for volume name is only available for source directories on same drive!"}));
}

TEST_F(DestinationControls, APlaceholderGoesWhereTheCaretWas) {
  task.Task.Dest.Destination = "/bk/x";
  editor.ShowDestination();
  placeholder = "%date%";
  // Never entered: at the end.
  editor.pmiPlaceholder->trigger();
  EXPECT_EQ(task.Task.Dest.Destination, "/bk/x%date%");
  EXPECT_EQ(task.EditStatus, esChanged);
  // Position 2 and one step to the right put the caret at 3, just behind "/bk". The placeholder is
  // inserted there: "/bk" + "%date%" + "/x%date%". The last step is a real key press, so the line
  // edit handles it as it would a user's move.
  editor.BuZiel->lineEdit()->setCursorPosition(2);
  QTest::keyClick(editor.BuZiel->lineEdit(), Qt::Key_Right);
  editor.pmiPlaceholder->trigger();
  EXPECT_EQ(task.Task.Dest.Destination, "/bk%date%/x%date%");
  // No choice: nothing changes.
  placeholder.clear();
  editor.pmiPlaceholder->trigger();
  EXPECT_EQ(task.Task.Dest.Destination, "/bk%date%/x%date%");
}

TEST_F(DestinationControls, TheDriveIdentifierAlwaysHoldsTheLetter) {
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"Drv", "Drv?"}, {"?-disk", "?-disk"}};
  // An identifier without "?" gets one appended, "Drv" becoming "Drv?"; one that has it, at
  // whatever place the user chose, is kept as typed.
  for (const auto& c : cases) {
    prompts.text = c.typed;
    editor.paDriveId->click();
    EXPECT_EQ(task.Task.Dest.DriveId, c.kept);
    EXPECT_EQ(editor.paDriveId->text(), QString("Drive identifier: ") + c.kept);
  }
  // One prompt for each of the two clicks: the missing "?" is added without asking again.
  EXPECT_EQ(prompts.asked.size(), 2);
  // Layouts without drive folders hide it.
  editor.rbOrigin->click();
  EXPECT_FALSE(editor.paDriveId->isVisible());
  editor.rbDrives->click();
  EXPECT_TRUE(editor.paDriveId->isVisible());
}

TEST_F(BackupModeControls, LayoutButtonsZipNameAndDuringBackup) {
  task.Task.Dest.Destination = tmp.path();
  task.Task.Dest.ZipName = "Data-%date%";
  editor.ShowDestination();
  editor.pcMain->setCurrentWidget(editor.tsSettings);
  Shot("editor_dest_layout0");
  EXPECT_TRUE(editor.BuModeCB->isEnabled());
  EXPECT_TRUE(editor.KeepBakCB->isEnabled());
  EXPECT_FALSE(editor.ZipNameEdit->isVisible());

  // Zip files restrict the other choices: the mode box is fixed to "Full (new)", and security
  // copies are unavailable in this layout but come back with the single zip file.
  editor.rbZip->click();  // the zip page's layout: 6
  EXPECT_EQ(task.Task.Dest.DestMode, dmZipPerDriveDir);
  EXPECT_EQ(editor.pcMethod->currentWidget(), editor.tsZip);
  EXPECT_EQ(editor.BuModeCB->currentText(), "Full (new)");
  EXPECT_FALSE(editor.BuModeCB->isEnabled());
  EXPECT_FALSE(editor.KeepBakCB->isEnabled());
  editor.rbOneZip->click();
  EXPECT_EQ(task.Task.Dest.DestMode, dmOneZip);
  EXPECT_TRUE(editor.KeepBakCB->isEnabled());
  EXPECT_TRUE(editor.ZipNameEdit->isVisible());
  Shot("editor_dest_layout4");
  editor.KeepBakCB->click();
  EXPECT_TRUE(task.Task.Sync.BakFiles);
  EXPECT_TRUE(editor.BakNameBtn->isEnabled());
  // A size limit and security copies exclude each other. Setting the limit not only disables the
  // box but also unticks it and clears BakFiles, so the task cannot keep an option that its
  // controls no longer show as set.
  editor.SetMaxZipSize("100 MiB");
  EXPECT_FALSE(editor.KeepBakCB->isEnabled());
  EXPECT_FALSE(editor.KeepBakCB->isChecked());
  EXPECT_FALSE(task.Task.Sync.BakFiles);
  EXPECT_FALSE(editor.BakNameBtn->isEnabled());
  editor.SetMaxZipSize("unlimited");

  // Layout 5 keeps the name aside and layout 4 brings it back.
  editor.rbZipRoot->click();
  EXPECT_EQ(editor.ZipNameEdit->text(), "<root directory>");
  EXPECT_FALSE(editor.ZipNameEdit->isEnabled());
  EXPECT_EQ(task.Task.Dest.UserZipName, "Data-%date%");
  placeholder = "%time%";
  // The field is disabled in this layout, but the button still appends to its text. The user's own
  // name is held in UserZipName meanwhile and is not touched, which is why "Data-%date%" returns
  // below without "%time%".
  editor.PhZipBtn->click();
  EXPECT_EQ(task.Task.Dest.ZipName, "<root directory>-%time%");
  editor.rbOneZip->click();
  EXPECT_EQ(editor.ZipNameEdit->text(), "Data-%date%");
  EXPECT_TRUE(editor.ZipNameEdit->isEnabled());

  // Back to separate files: the layout of that page.
  editor.rbSingle->click();
  EXPECT_EQ(task.Task.Dest.DestMode, dmDriveFolders);
  EXPECT_TRUE(editor.BuModeCB->isEnabled());
  EXPECT_EQ(editor.BuModeCB->currentIndex(), 0);
}

TEST_F(BackupModeControls, MaximumZipSize) {
  editor.rbZip->click();
  editor.rbOneZip->click();
  editor.SetEditStatus(esSaved);
  // 64 KiB is 64 * 1024 = 65536 bytes and is accepted.
  editor.SetMaxZipSize("64 KiB");
  EXPECT_EQ(task.Task.Dest.MaxZipSize, 65536);
  EXPECT_EQ(task.EditStatus, esChanged);
  EXPECT_TRUE(prompts.errors.isEmpty());
  // A refused size does not leave the former 65536 in force: the limit drops to 0, which the box
  // shows as "unlimited".
  editor.SetMaxZipSize("60 KiB");
  EXPECT_EQ(prompts.errors, QStringList({"Invalid size value!"}));
  EXPECT_EQ(task.Task.Dest.MaxZipSize, 0);
  EXPECT_EQ(editor.cbZipSize->currentText(), "unlimited");
  // A chosen item.
  emit editor.cbZipSize->activated(5);
  // 2 << 30 is 2147483648, one more than a 32-bit int can hold, hence the cast before the shift.
  EXPECT_EQ(task.Task.Dest.MaxZipSize, int64_t(2) << 30);
}

TEST_F(BackupModeControls, ModeBoxAndArchiveBitsMapBothWays) {
  const struct {
    int item;
    bool use, reset, clear;
  } cases[] = {{1, false, true, true}, {2, true, false, true}, {3, true, true, true}, {0, false, false, false}};
  // Items 1 to 3 empty the destination and lock the "Use" box, since the mode alone decides the
  // archive bits there. Item 0 comes last on purpose of order: the steps after the loop need the
  // editor in "Update", where that box can be clicked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    emit editor.BuModeCB->activated(c.item);
    EXPECT_EQ(task.Task.Mode.UseArch, c.use);
    EXPECT_EQ(task.Task.Mode.ArchBit, c.reset);
    EXPECT_EQ(task.Task.Mode.ClearDest, c.clear);
    EXPECT_EQ(editor.UseArchivCB->isChecked(), c.use);
    EXPECT_EQ(editor.ResArchivCB->isChecked(), c.reset);
    EXPECT_EQ(editor.UseArchivCB->isEnabled(), !c.clear);
  }
  // In "Update": "Use" shows "Reset"; unchecking it unchecks both others.
  editor.UseArchivCB->click();
  EXPECT_TRUE(task.Task.Mode.UseArch);
  editor.pcMain->setCurrentWidget(editor.tsSettings);
  EXPECT_TRUE(editor.ResArchivCB->isVisible());
  // Both dependent options are ticked first, so that unticking "Use" has something to clear;
  // otherwise the two checks for false would prove nothing.
  editor.ResArchivCB->click();
  editor.cbArchFile->click();
  editor.UseArchivCB->click();
  EXPECT_FALSE(task.Task.Mode.ArchBit);
  EXPECT_FALSE(task.Task.Mode.OnlyArch);
  EXPECT_FALSE(editor.ResArchivCB->isVisible());

  // A task read with a mode that empties the destination shows it; one
  // without an archive box is "Update".
  const struct {
    const char* keys;
    int item;
    bool clear;
  } read[] = {{"ClearDest=1\nUseArch=1\nArchBit=1\nSyncMode=1\n", 3, true},
              {"ClearDest=1\nUseArch=0\nArchBit=0\nSyncMode=1\n", 0, false}};
  // Both files ask for an emptied destination and for synchronisation, which do not go together.
  // With both archive keys at 1 the mode is item 3 and synchronisation is turned off; with both at
  // 0 the emptying is dropped and synchronisation stays.
  for (const auto& r : read) {
    SCOPED_TRACE(r.keys);
    QString text = QString("[Global]\nDirCount=0\nDestination=") + tmp.path() + "\n" + r.keys;
    text.replace("\n", "\r\n");
    // The task file is written as UTF-16 with a little-endian byte order mark. utf16() gives code
    // units in the machine's own order, so mark and text agree on a little-endian machine; the
    // length is doubled because append() counts bytes.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QString file = tmp.write("mode.buj", bytes);
    ASSERT_TRUE(editor.OpenTask(file, false));
    EXPECT_EQ(editor.BuModeCB->currentIndex(), r.item);
    EXPECT_EQ(task.Task.Mode.ClearDest, r.clear);
    EXPECT_EQ(task.Task.Sync.SyncMode != syOff, !r.clear);
    EXPECT_EQ(editor.cbSync->currentIndex(), int(task.Task.Sync.SyncMode));
  }
}

TEST_F(BackupModeControls, LayoutTwoWithTwoEntriesLocksUntilOneIsRemoved) {
  AddSource(tmp.path() + "/a");
  AddSource(tmp.path() + "/b");
  // Turned on beforehand so that the check for syOff shows the layout switching it off, not just
  // finding it off.
  task.Task.Sync.SyncMode = syAll;
  editor.rbOneDir->click();
  EXPECT_EQ(task.Task.Dest.DestMode, dmOneFolder);
  EXPECT_FALSE(editor.BuModeCB->isEnabled());
  EXPECT_EQ(editor.BuModeCB->currentIndex(), 0);
  EXPECT_FALSE(editor.cbSync->isEnabled());
  EXPECT_EQ(task.Task.Sync.SyncMode, syOff);
  EXPECT_FALSE(editor.KeepBakCB->isEnabled());
  task.SourceList.pop_back();
  editor.ShowCurrentEntry();
  // The button may already be checked, but click() emits clicked() all the same, and the layout's
  // rules are applied again, now for one entry.
  editor.rbOneDir->click();
  EXPECT_TRUE(editor.BuModeCB->isEnabled());
  EXPECT_TRUE(editor.cbSync->isEnabled());
  EXPECT_TRUE(editor.KeepBakCB->isEnabled());
}

TEST_F(BackupModeControls, SecurityCopyButtonsOpenTheirDialogs) {
  task.Task.Dest.Destination = tmp.path();
  editor.ShowDestination();
  EXPECT_FALSE(editor.BakNameBtn->isEnabled());
  editor.KeepBakCB->click();
  ASSERT_TRUE(editor.BakNameBtn->isEnabled());
  // Saved first, because ticking the box was a change too. From here cancelling must leave the
  // status alone, while OK marks the task as changed even though no field was edited.
  editor.SetEditStatus(esSaved);
  bool opened = false;
  ClickInNextModal("SuffixDialog", "CancelBtn", [&opened](QWidget*) { opened = true; });
  editor.BakNameBtn->click();
  EXPECT_TRUE(opened);
  EXPECT_EQ(task.EditStatus, esSaved);
  ClickInNextModal("SuffixDialog", "OKBtn");
  editor.BakNameBtn->click();
  EXPECT_EQ(task.EditStatus, esChanged);

  // Synchronisation's copies take the Trash from the choices.
  task.Task.Sync.SyncMode = syAll;
  // The mode was set directly in the task, so the controls have to be refreshed before the
  // synchronisation boxes can be used.
  editor.UpdateTaskControls();
  ASSERT_TRUE(editor.KeepSyncCB->isEnabled());
  editor.KeepSyncCB->click();
  EXPECT_TRUE(editor.SyncNameBtn->isEnabled());
  // Keeping copies and moving files to the Trash exclude each other; unticking the copies below
  // frees the Trash box again.
  EXPECT_FALSE(editor.cbSyncRecycle->isEnabled());
  opened = false;
  ClickInNextModal("SyncSuffixDialog", "CancelBtn", [&opened](QWidget*) { opened = true; });
  editor.SyncNameBtn->click();
  EXPECT_TRUE(opened);
  editor.KeepSyncCB->click();
  EXPECT_FALSE(editor.SyncNameBtn->isEnabled());
  EXPECT_TRUE(editor.cbSyncRecycle->isEnabled());  // a temporary folder has a usable Trash
}

}  // namespace
