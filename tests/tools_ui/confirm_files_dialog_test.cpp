/*
 * Drives the window that lists files or folders for confirmation before a restore or a clean-up. A
 * test fills a TFileTransferList, sets up a handler for the modal window and calls Execute, which
 * blocks while the handler clicks and checks; the result and the list's selection flags are
 * examined afterwards. The handler must therefore be in place before Execute. Entries are
 * addressed by their index in order of adding, so the order in FillList is part of many
 * expectations. The preview tests add encrypted copies, recording programs and scripted passwords.
 */
#include "tools/ui/confirm_files_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <deque>

#include "engine/core/prompter.h"
#include "engine/win_copy_thread.h"
#include "engine/worker_poll.h"
#include "foundation/date_time.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "program/program_values.h"
#include "run/destination_info.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Plays the user at password prompts. Answers are handed out in order, and an empty queue acts as
// a cancelled prompt. The prompt text is recorded before the queue is looked at, so cancelled
// prompts count too.
class TScriptedPasswords : public THeadlessPrompter {
 public:
  TScriptedPasswords() : THeadlessPrompter({}, nullptr) {}
  bool CanAsk() const override { return true; }
  bool InputPassword(const QString&, const QString& prompt, QString& password) override {
    prompts << prompt;
    if (answers.empty()) return false;
    password = answers.front();
    answers.pop_front();
    return true;
  }
  std::deque<QString> answers;
  QStringList prompts;
};

// EXPECT_NE does not stop the test, so a missing child is reported by name and then returned as
// null; callers use the pointer unchecked.
template <class T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Root /b with own files, A with x below it, a (another folder than A), an
// empty folder E and an unreadable archive R.
void FillList(TFileTransferList& list) {
  // The indexes used by the tests follow from this order: 0 root, 1 ".", 2 top.txt, 3 A, 4 one.gz,
  // 5 two.enc, 6 link, 7 A/x, 8 deep, 9 a, 10 low, 11 E, 12 R, 13 the error. Append new entries at
  // the end, or the numbers in the tests shift.
  list.AddItem("/b", ftRoot, "/b", "", 0, 0);
  list.AddAndSelectItem(".", ftDir, "/b/", "/t/", 1, 0);
  // Of the two sizes the first is the one before compression, 300, and the second the stored one,
  // 30. A restore totals the first kind and a clean-up the second.
  list.AddItem("./top.txt", ftFile, "/b/top.txt", "/t/top.txt", 45000.5, 0, 0, 300, 30, false, false, false, true);
  list.AddAndSelectItem("./A", ftDir, "/b/A", "/t/A", 1, 0);
  list.AddItem("./A/one.gz", ftFile, "/b/A/one.gz", "/t/A/one", 45001, 0, 0, 1000, 10, true, false, false, true);
  list.AddItem("./A/two.enc", ftFile, "/b/A/two.enc", "/t/A/two", 45002, 0, 0, 2000, 20, false, false, true, true);
  list.AddItem("./A/link.vklink", ftLink, "/b/A/link.vklink", "/t/A/link", 45003, 0, 0, 5, 5, false, false, false,
               true);
  list.AddAndSelectItem("./A/x", ftDir, "/b/A/x", "/t/A/x", 1, 0);
  list.AddItem("./A/x/deep", ftFile, "/b/A/x/deep", "/t/A/x/deep", 45004, 0, 0, 50, 5, true, false, true, true);
  list.AddAndSelectItem("./a", ftDir, "/b/a", "/t/a", 1, 0);
  list.AddItem("./a/low", ftFile, "/b/a/low", "/t/a/low", 45005, 0, 0, 70, 7, false, false, false, true);
  list.AddAndSelectItem("./E", ftEmpty, "/b/E", "/t/E", 1, 0);
  list.AddAndSelectItem("./R", ftDir, "/b/R", "/t/R", 1, 0);
  list.AddError("Error reading from /b/R/broken.zip");
}

// The text includes the counts, such as "A (3+1)", so a wrong count makes the lookup fail as well.
// Without a match the result is null, and with equal texts the first hit wins.
QTreeWidgetItem* Item(QWidget* w, const QString& text) {
  const auto found = Child<QTreeWidget>(w, "tvDirs")->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// Item views take mouse input on their viewport, and visualRect() is in viewport coordinates, so
// the click has to go there and not to the view itself. The row must exist and be in sight.
void ClickRow(QWidget* w, int row) {
  auto* view = Child<QTreeView>(w, "lvFiles");
  const QRect rect = view->visualRect(view->model()->index(row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// Reads from the model the view shows, so the names come in the displayed order, sorting included.
QStringList RowNames(QWidget* w) {
  auto* view = Child<QTreeView>(w, "lvFiles");
  QStringList out;
  for (int r = 0; r < view->model()->rowCount(); ++r) out << view->model()->index(r, 0).data().toString();
  return out;
}

// Answers the next message window, keeping its text.
void CloseNextMessage(QString* text) {
  // Returns at once and fills text only when the message appears, so the string must outlive that
  // moment. Call it before the action that brings up the message.
  ClickInNextModal("ShowMsgDialog", "btClose",
                   [text](QWidget* m) { *text = Child<QLabel>(m, "stInfo")->text(); });
}

class ConfirmFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // A global shared by all tests. It points into this test's own folder, so previews land there
    // and can be looked for afterwards; the folder has to exist before the window uses it.
    WorkTempDir = dir.path() + "/tmp/";
    ForceDirectories(WorkTempDir);
  }
  // The folder goes with the fixture, so the global must not keep pointing to it for the next
  // test.
  void TearDown() override { WorkTempDir.clear(); }

  // The default of 6 is the number of files in FillList, without folders and the error entry. The
  // NothingFound test passes 0.
  TConfirmRequest Request(TConfMode mode, int anzahl = 6) {
    TConfirmRequest r;
    r.Mode = mode;
    r.Taskname = "Photos";
    r.Source = "/b/";
    r.Dest = "To: /t";
    r.Alter = "Age: all";
    r.Typen = "Types: all";
    r.Filter = "Filter: none";
    r.Anzahl = anzahl;
    return r;
  }
  TTempDir dir;
};

// Follows one restore window from the folder tree to the file list and back, checking after each
// step that tree, list, counters and the list's flags agree.
TEST_F(ConfirmFiles, RestoreTreeCountsAndClicks) {
  TFileTransferList list;
  FillList(list);
  TConfirmFiles dialog;
  TConfirmRequest request = Request(cmRestore);
  // Makes the folders themselves part of the restore, which the partly selected state of "a"
  // further down depends on.
  request.ShowEmpty = true;
  // Without this flag a window that never opened would let the test pass with none of its checks
  // run.
  bool looked = false;
  ClickInNextModal("ConfirmFiles", "NoBtn", [&](QWidget* w) {
    looked = true;
    EXPECT_EQ(w->windowTitle(), "Restore files [Photos ]");
    EXPECT_EQ(Child<QLabel>(w, "lbDirCaption")->text(), "From directory:");
    EXPECT_EQ(Child<QLabel>(w, "lbBase")->text(), "/b");
    EXPECT_EQ(Child<QLabel>(w, "lbInfo")->text(), "Age: all\nTypes: all\nFilter: none");
    EXPECT_EQ(Child<QLabel>(w, "lbQuestion")->text(), "Should all selected files be restored?");
    // The first number counts a folder's own files and the second those further down. A has three
    // and one more in x; the root has top.txt and five below, 3 + 1 + 1. "A" and "a" must stay two
    // folders.
    for (const char* text : {"/b (1+5)", "A (3+1)", "x (1)", "a (1)", "E (0)", "R (0)"})
      EXPECT_NE(Item(w, text), nullptr) << text;
    EXPECT_EQ(Child<QLabel>(w, "lbCount")->text(), "6 files selected");
    EXPECT_EQ(RowNames(w), QStringList({"./top.txt"}));
    auto* view = Child<QTreeView>(w, "lvFiles");
    EXPECT_EQ(view->model()->headerData(2, Qt::Horizontal).toString(), "Size");

    // A folder's check: everything below it goes with it.
    QTreeWidgetItem* a = Item(w, "A (3+1)");
    a->setCheckState(0, Qt::Unchecked);
    // These are A itself, its three files, the folder x and the file in it.
    for (int i : {3, 4, 5, 6, 7, 8}) EXPECT_FALSE(list.GetSelected(i)) << i;
    EXPECT_EQ(Item(w, "x (1)")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Item(w, "/b (1+5)")->checkState(0), Qt::PartiallyChecked);
    // Changing the check also makes A the current folder, so the list now shows its files.
    EXPECT_EQ(RowNames(w), QStringList({"./A/one.gz", "./A/two.enc", "./A/link.vklink"}));
    EXPECT_EQ(Child<QLabel>(w, "lbCount")->text(), "2 files selected");
    // What is left is top.txt and low, 300 + 70 by the sizes before compression.
    EXPECT_EQ(Child<QLabel>(w, "lbSize")->text(), "Total: 370 B");

    // A row click selects one file and makes the folder partly selected.
    ClickRow(w, 1);
    EXPECT_TRUE(list.GetSelected(5));
    EXPECT_EQ(a->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Child<QLabel>(w, "lbCount")->text(), "3 files selected");
    EXPECT_EQ(view->model()->index(1, 0).data(Qt::ToolTipRole).toString(), "Restore to: /t/A/two");

    // Sorting by size uses the sizes before compression, descending on a second click.
    view->header()->sectionClicked(2);
    view->header()->sectionClicked(2);
    EXPECT_EQ(RowNames(w), QStringList({"./A/two.enc", "./A/one.gz", "./A/link.vklink"}));

    // With empty folders shown, deselecting the lowest folder's file leaves it partly selected.
    Child<QTreeWidget>(w, "tvDirs")->setCurrentItem(Item(w, "a (1)"));
    ClickRow(w, 0);
    EXPECT_FALSE(list.GetSelected(10));
    // The file at index 10 is off but the folder entry at 9 stays selected, since it can be
    // restored as an empty folder; hence partly and not unchecked.
    EXPECT_EQ(Item(w, "a (1)")->checkState(0), Qt::PartiallyChecked);
    EXPECT_TRUE(list.GetSelected(9));

    // The error entry is listed alone and cannot be selected.
    Child<QTreeWidget>(w, "tvDirs")->setCurrentItem(Item(w, "R (0)"));
    EXPECT_EQ(RowNames(w), QStringList({"Error reading from /b/R/broken.zip"}));
    ClickRow(w, 0);
    EXPECT_FALSE(list.GetSelected(13));
    // Goes back to a folder with several files for the screenshot.
    Child<QTreeWidget>(w, "tvDirs")->setCurrentItem(Item(w, "A (3+1)"));
    SaveScreenshot(w, "confirm_files_restore");
  });
  EXPECT_FALSE(dialog.Execute(request, list));
  EXPECT_TRUE(looked);
  // Answering No does not undo the clicks: two.enc, selected again by hand, is still selected.
  EXPECT_TRUE(list.GetSelected(5));  // the flags keep the user's clicks
}

// The date column shows the whole date and time, whatever the month, in each
// look; German leaves no text in English.
TEST_F(ConfirmFiles, TheDateColumnFitsItsDatesInEachLook) {
  TFileTransferList list;
  list.AddItem("/b", ftRoot, "/b", "", 0, 0);
  list.AddAndSelectItem(".", ftDir, "/b/", "/t/", 1, 0);
  for (int month = 1; month <= 12; ++month) {
    const QString name = QString("./file%1.txt").arg(month);
    // mid(1) drops the leading dot: "./file3.txt" becomes "/b/file3.txt" and "/t/file3.txt". Day
    // 28 and 23:58:58 give two digits in each of these parts.
    list.AddItem(name, ftFile, "/b" + name.mid(1), "/t" + name.mid(1), EncodeDateTime(2023, month, 28, 23, 58, 58, 0),
                 0, 0, 300, 30, false, false, false, true);
  }
  for (const TLook look : kLooks) {
    // Must come before the dialog, so that the dialog is built in this look and is gone before the
    // scope ends.
    TLookScope scope(look);
    TConfirmFiles dialog;
    ClickInNextModal("ConfirmFiles", "NoBtn", [&scope, look](QWidget* w) {
      auto* view = Child<QTreeView>(w, "lvFiles");
      ASSERT_EQ(view->model()->rowCount(), 12);
      // The cast is needed because QTreeView declares sizeHintForColumn as protected while
      // QAbstractItemView has it public. If it fails, row 8, the September date, is printed as a
      // sample.
      EXPECT_LE(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(1), view->columnWidth(1))
          << view->model()->index(8, 1).data().toString().toStdString();
      SaveScreenshot(w, "confirm_files_" + scope.Name());
      if (look == TLook::German) {
        EXPECT_EQ(UntranslatedTexts(w), QStringList());
      }
    });
    TConfirmRequest request = Request(cmRestore);
    EXPECT_FALSE(dialog.Execute(request, list));
  }
}

TEST_F(ConfirmFiles, YesWithNothingSelectedKeepsTheDialogOpen) {
  TFileTransferList list;
  FillList(list);
  TConfirmFiles dialog;
  QString message;
  bool stillOpen = false;
  // The handler presses the buttons itself, because Yes has to be clicked twice: once refused and
  // once accepted.
  OnNextModal("ConfirmFiles", [&](QWidget* w) {
    Child<QAbstractButton>(w, "btSelNone")->click();
    // With nothing selected the label is empty and does not say "0 files selected".
    EXPECT_EQ(Child<QLabel>(w, "lbCount")->text(), "");
    CloseNextMessage(&message);
    Child<QAbstractButton>(w, "YesBtn")->click();
    // Read between the two clicks on Yes; after the second one the window is closed in either
    // case.
    stillOpen = w->isVisible();
    Child<QAbstractButton>(w, "btSelAll")->click();
    EXPECT_EQ(Child<QLabel>(w, "lbCount")->text(), "6 files selected");
    Child<QAbstractButton>(w, "YesBtn")->click();
  });
  EXPECT_TRUE(dialog.Execute(Request(cmRestore), list));
  EXPECT_EQ(message, "No files selected!");
  EXPECT_TRUE(stillOpen);
}

// With a count of 0 Execute shows just the message and returns false. No handler waits for the
// list window, since it must not open. The wording depends on the mode: files or directories.
TEST_F(ConfirmFiles, NothingFoundIsToldWithoutTheList) {
  TFileTransferList list;
  TConfirmFiles dialog;
  QString message;
  CloseNextMessage(&message);
  EXPECT_FALSE(dialog.Execute(Request(cmRestore, 0), list));
  EXPECT_EQ(message, "No matching files found!");
  CloseNextMessage(&message);
  EXPECT_FALSE(dialog.Execute(Request(cmCleanUpDirs, 0), list));
  EXPECT_EQ(message, "No matching directories found!");
}

TEST_F(ConfirmFiles, TooManyFoldersGiveNoCountsAndOnlyLowestBranches) {
  TFileTransferList list;
  list.AddItem("/m", ftRoot, "/m", "", 0, 0);
  list.AddAndSelectItem("./p", ftDir, "/m/p", "/t/p", 1, 0);
  list.AddItem("./p/f", ftFile, "/m/p/f", "/t/p/f", 1, 0, 0, 1, 1, false, false, false, true);
  // The limit is reached by these folders alone, and the root and p come on top, so counting must
  // be given up.
  for (int i = 0; i < kMaxCountedDirs; ++i) {
    const QString name = QStringLiteral("/m/p/d%1").arg(i);
    list.AddAndSelectItem(name, ftDir, name, name, 1, 0);
  }
  TConfirmFiles dialog;
  QString message;
  ClickInNextModal("ConfirmFiles", "NoBtn", [&](QWidget* w) {
    ASSERT_NE(Item(w, "p"), nullptr);
    // Found by the bare name; a counted folder would read "d4999 (0)".
    EXPECT_NE(Item(w, "d4999"), nullptr);  // no counts
    CloseNextMessage(&message);
    // Refused, because p has folders below it: the message comes up, the check returns and the
    // file at index 2, p/f, stays selected.
    Item(w, "p")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Item(w, "p")->checkState(0), Qt::Checked);
    EXPECT_TRUE(list.GetSelected(2));
    // A folder with nothing below it can still be switched off, and its parent then shows as
    // partly selected.
    Item(w, "d7")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Item(w, "d7")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Item(w, "p")->checkState(0), Qt::PartiallyChecked);
  });
  EXPECT_FALSE(dialog.Execute(Request(cmRestore, 1), list));
  EXPECT_EQ(message, "Since there are too many subdirectories\nonly selection of the lowest branch is possible!");
}

TEST_F(ConfirmFiles, SearchFindsFilesAndFolders) {
  TFileTransferList list;
  FillList(list);
  TConfirmFiles dialog;
  QString message;
  ClickInNextModal("ConfirmFiles", "NoBtn", [&](QWidget* w) {
    auto* field = Child<QLineEdit>(w, "edSearch");
    auto* view = Child<QTreeView>(w, "lvFiles");
    // Upper case and only part of the name: the search must ignore case and accept a match inside
    // "two.enc". It also has to switch the tree to the folder that holds the file.
    field->setText("TWO");
    Child<QAbstractButton>(w, "btFind")->click();
    EXPECT_EQ(Child<QTreeWidget>(w, "tvDirs")->currentItem(), Item(w, "A (3+1)"));
    EXPECT_EQ(view->currentIndex().data().toString(), "./A/two.enc");
    // With wildcards the pattern must fit the path to its end: "l" and two more characters match
    // "low" but not "link.vklink".
    field->setText("*/l??");
    Child<QAbstractButton>(w, "btFind")->click();
    EXPECT_EQ(view->currentIndex().data().toString(), "./a/low");
    CloseNextMessage(&message);
    // low is the single match, so the next search runs out and says so instead of stopping at the
    // same file again.
    Child<QAbstractButton>(w, "btFindNext")->click();
    EXPECT_EQ(message, "No matching files found!");

    // Searching for folders selects the hit in the tree, and the list follows with that folder's
    // files.
    Child<QAbstractButton>(w, "rbDir")->click();
    field->setText("x");
    Child<QAbstractButton>(w, "btFind")->click();
    EXPECT_EQ(Child<QTreeWidget>(w, "tvDirs")->currentItem(), Item(w, "x (1)"));
    EXPECT_EQ(RowNames(w), QStringList({"./A/x/deep"}));
  });
  EXPECT_FALSE(dialog.Execute(Request(cmRestore), list));
}

// Runs the same dialog object twice, first for directories and then for files. What the first mode
// hides or renames, such as the folder tree, must be back in the second.
TEST_F(ConfirmFiles, CleanUpModesAndTheSizeCaptionAfterwards) {
  TFileTransferList list;
  FillList(list);
  TConfirmFiles dialog;
  ClickInNextModal("ConfirmFiles", "NoBtn", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Delete directories [Photos ]");
    EXPECT_EQ(Child<QLabel>(w, "lbDest")->text(), "Select directories:");
    EXPECT_EQ(Child<QLabel>(w, "lbQuestion")->text(), "Should all selected directories be deleted?");
    EXPECT_FALSE(Child<QTreeWidget>(w, "tvDirs")->isVisible());
    // In this mode the list holds the folders themselves. The empty folder E, the files and the
    // error entry are left out, which leaves five.
    EXPECT_EQ(RowNames(w), QStringList({".", "./A", "./A/x", "./a", "./R"}));
    EXPECT_EQ(Child<QLabel>(w, "lbCount")->text(), "5 directories selected");
    // Row 4 is R, which is index 12 in the transfer list; the flag is checked after the window has
    // closed.
    ClickRow(w, 4);
    EXPECT_EQ(Child<QLabel>(w, "lbCount")->text(), "4 directories selected");
    EXPECT_EQ(Child<QLabel>(w, "lbSize")->text(), "");
    SaveScreenshot(w, "confirm_files_cleanup_dirs");
  });
  EXPECT_FALSE(dialog.Execute(Request(cmCleanUpDirs), list));
  EXPECT_FALSE(list.GetSelected(12));

  TConfirmRequest files = Request(cmCleanupFiles);
  files.Dest.clear();
  ClickInNextModal("ConfirmFiles", "YesBtn", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Delete files [Photos ]");
    EXPECT_EQ(Child<QLabel>(w, "lbDirCaption")->text(), "Root directory:");
    EXPECT_EQ(Child<QLabel>(w, "lbDest")->text(), "Select files:");
    EXPECT_TRUE(Child<QTreeWidget>(w, "tvDirs")->isVisible());
    auto* view = Child<QTreeView>(w, "lvFiles");
    EXPECT_EQ(view->model()->headerData(2, Qt::Horizontal).toString(), "Size");
    EXPECT_FALSE(view->isColumnHidden(2));
    // The sum over the six files, 30 + 10 + 20 + 5 + 5 + 7. Switching off the folder R in the
    // first run does not affect it, as R holds no files.
    EXPECT_EQ(Child<QLabel>(w, "lbSize")->text(), "Total: 77 B");  // stored sizes
    Child<QTreeWidget>(w, "tvDirs")->setCurrentItem(Item(w, "A (3+1)"));
    SaveScreenshot(w, "confirm_files_cleanup_files");
  });
  EXPECT_TRUE(dialog.Execute(files, list));
}

// Writes Plain as the backup run does, ".gze" or ".enc", under Name.
QString BackupCopy(const TTempDir& dir, const QString& name, const QByteArray& plain, const QString& pwd,
                   bool gzip) {
  const QString source = dir.write("src/" + name, plain);
  const QString copy = dir.file("backup/" + name + (gzip ? ".gze" : ".enc"));
  ForceDirectories(dir.file("backup"));
  auto enc = std::make_shared<TEncryption>(pwd.toUtf8(), KeyModeOfPassword(pwd), 4096);
  TCopyOptions options;
  // Both kinds are encrypted; only the ".gze" copy is compressed too, so the previews have to undo
  // one step or two.
  if (gzip) options = TCopyOptions{coCompress};
  std::unique_ptr<TCopyThread> w = std::make_unique<TWinCopyThread>(source, copy, enc, options, 4096);
  TWorkerPoll poll;
  poll.TimeoutMs = 60000;
  // An EXPECT, so the path is returned even if the copy failed; the failure is reported here and
  // the preview checks then fail as well.
  EXPECT_EQ(RunCopyWorker(w, poll), 0);
  return copy;
}

// A stand-in program: each argument and then the mode of the first
// argument's folder and its content, each followed by a NUL byte.
QString Recorder(const TTempDir& dir, const QString& name, const QString& record) {
  // The NUL bytes keep arguments with blanks or line ends apart, and the content comes last
  // without one. Splitting therefore gives the number of arguments plus two parts: 3 for a viewer
  // with one file, 6 for a comparison with two files and two options. The record is overwritten by
  // each run, and its path must hold no single quote, as the script puts it between such quotes.
  const QString script = dir.write(
      "bin/" + name, QStringLiteral("#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done\n"
                                    "  printf '%s\\0' \"$(stat -c %a \"$(dirname \"$1\")\")\"\n"
                                    "  cat \"$1\"; } > '%1'\n")
                         .arg(record)
                         .toUtf8());
  ::chmod(script.toUtf8().constData(), 0755);
  return script;
}

// A valid file name that would go wrong in a shell: the blank and the semicolon would split it,
// and the part in $( ) would create a file named x.
const QString kHostile = QStringLiteral("a b;$(touch x).txt");

// Adds real encrypted backup copies and recording programs to the fixture, so a preview runs the
// whole way from the menu entry to the arguments the program receives.
class ConfirmFilesPreviews : public ConfirmFiles {
 protected:
  void SetUp() override {
    // The base part comes first: it starts the widget application and creates the folder for the
    // previews.
    ConfirmFiles::SetUp();
    gze = BackupCopy(dir, kHostile, "zipped secret", "right", true);
    enc = BackupCopy(dir, "notes.txt", "enc secret", "right", false);
    // Only the first file has a current version on disk; the comparison is run with that one.
    current = dir.write("current/" + kHostile, "current text");
    list.AddItem("/backup", ftRoot, dir.file("backup"), "", 0, 0);
    list.AddAndSelectItem(".", ftDir, dir.file("backup"), dir.file("current"), 1, 0);
    // 13 is the length of "zipped secret", and the 10 in the next entry that of "enc secret".
    list.AddItem("./" + kHostile, ftFile, gze, current, 45000, 0, 0, 13, 40, true, false, true, true);
    list.AddItem("./notes.txt", ftFile, enc, dir.file("current/notes.txt"), 45000, 0, 0, 10, 40, false, false, true,
                 true);
    const QString iniName = dir.file("vaultkeep.ini");
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
    ini.WriteString("Utilities", "Viewer", Recorder(dir, "viewer", dir.file("viewer.rec")));
    ini.WriteString("Utilities", "CompareProg", Recorder(dir, "compare", dir.file("compare.rec")));
    // The quotes belong to the option text: it must reach the program as two arguments, -o and two
    // words.
    ini.WriteString("Utilities", "CompareOptions", "-o \"two words\"");
    ini.Save();
    // Created after ini.Save(), because Init is given the file name and has to find the programs
    // there.
    dialog_ = std::make_unique<TConfirmFiles>();
    dialog_->Init(iniName);
    dialog_->SetPrompter(&prompts);
  }
  // Chooses Row and runs the menu entry Item.
  void Run(QWidget* w, int row, const char* item) {
    auto* view = Child<QTreeView>(w, "lvFiles");
    view->setCurrentIndex(view->model()->index(row, 0));
    QAction* action = w->findChild<QAction*>(QString::fromLatin1(item));
    // ASSERT leaves just this helper; the calling handler goes on with its next line.
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << item;
    action->trigger();
    // The program runs on its own, so its record is complete only after this wait. It also
    // succeeds when no program was started, as with a wrong password.
    EXPECT_TRUE(dialog_->WaitForStartedPrograms(60000));
  }
  QString gze, enc, current;
  TFileTransferList list;
  std::unique_ptr<TConfirmFiles> dialog_;
  TScriptedPasswords prompts;
};

TEST_F(ConfirmFilesPreviews, ViewerAndComparisonGetThePlainCopyAsOneArgument) {
  TConfirmRequest request = Request(cmRestore);
  request.Context = cmAll;
  // The password comes with the request, so no prompt may appear; the empty prompt list is checked
  // at the end.
  request.CryptPwd = "right";
  QString folder;
  ClickInNextModal("ConfirmFiles", "NoBtn", [&](QWidget* w) {
    Run(w, 0, "miShowFile");
    QList<QByteArray> rec = ReadWholeFile(dir.file("viewer.rec")).split('\0');
    // One argument, the folder's mode and the content. A name split at its blank would give more
    // parts.
    ASSERT_EQ(rec.size(), 3);
    folder = QString::fromUtf8(rec[0]).section('/', 0, -2);
    EXPECT_EQ(QString::fromUtf8(rec[0]), folder + "/" + kHostile);
    EXPECT_TRUE(folder.startsWith(WorkTempDir));
    // The folder with the plain copy is open to its owner alone.
    EXPECT_EQ(rec[1], "700");
    EXPECT_EQ(rec[2], "zipped secret");
    // The viewer has ended but its copy stays, and the comparison below is given the same path.
    // The folder is removed by the time Execute has returned.
    EXPECT_TRUE(PathExists(folder + "/" + kHostile));

    Run(w, 0, "miCompareFile");
    rec = ReadWholeFile(dir.file("compare.rec")).split('\0');
    // The current file comes first and the preview second, then the options. The recorder looks at
    // its first argument, so parts 4 and 5 describe the current file and not the preview.
    ASSERT_EQ(rec.size(), 6);
    EXPECT_EQ(QString::fromUtf8(rec[0]), current);
    EXPECT_EQ(QString::fromUtf8(rec[1]), folder + "/" + kHostile);
    EXPECT_EQ(rec[2], "-o");
    EXPECT_EQ(rec[3], "two words");
    EXPECT_EQ(rec[5], "current text");

    Run(w, 1, "miShowFile");
    rec = ReadWholeFile(dir.file("viewer.rec")).split('\0');
    ASSERT_EQ(rec.size(), 3);
    EXPECT_EQ(rec[2], "enc secret");
  });
  EXPECT_FALSE(dialog_->Execute(request, list));
  EXPECT_TRUE(prompts.prompts.isEmpty());
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_FALSE(PathExists(folder));
  // The name would have created x in the working directory of a shell; these are the likely
  // places, and none may hold it.
  for (const QString& planted : {dir.file("x"), dir.file("current/x"), folder + "/x"})
    EXPECT_FALSE(PathExists(planted)) << planted.toStdString();
}

// No password comes with the request, so each preview has to ask. One prompt gets a wrong answer
// and the other is cancelled; neither may start the viewer or leave a file behind.
TEST_F(ConfirmFilesPreviews, WrongPasswordAndCancelledPromptShowNothing) {
  TConfirmRequest request = Request(cmRestore);
  request.Context = cmView;
  QString message;
  ClickInNextModal("ConfirmFiles", "NoBtn", [&](QWidget* w) {
    EXPECT_FALSE(w->findChild<QAction*>("miCompareFile")->isEnabled());
    prompts.answers = {"wrong"};
    CloseNextMessage(&message);
    Run(w, 1, "miShowFile");
    EXPECT_TRUE(message.endsWith("is invalid!")) << message.toStdString();
    // With no answers left the prompt returns false, as if cancelled. No message handler is set
    // up, so the cancel must pass without a message.
    prompts.answers.clear();
    Run(w, 0, "miShowFile");
  });
  EXPECT_FALSE(dialog_->Execute(request, list));
  // One prompt for each preview: the wrong password is not asked for again, and it is not kept for
  // the second file.
  EXPECT_EQ(prompts.prompts.size(), 2);
  EXPECT_FALSE(PathExists(dir.file("viewer.rec")));
  // ls -A lists hidden entries too, so the exit code 0 means that the folder is really empty.
  EXPECT_EQ(RunShell("test -z \"$(ls -A '" + WorkTempDir + "')\""), 0);  // no preview left
}

}  // namespace
