// The user's utility programs: their section of the program INI, their
// items below the utility menu's own, the list editor, and a start from
// the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "app/tool_tasks.h"
#include "desktop/ui/app_list_dialog.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/notify_menu.h"
#include "desktop_ui/program_fixture.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/mem_ini_file.h"
#include "program/app_list.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "tools/external_viewers.h"

namespace {

// Exercises the list of utility programs from its INI section to a started process. The early
// tests drive the list alone: reading entries, building menu items behind a host's own, and saving
// beside other keys of the section. The last one needs OpenWindow, which loads the INI as it
// stands at that moment, so the file must be written first; it then goes through the editor dialog
// and both menus. The fixture's tests work on copies of one probe program, and the program-wide
// folders and settings are put back after each test.
class UtilityList : public TProgramFixture {
 protected:
  void SetUp() override {
    TProgramFixture::SetUp();
    saved_ = {TaskFolder, IniDir};
    savedSettings_ = VkSettings;
    TaskFolder = home.path() + "/tasks/";
    IniDir = home.path() + "/ini/";
    QDir().mkpath(IniDir);
    for (const char* name : {"tool1", "tool2", "tool3"}) Program(name);
    home.write("plain.txt", "not a program");
  }
  void TearDown() override {
    // The window goes first, then the tools, then the backup form, the reverse of their
    // construction in OpenWindow: the tools were built on a reference to the backup form, and
    // startParts holds plain pointers to both. This happens while the folders and settings of the
    // test still apply.
    form.reset();
    tools.reset();
    buForm.reset();
    TaskFolder = saved_[0];
    IniDir = saved_[1];
    VkSettings = savedSettings_;
    TProgramFixture::TearDown();
  }
  // An executable stand-in that records its arguments.
  QString Program(const QString& name) {
    const QString path = home.file(name);
    // SetUp has already copied the three tools, and QFile::copy refuses to overwrite, so an
    // existing copy is returned as it is.
    if (!QFileInfo::exists(path)) {
      EXPECT_TRUE(QFile::copy(VK_ARGS_PROBE, path));
    }
    return path;
  }
  QString Ini() const { return home.file("vaultkeep.ini"); }
  // The main window over the program INI as it is now.
  void OpenWindow() {
    TProgramIniStart start;
    // The INI is read before any window object is built, because the backup form takes its
    // settings from the same VkSettings that ini was constructed on.
    start.DefTaskDir = TaskFolder;
    ini.LoadFromIni(Ini(), start);
    buForm = std::make_unique<TBackupForm>(VkSettings);
    tools = std::make_unique<TToolTasks>(*buForm, Ini());
    startParts.ini = &ini;
    startParts.prompts = &prompts;
    startParts.tools = tools.get();
    startParts.form = buForm.get();
    // The start parts are filled before this point, so the form finds them when it is constructed
    // and initialised.
    form = std::make_unique<TBuMainForm>(state);
    form->InitProgram();
  }
  QMenu* Utils() const { return form->findChild<QMenu*>("pmUtils"); }
  QStringList Names(const QMenu* menu) const {
    QStringList names;
    // An action without an object name yields an empty string, which is how items not made by the
    // utility list show up in the comparisons.
    for (QAction* a : menu->actions()) names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
  }

  // Holds TaskFolder at index 0 and IniDir at index 1; TearDown reads them back by these
  // positions.
  QStringList saved_;
  TVkSettings savedSettings_;
  TProgramIni ini{VkSettings};
  THeadlessPrompter prompts{{}, nullptr};
  TMainState state;
  TTestStart startParts{state};
  std::unique_ptr<TBackupForm> buForm;
  std::unique_ptr<TToolTasks> tools;
  std::unique_ptr<TBuMainForm> form;
};

TEST_F(UtilityList, ReadingKeepsOnlyRunnablePrograms) {
  // Count=3 covers App00 to App02. App01 is absent and App03 lies past the count, so two entries
  // remain and the gap closes: App02 ends up at index 1.
  home.write("list.ini", ("[Utilities]\nCount=3\nApp00=One|" + home.file("tool1") + "\nApp02=Three|" +
                          home.file("tool3") + "\nApp03=Past count|" + home.file("tool2") + "\n")
                             .toUtf8());
  TAppList list;
  ASSERT_TRUE(list.LoadFromIni(home.file("list.ini"), "Utilities"));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetCaption(1), "Three");
  EXPECT_EQ(list.GetApp(1), home.file("tool3"));

  // One defect per entry: no bar, an empty caption, a file that does not exist, a file that is not
  // a program. Only App04 passes, and it moves to index 0.
  home.write("bad.ini", ("[Utilities]\nCount=5\nApp00=No bar " + home.file("tool1") + "\nApp01=|" + home.file("tool1") +
                         "\nApp02=Gone|" + home.file("missing") + "\nApp03=Text|" + home.file("plain.txt") +
                         "\nApp04=Fine|" + home.file("tool2") + "\n")
                            .toUtf8());
  TAppList bad;
  ASSERT_TRUE(bad.LoadFromIni(home.file("bad.ini"), "Utilities"));
  ASSERT_EQ(bad.Count(), 1);
  EXPECT_EQ(bad.GetCaption(0), "Fine");
  EXPECT_FALSE(bad.LoadFromIni(home.file("none.ini"), "Utilities"));
}

TEST_F(UtilityList, MenuItemsFollowTheHostsOwnItems) {
  QMenu menu;
  menu.addAction("own 1");
  menu.addAction("own 2");
  TAppList list;
  for (const char* name : {"tool1", "tool2", "tool3"}) list.AddApp(name, home.file(name));
  TQMenuAppMenu host(&menu, list);
  list.SetMenu(&host);
  EXPECT_EQ(Names(&menu), (QStringList{"", "", "-", "miApp00", "miApp01", "miApp02"}));
  // Index 4 is the second utility: two own actions and the separator take 0 to 2, so miApp00 is at
  // 3.
  EXPECT_EQ(menu.actions()[4]->text(), "tool2");
  list.Items.clear();
  list.UpdateMenu();
  // Updating with an empty list removes the utility items but leaves the separator in place.
  EXPECT_EQ(Names(&menu), (QStringList{"", "", "-"}));

  // Entry 100 carries three digits, as key and as item.
  for (int i = 0; i <= 100; ++i) list.AddApp(QString("App %1").arg(i), home.file("tool1"));
  list.UpdateMenu();
  EXPECT_EQ(menu.actions().last()->objectName(), "miApp100");
  TMemIniFile out(home.file("out.ini"));
  list.SaveToIni(out, "Utilities");
  EXPECT_EQ(out.ReadString("Utilities", "App100", QString()), "App 100|" + home.file("tool1"));
  EXPECT_EQ(out.ReadString("Utilities", "App99", QString()), "App 99|" + home.file("tool1"));
  // The loop ran from 0 to 100 inclusive, hence 101 entries.
  EXPECT_EQ(out.ReadInteger("Utilities", "Count", 0), 101);
}

// The program INI keeps the viewer keys of the same section, and the viewer
// keys' writer keeps the list.
TEST_F(UtilityList, SharesItsSectionWithTheViewerKeys) {
  home.write("vaultkeep.ini", "[Utilities]\nViewer=/usr/bin/less\nCount=0\n");
  TProgramIniStart start;
  start.DefTaskDir = TaskFolder;
  ini.LoadFromIni(Ini(), start);
  ini.AppList.AddApp("One", home.file("tool1"));
  ini.SaveToIni();
  TExternalViewers viewers = LoadExternalViewers(Ini());
  // Viewer was never passed to the list, so finding it here shows that SaveToIni left the
  // section's foreign keys alone.
  EXPECT_EQ(viewers.ViewProg, "/usr/bin/less");
  viewers.CompProg = "/usr/bin/cmp";
  SaveExternalViewers(Ini(), viewers);
  // A second object reads the file afresh; the first still has the entry in memory and would prove
  // nothing about what was written.
  TProgramIni again(VkSettings);
  again.LoadFromIni(Ini(), start);
  ASSERT_EQ(again.AppList.Count(), 1);
  EXPECT_EQ(again.AppList.GetApp(0), home.file("tool1"));
  EXPECT_EQ(LoadExternalViewers(Ini()).CompProg, "/usr/bin/cmp");
}

// The editor of "Utility programs ...": Cancel changes nothing, OK the list
// and the menu; a chosen entry starts its program with nothing but its path.
TEST_F(UtilityList, EditorAndMenuOfTheMainWindow) {
  home.write("vaultkeep.ini", ("[Utilities]\nCount=2\nApp00=One|" + home.file("tool1") + "\nApp01=Two|" +
                               home.file("tool2") + "\n")
                                  .toUtf8());
  OpenWindow();
  QMenu* utils = Utils();
  ASSERT_NE(utils, nullptr);
  const QStringList before = Names(utils);
  ASSERT_EQ(before.mid(before.size() - 3), (QStringList{"-", "miApp00", "miApp01"}));
  ASSERT_TRUE(before.contains("pmiUtilities"));

  // Add and move in the dialog once it is open, then Cancel; the second
  // time the same, then OK.
  QString shot;
  // A QPointer turns null when its dialog is destroyed, so a second dialog that happens to get the
  // same address is not taken for the one already handled.
  QPointer<QWidget> handled;
  QTimer poll;
  poll.setInterval(10);
  // The trigger() calls below return only after the dialog has closed, so the clicks have to come
  // from a timer that keeps firing inside the dialog's own event loop.
  QObject::connect(&poll, &QTimer::timeout, [this, &shot, &handled] {
    auto* open = dynamic_cast<TAppListDialog*>(QApplication::activeModalWidget());
    if (!open || open == handled) return;
    // Set before the clicks, so that a tick arriving during them does not drive the same dialog
    // again.
    handled = open;
    TAppListDialog& dialog = *open;
    // The two hooks answer in place of the file chooser and the description prompt. The title is
    // derived from the chosen file's name, and the text set in desc becomes the caption.
    dialog.ChooseProgram = [this](const QString&, const QString&) { return home.file("tool3"); };
    dialog.EnterDescription = [](QPoint, const QString& title, QString& desc) {
      EXPECT_EQ(title, "Application (tool3)");
      desc = "Three";
      return true;
    };
    dialog.findChild<QPushButton*>("btnAdd")->click();
    auto* list = dialog.findChild<QListWidget*>("lbApps");
    EXPECT_EQ(list->count(), 3);
    // The new entry is appended and selected, row 2 of 0 to 2, so one click on Up brings it to row
    // 1, between "One" and "Two".
    EXPECT_EQ(list->currentRow(), 2);
    dialog.findChild<QPushButton*>("UpBtn")->click();
    EXPECT_EQ(list->item(1)->text(), "Three");
    // An empty path marks the first pass. The screenshot fills it, so the next dialog takes the OK
    // branch.
    if (shot.isEmpty()) {
      dialog.resize(520, 330);
      shot = SaveScreenshot(&dialog, "utility_list");
      dialog.findChild<QPushButton*>("CancelBtn")->click();
    } else {
      dialog.findChild<QPushButton*>("OKBtn")->click();
    }
  });
  poll.start();
  form->findChild<QAction*>("pmiUtilities")->trigger();
  // Also proves that the timer handler ran; without it the unchanged menu below would mean little.
  EXPECT_TRUE(QFileInfo::exists(shot));
  EXPECT_EQ(Names(utils), before);
  ASSERT_EQ(ini.AppList.Count(), 2);

  form->findChild<QAction*>("pmiUtilities")->trigger();
  ASSERT_EQ(ini.AppList.Count(), 3);
  EXPECT_EQ(ini.AppList.GetCaption(1), "Three");
  QStringList after = before;
  // Item names follow position, not program. Although "Three" was put in the middle, the only new
  // name is miApp02 at the end, while miApp01 changes its text.
  after << "miApp02";
  EXPECT_EQ(Names(utils), after);
  EXPECT_EQ(utils->findChild<QAction*>("miApp01")->text(), "Three");

  // The notification menu's "Utilities" shows the same items.
  TNotifyMenu notify(state);
  QMenu* notifyUtils = notify.findChild<QMenu*>("itUtils");
  ASSERT_NE(notifyUtils, nullptr);
  // The menu is never popped up here, so the signal that precedes showing is sent by hand.
  emit notify.aboutToShow();
  EXPECT_EQ(Names(notifyUtils), after);

  // A chosen utility starts with nothing but its own path.
  utils->findChild<QAction*>("miApp02")->trigger();
  // After the move the order is tool1, tool3, tool2, so miApp02 starts tool2.
  const QString record = home.file("tool2.args");
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 120000));
  // The record exists but is empty: the probe ran and got no arguments.
  EXPECT_EQ(ReadWholeFile(record), QByteArray());
}

}  // namespace
