#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include "foundation/unicode_ini_file.h"
#include "platform/known_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/main_services.h"
#include "run/run_context.h"
#include "support/ftp_server.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "tools/ui/restore_dialog.h"
#include "tools/ui/tool_window.h"
#include "tools/ui/confirm_files_dialog.h"
#include "tools/ui/tool_windows.h"
#include "tools_ui/tool_window_test_support.h"
#include "widgets/progress_window.h"
#include "widgets/show_memo.h"
#include "widgets/widget_test_support.h"
#include "widgets/window_prompter.h"

namespace {

QString ComboText(QWidget* w, const char* name) { return Child<QComboBox>(w, name)->currentText(); }

// Answers the next message window with its close button; Text receives its message.
void CloseNextMessage(QString& text) {
  ClickInNextModal(QStringLiteral("ShowMsgDialog"), QStringLiteral("btClose"),
                   [&text](QWidget* d) { text = d->findChild<QLabel*>(QStringLiteral("stInfo"))->text(); });
}

struct TMainRecord : MainServices {
  void SetExitCode(int, int) override {}
  void PerformAction(TBuResult result) override { actions << result; }
  void RunStarted() override { ++runs; }
  QList<TBuResult> actions;
  int runs = 0;
};

class RestoreWindowStart : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    tmp.write("backup/a.txt", "alpha");
    tmp.write("backup/sub/b.txt", "beta");
    QDir().mkpath(tmp.file("own"));
    iniName = tmp.write("vaultkeep.ini", QByteArray());
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, true);
    ini.WriteString("Restore", "Source", tmp.file("own"));
    ini.WriteString("Restore", "DestDir", tmp.file("own-dest"));
    ini.Save();
    form.Prompts = &prompter;
    form.Main = &main;
    form.ExitCode = -1;
  }
  // The program's restore window and its entry points.
  TRestoreDialog& Window() { return windows.Restore(form, iniName); }
  QString EditRestoreTask(const QString& file) { return Window().EditTask(file); }
  QString NewRestoreTask(const QString& buTask) { return Window().NewTask(buTask); }

  // A restore task file of the backup folder into Dest.
  QString WriteTask(const QString& name, const QString& source, const QString& dest) {
    TRestoreTask t(VkSettings);
    t.Source = source;
    t.Dest = dest;
    t.Sync = true;
    t.ProtMode = 2;
    t.TaskLogName = tmp.file("restore.log");
    EXPECT_TRUE(t.SaveTaskFile(tmp.file(name))) << t.SaveError.toStdString();
    return tmp.file(name);
  }

  TLedgerSandbox ledger;
  TTempDir tmp;
  TProgramFolders folders{tmp.path()};
  QString iniName;
  TWindowPrompter prompter;
  TMainRecord main;
  TRunContext form{VkSettings};
  bool app_ = (EnsureWidgetApplication(), true);  // before the confirmation list
  TConfirmFiles confirm;
  TToolWindows windows{confirm};
};

}  // namespace

TEST_F(RestoreWindowStart, EditingATaskShowsItAndClosingPutsBackTheWindowsSettings) {
  const QString file = WriteTask("t.rsj", tmp.file("backup"), tmp.file("target"));
  QString title, source;
  bool sync = false;
  OnNextModal("RestoreDialog", [&](QWidget* w) {
    title = w->windowTitle();
    source = ComboText(w, "cbSource");
    sync = Checked(w, "cbSync");
    SaveScreenshot(w, "restore_window_edit_task");
    w->close();
  });
  EXPECT_EQ(EditRestoreTask(file), file);
  EXPECT_TRUE(title.contains("t.rsj")) << title.toStdString();
  EXPECT_EQ(source, tmp.file("backup"));
  EXPECT_TRUE(sync);
  TRestoreTask& task = Window().Task();
  EXPECT_EQ(task.Source, tmp.file("own"));
  EXPECT_TRUE(task.TaskFile.isEmpty());
  EXPECT_FALSE(task.Sync);

  // A file that cannot be read: the error, no window, no name.
  QString message;
  CloseNextMessage(message);
  EXPECT_TRUE(EditRestoreTask(tmp.file("missing.rsj")).isEmpty());
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(task.Source, tmp.file("own"));
}

// While Start's run works, its progress window and final page take the
// input (as the window system delivers it) and the tool window takes none;
// the log viewer opened over the waiting tool window can be closed.
TEST_F(RestoreWindowStart, TheRunsWindowsTakeInputWhileTheToolWindowWaits) {
  TZeigFortschritt progress(VkSettings);
  form.ProgressWindow = &progress;
  const QString file = WriteTask("t.rsj", tmp.file("backup"), tmp.file("target"));
  QWidget* topAtFinalPage = nullptr;
  bool finalPage = false, stuck = false, viewerClosed = false;
  QTimer pageWatch;
  pageWatch.setInterval(10);
  QObject::connect(&pageWatch, &QTimer::timeout, [&] {
    auto* done = progress.findChild<QAbstractButton*>("Button");
    if (!progress.isVisible() || !done || done->text() != "Done") return;
    if (finalPage) {  // the click did not reach the page: end it for the test's sake
      stuck = true;
      done->click();
      return;
    }
    finalPage = true;
    topAtFinalPage = QApplication::activeModalWidget();  // the window that takes the input
    SystemClick(done);
  });
  pageWatch.start();
  OnNextModal("RestoreDialog", [&](QWidget* w) {
    ClickInNextModal("ConfirmFiles", "YesBtn");
    SystemClick(Child<QWidget>(w, "bbtStart"));
    pageWatch.stop();
    // The log viewer the final page's "Log" opens over the waiting window.
    TTextViewer viewer;
    viewer.Show("Log", tmp.file("restore.log"), QPoint(), stShow, {}, TPrinterSettings(), true, 0);
    ASSERT_TRUE(viewer.Window() && viewer.Window()->isVisible());
    SystemClick(Child<QWidget>(viewer.Window(), "EndeBtn"));
    viewerClosed = !viewer.Window() || !viewer.Window()->isVisible();
    if (!viewerClosed) viewer.Window()->close();
    SystemClick(Child<QWidget>(w, "bbtBack"));
    if (w->isVisible()) w->close();
  });
  EXPECT_EQ(EditRestoreTask(file), file);
  EXPECT_TRUE(finalPage);
  EXPECT_EQ(topAtFinalPage, &progress);
  EXPECT_FALSE(stuck);
  EXPECT_EQ(main.runs, 1);
  EXPECT_TRUE(viewerClosed);
  EXPECT_EQ(ReadWholeFile(tmp.file("target/a.txt")), "alpha");
}

// The fixed password a task file holds stays with the task through editing and saving:
// unattended runs of the saved file still decrypt.
TEST_F(RestoreWindowStart, EditingATaskKeepsItsFixedPasswordThroughASave) {
  TRestoreTask t(VkSettings);
  t.Source = tmp.file("backup");
  t.Dest = tmp.file("target");
  t.FixedPwd = "secret-pw";
  ASSERT_TRUE(t.SaveTaskFile(tmp.file("pw.rsj"))) << t.SaveError.toStdString();
  const QString file = tmp.file("pw.rsj");
  QString heldPassword;
  OnNextModal("RestoreDialog", [&](QWidget* w) {
    heldPassword = Window().Task().FixedPwd;
    Click(w, "cbSync");
    Click(w, "SaveBtn");
    w->close();
  });
  EXPECT_EQ(EditRestoreTask(file), file);
  EXPECT_EQ(heldPassword, "secret-pw");
  TRestoreTask saved(VkSettings);
  ASSERT_TRUE(saved.LoadTaskFile(file));
  EXPECT_TRUE(saved.Sync);
  EXPECT_EQ(saved.FixedPwd, "secret-pw");
}

// A task file handed over while the window shows a changed task (a second
// start): the save question comes first; Cancel keeps the shown task, No
// shows the new one in the open window. After a signal nothing is asked and
// nothing saved.
TEST_F(RestoreWindowStart, AHandedOverTaskAsksBeforeReplacingAChangedOne) {
  const QString first = WriteTask("first.rsj", tmp.file("backup"), tmp.file("t1"));
  const QString second = WriteTask("second.rsj", tmp.file("backup"), tmp.file("t2"));
  const QByteArray firstOnDisk = ReadWholeFile(first);
  QString question, afterCancel, afterNo, answerCancel, answerNo;
  OnNextModal("RestoreDialog", [&](QWidget* w) {
    Click(w, "cbSync");
    ClickInNextModal("ShowMsgDialog", "btClose", [&question](QWidget* d) {
      question = d->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
    });
    answerCancel = EditRestoreTask(second);
    afterCancel = w->windowTitle();
    ClickInNextModal("ShowMsgDialog", "btCenter");
    answerNo = EditRestoreTask(second);
    afterNo = w->windowTitle();
    Click(w, "cbSync");  // changed again, then the program ends by a signal
    TToolWindow::EndWithoutQuestions();
    w->close();
  });
  EditRestoreTask(first);
  TToolWindow::EndWithoutQuestions(false);
  EXPECT_EQ(question, QString("Save changed task to \"%1\"?").arg(first));
  EXPECT_TRUE(answerCancel.isEmpty());
  EXPECT_TRUE(afterCancel.contains("first.rsj")) << afterCancel.toStdString();
  EXPECT_EQ(answerNo, second);
  EXPECT_TRUE(afterNo.contains("second.rsj")) << afterNo.toStdString();
  EXPECT_FALSE(Window().isVisible());
  EXPECT_EQ(ReadWholeFile(first), firstOnDisk);
  TRestoreTask reread(VkSettings);
  ASSERT_TRUE(reread.LoadTaskFile(second));
  EXPECT_TRUE(reread.Sync);  // as written, not the unsaved toggle
}

// A layout-4 backup: the one archive, the drive root of its first source;
// saved from the window, the new file is the answer.
TEST_F(RestoreWindowStart, NewTaskFromABackupTaskIsPresetAndItsSavedFileReturned) {
  tmp.write("b.buj", QByteArray());
  {
    TUnicodeIniFile b = TUnicodeIniFile::CreateForWrite(tmp.file("b.buj"), true);
    b.WriteString("Global", "Destination", tmp.file("bk"));
    b.WriteInteger("Global", "DestMode", 4);
    b.WriteString("Global", "ZipName", "VK-Zip");
    b.WriteBool("Global", "Compress", true);
    b.WriteBool("Global", "CompressAsZip", true);
    b.WriteString("Dir000", "Source", tmp.file("backup") + "/");
    b.Save();
  }
  const QString saved = tmp.file("new.rsj");
  QString source, dest;
  bool single = false, originShown = true, zipUnpack = false;
  OnNextModal("RestoreDialog", [&](QWidget* w) {
    source = ComboText(w, "cbSource");
    dest = ComboText(w, "cbDest");
    single = Checked(w, "rbZip");
    originShown = Child<QWidget>(w, "rbtOrigin")->isVisible();
    zipUnpack = Checked(w, "ZipUnpackCB");
    SaveScreenshot(w, "restore_window_new_task_one_archive");
    OnNextModal("SaveTaskDialog", [saved](QWidget* d) {
      static_cast<QFileDialog*>(d)->selectFile(saved);
      static_cast<QDialog*>(d)->accept();
    });
    Child<QAbstractButton>(w, "SaveAsBtn")->click();
    w->close();
  });
  EXPECT_EQ(NewRestoreTask(tmp.file("b.buj")), saved);
  EXPECT_EQ(source, tmp.file("bk/VK-Zip.zip"));
  EXPECT_EQ(dest, "/");
  EXPECT_TRUE(single);
  EXPECT_FALSE(originShown);
  EXPECT_TRUE(zipUnpack);
  TRestoreTask back(VkSettings);
  ASSERT_TRUE(back.LoadTaskFile(saved));
  EXPECT_EQ(back.RestoreMode, rmSingleZip);
  EXPECT_EQ(back.Source, tmp.file("bk/VK-Zip.zip"));
}

// Without a backup task: mode 0, the documents folder, "zip files"; Start
// without a location or a destination says so and runs nothing.
TEST_F(RestoreWindowStart, StartWithoutLocationOrDestinationSaysSoAndRunsNothing) {
  QString source = "x", dest, first, second;
  bool separated = false, selected = false, zip = false, gz = true;
  OnNextModal("RestoreDialog", [&](QWidget* w) {
    source = ComboText(w, "cbSource");
    dest = ComboText(w, "cbDest");
    separated = Checked(w, "rbSingle");
    selected = Checked(w, "rbtSelect");
    zip = Checked(w, "ZipUnpackCB");
    gz = Checked(w, "GzUnPackCB");
    CloseNextMessage(first);
    Child<QAbstractButton>(w, "bbtStart")->click();
    SaveScreenshot(w, "restore_window_new_task_without_backup");
    Child<QComboBox>(w, "cbSource")->setEditText(tmp.file("backup"));
    Child<QComboBox>(w, "cbDest")->setEditText(QString());
    CloseNextMessage(second);
    Child<QAbstractButton>(w, "bbtStart")->click();
    // Changed by hand: closing asks; "No" leaves an unsaved task.
    ClickInNextModal("ShowMsgDialog", "btCenter");
    w->close();
  });
  EXPECT_TRUE(NewRestoreTask(tmp.file("missing.buj")).isEmpty());
  EXPECT_TRUE(source.isEmpty());
  EXPECT_EQ(dest, GetDocumentsDir());
  EXPECT_TRUE(separated && selected && zip);
  EXPECT_FALSE(gz);
  EXPECT_EQ(first, "Please select the location from which to restore files!");
  EXPECT_EQ(second, "Please specify the directory you want to restore");
  EXPECT_EQ(main.runs, 0);
  EXPECT_EQ(form.ExitCode, -1);
  EXPECT_FALSE(QFile::exists(DefaultLogFile));
}

// Start runs the task as the window shows it: the confirmation list, the
// progress window's final page, the log; a missing location is told.
TEST_F(RestoreWindowStart, StartRestoresThroughTheConfirmationListAndTheProgressWindow) {
  TZeigFortschritt progress(VkSettings);
  form.ProgressWindow = &progress;
  const QString file = WriteTask("t.rsj", tmp.file("backup"), tmp.file("target"));
  bool confirmed = false, finalPage = false;
  QString missing;
  // The progress window's final page is no modal window: watch for it.
  QTimer pageWatch;
  pageWatch.setInterval(10);
  QObject::connect(&pageWatch, &QTimer::timeout, [&] {
    auto* done = progress.findChild<QAbstractButton*>("Button");
    if (!progress.isVisible() || !done || done->text() != "Done") return;
    finalPage = true;
    SaveScreenshot(&progress, "restore_window_start_final_page");
    done->click();
  });
  pageWatch.start();
  OnNextModal("RestoreDialog", [&](QWidget* w) {
    ClickInNextModal("ConfirmFiles", "YesBtn", [&](QWidget* list) {
      confirmed = true;
      SaveScreenshot(list, "restore_window_start_confirmation");
    });
    Child<QAbstractButton>(w, "bbtStart")->click();
    EXPECT_TRUE(w->isEnabled());
    // A location that is gone.
    Child<QComboBox>(w, "cbSource")->setEditText(tmp.file("gone"));
    CloseNextMessage(missing);
    Child<QAbstractButton>(w, "bbtStart")->click();
    ClickInNextModal("ShowMsgDialog", "btCenter");
    w->close();
  });
  EXPECT_EQ(EditRestoreTask(file), file);
  EXPECT_TRUE(confirmed);
  EXPECT_TRUE(finalPage);
  EXPECT_EQ(ReadWholeFile(tmp.file("target/a.txt")), "alpha");
  EXPECT_EQ(ReadWholeFile(tmp.file("target/sub/b.txt")), "beta");
  EXPECT_EQ(main.runs, 2);
  EXPECT_TRUE(main.actions.isEmpty());
  EXPECT_EQ(missing, "Could not find directory: \"" + tmp.file("gone") + "\"");
  const QString log = QString::fromUtf8(ReadWholeFile(tmp.file("restore.log")));
  EXPECT_TRUE(log.contains(tmp.file("backup"))) << log.toStdString();
}

// The unattended run through the program's window: the task is restored and
// the window keeps its own settings; program end writes them once.
TEST_F(RestoreWindowStart, UnattendedRunLeavesTheWindowsSettingsAndProgramEndWritesThem) {
  const QString file = WriteTask("t.rsj", tmp.file("backup"), tmp.file("target"));
  EXPECT_EQ(Window().StartTask(file, 0, 0, iaQuiet), brOK);
  EXPECT_EQ(form.ExitCode, 0);
  EXPECT_EQ(ReadWholeFile(tmp.file("target/sub/b.txt")), "beta");
  TRestoreDialog& w = Window();
  EXPECT_EQ(w.Task().Source, tmp.file("own"));
  EXPECT_FALSE(w.Task().Sync);
  EXPECT_TRUE(w.Task().TaskFile.isEmpty());

  // A missing task file: exit code 1, nothing restored.
  EXPECT_EQ(Window().StartTask(tmp.file("none.rsj"), 0, 0, iaQuiet), brError);
  EXPECT_EQ(form.ExitCode, 1);

  w.move(300, 200);
  windows.ResetPosition(tkRestore);
  EXPECT_EQ(w.pos(), QPoint(50, 50));

  w.Task().Source = tmp.file("backup");
  windows.SaveSettings();
  auto stored = [this] {
    return TUnicodeIniFile::CreateForRead(iniName).ReadString("Restore", "Source", QString());
  };
  EXPECT_EQ(stored(), tmp.file("backup"));
  w.Task().Source = tmp.file("own");
  windows.SaveSettings();
  EXPECT_EQ(stored(), tmp.file("backup"));
}

// A server that does not answer: Start tells the server's address and
// restores nothing.
TEST_F(RestoreWindowStart, StartFromAServerThatDoesNotAnswerNamesTheServer) {
  const QString file = WriteTask("ftp.rsj", QString(), tmp.file("target"));
  {
    TRestoreTask t(VkSettings);
    ASSERT_TRUE(t.LoadTaskFile(file));
    t.UseFtp = true;
    t.FtpPar.Host = "127.0.0.1";
    t.FtpPar.Port = PickFreePort();
    t.FtpPar.Directory = "/bk";
    t.FtpPar.ConnAttempts = 1;
    t.FtpPar.ConnTimeout = 5000;
    t.Dest = tmp.file("target");
    ASSERT_TRUE(t.SaveTaskFile(file));
  }
  // Every message window is answered; their texts are kept.
  QStringList messages;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* m = QApplication::activeModalWidget();
    if (!m || m->objectName() != "ShowMsgDialog" || !m->isVisible()) return;
    messages << m->findChild<QLabel*>("stInfo")->text();
    m->findChild<QAbstractButton*>("btClose")->click();
  });
  answer.start();
  OnNextModal("RestoreDialog", [&](QWidget* w) {
    Child<QAbstractButton>(w, "bbtStart")->click();
    w->close();
  });
  EXPECT_EQ(EditRestoreTask(file), file);
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.last().startsWith("Connection to FTP server failed: ftp://127.0.0.1:")) << messages.join("|").toStdString();
  EXPECT_FALSE(QFile::exists(tmp.file("target")));
}
