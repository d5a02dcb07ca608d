// The editor's list of source entries offscreen: adding folders and files,
// drops from a file manager, moving and sorting, availability after mount
// changes, texts and hints, and the rescans of large entries.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <unistd.h>

#include "editor/ui/backup_editor.h"
#include "foundation/history_list.h"
#include "foundation/text_filter.h"
#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "program/vk_settings.h"
#include "run/source_check.h"
#include "support/answering_prompter.h"
#include "support/null_task_editor.h"
#include "support/temp_dir.h"
#include "task/backup_task.h"
#include "task/time_period.h"
#include "widgets/folder_tree.h"
#include "widgets/widget_test_support.h"
#include "editor_ui/editor_window_parts.h"

namespace {

// Runs the real editor window against real folders, with two things replaced: questions are
// answered by prompts, and the availability of a folder comes from its name or from the offline
// list. A test changes that list to play a volume that goes or returns, then tells the editor
// itself.
class SourceEditor : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    task.Prompts = &prompts;
    // Folders whose path holds "offline" stand for an unmounted volume.
    task.CheckSourceDir = [this](const QString& dir, const QString&, bool, QString& fullDir) {
      // The full path is set for unavailable folders too; only the result tells the two apart.
      fullDir = dir;
      // The condition of the ?: is the whole "or": part of a path is enough for the word
      // "offline", while the list needs the exact path.
      return dir.contains("offline") || offline.contains(dir) ? kSourceNotAvailable : 0;
    };
    editor.resize(1000, 680);
    editor.show();
  }
  // One byte, under a name of any bytes.
  void Touch(const QString& path) { tmp.write(path.mid(tmp.path().size() + 1), "x"); }
  QString Dir(const QString& name) {
    const QString path = tmp.file(name);
    QDir().mkpath(path);
    return path;
  }
  QListWidget* list() { return editor.SelectedDirBox; }
  QStringList Paths() const {
    QStringList paths;
    for (const auto& e : task.SourceList) paths << e->VPath;
    return paths;
  }
  // Plays a file manager's drop. The events go to the viewport, which is where a scroll area
  // receives them, and the enter event has to be accepted before the drop is sent. mime lives on
  // the stack and outlasts both.
  void Drop(const QByteArray& uriList) {
    QMimeData mime;
    mime.setData("text/uri-list", uriList);
    QWidget* viewport = list()->viewport();
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
  }
  // The encoding works on the bytes of the file name, not on its text, so a name that is not valid
  // UTF-8 survives the trip. Slashes stay as they are, and CRLF ends each line as the URI list
  // format requires.
  static QByteArray Uri(const QString& path) { return "file://" + EncodeFileName(path).toPercentEncoding("/") + "\r\n"; }

  TAnsweringPrompter prompts;
  QStringList offline;
};

using SourceList = SourceEditor;
using SourceDrop = SourceEditor;
using SourceAvailability = SourceEditor;

TEST_F(SourceList, AddingPlacesChecksAndRefuses) {
  const QString a = Dir("a"), b = Dir("b");
  Touch(a + "/f1");
  ASSERT_EQ(editor.AddSourceDir(a, false), 0);
  EXPECT_EQ(list()->currentRow(), 0);
  EXPECT_EQ(task.SourceList[0]->ICount, 1);
  EXPECT_EQ(task.EditStatus, esChanged);

  // An unavailable folder: after the current item, disabled, checked, not current.
  const QString gone = tmp.file("offline/data");
  // An unavailable folder is still added and gets its position as the result, 1 here; just the
  // refused folder below yields -1.
  ASSERT_EQ(editor.AddSourceDir(gone, false), 1);
  QListWidgetItem* item = list()->item(1);
  EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(item->checkState(), Qt::Checked);
  EXPECT_TRUE(item->text().endsWith("(not available)")) << item->text().toStdString();
  EXPECT_EQ(list()->currentRow(), 0);

  // A refused folder (its overlap question answered No) leaves the list as it was.
  prompts.answer = false;
  // A subfolder of an entry that is already listed overlaps it, which raises the question. One
  // question in all also shows that the two earlier additions asked nothing.
  Dir("a/sub");
  EXPECT_EQ(editor.AddSourceDir(a + "/sub", false), -1);
  EXPECT_EQ(prompts.asked.size(), 1);
  EXPECT_EQ(list()->count(), 2);
  EXPECT_EQ(list()->currentRow(), 0);
  (void)b;
}

// Folders chosen in the folder tree keep every byte of their names.
TEST_F(SourceList, FoldersOfTheTreeAreAddedByteForByte) {
  // The byte \xfe never occurs in valid UTF-8 and \x01 is a control character, so any step that
  // goes through plain text conversion would lose the name and the folder could no longer be
  // found.
  const QString odd = tmp.file(DecodeFileName(QByteArray("t\xfe\x01 d")));
  const QString plain = tmp.file("plain");
  Touch(odd + "/f");
  Touch(plain + "/f");
  TFolderTree* tree = editor.ShellTreeView;
  ASSERT_TRUE(tree->GoTo(tmp.path()));
  QTreeWidgetItem* parent = tree->currentItem();
  tree->clearSelection();
  for (int i = 0; i < parent->childCount(); ++i) parent->child(i)->setSelected(true);
  EXPECT_EQ(editor.edFolder->text(), "2 directories selected!");
  QStringList offered;
  // Stands for the user ticking both offered folders; the numbers are positions in the offered
  // list.
  dialogs.ChooseEntriesWith = [&offered](const QString&, const QString&, const QStringList& items) {
    offered = items;
    return std::optional<std::vector<int>>(std::vector<int>{0, 1});
  };
  editor.AddBtn->click();
  EXPECT_EQ(offered.size(), 2);
  QStringList added = Paths();
  // Sorted because the order of adding is not the point here; "plain" then comes before the name
  // that starts with "t".
  added.sort();
  EXPECT_EQ(added, QStringList({plain, odd})) << added.join(' ').toStdString();
  for (const auto& e : task.SourceList) EXPECT_TRUE(e->IsAvailable) << e->SPath.toStdString();
  EXPECT_TRUE(tree->selectedItems().isEmpty());
  // The tree shows the current entry's folder.
  list()->setCurrentRow(task.SourceList[0]->SPath == odd ? 1 : 0);
  EXPECT_EQ(tree->CurrentPath(), plain);
  EXPECT_EQ(editor.edFolder->text(), plain);
}

TEST_F(SourceList, MovingAndSorting) {
  // An empty list: nothing moves and the task stays unchanged.
  task.EditStatus = esSaved;
  for (QPushButton* b : {editor.UpBtn, editor.DownBtn, editor.SortBtn}) b->click();
  EXPECT_EQ(task.EditStatus, esSaved);
  EXPECT_FALSE(editor.SortDirs);

  for (const char* name : {"c", "a", "b"}) editor.AddSourceDir(Dir(name), false);
  // Each new entry comes after the current one.
  EXPECT_EQ(Paths(), QStringList({tmp.file("c"), tmp.file("a"), tmp.file("b")}));
  // "b" was added last and so was current at position 2. Sorting moves it to 1, and the selection
  // has to follow the entry, not the row.
  editor.SortBtn->click();
  EXPECT_TRUE(editor.SortDirs);
  EXPECT_EQ(Paths(), QStringList({tmp.file("a"), tmp.file("b"), tmp.file("c")}));
  EXPECT_EQ(list()->currentRow(), 1);  // "b" stays current
  // A sorted list keeps new entries in order.
  editor.AddSourceDir(Dir("0"), false);
  // "0" sorts before the letters, so it lands at the front although "b" was current; in an
  // unsorted list it would have come after "b".
  EXPECT_EQ(Paths().front(), tmp.file("0"));
  EXPECT_EQ(list()->currentRow(), 0);
  list()->setCurrentRow(3);
  // Moves "c" from row 3 to row 2, past "b". A move by hand breaks the order, so it also ends the
  // sorted mode and releases the button.
  editor.UpBtn->click();
  EXPECT_FALSE(editor.SortDirs);
  EXPECT_FALSE(editor.SortBtn->isChecked());
  EXPECT_EQ(Paths(), QStringList({tmp.file("0"), tmp.file("a"), tmp.file("c"), tmp.file("b")}));
  EXPECT_EQ(list()->currentRow(), 2);
  editor.DownBtn->click();
  // With "c" back at row 3 the second click has nowhere to go, and the order and the current row
  // must stay as they are.
  editor.DownBtn->click();  // already the last
  EXPECT_EQ(Paths(), QStringList({tmp.file("0"), tmp.file("a"), tmp.file("b"), tmp.file("c")}));
  EXPECT_EQ(list()->currentRow(), 3);
  // Item texts and check marks moved with their entries.
  list()->item(3)->setCheckState(Qt::Unchecked);
  // The tick in the list is written through to the entry, and the move that follows must carry it
  // along to row 2.
  EXPECT_FALSE(task.SourceList[3]->Selected);
  editor.UpBtn->click();
  EXPECT_EQ(list()->item(2)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(list()->item(2)->text().startsWith(tmp.file("c")));
}

TEST_F(SourceDrop, FoldersAndFilesOfTwoFolders) {
  const QString d1 = Dir("d1"), d2 = Dir("d2"), f1 = Dir("f1"), f2 = Dir("f2 x");
  // The name holds a byte that is not UTF-8, a comma and a quote, each of which would break a
  // filter built by simply joining quoted names.
  const QString odd = DecodeFileName(QByteArray("n\xff,\"q.txt"));
  for (const QString& p : {f1 + "/a.txt", f1 + "/" + odd, f1 + "/other.txt", f2 + "/a.txt", f2 + "/keep"}) Touch(p);
  // The two files of f1 are deliberately apart, with other items between them, and must still end
  // up in one entry. Comment, missing path and web link are passed over, which leaves four
  // entries: two folders and two files-only ones.
  Drop("# a comment\r\n" + Uri(d1) + Uri(f1 + "/a.txt") + Uri(d2) + Uri(f2 + "/a.txt") + Uri(f1 + "/" + odd) +
       Uri(tmp.file("missing")) + "http://example.org/x\r\n");
  ASSERT_EQ(task.SourceList.size(), 4u);
  QStringList normal, files;
  // Sorts the entries by kind, because a dropped folder and the folder of dropped files are both
  // stored as a path and differ in SubDirMode.
  for (const auto& e : task.SourceList) (e->SubDirMode == sdmFiles ? files : normal) << e->SPath;
  normal.sort();
  files.sort();
  EXPECT_EQ(normal, QStringList({d1, d2}));
  EXPECT_EQ(files, QStringList({f1, f2}));
  for (const auto& e : task.SourceList) {
    if (e->SubDirMode != sdmFiles) continue;
    EXPECT_EQ(e->FFilter->GetMode(), fmInclude);
    // Two files were dropped from f1 but one from f2, so the odd name must match in the first
    // entry alone. "other.txt" and "keep" lie in these folders without having been dropped.
    const bool first = e->SPath == f1;
    EXPECT_TRUE(e->FFilter->MatchesFilter("a.txt"));
    EXPECT_EQ(e->FFilter->MatchesFilter(odd), first);
    EXPECT_FALSE(e->FFilter->MatchesFilter("other.txt"));
    EXPECT_FALSE(e->FFilter->MatchesFilter("keep"));
    // The scan counted the chosen files only.
    EXPECT_EQ(e->ICount, first ? 2 : 1) << e->SPath.toStdString();
  }
}

TEST_F(SourceAvailability, MountChangesDisableAndEnableEntries) {
  const QString a = Dir("a"), b = Dir("b");
  editor.AddSourceDir(a, false);
  // One entry: its pages follow a change at once.
  Touch(a + "/f1");
  // No real mount changes here, so each change of the offline list has to be followed by a call of
  // HandleDeviceChange. The file was written after the folder had been added and counted, so the
  // count of 1 further down can only come from a new scan.
  offline << a;
  editor.HandleDeviceChange();
  EXPECT_FALSE(task.SourceList[0]->IsAvailable);
  EXPECT_FALSE(list()->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(list()->item(0)->text().endsWith("(not available)"));
  offline.clear();
  editor.HandleDeviceChange();
  EXPECT_TRUE(list()->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(list()->currentRow(), 0);
  EXPECT_EQ(task.SourceList[0]->ICount, 1);  // rescanned on return
  EXPECT_TRUE(editor.IncludeSumme->text().startsWith("1 file")) << editor.IncludeSumme->text().toStdString();

  editor.AddSourceDir(b, false);
  offline << b;
  editor.HandleDeviceChange();
  // Each entry is judged by itself: losing "b" must not disable "a".
  EXPECT_TRUE(list()->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_FALSE(list()->item(1)->flags() & Qt::ItemIsEnabled);
  editor.SelectedDirBox->setCurrentRow(0);
}

// The mount watch of the window and the real source check: a folder planned
// as a mount point is not available until something is mounted there (as root).
TEST_F(SourceAvailability, AMountAndAnUnmountReachTheList) {
  // Checked before anything is changed, so that a run without root ends here with the system
  // tables untouched.
  ASSERT_EQ(geteuid(), 0u) << "mounting needs root";
  const TSystemTables saved = SystemTables();
  const QString disk = Dir("disk");
  TSystemTables tables = saved;
  // Its device is absent: the source check's own attempt to mount it fails.
  tables.Fstab = tmp.write("fstab", ("/dev/vkfix-absent " + disk + " ext4 noauto 0 0\n").toUtf8());
  SetSystemTables(tables);
  // Replaces the fixture's check by name with the real one, which consults the tables set just
  // above. The full path is handed back whatever the result is.
  task.CheckSourceDir = [this](const QString& dir, const QString& volName, bool, QString& fullDir) {
    TSourceLocation loc;
    const int result = CheckSourceDir(task.Task, dir, volName, loc, nullptr);
    fullDir = loc.FullDir;
    return result;
  };
  // Cleans up in its destructor because a failing ASSERT leaves the test early. The disk is
  // unmounted and the tables are restored before the fixture, and with it the temporary folder, is
  // destroyed.
  struct TMount {
    QString at;
    TSystemTables saved;
    bool mounted = false;
    ~TMount() {
      if (mounted) RunShell("umount -l '" + at + "'");
      SetSystemTables(saved);
    }
  } mount{disk, saved};

  ASSERT_EQ(editor.AddSourceDir(disk, false), 0);
  const auto enabled = [this] { return bool(list()->item(0)->flags() & Qt::ItemIsEnabled); };
  EXPECT_FALSE(enabled());
  // The entry is added, but as the only one and disabled it cannot be current, so no row is.
  EXPECT_EQ(list()->currentRow(), -1);
  ASSERT_EQ(RunShell("mount -t tmpfs -o size=1m vk-source '" + disk + "'"), 0);
  // Set only once the mount has succeeded, and cleared after the unmount below, so the destructor
  // never unmounts something that is not mounted.
  mount.mounted = true;
  Touch(disk + "/on-the-disk");
  // The one entry's pages follow at once: current and counted.
  EXPECT_TRUE(QTest::qWaitFor(enabled, 60000));
  EXPECT_TRUE(task.SourceList[0]->IsAvailable);
  EXPECT_EQ(list()->currentRow(), 0);
  EXPECT_EQ(task.SourceList[0]->ICount, 1);
  EXPECT_TRUE(editor.IncludeSumme->text().startsWith("1 file")) << editor.IncludeSumme->text().toStdString();
  EXPECT_TRUE(list()->item(0)->text().endsWith(" [all]")) << list()->item(0)->text().toStdString();

  ASSERT_EQ(RunShell("umount '" + disk + "'"), 0);
  mount.mounted = false;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !enabled(); }, 60000));
  EXPECT_FALSE(task.SourceList[0]->IsAvailable);
  EXPECT_TRUE(list()->item(0)->text().endsWith("(not available)")) << list()->item(0)->text().toStdString();
}

TEST_F(SourceAvailability, LongPathsAreShortenedAndHinted) {
  prefs.ViewSettings.ShowToolTips = true;
  const QString deep = Dir("level-one-folder/level-two-folder/level-three-folder/level-four-folder/leaf");
  Touch(deep + "/f");
  editor.AddSourceDir(deep, false);
  list()->setFixedWidth(300);
  // The texts are fitted to the width of the list, so they are built again after the width was
  // fixed at 300 pixels. Shortening takes from the middle: the last folder and the "[all]" mark
  // remain.
  editor.FillSourceItems();
  QListWidgetItem* item = list()->item(0);
  EXPECT_TRUE(item->text().contains("...")) << item->text().toStdString();
  EXPECT_TRUE(item->text().endsWith("/leaf [all]")) << item->text().toStdString();
  EXPECT_EQ(editor.GetSourceItemText(*task.SourceList[0], false, true), deep + " [all]\n   1 file totaling 1 B");
  const QRect rect = list()->visualItemRect(item);
  // A help event carries the position twice, for the viewport and for the screen. Sent to the
  // middle of the item, it must bring up the full text with the count, not the shortened one.
  QHelpEvent help(QEvent::ToolTip, rect.center(), list()->viewport()->mapToGlobal(rect.center()));
  QCoreApplication::sendEvent(list()->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), deep + " [all]\n   1 file totaling 1 B");
}

TEST_F(SourceList, LargeEntriesRescanOnlyOnDemand) {
  // Changes the filter behind the editor's back, so a new count shows that a scan has really run.
  const auto selectOnly = [](TExtensionList& e, const QString& mask) {
    e.FFilter->SetFilter(mask);
    e.FFilter->SetMode(fmInclude);
  };
  const QString big = Dir("big"), small = Dir("small");
  // The loop includes 5000, which makes 5001 files, named "0" to "5000".
  for (int i = 0; i <= 5000; ++i) Touch(big + "/" + QString::number(i));
  Touch(small + "/one");
  Touch(small + "/two");
  editor.AddSourceDir(big, false);
  TExtensionList& large = *task.SourceList[0];
  EXPECT_EQ(large.TCount, 5001);
  EXPECT_TRUE(editor.NoAutoUpdate);
  for (QPushButton* b : {editor.btnUpdate, editor.btnFilesUpdate, editor.btnTypesUpdate}) EXPECT_TRUE(b->isEnabled());
  // A change of its selection leaves the counts; "Update view" rescans.
  selectOnly(large, "1*");
  editor.AutoUpdateSelection();
  EXPECT_EQ(large.ICount, 5001);
  editor.btnUpdate->click();
  EXPECT_EQ(large.ICount, 1 + 10 + 100 + 1000);  // "1", "1x", "1xx", "1xxx"
  // "2*" selects "2", "20" to "29", "200" to "299" and "2000" to "2999", which is 1111 files
  // again.
  selectOnly(large, "2*");
  editor.pmiRescan->trigger();
  EXPECT_EQ(large.ICount, 1 + 10 + 100 + 1000);

  editor.AddSourceDir(small, false);
  // Automatic updating depends on the current entry: the small one has just become current, so it
  // is back on and the update buttons have nothing to do.
  EXPECT_FALSE(editor.NoAutoUpdate);
  for (QPushButton* b : {editor.btnUpdate, editor.btnFilesUpdate, editor.btnTypesUpdate}) EXPECT_FALSE(b->isEnabled());
  TExtensionList& few = *task.SourceList[size_t(list()->currentRow())];
  EXPECT_EQ(few.ICount, 2);
  // Of "one" and "two" only the first starts with "o", and the count drops from 2 to 1 without a
  // button.
  selectOnly(few, "o*");
  editor.AutoUpdateSelection();
  EXPECT_EQ(few.ICount, 1);
}

TEST_F(SourceList, PagesFollowTheCurrentEntry) {
  QTabWidget* pages = editor.pcSelection;
  const int types = pages->indexOf(editor.tsTypes);
  // Sends a mouse press to the tab bar, since the editor treats a user's press differently from
  // setCurrentIndex: a press also switches the side page, and without an entry it is ignored.
  const auto pressTab = [pages](int index) {
    const QPoint at = pages->tabBar()->tabRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, pages->tabBar()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(pages->tabBar(), &press);
  };
  // No entry: a press on the tabs keeps the page.
  pages->setCurrentIndex(0);
  pressTab(1);
  EXPECT_EQ(pages->currentIndex(), 0);
  const QString normal = Dir("n"), files = Dir("f");
  Touch(files + "/x");
  editor.AddSourceDir(normal, false);
  // The side page follows the pressed tab: file types for "Types", the folders for "Files".
  pressTab(types);
  EXPECT_EQ(pages->currentWidget(), editor.tsTypes);
  EXPECT_EQ(editor.pcTools->currentWidget(), editor.tsFTypes);
  pressTab(pages->indexOf(editor.tsFiles));
  EXPECT_EQ(pages->currentWidget(), editor.tsFiles);
  EXPECT_EQ(editor.pcTools->currentWidget(), editor.tsDirs);
  // The program's own page changes leave the side page alone.
  editor.pcTools->setCurrentWidget(editor.tsFTypes);
  pages->setCurrentWidget(editor.tsSubDir);
  EXPECT_EQ(editor.pcTools->currentWidget(), editor.tsFTypes);
  editor.AddSourceFiles({files + "/x"});
  ASSERT_EQ(task.SourceList[size_t(list()->currentRow())]->SubDirMode, sdmFiles);
  // A files-only entry has no "Types" page. Its tab is hidden, and asking for the page directly
  // must not bring it up either.
  editor.ShowSelectionPage(editor.tsTypes);
  EXPECT_FALSE(pages->isTabVisible(types));
  EXPECT_NE(pages->currentWidget(), editor.tsTypes);
  // A click on the normal entry shows its pages again, "Types" among them.
  list()->setCurrentRow(0);
  EXPECT_TRUE(pages->isTabVisible(types));
  EXPECT_EQ(pages->currentWidget(), editor.tsSubDir);
  EXPECT_EQ(editor.pcTools->currentWidget(), editor.tsDirs);
  EXPECT_EQ(editor.LastIndex, 0);
}

TEST_F(SourceList, MinimisingMinimisesTheProgram) {
  // Nothing in the test connects this window to the editor, so the editor has to reach the
  // program's other window by itself.
  QWidget main;
  main.show();
  editor.showMinimized();
  EXPECT_TRUE(main.isMinimized());
}

// The three kinds of items side by side, as the list shows them.
TEST_F(SourceList, ItemsOfEachKind) {
  const QString docs = Dir("Documents"), photos = Dir("Photos");
  Touch(docs + "/letter.odt");
  Touch(photos + "/a.jpg");
  Touch(photos + "/b.jpg");
  editor.AddSourceDir(docs, false);
  // Both files lie in one folder and so form a single entry, whose text names them.
  editor.AddSourceFiles({photos + "/a.jpg", photos + "/b.jpg"});
  // The folder is never created; the word "offline" in its path is what makes the fixture's check
  // refuse it. It goes in after the current entry without becoming current, so row 1 stays
  // selected.
  editor.AddSourceDir(tmp.file("offline/Archive"), false);
  ASSERT_EQ(list()->count(), 3);
  EXPECT_TRUE(list()->item(0)->text().endsWith(" [all]"));
  EXPECT_TRUE(list()->item(1)->text().endsWith(" [F] [only a.jpg|b.jpg]")) << list()->item(1)->text().toStdString();
  EXPECT_TRUE(list()->item(2)->text().endsWith(" (not available)"));
  EXPECT_FALSE(list()->item(2)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(list()->currentRow(), 1);
  // One file from the first entry and two from the second; the unavailable one adds nothing.
  EXPECT_TRUE(editor.lblSum->text().startsWith("3 files")) << editor.lblSum->text().toStdString();
  // Delivers the waiting layout requests now, so the picture shows the final arrangement.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_FALSE(QImage(SaveScreenshot(&editor, "editor_sources")).isNull());
}

}  // namespace
