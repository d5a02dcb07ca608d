// The tools page of the main window with its restore, verify and clean-up
// lists, and the tool windows the program opens for their task files, in
// process under the offscreen platform.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "app/tool_pane.h"
#include "app/tool_tasks.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/tools_page.h"
#include "app/headless_views.h"
#include "desktop_ui/program_fixture.h"
#include "editor_ui/editor_window_parts.h"
#include "backup/backup_form.h"
#include "foundation/date_time.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "platform/command_line.h"
#include "platform/desktop_link.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "widgets/widget_test_support.h"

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

// Answers every question with Answer and records errors and questions.
class TAnswers : public THeadlessPrompter {
 public:
  void ShowError(const QString& text, int) override { errors << text; }
  bool Confirm(const QString& title, const QString& text, bool) override {
    asked << title + " | " + text;
    return answer;
  }
  QStringList errors, asked;
  bool answer = true;
};

const char* const kListNames[] = {"lbMyRestores", "lbMyVerify", "lbMyCleanup"};
const char* const kPrefixes[] = {"Rest", "Verify", "Clean"};

class ToolsPages : public TProgramFixture {
 protected:
  void TearDown() override {
    form.reset();
    tools.reset();
    buForm.reset();
    if (!savedTaskFolder.isNull()) TaskFolder = savedTaskFolder;
    TProgramFixture::TearDown();
  }
  // The main window over a program INI of the temporary home, with the tool
  // kinds' windows recorded: Edit and New answer Saved.
  void MakeForm() {
    if (savedTaskFolder.isNull()) savedTaskFolder = TaskFolder;
    TaskFolder = home.path() + "/tasks/";
    TProgramIniStart start;
    start.DefTaskDir = TaskFolder;
    ini.LoadFromIni(home.file("vaultkeep.ini"), start);
    TaskFolder = home.path() + "/tasks/";
    buForm = std::make_unique<TBackupForm>(settings);
    tools = std::make_unique<TToolTasks>(*buForm, home.file("vaultkeep.ini"));
    for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup}) {
      TToolKindOps& ops = tools->Ops(kind);
      ops.Edit = [this, kind](const QString& file) {
        calls << QString("edit %1 %2").arg(int(kind)).arg(file);
        return saved;
      };
      ops.New = [this, kind](const QString& buTask) {
        calls << QString("new %1 %2").arg(int(kind)).arg(buTask);
        return saved;
      };
      ops.Start = [this, kind](const QString& file, int, int, TInteraction) {
        calls << QString("start %1 %2").arg(int(kind)).arg(file);
        return brOK;
      };
    }
    startParts.ini = &ini;
    startParts.prompts = &prompts;
    startParts.tools = tools.get();
    form = std::make_unique<TBuMainForm>(state, &program);
    state.Window = form.get();
    form->show();
  }
  QString Task(const QString& name, const QString& text) { return home.write("tasks/" + name, text.toUtf8()); }
  QStringList Shown(TTaskKind kind) {
    QStringList out;
    auto* list = form->findChild<QListWidget*>(kListNames[kind]);
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  void Click(TTaskKind kind, const char* name) {
    form->findChild<QPushButton*>(QString("bb") + kPrefixes[kind] + name)->click();
  }
  QString Text(const char* name) {
    if (auto* edit = form->findChild<QLineEdit*>(name)) return edit->text();
    return form->findChild<QLabel*>(name)->text();
  }

  static QWidget* Visible(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }
  QString ProgramIni() const { return home.file("cfg/vaultkeep/" + ProgramName + ".ini"); }

  QString savedTaskFolder;
  TVkSettings settings;
  TProgramIni ini{settings};
  TAnswers prompts;
  TMainState state;
  TTestStart startParts{state};
  std::unique_ptr<TBackupForm> buForm;
  std::unique_ptr<TToolTasks> tools;
  // What the window asks of the program; it outlives the window.
  TTestProgram program;
  std::unique_ptr<TBuMainForm> form;
  QStringList calls;
  QString saved;
};

// Runs Program with Args (no shell: names may hold anything); its exit
// code, and its output in Out.
int RunTool(const QString& program, const QStringList& args, QByteArray* out) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(60000)) return -1;
  if (out) *out = p.readAll();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The arguments a desktop gives the program of the entry Link: gio launches
// it with Program, a script that writes its arguments to Out; empty when it
// did not run.
QStringList LaunchedArguments(const QString& link, const QString& out) {
  QFile::remove(out);
  QByteArray log;
  if (RunTool("/usr/bin/gio", {"launch", link}, &log) != 0) {
    ADD_FAILURE() << "gio launch: " << log.constData();
    return {};
  }
  for (int i = 0; i < 600 && !QFileInfo::exists(out); ++i) QTest::qWait(50);
  QStringList args;
  for (const QByteArray& a : ReadWholeFile(out).split('\0')) args << DecodeFileName(a);
  if (!args.isEmpty()) args.removeLast();  // after the last NUL
  return args;
}

// Shortcuts of restore, verify and clean-up tasks whose names hold quotes,
// switches, shell words, "%" or a line break: each a valid desktop entry
// whose launch hands the program exactly the task file and the kind's
// switches. A name that is not UTF-8 cannot be carried: refused, nothing written.
TEST_F(ToolsPages, ShortcutsCarryHostileTaskNamesExactly) {
  MakeForm();
  const QString out = home.file("argv.out");
  const QString program = home.write("bin/dump-args", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                                          (out + ".tmp").toUtf8() + "' && mv '" + (out + ".tmp").toUtf8() +
                                                          "' '" + out.toUtf8() + "'\n");
  ASSERT_EQ(::chmod(program.toUtf8().constData(), 0755), 0);
  const char* const names[] = {"q\" /v x", "it's $HOME `x` 100% \\ a;b", "two\nlines", "-dash"};
  for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup}) {
    const TToolPageInfo& page = ToolPageInfo(kind);
    const QString ext = QString::fromLatin1(kKinds[kind].file).mid(1);
    form->ShowToolsPage(kind);
    form->ToolsPage->Sub(kind).ProgramFile = program;
    for (const char* name : names) {
      SCOPED_TRACE(QString("%1%2").arg(name, ext).toStdString());
      const QString file = Task(name + ext, kKinds[kind].text);
      ToolList(ini, kind).Items = {{QString(name) + ext, false}};
      form->ShowToolsPage(kind);
      prompts.errors.clear();
      Click(kind, "Shortcut");
      const QString link = ToolShortcutFile(kind, file);
      ASSERT_TRUE(QFileInfo::exists(link)) << prompts.errors.join("|").toStdString();
      QByteArray check;
      EXPECT_EQ(RunTool("/usr/bin/desktop-file-validate", {link}, &check), 0) << check.constData();
      EXPECT_EQ(LaunchedArguments(link, out), QStringList{file} + SplitCommandLine(page.Arguments));
    }
  }
  // Bytes that are not UTF-8 in the name: refused, nothing written.
  const QString file = home.file("tasks/") + DecodeFileName(QByteArray("bad\xff\xfe name.rsj"));
  EXPECT_EQ(CreateToolShortcut(tkRestore, file, program), ERROR_INVALID_NAME);
  EXPECT_FALSE(PathExists(ToolShortcutFile(tkRestore, file)));
}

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

// The lists of every kind: cut to 25 entries without comment lines the
// first time their sub-page shows; names differing in case stay two; the
// list commands keep the list in step with the program INI.
TEST_F(ToolsPages, ListsAreCutAndTheirCommandsWorkInEveryKind) {
  MakeForm();
  for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup}) {
    SCOPED_TRACE(int(kind));
    const QString ext = QString::fromLatin1(TaskKindInfo(kind).Extension);
    TTaskList& list = ToolList(ini, kind);
    list.Items.push_back({"; a comment", true});
    list.Items.push_back({"Case." + ext, false});
    list.Items.push_back({"case." + ext, false});
    for (int i = 0; i < 28; ++i) list.Items.push_back({QString("t%1.%2").arg(i, 2, 10, QChar('0')).arg(ext), false});
    for (const TTaskListItem& item : list.Items)
      if (!item.Comment) Task(item.Text, "[" + QString::fromLatin1(ToolPageInfo(kind).Section) + "]\nSource=/x\n");
    form->ShowToolsPage(int(kind));
    QStringList shown = Shown(kind);
    ASSERT_EQ(shown.size(), 25);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"Case." + ext, "case." + ext, "t00." + ext}));
    EXPECT_EQ(list.Items.size(), 25u);
    EXPECT_EQ(list.History, shown);

    // Up on the first and Down on the last change nothing.
    auto* widget = form->findChild<QListWidget*>(kListNames[kind]);
    widget->setCurrentRow(0);
    Click(kind, "Up");
    EXPECT_EQ(Shown(kind), shown);
    widget->setCurrentRow(24);
    Click(kind, "Down");
    EXPECT_EQ(Shown(kind), shown);
    Click(kind, "Up");
    EXPECT_EQ(Shown(kind).at(23), shown.at(24));
    Click(kind, "Sort");
    const QStringList sorted = Shown(kind);
    EXPECT_EQ(sorted.at(0).compare("case." + ext, Qt::CaseInsensitive), 0);
    EXPECT_EQ(sorted.at(1).compare("case." + ext, Qt::CaseInsensitive), 0);
    EXPECT_TRUE(std::is_sorted(sorted.begin() + 2, sorted.end()));
    widget->setCurrentRow(3);
    Click(kind, "Remove");
    EXPECT_EQ(Shown(kind).size(), 24);
    EXPECT_FALSE(Shown(kind).contains(sorted.at(3)));
    EXPECT_EQ(widget->currentRow(), 3);
    Click(kind, "RemAll");
    EXPECT_TRUE(Shown(kind).isEmpty());
    EXPECT_TRUE(list.Items.empty());
    EXPECT_TRUE(list.History.isEmpty());
  }
}

// The pane reads the task file through the kind's reader.
TEST_F(ToolsPages, PanesShowTheTaskFilesSettings) {
  MakeForm();
  const QString bk = home.path() + "/bk";
  struct TCase {
    TTaskKind kind;
    const char* file;
    QString text;
    const char* label;  // object name of the checked label
    QString expected;
  };
  int y, m, d;
  DecodeDate(Date(), y, m, d);
  const QDate back = QDate(y, m, d).addMonths(-12);
  const QString yearBack = DateToStr(EncodeDate(back.year(), back.month(), back.day()));
  const TCase cases[] = {
      {tkRestore, "zip2.rsj", "[Restore]\nSource=" + bk + "/A.ZIP\nRestoreMode=2\n", "laRestore",
       "Restore from single zip archive:"},
      {tkRestore, "zip1.rsj", "[Restore]\nSource=" + bk + "/A.ZIP\nRestoreMode=1\n", "laRestore",
       "Restore from zip archives per directory:"},
      {tkRestore, "dir.rsj", "[Restore]\nSource=" + bk + "\nRestoreMode=1\n", "laRestore",
       "Restore separated files from:"},
      {tkRestore, "mode0.rsj", "[Restore]\nSource=" + bk + "\nMode=0\nOverwrite=1\n", "laRestInfo",
       "All files \noverwrite older files"},
      {tkRestore, "nodate.rsj",
       "[Restore]\nSource=" + bk + "\nMode=1\nDate=no date\nFilterMode=2\nFilter=*.tmp\nRegular=0\n",
       "laRestInfo", "All files older than " + yearBack + "\nnot matching to \"*.tmp\"\noverwrite no files"},
      {tkVerify, "v.vfj", "[Verify]\nSource=" + bk + "/b.zip\nVerifyMode=1\nMode=4\nTimeCount=3\n", "laVerify",
       "Verify zip archives per directory:"},
      {tkVerify, "w.vfj", "[Verify]\nSource=" + bk + "\nMode=4\nTimeCount=3\nFilterMode=1\nFilter=a*\n",
       "laVerifyInfo", "All files not older than 3 days\nmatching to \"a*\""},
      {tkCleanup, "c.cuj",
       "[Cleanup]\nDirectory=" + bk +
           "\nSubject=1\nFilterMode=1\nFilter=x*\nRegular=1\nMode=2\nTimeCount=5\nTypes=2\nTypeList=log,tmp\nSync=1\n",
       "laCleanInfo",
       "Only root directories matching to \"x*\" (RE)\nolder than 5 weeks\nall except these file types: "
       "\"log,tmp\"\nSynchronize with source directory"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    Task(c.file, c.text);
    ToolList(ini, c.kind).Items = {{c.file, false}};
    form->ShowToolsPage(int(c.kind));
    EXPECT_EQ(Text(c.label), c.expected);
  }
  EXPECT_EQ(Text("edCleanDir"), bk);
  EXPECT_EQ(Text("edCleanTask"), "c");
  const char* const shots[] = {"tools_restore", "tools_verify", "tools_cleanup"};
  ToolList(ini, tkRestore).Items = {{"nodate.rsj", false}, {"zip1.rsj", false}};
  ToolList(ini, tkVerify).Items = {{"w.vfj", false}, {"v.vfj", false}};
  for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup}) {
    form->ShowToolsPage(int(kind));
    SaveScreenshot(form.get(), shots[kind]);
  }
}

// "Show log" asks the program for the log of the shown sub-page's task file,
// beside the window; a sub-page without a task file asks nothing.
TEST_F(ToolsPages, ShowLogAsksTheProgramForTheShownTasksLog) {
  MakeForm();
  QStringList shown;
  program.OnShowLog = [&](const QString& file, bool modal, bool allowEdit) {
    shown << QString("%1 %2 %3").arg(file).arg(modal).arg(allowEdit);
  };
  Task("r.rsj", "[Restore]\nSource=/x\n");
  Task("v.vfj", "[Verify]\nSource=/x\n");
  ToolList(ini, tkRestore).Items = {{"r.rsj", false}};
  ToolList(ini, tkVerify).Items = {{"v.vfj", false}};
  auto* viewLog = form->findChild<QPushButton*>("sbViewLog");
  QStringList expected;
  for (TTaskKind kind : {tkRestore, tkVerify}) {
    form->findChild<QAbstractButton*>("sbTools")->click();
    form->findChild<QAbstractButton*>(kind == tkRestore ? "sbRestore" : "sbVerify")->click();
    const QString log = form->ToolsPage->Sub(kind).Pane().LogFile;
    ASSERT_TRUE(log.endsWith(".log")) << log.toStdString();
    viewLog->click();
    expected << log + " 0 1";
    EXPECT_EQ(shown, expected);
  }
  form->findChild<QAbstractButton*>("sbCleanup")->click();  // an empty list
  viewLog->click();
  EXPECT_EQ(shown, expected);
}

// A task file opened from outside and saved in its window goes to the top
// of its list and the tools page shows its sub-page; one not saved changes
// no list.
TEST_F(ToolsPages, AnOpenedTaskSavedInItsWindowGoesFirst) {
  MakeForm();
  ToolList(ini, tkVerify).Items = {{"old.vfj", false}};
  const QString file = Task("new.vfj", "[Verify]\nSource=/x\n");
  for (const bool save : {false, true}) {
    saved = save ? file : QString();
    state.OpenForwardedTask(false, file);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(calls.last(), "edit 1 " + file);
    if (!save) {
      EXPECT_EQ(ToolList(ini, tkVerify).Items.size(), 1u);
      EXPECT_NE(form->ActivePage(), form->Page(mpTools));
    }
  }
  EXPECT_EQ(Shown(tkVerify), (QStringList{"new.vfj", "old.vfj"}));
  EXPECT_EQ(form->ActivePage(), form->Page(mpTools));
  EXPECT_EQ(tools->Current[tkVerify], file);
  EXPECT_EQ(Text("edVerifyTask"), "new");
}

// The keys of the tools page: Alt with the sub-page's letter starts its
// task, another letter does nothing; Ctrl+E edits it; Alt+Down moves it.
TEST_F(ToolsPages, KeysStartEditAndMoveOnTheShownSubPage) {
  MakeForm();
  const QString a = Task("a.rsj", "[Restore]\nSource=/x\n");
  Task("b.rsj", "[Restore]\nSource=/x\n");
  ToolList(ini, tkRestore).Items = {{"a.rsj", false}, {"b.rsj", false}};
  form->ShowToolsPage(tkRestore);
  QTest::keyClick(form.get(), Qt::Key_V, Qt::AltModifier);
  QTest::keyClick(form.get(), Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(calls.isEmpty()) << calls.join("|").toStdString();
  QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier);
  QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(calls, (QStringList{"start 0 " + a, "edit 0 " + a}));
  QTest::keyClick(form.get(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(Shown(tkRestore), (QStringList{"b.rsj", "a.rsj"}));
}

// Return and Enter press the focused button, as Space does: the main
// window's page buttons, the tools page's own and its sub-page's.
TEST_F(ToolsPages, ReturnPressesTheFocusedButton) {
  MakeForm();
  Task("r.rsj", "[Restore]\nSource=/x\n");
  ToolList(ini, tkRestore).Items = {{"r.rsj", false}};
  QStringList shown;
  program.OnShowLog = [&](const QString& file, bool, bool) { shown << file; };
  const auto press = [&](const char* name, Qt::Key key) {
    auto* button = form->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    form->activateWindow();
    button->setFocus();
    QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
  };
  press("sbTools", Qt::Key_Return);
  EXPECT_EQ(form->ActivePage(), form->Page(mpTools));
  press("sbRestore", Qt::Key_Enter);
  press("bbRestNew", Qt::Key_Return);
  EXPECT_EQ(calls, QStringList{"new 0 "});
  press("sbViewLog", Qt::Key_Return);
  EXPECT_EQ(shown.size(), 1);
  press("sbBackup", Qt::Key_Return);
  EXPECT_EQ(form->ActivePage(), form->Page(mpBackup));
}

// The desktop shortcut of a restore task: a valid desktop entry that runs
// the program on the task; an existing one is replaced only after Yes.
TEST_F(ToolsPages, ARestoreTasksDesktopShortcut) {
  MakeForm();
  const QString file = Task("my task.rsj", "[Restore]\nSource=/x\n");
  ToolList(ini, tkRestore).Items = {{"my task.rsj", false}};
  form->ShowToolsPage(tkRestore);
  form->ToolsPage->Sub(tkRestore).ProgramFile = "/usr/bin/vaultkeep";
  Click(tkRestore, "Shortcut");
  const QString link = home.file("Desktop/Vk-Rest-my task.desktop");
  ASSERT_TRUE(QFileInfo::exists(link)) << prompts.errors.join("|").toStdString();
  EXPECT_EQ(prompts.asked.last(), "Restore task | Create desktop shortcut for \"my task\"?");
  QByteArray out;
  EXPECT_EQ(RunShell("desktop-file-validate '" + link + "' 2>&1", &out), 0) << out.toStdString();
  QString target, args, dir, desc;
  bool admin = true;
  ASSERT_EQ(ReadShellLink(link, target, args, dir, desc, admin), 0);
  EXPECT_EQ(target, "/usr/bin/vaultkeep");
  EXPECT_EQ(args, "\"" + file + "\" /r /h");
  EXPECT_EQ(desc, "Restore: my task");
  EXPECT_FALSE(admin);
  EXPECT_TRUE(ReadWholeFile(link).contains("\nIcon=vaultkeep-restore\n"));

  // No keeps the link; Yes replaces it.
  form->ToolsPage->Sub(tkRestore).ProgramFile = "/opt/other";
  prompts.answer = false;
  Click(tkRestore, "Shortcut");
  EXPECT_EQ(prompts.asked.last(), "Restore task | Replace existing desktop shortcut \"Vk-Rest-my task\"?");
  ASSERT_EQ(ReadShellLink(link, target, args, dir, desc, admin), 0);
  EXPECT_EQ(target, "/usr/bin/vaultkeep");
  prompts.answer = true;
  Click(tkRestore, "Shortcut");
  ASSERT_EQ(ReadShellLink(link, target, args, dir, desc, admin), 0);
  EXPECT_EQ(target, "/opt/other");
}

// The read-only fields of the pages take the tab key only while a screen
// reader runs.
TEST_F(ToolsPages, ReadOnlyFieldsAreTabStopsForAScreenReader) {
  for (const bool reader : {true, false}) {
    SCOPED_TRACE(reader ? "screen reader" : "none");
    TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error().toStdString();
    TTempDir records;
    ASSERT_TRUE(bus.StartPythonService(VK_SOURCE_DIR "/tests/support/fake_a11y.py",
                                       {bus.Address(), records.path(), reader ? "1" : "0"}, records.file("ready")))
        << bus.Error().toStdString();
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    form.reset();
    MakeForm();
    const Qt::FocusPolicy expected = reader ? Qt::StrongFocus : Qt::ClickFocus;
    for (const char* name : {"edRestTask", "edRestFrom", "edRestTo", "edVerifyTask", "edCleanDir", "edBuDest"})
      EXPECT_EQ(form->findChild<QLineEdit*>(name)->focusPolicy(), expected) << name;
    EXPECT_EQ(form->findChild<QPlainTextEdit*>("meBackupDesc")->focusPolicy(), expected);
  }
}

}  // namespace
