// The main menu's commands: logs shown and deleted, old logs deleted by
// age, task files deleted with their refusals, the preference items, the
// programs the menus start and the windows' default places.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>

#include "desktop/main_commands.h"
#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "app/tool_pane.h"
#include "app/tool_tasks.h"
#include "desktop/update_flow.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/tools_page.h"
#include "desktop_ui/program_fixture.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/date_time.h"
#include "foundation/language.h"
#include "foundation/mem_ini_file.h"
#include "foundation/translation.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/lock_file.h"
#include "run/log_names.h"
#include "support/null_task_editor.h"
#include "support/temp_dir.h"
#include "widgets/show_memo.h"
#include "widgets/widget_test_support.h"

namespace {

// Answers every question with Answer and records what it was shown and asked.
class TAnswers : public THeadlessPrompter {
 public:
  TAnswers() : THeadlessPrompter({}, nullptr) {}
  void ShowError(const QString& text, int) override { errors << text; }
  void ShowText(const QString&, const QString& text, int) override { texts << text; }
  bool Confirm(const QString&, const QString& text, bool) override {
    asked << text;
    return answer;
  }
  QStringList errors, texts, asked;
  bool answer = true;
};

class TPlaceEditor : public TNullTaskEditor {
 public:
  void SetDefaultPos() override { calls << "pos"; }
  void SetDefaultSize() override { calls << "size"; }
  QStringList calls;
};

class MainMenu : public TProgramFixture {
 protected:
  void SetUp() override {
    TProgramFixture::SetUp();
    saved_ = {TaskFolder, IniDir, ProgramDir, DefaultLogFile};
    savedSettings_ = VkSettings;
    TaskFolder = home.path() + "/tasks/";
    IniDir = home.path() + "/ini/";
    QDir().mkpath(IniDir);
    TProgramIniStart start;
    start.DefTaskDir = TaskFolder;
    ini.LoadFromIni(home.file("vaultkeep.ini"), start);
    TaskFolder = home.path() + "/tasks/";
    VkSettings.Directories.LogDir = home.path() + "/logs/";
    QDir().mkpath(VkSettings.Directories.LogDir);
    buForm = std::make_unique<TBackupForm>(VkSettings);
    tools = std::make_unique<TToolTasks>(*buForm, home.file("vaultkeep.ini"));
    startParts.ini = &ini;
    startParts.prompts = &prompts;
    startParts.tools = tools.get();
    startParts.form = buForm.get();
    form = std::make_unique<TBuMainForm>(state);
  }
  void TearDown() override {
    form.reset();
    tools.reset();
    buForm.reset();
    TaskFolder = saved_[0];
    IniDir = saved_[1];
    ProgramDir = saved_[2];
    DefaultLogFile = saved_[3];
    VkSettings = savedSettings_;
    TProgramFixture::TearDown();
  }
  void Trigger(const char* name) {
    QAction* action = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  // A file last written Hours ago.
  QString Aged(const QString& name, double hours) {
    const QString path = home.write(name, "x");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(qint64(-hours * 3600)),
                                 QFileDevice::FileModificationTime));
    return path;
  }
  QString LogDir() const { return VkSettings.Directories.LogDir; }

  QStringList saved_;
  TVkSettings savedSettings_;
  TProgramIni ini{VkSettings};
  TAnswers prompts;
  TMainState state;
  TTestStart startParts{state};
  std::unique_ptr<TBackupForm> buForm;
  std::unique_ptr<TToolTasks> tools;
  std::unique_ptr<TBuMainForm> form;
};

// The date the dialog starts from, by the preference's unit.
TEST_F(MainMenu, OldLogDialogStartsBackByThePreferencesUnit) {
  const TDateTime now = EncodeDateTime(2026, 3, 31, 12, 0, 0, 0);
  const struct {
    int mode;
    TDateTime expected;
  } cases[] = {{0, EncodeDateTime(2025, 9, 30, 12, 0, 0, 0)}, {1, now - 7},
               {2, now - 28},
               {3, EncodeDateTime(2025, 9, 30, 12, 0, 0, 0)},
               {4, EncodeDateTime(2025, 3, 31, 12, 0, 0, 0)}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LogDeleteStartDate(c.mode, now), c.expected) << c.mode;
}

// "Delete old log files": three days chosen delete every log of the log
// folder older than 72 hours and none of its sub-folders; the preference
// stays. With "Automatically on startup" its own age applies when the window shows.
TEST_F(MainMenu, DeletingOldLogsTakesTheLogsOlderThanTheChosenAge) {
  const QString old = Aged("logs/old.log", 73);
  const QString young = Aged("logs/young.log", 71);
  const QString other = Aged("logs/old.txt", 100);
  const QString deeper = Aged("logs/sub/deep.log", 100);
  VkSettings.LogSettings.LogDelSettings = {0, 0, 1, 0};
  TDateTime shown = 0;
  form->ChooseLogDate = [&shown](TDateSelection& sel) {
    shown = sel.Date;
    sel.Mode = 1;
    sel.Count = 3;
    return true;
  };
  Trigger("pmiDeleteLogs");
  int y, m, d;
  DecodeDate(shown, y, m, d);
  EXPECT_EQ(QDate(y, m, d), QDate::currentDate().addMonths(-6));
  EXPECT_FALSE(QFileInfo::exists(old));
  for (const QString& kept : {young, other, deeper}) EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
  EXPECT_EQ(prompts.texts, QStringList{LogDir() + "\n1 file deleted"});
  EXPECT_EQ(VkSettings.LogSettings.LogDelSettings.Mode, 0);

  // Cancelled: nothing goes.
  const QString older = Aged("logs/older.log", 200);
  form->ChooseLogDate = [](TDateSelection&) { return false; };
  Trigger("pmiDeleteLogs");
  EXPECT_TRUE(QFileInfo::exists(older));

  // Three days back, deleted when the window shows only with "Automatically on startup".
  VkSettings.LogSettings.LogDelSettings = {1, 3, 1, 0};
  form->ShowMainWindow();
  EXPECT_TRUE(QFileInfo::exists(older));
  form->hide();
  VkSettings.LogSettings.LogDelSettings.Auto = 2;
  form->ShowMainWindow();
  EXPECT_FALSE(QFileInfo::exists(older));
  EXPECT_TRUE(QFileInfo::exists(young));
}

// The selected task's log and the FTP and mail logs: deleted after the
// question; a missing one is said and nothing is asked.
TEST_F(MainMenu, DeletingALogAsksAndAMissingOneIsSaid) {
  state.CurrentTask = home.write("tasks/Daily.buj", "[Global]\n");
  QString taskLog;
  GetTaskLogName(state.CurrentTask, VkSettings.Directories, taskLog);
  const struct {
    const char* item;
    QString file;
    QString question;
    QString missing;
  } cases[] = {
      {"pmiDelCurrentLog", taskLog, "Delete log file \"" + ExtractFileName(taskLog) + "\"?", "No log available!"},
      {"pmiDelFtpLog", LogDir() + "VkFtp.log", "Delete FTP communication log file?",
       "File\r\n\"" + LogDir() + "VkFtp.log\"\r\nnot found!"},
      {"pmiDelMailLog", LogDir() + "VkSmtp.log", "Delete mail delivery log file?",
       "File\r\n\"" + LogDir() + "VkSmtp.log\"\r\nnot found!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    prompts.errors.clear();
    prompts.asked.clear();
    Trigger(c.item);
    EXPECT_EQ(prompts.errors, QStringList{c.missing});
    EXPECT_TRUE(prompts.asked.isEmpty());

    prompts.errors.clear();
    ASSERT_TRUE(QFile(c.file).open(QIODevice::WriteOnly));
    prompts.answer = false;
    Trigger(c.item);
    EXPECT_TRUE(QFileInfo::exists(c.file));
    prompts.answer = true;
    Trigger(c.item);
    EXPECT_FALSE(QFileInfo::exists(c.file));
    EXPECT_EQ(prompts.asked, (QStringList{c.question, c.question}));
    EXPECT_TRUE(prompts.errors.isEmpty());
  }
}

// Deleting task files: refused while a backup runs; a backup task that a
// slot runs is refused with the list, the others are still asked for,
// deleted and taken out of their lists; No keeps a file.
TEST_F(MainMenu, DeletingTaskFilesRefusesScheduledBackupTasks) {
  const QString bound = home.write("tasks/bound.buj", "[Global]\n");
  const QString current = home.write("tasks/current.buj", "[Global]\n");
  const QString rsj = home.write("tasks/free.rsj", "[Restore]\n");
  const QString kept = home.write("tasks/kept.vfj", "[Verify]\n");
  ini.AutoTasks[3].TaskPath = bound;
  state.CurrentTask = current;
  ini.BackupList.Items = {{"current.buj", false}, {"other.buj", false}};
  ToolList(ini, tkRestore).Items = {{"free.rsj", false}, {"other.rsj", false}};
  ToolList(ini, tkVerify).Items = {{"kept.vfj", false}};
  int dialogs = 0;
  form->ChooseDeleteFiles = [&](const QString& dir, int type) {
    ++dialogs;
    EXPECT_EQ(dir, TaskFolder);
    EXPECT_EQ(type, 1);
    return QStringList{bound, current, rsj, kept};
  };
  ASSERT_TRUE(CreateLockFile(IniDir, "running"));
  Trigger("pmiDelete");
  ReleaseLockFile();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(prompts.errors, QStringList{"A backup is currently running.\nDeleting a task is not possible!"});

  prompts.errors.clear();
  form->ChooseDeleteFiles = [&](const QString&, int) { return QStringList{bound, current, rsj}; };
  Trigger("pmiDelete");
  EXPECT_EQ(prompts.errors, QStringList{"The following selected backup tasks have associated time schedules\n"
                                        "and cannot be deleted:\n" + bound});
  EXPECT_EQ(prompts.asked, (QStringList{"Delete currently opened Backup task:\n\"" + current + "\"?",
                                        "Delete Restore task\n\"" + rsj + "\"?"}));
  EXPECT_TRUE(QFileInfo::exists(bound));
  EXPECT_FALSE(QFileInfo::exists(current));
  EXPECT_FALSE(QFileInfo::exists(rsj));
  ASSERT_EQ(ini.BackupList.Items.size(), 1u);
  EXPECT_EQ(ini.BackupList.Items[0].Text, "other.buj");
  ASSERT_EQ(ToolList(ini, tkRestore).Items.size(), 1u);
  EXPECT_EQ(ToolList(ini, tkRestore).Items[0].Text, "other.rsj");

  prompts.answer = false;
  form->ChooseDeleteFiles = [&](const QString&, int) { return QStringList{kept}; };
  Trigger("pmiDelete");
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_EQ(ToolList(ini, tkVerify).Items.size(), 1u);
}

// Each preference item opens the preferences on its own page.
TEST_F(MainMenu, PreferenceItemsOpenTheirPages) {
  QList<int> pages;
  state.Preferences = [&pages](int page, TSettingsEdit&) {
    pages << page;
    return false;
  };
  for (const char* item : {"pmiView", "pmiStart", "pmiShutdown", "pmiCopyOptions", "pmiSecCopies", "pmiLog",
                           "pmiPrinter", "pmiDirectories", "pmiOther"})
    Trigger(item);
  EXPECT_EQ(pages, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// A program named without folder starts from the program folder, one with a
// full path from there, each with its arguments as they are (no shell
// between); a missing one is said.
TEST_F(MainMenu, ProgramsStartFromTheProgramFolderOrTheirPath) {
  ProgramDir = home.path() + "/prog/";
  QDir().mkpath(home.file("prog"));
  QDir().mkpath(home.file("elsewhere"));
  const struct {
    const char* name;      // given to the menu
    const char* probe;     // where the recording program lies; nullptr: nowhere
    QStringList args;
  } cases[] = {
      {"tool", "prog/tool", {"a b", "$HOME;x", "'q\"", ""}},
      {"", "elsewhere/tool", {"/path:/x y/"}},
      {"missing", nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probe ? c.probe : c.name);
    prompts.errors.clear();
    const QString name = *c.name ? QString::fromLatin1(c.name) : home.file(c.probe);
    if (c.probe) {
      ASSERT_TRUE(QFile::copy(VK_ARGS_PROBE, home.file(c.probe)));
    }
    form->StartUtility(name, c.args);
    if (!c.probe) {
      EXPECT_EQ(prompts.errors, QStringList{"Program \"missing\" not found!"});
      continue;
    }
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("|").toStdString();
    const QString record = home.file(QString(c.probe) + ".args");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 120000));
    QByteArray expected;
    for (const QString& a : c.args) expected += a.toUtf8() + '\0';
    EXPECT_EQ(ReadWholeFile(record), expected);
  }

  // The companion programs are not there.
  Trigger("pmiVkMon");
  EXPECT_EQ(prompts.errors.last(), "Program \"VkWatchdog\" not found!");
  Trigger("pmiPostwarden");
  EXPECT_EQ(prompts.errors.last(), "Program \"Postwarden\" not found!");
}

// Default positions: the main window at 50, 50, the editor's and the tool
// windows' stored places reset; default sizes: the designed size.
TEST_F(MainMenu, WindowResetMovesAndSizesByItsItem) {
  TPlaceEditor editor;
  startParts.editor = &editor;
  QStringList reset;
  for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup})
    tools->Ops(kind).ResetPosition = [&reset, kind] { reset << QString::number(int(kind)); };
  form->show();
  form->move(300, 200);
  form->resize(TBuMainForm::kDefWidth + 100, TBuMainForm::kDefHeight + 80);
  Trigger("pmiDefPos");
  EXPECT_EQ(form->pos(), QPoint(50, 50));
  EXPECT_EQ(form->width(), TBuMainForm::kDefWidth + 100);
  EXPECT_EQ(editor.calls, QStringList{"pos"});
  EXPECT_EQ(reset, (QStringList{"0", "1", "2"}));
  Trigger("pmiDefSize");
  EXPECT_EQ(form->size(), QSize(TBuMainForm::kDefWidth, TBuMainForm::kDefHeight));
  EXPECT_EQ(editor.calls, (QStringList{"pos", "size"}));
  startParts.editor = nullptr;
}

// The error, FTP and mail logs open modally in the viewer; the FTP log in
// the code page of the connection that wrote it.
TEST_F(MainMenu, FixedLogsOpenInTheViewerTheFtpLogInItsEncoding) {
  const struct {
    const char* item;
    const char* file;
    TFtpEncoding encoding;
    int codePage;
  } cases[] = {{"pmiShowFtpLog", "VkFtp.log", TFtpEncoding::feASCII, 20127},
               {"pmiShowFtpLog", "VkFtp.log", TFtpEncoding::fe8Bit, 850},
               {"pmiShowFtpLog", "VkFtp.log", TFtpEncoding::feUtf8, 65001},
               {"pmiShowMailLog", "VkSmtp.log", TFtpEncoding::feASCII, 0},
               {"pmiErrorLog", "VkErrors.log", TFtpEncoding::feUtf8, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    home.write(QString("logs/") + c.file, "220 ready\r\n");
    buForm->LastFtpEncoding = c.encoding;
    QString shown;
    int codePage = -1;
    bool modal = false;
    QTimer::singleShot(0, [&] {
      if (ShownTextViewer()) {
        shown = ShownTextViewer()->TextName();
        codePage = ShownTextViewer()->CodePage();
        modal = ShownTextViewer()->isModal();
        ShownTextViewer()->close();
      }
    });
    Trigger(c.item);
    EXPECT_EQ(shown, LogDir() + c.file);
    EXPECT_EQ(codePage, c.codePage);
    EXPECT_TRUE(modal);
  }
  // A form that never connected shows it as 8-bit text.
  EXPECT_EQ(TBackupForm(VkSettings).LastFtpEncoding, TFtpEncoding::fe8Bit);
}

// The history submenus list each kind's entries; a click opens the task
// file in its window, a missing one is said and leaves the list.
TEST_F(MainMenu, HistorySubmenusOpenTheirTaskFiles) {
  QStringList edited;
  for (TTaskKind kind : {tkRestore, tkVerify, tkCleanup})
    tools->Ops(kind).Edit = [&edited](const QString& file) {
      edited << file;
      return QString();
    };
  const QString rsj = home.write("tasks/a&b.rsj", "[Restore]\n");
  ToolList(ini, tkRestore).History = {"a&b.rsj", "gone.rsj"};
  ToolList(ini, tkRestore).Items = {{"a&b.rsj", false}, {"gone.rsj", false}};
  ToolList(ini, tkCleanup).History = {"c.cuj"};
  auto* restore = form->findChild<QMenu*>("pmiRestoreHistory");
  auto* verify = form->findChild<QMenu*>("pmiVerifyHistory");
  ASSERT_NE(restore, nullptr);
  ASSERT_NE(verify, nullptr);
  emit restore->aboutToShow();
  emit verify->aboutToShow();
  ASSERT_EQ(restore->actions().size(), 2);
  EXPECT_EQ(restore->actions()[0]->text(), "a&&b.rsj");
  EXPECT_FALSE(verify->isEnabled());
  auto* cleanup = form->findChild<QMenu*>("pmiCleanupHistory");
  emit cleanup->aboutToShow();
  EXPECT_EQ(cleanup->actions().size(), 1);

  restore->actions()[0]->trigger();
  EXPECT_EQ(edited, QStringList{rsj});
  restore->actions()[1]->trigger();
  EXPECT_EQ(prompts.errors, QStringList{"File\r\n\"" + TaskFolder + "gone.rsj\"\r\nnot found!"});
  emit restore->aboutToShow();
  EXPECT_EQ(restore->actions().size(), 1);
}

// The list of changes lies in the program folder; a missing one is said.
TEST_F(MainMenu, ChangelogIsShownOrSaidMissing) {
  ProgramDir = home.path() + "/prog/";
  Trigger("pmiChangelog");
  EXPECT_EQ(prompts.errors, QStringList{"File\r\n\"" + ProgramDir + "changelog-e.txt\"\r\nnot found!"});
  home.write("prog/changelog-e.txt", "1.0\n");
  QString shown;
  QTimer::singleShot(0, [&] {
    if (ShownTextViewer()) {
      shown = ShownTextViewer()->TextName();
      ShownTextViewer()->close();
    }
  });
  Trigger("pmiChangelog");
  EXPECT_EQ(shown, ProgramDir + "changelog-e.txt");
}

// Keeps what the update check shows; nothing is offered or downloaded.
struct TRecordingUpdateViews : TUpdateViews {
  void ShowStatus() override { ++statuses; }
  bool StatusCancelled() const override { return false; }
  void CloseStatus() override {}
  bool StatusOrProgressVisible() const override { return false; }
  TModalResult OfferUpdate(const QString&, bool, bool, bool&, int&) override { return mrCancel; }
  QString ChooseDownloadFile(const QString&, const QString&) override { return {}; }
  bool Download(const QString&, const QString&, const QString&, int, const THttpProxyParams&, const THttpSSLParams&,
                QString&) override {
    return false;
  }
  void ShowInfo(const QString& text) override { infos << text; }
  void ShowError(const QString& text) override { errors << text; }
  bool Confirm(const QString&) override { return false; }
  void OpenLocation(const QString&) override {}
  int statuses = 0;
  QStringList infos, errors;
};

// "Check for update ..." of the help menu asks the server with the status
// window; a server that is not there is said.
TEST_F(MainMenu, CheckForUpdateAsksTheServerAndSaysWhatItFound) {
  TRecordingUpdateViews views;
  TUpdateFlow flow(views);
  flow.Init(home.file("vaultkeep.cfg"), true, false, false);
  flow.Settings.Url = "http://127.0.0.1:1/";
  state.Updates = &flow;
  Trigger("pmiCheckUpdate");
  EXPECT_EQ(views.statuses, 1);
  QTRY_VERIFY_WITH_TIMEOUT(!flow.IsUpdating(), 60000);
  ASSERT_FALSE(views.errors.isEmpty());
  EXPECT_TRUE(views.errors[0].startsWith("Update server is not available!")) << views.errors[0].toStdString();
  state.Updates = nullptr;
}

// Every text the main window shows, one line per text with its object's name.
QStringList WindowTexts(QWidget* window) {
  QStringList out{"title " + window->windowTitle()};
  for (QObject* o : window->findChildren<QObject*>()) {
    const QString n = o->objectName() + ' ';
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->toolTip().isEmpty()) out << n + "hint " + w->toolTip();
    if (auto* l = qobject_cast<QLabel*>(o)) out << n + l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) out << n + b->text();
    if (auto* g = qobject_cast<QGroupBox*>(o)) out << n + g->title();
    if (auto* e = qobject_cast<QLineEdit*>(o)) out << n + e->placeholderText();
    if (auto* m = qobject_cast<QMenu*>(o)) out << n + m->title();
    if (auto* a = qobject_cast<QAction*>(o)) out << n + a->text();
    if (auto* c = qobject_cast<QComboBox*>(o))
      for (int i = 0; i < c->count(); ++i) out << n + c->itemText(i);
  }
  return out;
}

// The lines of A and B that differ, side by side.
std::string TextDiff(const QStringList& a, const QStringList& b) {
  QString out;
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
    if (a.value(i) != b.value(i)) out += a.value(i) + "  <>  " + b.value(i) + '\n';
  return out.toStdString();
}

// The choice of the language in use changes nothing; another language
// translates the main window again, as if it had been built in it, and is
// kept for the next start.
TEST_F(MainMenu, ChoosingALanguageTranslatesTheMainWindowAgain) {
  struct TLanguageGuard {
    QString config = ConfigFile, language = GetCurrentLanguage();
    TLangCodeString code = CurrentLangCode;
    bool savable = LangCodeSavable;
    ~TLanguageGuard() {
      ConfigFile = config;
      CurrentLangCode = code;
      LangCodeSavable = savable;
      UseLanguage(language);
    }
  } guard;
  ConfigFile = home.file("cfg/vaultkeep/Vaultkeep.cfg");
  LangCodeSavable = true;
  UseLanguage("en");
  CurrentLangCode = "en";
  home.write("tasks/Weekly.rsj", "[Restore]\nSource=/x\n");
  ToolList(ini, tkRestore).Items = {{"Weekly.rsj", false}};
  ToolList(ini, tkRestore).History = {"Weekly.rsj"};
  auto build = [this] {
    form.reset();
    form = std::make_unique<TBuMainForm>(state);
    form->ShowStatusBar();
    form->ShowToolsPage(tkRestore);
  };
  auto choose = [this](const char* code) {
    QAction* item = form->findChild<QAction*>(QString("language_") + code);
    ASSERT_NE(item, nullptr) << code;
    item->trigger();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  };
  build();
  ASSERT_TRUE(form->findChild<QAction*>("language_en")->isChecked());
  const QStringList english = WindowTexts(form.get());
  form->setWindowTitle("kept");
  choose("en");
  EXPECT_EQ(form->windowTitle(), "kept");
  EXPECT_FALSE(QFileInfo::exists(ConfigFile));

  choose("de");
  EXPECT_EQ(CurrentLangCode, "de");
  EXPECT_EQ(TMemIniFile(ConfigFile).ReadString("Language", "LangID", ""), "de");
  EXPECT_TRUE(form->windowTitle().endsWith(" - Steuerzentrale")) << form->windowTitle().toStdString();
  EXPECT_EQ(form->findChild<QAbstractButton*>("sbTools")->text(), "Werkzeuge");
  EXPECT_EQ(form->findChild<QAbstractButton*>("bbRestNew")->text(), "Neu");
  EXPECT_EQ(form->findChild<QAction*>("pmiDelete")->text(), QString::fromUtf8("Aufträge löschen ..."));
  EXPECT_EQ(form->findChild<QLineEdit*>("edRestTask")->text(), "Weekly");
  EXPECT_TRUE(form->findChild<QAction*>("language_de")->isChecked());
  const QStringList switched = WindowTexts(form.get());
  SaveScreenshot(form.get(), "main_menu_language_de");

  // Back in English it is as it was; built in German it is the same as switched.
  choose("en");
  EXPECT_EQ(WindowTexts(form.get()), english) << TextDiff(WindowTexts(form.get()), english);
  choose("de");
  build();
  EXPECT_EQ(WindowTexts(form.get()), switched) << TextDiff(WindowTexts(form.get()), switched);
  choose("en");
  EXPECT_EQ(form->findChild<QAbstractButton*>("sbTools")->text(), "Tools");
  EXPECT_EQ(form->findChild<QAction*>("pmiDelete")->text(), "Delete tasks ...");
}

}  // namespace
