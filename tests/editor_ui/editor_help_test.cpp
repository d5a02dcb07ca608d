// The editor's help: "Data backups" and F1 open the topic of the shown page
// (the selection pages only while their page control has the focus, else the
// destination's kind decides), "Overview" and F2 the task editor's overview,
// "License" the licence; pages open from the program's help folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "editor_ui/editor_window_parts.h"
#include "foundation/program_identity.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "widgets/history_combo.h"

namespace {

class EditorHelp : public ::testing::Test, protected TEditorWindowParts {
 protected:
  void SetUp() override {
    savedDir_ = ProgramDir;
    ProgramDir = tmp.path() + "/prog/";
    for (const char* page : {"index.html", "vk-task.html", "vk-settings.html", "vk-options.html",
                             "vk-selections.html", "vk-info.html"})
      tmp.write(QStringLiteral("prog/vke-help/") + page, "<html/>");
    SetHelpOpener([this](const QString& url) {
      // Keeps what follows "vke-help/", which is 9 characters long: an address ending in
      // "vke-help/vk-task.html#ftp" is noted as "vk-task.html#ftp".
      opened << url.mid(url.indexOf("vke-help/") + 9);
      return 0;
    });
    editor.show();
    QApplication::setActiveWindow(&editor);
    // QApplication::focusWidget() names a widget only while its window is active, so the focus
    // checks depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  }
  // The opener holds a pointer to this fixture and ProgramDir is global; both are put back so that
  // nothing reaches a later test.
  void TearDown() override {
    SetHelpOpener({});
    ProgramDir = savedDir_;
  }
  QStringList opened;
  QString savedDir_;
};

TEST_F(EditorHelp, F1FollowsThePageTheSelectionFocusAndTheDestination) {
  struct TCase {
    const char* name;
    int main, selection;
    bool selectionFocused, ftp;
    const char* topic;
  };
  const TCase cases[] = {
      {"settings page", 1, 0, false, false, "vk-settings.html"},
      {"options page", 2, 0, false, true, "vk-options.html"},
      {"subdirectories, page control focused", 0, 0, true, false, "vk-selections.html#subdir"},
      {"files, page control focused", 0, 1, true, false, "vk-selections.html#filesel"},
      {"types, page control focused", 0, 2, true, true, "vk-selections.html#types"},
      {"files, focus in the source list", 0, 1, false, false, "vk-task.html#budialog"},
      {"types, focus in the source list, FTP", 0, 2, false, true, "vk-task.html#ftp"},
  };
  // In the last row the types page is shown but the source list has the focus, so the FTP
  // destination decides and the topic is "#ftp"; the row with the same page focused ignores FTP.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    editor.rbFtp->setChecked(c.ftp);
    editor.rbWin->setChecked(!c.ftp);
    editor.pcMain->setCurrentIndex(c.main);
    editor.pcSelection->setCurrentIndex(c.selection);
    // On the settings and options pages the source list is not shown and could not take the focus,
    // so the main tab bar receives the key there.
    QWidget* focus = c.main != 0 ? editor.pcMain->tabBar()
                     : c.selectionFocused ? editor.pcSelection->tabBar()
                                          : static_cast<QWidget*>(editor.SelectedDirBox);
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus);
    opened.clear();
    QTest::keyClick(focus, Qt::Key_F1);
    EXPECT_EQ(opened, QStringList{c.topic});
    // The menu item opens the same topic.
    opened.clear();
    editor.pmMain->findChild<QAction*>("itmHelpBackup")->trigger();
    EXPECT_EQ(opened, QStringList{c.topic});
  }
}

TEST_F(EditorHelp, F2OverviewAndLicense) {
  // Starts in the destination's text field, to show that F2 works while the user is typing.
  editor.BuZiel->lineEdit()->setFocus();
  QTest::keyClick(editor.BuZiel->lineEdit(), Qt::Key_F2);
  editor.pmMain->findChild<QAction*>("itmHelpOverview")->trigger();
  editor.pmMain->findChild<QAction*>("itLicense")->trigger();
  EXPECT_EQ(opened, (QStringList{"vk-task.html", "vk-task.html", "vk-info.html#license"}));
}

}  // namespace
