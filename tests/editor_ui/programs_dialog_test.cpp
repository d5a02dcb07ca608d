/*
 * Drives the external programs dialog through its widgets and checks what EditExternalPrograms
 * leaves in the two program records and the encryption value. Each test arms ClickInNextModal with
 * a button name and a lambda before it makes the modal call, so the lambda works on the open
 * dialog and the button then ends it. Results are read back from the variables passed by
 * reference, and for the command histories also from the ini file. The console box test is the
 * exception: it does its checks inside the lambda and cancels.
 */
#include "editor/ui/programs_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "foundation/mem_ini_file.h"
#include "foundation/program_identity.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// Google Test builds a new fixture for each test, so no test sees another's folder. The folder
// member stands before the program folders because these are initialised from its path.
class ProgramsDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }

  template <class T>
  static T* Child(QWidget* w, const char* name) {
    T* child = w->findChild<T*>(QString::fromLatin1(name));
    // This records a failure but does not end the test; the streamed name tells which lookup found
    // no child of that name and type.
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // The parts are joined without a separator, so IniDir has to bring its own trailing slash.
  QString IniName() const { return IniDir + ProgramName + QStringLiteral(".ini"); }
  // Types Text into the command line as a user does.
  static void Type(QWidget* w, const char* combo, const QString& text) {
    QLineEdit* edit = Child<QComboBox>(w, combo)->lineEdit();
    // Key clicks insert at the cursor, so old text has to go first. They also make the line edit
    // report an edit by the user, which setEditText would not.
    edit->clear();
    QTest::keyClicks(edit, text);
  }

  TTempDir dir;
  TProgramFolders folders{dir.path()};
};

TEST_F(ProgramsDialog, ShowsTheRecordsAndStoresThemUnchanged) {
  // Wait holds flags and a number of seconds in one integer: kProgActive + 30 must show as a
  // ticked group, the limited wait and 30 in the seconds box.
  TExternalProg pre{QStringLiteral("/usr/bin/rsync -a"), 7, kProgActive + 30};
  // No seconds are set here, so the window must choose waiting for the end and disable the seconds
  // box. The level is a flag value too and must tick the "no files" box but not the "errors" box.
  TExternalProg post{QStringLiteral("notify"), kPostSkipNoFiles, kProgActive | kProgIgnoreTimeout | kProgAsAdmin};
  int encrypt = 1;
  ClickInNextModal("AddProgramsDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "External programs");
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPreActive")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(w, "rbPreWaitMax")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(w, "spPreSeconds")->value(), 30);
    EXPECT_TRUE(Child<QSpinBox>(w, "spPreSeconds")->isEnabled());
    EXPECT_EQ(Child<QSpinBox>(w, "spPreErrorLevel")->value(), 7);
    EXPECT_TRUE(Child<QRadioButton>(w, "rbPostWaitEnd")->isChecked());
    EXPECT_FALSE(Child<QSpinBox>(w, "spPostSeconds")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPostIgnoreTimeout")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPostAdmin")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPostNoFiles")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(w, "cbPostErrors")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbEncrypt")->isVisible());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbEncrypt")->isChecked());
    SaveScreenshot(w, "programs_dialog");
  });
  // The call writes through its references, so the expected values are copied first.
  const TExternalProg preBefore = pre, postBefore = post;
  ASSERT_TRUE(EditExternalPrograms(dir.path(), pre, post, encrypt));
  EXPECT_EQ(pre.Wait, preBefore.Wait);
  EXPECT_EQ(pre.ErrorLevel, 7);
  EXPECT_EQ(pre.Command, preBefore.Command);
  EXPECT_EQ(post.Wait, postBefore.Wait);
  EXPECT_EQ(post.ErrorLevel, kPostSkipNoFiles);
  EXPECT_EQ(encrypt, 1);
}

// The stored records after changes in the window, one case a row.
TEST_F(ProgramsDialog, StoresWhatTheControlsHold) {
  // The columns after the change are the encryption value passed in, then pre.Wait,
  // post.ErrorLevel and the encryption value expected afterwards.
  struct TCase {
    const char* what;
    std::function<void(QWidget*)> change;
    int encryptIn;
    int32_t preWait, postLevel;
    int encryptOut;
  };
  // In the first row the group stays ticked but the command is emptied, and the expected Wait of 0
  // means that even kProgActive is dropped.
  const TCase cases[] = {
      {"an empty command with its group ticked is off",
       [](QWidget* w) { Child<QComboBox>(w, "cbPreCmd")->setEditText(QString()); }, 0, 0, 1, 0},
      {"errors and ignoring the code give 10",
       [](QWidget* w) {
         // The level starts at 1 and must end at 10, which is 8 + 2: the three clicks clear the
         // bit it came with and set two others.
         Child<QCheckBox>(w, "cbPostCancelled")->click();
         Child<QCheckBox>(w, "cbPostErrors")->click();
         Child<QCheckBox>(w, "cbPostIgnore")->click();
       },
       0, kProgActive, 10, 0},
      {"a hidden encryption box leaves -1",
       [](QWidget* w) { EXPECT_FALSE(Child<QCheckBox>(w, "cbEncrypt")->isVisible()); }, -1, kProgActive, 1, -1},
      {"a limit of seconds and the flags",
       [](QWidget* w) {
         // The 3600 seconds are stored in the same integer as the flags, so this row shows that
         // neither disturbs the other. The last click turns encryption from 0 to 1.
         Child<QRadioButton>(w, "rbPreWaitMax")->click();
         Child<QSpinBox>(w, "spPreSeconds")->setValue(3600);
         Child<QCheckBox>(w, "cbPreIgnoreTimeout")->click();
         Child<QCheckBox>(w, "cbPreAdmin")->click();
         Child<QCheckBox>(w, "cbPreConsole")->click();
         Child<QCheckBox>(w, "cbEncrypt")->click();
       },
       0, kProgActive | 3600 | kProgIgnoreTimeout | kProgAsAdmin | kProgShowOutput, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh records for each row keep one row's result out of the next. The post program has no
    // command and is not active, so its Wait must stay 0 throughout.
    TExternalProg pre{QStringLiteral("/bin/true"), 1, kProgActive};
    TExternalProg post{QString(), 1, 0};
    int encrypt = c.encryptIn;
    ClickInNextModal("AddProgramsDialog", "OKBtn", c.change);
    ASSERT_TRUE(EditExternalPrograms(dir.path(), pre, post, encrypt));
    EXPECT_EQ(pre.Wait, c.preWait);
    EXPECT_EQ(post.ErrorLevel, c.postLevel);
    EXPECT_EQ(post.Wait, 0);
    EXPECT_EQ(encrypt, c.encryptOut);
  }
}

TEST_F(ProgramsDialog, CancelKeepsTheRecords) {
  TExternalProg pre{QStringLiteral("a"), 3, kProgActive};
  TExternalProg post{QStringLiteral("b"), 2, kProgActive};
  int encrypt = 0;
  // Both clicks change the controls before Cancel, so a dialog that wrote straight into the
  // records would fail the checks below.
  ClickInNextModal("AddProgramsDialog", "CancelBtn", [](QWidget* w) {
    Child<QCheckBox>(w, "cbPreActive")->click();
    Child<QCheckBox>(w, "cbEncrypt")->click();
  });
  EXPECT_FALSE(EditExternalPrograms(dir.path(), pre, post, encrypt));
  EXPECT_EQ(pre.Wait, kProgActive);
  EXPECT_EQ(pre.Command, "a");
  EXPECT_EQ(post.ErrorLevel, 2);
  EXPECT_EQ(encrypt, 0);
}

TEST_F(ProgramsDialog, HistoriesKeepQuotesAsHashesAndQuoteAPickedPathWithBlanks) {
  {
    // UpdateFile writes the values out, and the block ends this object before the dialog works
    // with the same file.
    TMemIniFile ini(IniName());
    ini.WriteString("PreCommands", "History0", "/opt/My Tools/backup.sh");
    ini.WriteString("PreCommands", "History1", "/opt/My Tools/backup.sh -v /srv");
    ini.WriteString("PostCommands", "History0", "#/opt/a b/after# --quiet");
    ini.UpdateFile();
  }
  TExternalProg pre, post;
  ClickInNextModal("AddProgramsDialog", "OKBtn", [](QWidget* w) {
    auto* preCmd = Child<QComboBox>(w, "cbPreCmd");
    ASSERT_EQ(preCmd->count(), 2);
    // Changing the index in code does not emit activated, so the signal is sent by hand to stand
    // for a user's pick. Entry 1 has arguments and comes back as it is; entry 0 is just a path
    // with a blank and gets quotes.
    emit preCmd->activated(1);
    EXPECT_EQ(preCmd->currentText(), "/opt/My Tools/backup.sh -v /srv");
    emit preCmd->activated(0);
    EXPECT_EQ(preCmd->currentText(), "\"/opt/My Tools/backup.sh\"");
    auto* postCmd = Child<QComboBox>(w, "cbPostCmd");
    ASSERT_EQ(postCmd->count(), 1);
    // The hashes in the stored line turn back into quotes, and the arguments after them stay
    // outside.
    emit postCmd->activated(0);
    EXPECT_EQ(postCmd->currentText(), "\"/opt/a b/after\" --quiet");
    // The record starts without a command, so the group is ticked here to get kProgActive into the
    // stored Wait.
    Child<QCheckBox>(w, "cbPreActive")->setChecked(true);
  });
  ASSERT_TRUE(EditExternalPrograms(dir.path(), pre, post));
  EXPECT_EQ(pre.Command, "\"/opt/My Tools/backup.sh\"");
  EXPECT_EQ(pre.Wait, kProgActive | kProgShowOutput);  // a shell script
  EXPECT_EQ(post.Command, "\"/opt/a b/after\" --quiet");
  const TMemIniFile ini(IniName());
  // The whole line in quotes goes in without them, at the top.
  EXPECT_EQ(ini.ReadString("PreCommands", "History0", ""), "/opt/My Tools/backup.sh");
  EXPECT_EQ(ini.ReadString("PreCommands", "History1", ""), "/opt/My Tools/backup.sh -v /srv");
  EXPECT_EQ(ini.ReadString("PostCommands", "History0", ""), "#/opt/a b/after# --quiet");
  // The line put in was already in the history, so it must not appear twice.
  EXPECT_FALSE(ini.ValueExists("PostCommands", "History1"));
}

// Typing a command line ticks the console box for a program that writes to one.
TEST_F(ProgramsDialog, TheConsoleBoxFollowsTheProgram) {
  const QString script = dir.write("job.sh", "#!/bin/sh\nexit 0\n");
  // The script needs the execute bit to count as a program that can be started.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  dir.write("plain.sh", "exit 0\n");
  struct TCase {
    QString command;
    bool console;
  };
  const TCase cases[] = {
      {script, true},
      {QStringLiteral("plain.sh arg"), true},  // relative to the task folder, no "#!" line
      {QStringLiteral("sh -c true"), true},    // a console program on the search path
      {QCoreApplication::applicationFilePath(), false},  // this test program is windowed
      {QStringLiteral("/no/such/program"), false},
  };
  TExternalProg pre, post;
  // Only the state of the boxes matters here, so the dialog is cancelled. The rows can be captured
  // by reference because the modal call returns before they go out of scope.
  ClickInNextModal("AddProgramsDialog", "CancelBtn", [&cases](QWidget* w) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.command.toStdString());
      // The box starts at the opposite of the expected state, so a row passes only if typing
      // changed it. For the script, which expects true, it is first unticked.
      Child<QCheckBox>(w, "cbPreConsole")->setChecked(!c.console);
      Type(w, "cbPreCmd", c.command);
      EXPECT_EQ(Child<QCheckBox>(w, "cbPreConsole")->isChecked(), c.console);
    }
    // Ticking the group judges the command line too.
    Child<QComboBox>(w, "cbPostCmd")->setEditText(QStringLiteral("sh"));
    // The text was set in code rather than typed, so this click is the user action that has to
    // trigger the check.
    Child<QCheckBox>(w, "cbPostActive")->click();
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPostActive")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPostConsole")->isChecked());
  });
  EditExternalPrograms(dir.path(), pre, post);
}

TEST_F(ProgramsDialog, BrowsingQuotesAChosenProgramWithABlank) {
  const QString program = dir.write("my tools/run.sh", "#!/bin/sh\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TExternalProg pre, post;
  const QString taskDir = dir.path();
  ClickInNextModal("AddProgramsDialog", "OKBtn", [program, taskDir](QWidget* w) {
    Child<QCheckBox>(w, "cbPreActive")->setChecked(true);
    // The browse button opens a second modal window and its click returns when that closes, so the
    // handler must be armed first and the command line can be checked right after.
    OnNextModal("ProgramFileDialog", [program, taskDir](QWidget* d) {
      auto* chooser = static_cast<QFileDialog*>(d);
      // The task folder and the "Programs" filter first.
      EXPECT_EQ(chooser->directory().absolutePath(), taskDir);
      EXPECT_TRUE(chooser->selectedNameFilter().startsWith("Programs"));
      chooser->selectFile(program);
      // QFileDialog makes accept protected while QDialog has it public; through the base pointer
      // the virtual call still runs the file dialog's own version.
      static_cast<QDialog*>(chooser)->accept();
    });
    Child<QAbstractButton>(w, "sbPreBrowse")->click();
    EXPECT_EQ(Child<QComboBox>(w, "cbPreCmd")->currentText(), "\"" + program + "\"");
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPreConsole")->isChecked());
    // With a command line the chooser opens at its program, with the matching filter.
    OnNextModal("ProgramFileDialog", [program](QWidget* d) {
      auto* chooser = static_cast<QFileDialog*>(d);
      // The command line now holds the quoted path, so the quotes must come off before its folder
      // can be found.
      EXPECT_EQ(chooser->directory().absolutePath(), QFileInfo(program).path());
      EXPECT_TRUE(chooser->selectedNameFilter().startsWith("Shell scripts"));
      // Leaving the chooser this way must keep the command line, as the stored command below
      // shows.
      chooser->reject();
    });
    Child<QAbstractButton>(w, "sbPreBrowse")->click();
  });
  ASSERT_TRUE(EditExternalPrograms(dir.path(), pre, post));
  EXPECT_EQ(pre.Command, "\"" + program + "\"");
  // No click in this test ticks the console box; browsing did, and OK stores it as
  // kProgShowOutput.
  EXPECT_EQ(pre.Wait, kProgActive | kProgShowOutput);
}

}  // namespace
