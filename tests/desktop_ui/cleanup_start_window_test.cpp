// Clean-up task files opened by the program with its windows, in process
// under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include "desktop_ui/program_fixture.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "widgets/widget_test_support.h"

namespace {

class CleanupStart : public TProgramFixture {
 protected:
  static QWidget* Visible(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }
};

// An interactive start naming a clean-up task file opens the clean-up window
// on it; the program ends when the window closes.
TEST_F(CleanupStart, AnInteractiveStartOpensTheTaskInTheCleanupWindow) {
  home.write("bk/old.txt", "data");
  const QString task = WriteTaskText(home, "T.cuj",
                                     "[Cleanup]\nDirectory=" + home.file("bk") +
                                         "\nMode=1\nTimeCount=30\nSubject=1\nLogFile=2\n");
  QString title, folder;
  bool rootDirs = false;
  const int code = RunWithScript({task}, [&](int64_t) {
    QWidget* w = Visible("CleanUpDialog");
    if (!w) return false;
    title = w->windowTitle();
    folder = w->findChild<QComboBox*>(QStringLiteral("cbSource"))->currentText();
    rootDirs = w->findChild<QRadioButton*>(QStringLiteral("rbDirs"))->isChecked();
    SaveScreenshot(w, QStringLiteral("cleanup-start-task-window"));
    w->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(title.contains("T")) << title.toStdString();
  EXPECT_EQ(folder, home.file("bk"));
  EXPECT_TRUE(rootDirs);
  EXPECT_EQ(ReadWholeFile(home.file("bk/old.txt")), "data");
  EXPECT_EQ(Visible("CleanUpDialog"), nullptr);
}

// The program's end writes what its windows keep: the clean-up window's own
// settings and the confirmation list's viewer and comparison program.
TEST_F(CleanupStart, TheProgramsEndWritesTheCleanupAndViewerSettings) {
  home.write("bk/old.txt", "data");
  const QString task = WriteTaskText(home, "T.cuj",
                                     "[Cleanup]\nDirectory=" + home.file("bk") + "\nMode=1\nTimeCount=30\nSubject=1\n");
  const int code = RunWithScript({task}, [&](int64_t) {
    QWidget* w = Visible("CleanUpDialog");
    if (!w) return false;
    w->close();
    return true;
  });
  EXPECT_EQ(code, 0);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(home.file("cfg/vaultkeep/" + ProgramName + ".ini"));
  EXPECT_TRUE(ini.ValueExists("Cleanup", "Mode"));
  EXPECT_TRUE(ini.ValueExists("Cleanup", "TimeCount"));
  for (const char* key : {"Viewer", "CompareProg", "CompareOptions"})
    EXPECT_TRUE(ini.ValueExists("Utilities", key)) << key;
}
}  // namespace
