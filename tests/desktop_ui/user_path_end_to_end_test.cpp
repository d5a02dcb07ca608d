// The user's whole path through the program with its windows, in process
// under the offscreen platform: "-edit" runs the new-task wizard and the
// editor, which saves, runs and verifies the task; the main window's tools
// page makes a restore and a clean-up task from it; then the program without
// a display runs the three tool task files quietly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "desktop/main_pages.h"
#include "desktop/ui/main_form.h"
#include "app/run_vaultkeep.h"
#include "desktop_ui/program_fixture.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/wizard_dialog.h"
#include "foundation/comma_text.h"
#include "program/vk_settings.h"
#include "task/backup_task.h"
#include "task/task_test_files.h"
#include "tools/cleanup_task.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"
#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDeadlineMs = 90000;
const QString kPassword = QStringLiteral("Tree-Key-2024!");

// A file of the source tree: its path below the root as bytes, its size and
// its modification time (seconds since 1970).
struct TTreeFile {
  QByteArray path;
  qint64 size;
  qint64 mtime;
};

const TTreeFile kTree[] = {
    {"plain.txt", 6, 1609502400},                              // 2021-01-01
    {"empty file.dat", 0, 1612180800},                         // 2021-02-01
    {"big file.bin", 1536 * 1024 + 7, 1614600000},             // > 1 MiB
    {"Gr\xc3\xbc\xc3\x9f" "e & Co/\xc3\xa9t\xc3\xa9 2021.txt", 5000, 1617278400},
    {"sub/deeper/mid part.bin", 70000, 1619870400},
    {"old notes.txt", 300, 978350400},                         // 2001-01-01: the clean-up's
    {"caf\xe9 latin1.txt", 40, 1622548800},                   // not UTF-8
    {"two\nlines.txt", 12, 1625140800},                       // a line break
};
const QByteArray kEmptyFolder = "empty folder";

QByteArray Content(const TTreeFile& f) {
  QByteArray bytes;
  bytes.reserve(f.size);
  quint32 x = quint32(qHash(f.path)) | 1u;
  while (bytes.size() < f.size) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Half the bytes repeat, so that compression has something to do.
    bytes.append(char(bytes.size() % 2 ? 'a' + x % 7 : x & 0xFF));
  }
  return bytes;
}

void MakeTree(const QString& root) {
  const fs::path base(root.toStdString());
  for (const TTreeFile& f : kTree) {
    const fs::path p = base / fs::path(f.path.toStdString());
    fs::create_directories(p.parent_path());
    FILE* out = fopen(p.c_str(), "wb");
    ASSERT_NE(out, nullptr) << p;
    const QByteArray bytes = Content(f);
    fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    fclose(out);
    const utimbuf times{time_t(f.mtime), time_t(f.mtime)};
    ASSERT_EQ(utime(p.c_str(), &times), 0) << p;
  }
  fs::create_directories(base / kEmptyFolder.toStdString());
}

// Every entry below Root: its path, kind, and for a file its size,
// modification time and digest; one line each, sorted.
QStringList Listing(const QString& root) {
  QStringList lines;
  const fs::path base(root.toStdString());
  if (!fs::is_directory(base)) return lines;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(base)) {
    const QByteArray rel = QByteArray::fromStdString(fs::relative(e.path(), base).native());
    QString line = QString::fromLatin1(rel.toPercentEncoding("/ &"));
    if (e.is_directory()) {
      lines << line + "/";
      continue;
    }
    struct stat st {};
    stat(e.path().c_str(), &st);
    QFile f(QString::fromStdString(e.path().native()));
    QByteArray digest;
    if (f.open(QIODevice::ReadOnly)) digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    lines << QStringLiteral("%1 %2 %3 %4").arg(line).arg(qint64(st.st_size)).arg(qint64(st.st_mtime)).arg(digest);
  }
  lines.sort();
  return lines;
}

QWidget* Visible(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  return nullptr;
}

template <typename T = QWidget>
T* Part(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Events are handled until Done is true or the deadline has passed.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kDeadlineMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Calls Answer once with the first visible window Test accepts, polled every
// 10 ms by the running event loop.
void OnNextWindow(const std::function<QWidget*()>& test, const std::function<void(QWidget*)>& answer) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, test, answer] {
    QWidget* w = test();
    if (!w) return;
    timer->stop();
    timer->deleteLater();
    answer(w);
  });
  timer->start();
}

// The next password window gets the password twice and OK: the tool
// windows' fixed password, or (Crypt) a new encryption password.
void AnswerPassword(bool crypt = false) {
  ClickInNextModal(crypt ? QStringLiteral("CryptPwdDialog") : QStringLiteral("NewPwdDialog"), QStringLiteral("OKBtn"),
                   [crypt](QWidget* d) {
                     d->findChild<QLineEdit*>(crypt ? QStringLiteral("edPwd") : QStringLiteral("edtPwd"))
                         ->setText(kPassword);
                     d->findChild<QLineEdit*>(crypt ? QStringLiteral("edRepPwd") : QStringLiteral("edtRepPwd"))
                         ->setText(kPassword);
                   });
}

class UserPathEndToEnd : public TProgramFixture {
 protected:
  void SetUp() override {
    TProgramFixture::SetUp();
    MakeTree(Src());
    QDir().mkpath(home.file("tasks"));
    // Every message window is recorded and answered as a user who goes on:
    // Yes where it asks, else closed.
    watcher_.setInterval(10);
    QObject::connect(&watcher_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      if (modal->objectName() != u"ShowMsgDialog" && modal->objectName() != u"MessageBoxDialog") return;
      auto* info = modal->findChild<QLabel*>(QStringLiteral("stInfo"));
      messages_ << (info ? info->text() : modal->windowTitle());
      SaveScreenshot(modal, QStringLiteral("end_to_end_message_%1").arg(messages_.size()));
      for (auto* b : modal->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove('&') == u"Yes") {
          b->click();
          return;
        }
      modal->close();
    });
    watcher_.start();
  }

  QString Src() const { return home.file("data tree"); }
  QString Dest() const { return home.file("backups"); }
  QString Restored() const { return home.file("restored here"); }
  QString TaskFile(const char* name) const { return home.file(QStringLiteral("tasks/") + QLatin1String(name)); }

  // The progress window's final page: its action kept, pictured and closed.
  void OnRunEnd(QString& action, const QString& shot) {
    action.clear();
    OnNextWindow(
        [] {
          QWidget* w = Visible("ZeigFortschritt");
          auto* button = w ? w->findChild<QPushButton*>(QStringLiteral("Button")) : nullptr;
          return button && button->text().remove('&').startsWith(u"Done") ? w : nullptr;
        },
        [&action, shot](QWidget* w) {
          action = w->findChild<QLabel*>(QStringLiteral("ActionLabel"))->text();
          SaveScreenshot(w, shot);
          w->findChild<QPushButton*>(QStringLiteral("Button"))->click();
        });
  }
  // The next task file chooser of a tool window saves as File.
  static void SaveAs(QWidget* window, const QString& file) {
    OnNextModal(QStringLiteral("SaveTaskDialog"), [file](QWidget* d) {
      static_cast<QFileDialog*>(d)->selectFile(file);
      static_cast<QDialog*>(d)->accept();
    });
    Part<QAbstractButton>(window, "SaveAsBtn")->click();
  }

  // The wizard's five steps: the tree into the destination, one folder,
  // compressed as gz and encrypted, no schedule.
  void RunWizard(TWizardDialog* wizard) {
    SaveScreenshot(wizard, "end_to_end_wizard_1_start");
    // Typed before the step shows, whose empty field would open the folder chooser.
    wizard->edTargetDir->setText(Dest());
    wizard->btnWizard->click();
    SaveScreenshot(wizard, "end_to_end_wizard_2_destination");
    wizard->btnNext2Click();
    wizard->AddDirs({Src()});
    SaveScreenshot(wizard, "end_to_end_wizard_3_folders");
    wizard->btnNext3Click();
    wizard->rbSingleFiles->click();
    wizard->rbOneDir->click();
    wizard->rbGzCompress->click();
    wizard->cbEncrypt->setChecked(true);
    wizard->cbVerify->setChecked(false);
    SaveScreenshot(wizard, "end_to_end_wizard_4_method");
    AnswerPassword(true);
    wizard->btnNext4Click();
    wizard->rbNot->click();
    SaveScreenshot(wizard, "end_to_end_wizard_5_schedule");
    wizard->btnFinish->click();
  }

  // In the editor: one option on every page, saved; opened and saved again;
  // the backup run; the verify window.
  void UseEditor(TBackupEditor* editor) {
    editor->pcMain->setCurrentWidget(editor->tsDirectories);
    SaveScreenshot(editor, "end_to_end_editor_directories");
    editor->pcSelection->setCurrentWidget(editor->tsFiles);
    Part<QCheckBox>(editor, "cbSysExclude")->click();
    SaveScreenshot(editor, "end_to_end_editor_files");
    editor->pcMain->setCurrentWidget(editor->tsSettings);
    editor->cbVerify->click();
    SaveScreenshot(editor, "end_to_end_editor_settings");
    editor->pcMain->setCurrentWidget(editor->tsOptions);
    editor->lbOptions->setCurrentRow(0);
    editor->meDesc->setPlainText("The test tree, weekly");
    editor->btnApply->click();
    SaveScreenshot(editor, "end_to_end_editor_options");
    editor->sbSaveTask->click();
    firstSave_ = ReadWholeFile(TaskFile("tree.buj"));
    ChooseInNextFileDialog(TaskFile("tree.buj"));
    editor->LoadTaskBtn->click();
    editor->sbSaveTask->click();
    secondSave_ = ReadWholeFile(TaskFile("tree.buj"));

    OnRunEnd(backupAction_, "end_to_end_backup_done");
    editor->StartBtn->click();
    EXPECT_TRUE(WaitFor([this] { return !backupAction_.isEmpty(); }));
    backupListing_ = Listing(Dest());

    OnNextModal(QStringLiteral("VerifyDialog"), [this](QWidget* w) { UseVerifyWindow(w); });
    editor->pmMain->findChild<QAction*>(QStringLiteral("itmVerifyBackup"))->trigger();
    SaveScreenshot(editor, "end_to_end_editor_after_runs");
    editor->close();
  }

  void UseVerifyWindow(QWidget* w) {
    SaveScreenshot(w, "end_to_end_verify_window");
    AnswerPassword();
    Part<QAbstractButton>(w, "bbPassword")->click();
    OnRunEnd(verifyAction_, "end_to_end_verify_done");
    Part<QAbstractButton>(w, "bbtStart")->click();
    EXPECT_TRUE(WaitFor([this] { return !verifyAction_.isEmpty(); }));
    SaveAs(w, TaskFile("check tree.vfj"));
    Part<QAbstractButton>(w, "bbtBack")->click();
  }

  // The main window's tools page: "New" of restore and of clean-up.
  void UseToolsPage(TBuMainForm* form) {
    form->ShowToolsPage(tkRestore);
    SaveScreenshot(form, "end_to_end_tools_restore");
    OnNextModal(QStringLiteral("RestoreDialog"), [this](QWidget* w) { UseRestoreWindow(w); });
    Part<QAbstractButton>(form, "bbRestNew")->click();
    form->ShowToolsPage(tkCleanup);
    OnNextModal(QStringLiteral("CleanUpDialog"), [this](QWidget* w) { UseCleanupWindow(w); });
    Part<QAbstractButton>(form, "bbCleanNew")->click();
    SaveScreenshot(form, "end_to_end_tools_cleanup");
    Part<QAbstractButton>(form, "sbExit")->click();
  }

  void UseRestoreWindow(QWidget* w) {
    SaveScreenshot(w, "end_to_end_restore_new");
    Part<QAbstractButton>(w, "rbtSelect")->click();
    Part<QComboBox>(w, "cbDest")->setEditText(Restored());
    Part<QCheckBox>(w, "cbEmptyDirs")->setChecked(true);
    AnswerPassword();
    Part<QAbstractButton>(w, "bbPassword")->click();
    SaveScreenshot(w, "end_to_end_restore_window");
    ClickInNextModal(QStringLiteral("ConfirmFiles"), QStringLiteral("YesBtn"),
                     [](QWidget* list) { SaveScreenshot(list, "end_to_end_restore_confirm"); });
    OnRunEnd(restoreAction_, "end_to_end_restore_done");
    Part<QAbstractButton>(w, "bbtStart")->click();
    EXPECT_TRUE(WaitFor([this] { return !restoreAction_.isEmpty(); }));
    restoredListing_ = Listing(Restored());
    SaveAs(w, TaskFile("bring back.rsj"));
    Part<QAbstractButton>(w, "bbtBack")->click();
  }

  void UseCleanupWindow(QWidget* w) {
    SaveScreenshot(w, "end_to_end_cleanup_new");
    Part<QAbstractButton>(w, "rbOlder")->click();
    Part<QSpinBox>(w, "reCount")->setValue(10);
    auto* units = Part<QComboBox>(w, "cbTimeUnits");
    units->setCurrentIndex(3);  // years, as the user picks them
    emit units->activated(3);
    SaveScreenshot(w, "end_to_end_cleanup_window");
    SaveAs(w, TaskFile("tidy up.cuj"));
    Part<QAbstractButton>(w, "bbtBack")->click();
  }

  QTimer watcher_;
  QStringList messages_, backupListing_, restoredListing_;
  QByteArray firstSave_, secondSave_;
  QString backupAction_, verifyAction_, restoreAction_;
};

TEST_F(UserPathEndToEnd, WizardEditorToolsAndQuietRuns) {
  const QStringList source = Listing(Src());
  ASSERT_EQ(source.size(), 12) << source.join('\n').toStdString();

  // "-edit" on a new configuration: the wizard, then the editor on its task.
  bool busy = false, wizardDone = false;
  int code = RunWithScript({"-edit"}, [&](int64_t) {
    QWidget* modal = QApplication::activeModalWidget();
    if (busy || !modal) return false;
    if (modal->objectName() == u"SelectDialog") {  // the first start's question: default preferences
      SaveScreenshot(modal, "end_to_end_first_start");
      modal->close();
      return false;
    }
    if (auto* wizard = dynamic_cast<TWizardDialog*>(modal); wizard && !wizardDone) {
      wizardDone = busy = true;
      QTimer::singleShot(0, wizard, [&, wizard] {
        ChooseInNextFileDialog(TaskFile("tree.buj"));
        RunWizard(wizard);
        busy = false;
      });
      return false;
    }
    auto* editor = dynamic_cast<TBackupEditor*>(modal);
    if (!editor || !wizardDone) return false;
    busy = true;
    QTimer::singleShot(0, editor, [this, editor] { UseEditor(editor); });
    return true;
  });
  EXPECT_EQ(code, 0);
  TVkSettings prefs = FactorySettings();
  TBackupTask task(prefs);
  ASSERT_TRUE(task.LoadTaskFile(TaskFile("tree.buj"), true, iaNone));
  EXPECT_EQ(task.Task.Dest.Destination, Dest());
  EXPECT_EQ(task.Task.Dest.DestMode, 2);
  EXPECT_TRUE(task.Task.Processing.Compress);
  EXPECT_FALSE(task.Task.Processing.ZipCompress);
  EXPECT_TRUE(task.Task.Processing.Encrypt);
  EXPECT_TRUE(task.Task.Processing.Verify);
  EXPECT_EQ(CommaTextToList(task.Task.Info.TaskNote), QStringList{"The test tree, weekly"});
  EXPECT_FALSE(firstSave_.isEmpty());
  EXPECT_EQ(firstSave_, secondSave_);
  EXPECT_EQ(backupAction_, "Backup completed");
  EXPECT_EQ(verifyAction_, "Verification completed");
  // The backup holds every file, none of them readable as it was.
  EXPECT_FALSE(backupListing_.isEmpty());
  for (const QString& line : source)
    if (!line.endsWith('/')) {
      EXPECT_FALSE(backupListing_.contains(line)) << line.toStdString();
    }
  EXPECT_TRUE(QFileInfo::exists(TaskFile("check tree.vfj")));

  // The program with its main window: restore and clean-up tasks from the backup task.
  busy = false;
  code = RunWithScript({}, [&](int64_t) {
    if (busy) return false;
    TBuMainForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = dynamic_cast<TBuMainForm*>(w); f && f->isVisible()) form = f;
    if (!form || QApplication::activeModalWidget()) return false;
    busy = true;
    QTimer::singleShot(0, form, [this, form] { UseToolsPage(form); });
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(restoreAction_, "Restore finished");
  EXPECT_EQ(restoredListing_, source);
  EXPECT_TRUE(QFileInfo::exists(TaskFile("bring back.rsj")));
  EXPECT_TRUE(QFileInfo::exists(TaskFile("tidy up.cuj")));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();

  // Without a display, quietly: the same results.
  watcher_.stop();
  EXPECT_EQ(RunVaultkeep(home, "-verify -prompt:quiet '" + TaskFile("check tree.vfj") + "'"), 0)
      << ReadWholeFile(home.file("err")).toStdString();
  EXPECT_EQ(Listing(Dest()), backupListing_);
  fs::remove_all(Restored().toStdString());
  EXPECT_EQ(RunVaultkeep(home, "-restore -prompt:quiet '" + TaskFile("bring back.rsj") + "'"), 0)
      << ReadWholeFile(home.file("err")).toStdString();
  EXPECT_EQ(Listing(Restored()), source);
  EXPECT_EQ(RunVaultkeep(home, "-clean -prompt:quiet '" + TaskFile("tidy up.cuj") + "'"), 0)
      << ReadWholeFile(home.file("err")).toStdString();
  // The file older than ten years has left the backup, and the empty folder
  // with it, as the window's defaults say.
  QStringList kept = backupListing_;
  kept.removeIf([](const QString& line) { return line.startsWith("old notes.txt") || line == "empty folder/"; });
  EXPECT_EQ(kept.size(), backupListing_.size() - 2);
  EXPECT_EQ(Listing(Dest()), kept);
}

}  // namespace
