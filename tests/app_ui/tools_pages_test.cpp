// The tools page of the main window with its restore, verify and clean-up
// lists, and the tool windows the program opens for their task files, in
// process under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>

#include "app_ui/program_fixture.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

struct TKindCase {
  const char* file;      // task file name
  const char* text;      // its contents, "%1" the home folder
  const char* window;    // object name of the kind's window
  const char* section;   // the window's section in the program INI
};

const TKindCase kKinds[] = {
    {"T.rsj", "[Restore]\nSource=%1/bk\nDestDir=%1/out\n", "RestoreDialog", "Restore"},
    {"T.vfj", "[Verify]\nSource=%1/bk\n", "VerifyDialog", "Verify"},
    {"T.cuj", "[Cleanup]\nDirectory=%1/bk\nMode=1\nTimeCount=30\n", "CleanUpDialog", "Cleanup"},
};

class ToolsPages : public TProgramFixture {
 protected:
  static QWidget* Visible(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }
  QString ProgramIni() const { return home.file("cfg/vaultkeep/" + ProgramName + ".ini"); }
};

// Every kind's window opened on a task file and closed leaves its own
// settings in the program INI when the program ends.
TEST_F(ToolsPages, EachKindsWindowWritesItsSectionAtTheProgramsEnd) {
  home.write("bk/a.txt", "data");
  for (const TKindCase& k : kKinds) {
    SCOPED_TRACE(k.file);
    const QString task = WriteTaskText(home, k.file, QString::fromLatin1(k.text).arg(home.path()));
    bool seen = false;
    const int code = RunWithScript({task}, [&](int64_t) {
      QWidget* w = Visible(k.window);
      if (!w) return false;
      seen = true;
      w->close();
      return true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(seen);
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(ProgramIni());
    EXPECT_FALSE(ini.ReadSection(QString::fromLatin1(k.section)).isEmpty());
  }
}

}  // namespace
