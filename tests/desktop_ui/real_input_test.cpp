// The windows under an X server at 1366×768, driven with real clicks and keys
// (xdotool through the server, see support/x_child.h): one click on Save or
// OK after typing keeps what was typed, and every window the main window
// opens comes up whole on the screen, after each of its pages was shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "desktop/main_state.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/prefs_dialog.h"
#include "desktop_ui/program_fixture.h"
#include "editor/ui/ftp_dialog.h"
#include "editor_ui/editor_window_parts.h"
#include "foundation/program_identity.h"
#include "engine/net/ftp_params.h"
#include "platform/posix_file.h"
#include "program/auto_task.h"
#include "program/program_ini.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/temp_dir.h"
#include "support/x_child.h"
#include "support/xvfb.h"
#include "task/task_test_files.h"
#include "widgets/history_combo.h"
#include "widgets/show_message_dlg.h"
#include "widgets/widget_test_support.h"

namespace {

// A loaded machine with sanitizers is slow; nothing waits this long when it works.
constexpr int kWaitMs = 30000;

bool WaitFor(const std::function<bool()>& done, int ms = kWaitMs) { return WaitForEvents(done, ms); }

// A real click sent through the X server, unlike the click() calls elsewhere, which go straight to
// the button.
void Click(QWidget* control) { XClickOn(control); }

// Clicks into Field, selects what it holds and types Text, as a user does.
void TypeInto(QWidget* field, const QString& text, const std::function<QString()>& shown) {
  // The assertions in here end only this function, so a caller has to ask HasFatalFailure before
  // it goes on.
  Click(field);
  // In a combo box the focus may sit in the inner line edit, so a focused descendant counts as
  // well.
  ASSERT_TRUE(WaitFor([&] { return field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()); }))
      << field->objectName().toStdString() << " took no focus";
  // Text is not typed in this case: Home goes to the first section and Up adds one, so Text has to
  // be the time one hour after the one shown, 07:00 from 06:00.
  if (qobject_cast<QDateTimeEdit*>(field)) {
    // A time picker steps its hour with the arrow key.
    ASSERT_EQ(XKeys(XDisplay(), {QStringLiteral("Home"), QStringLiteral("Up")}).toStdString(), "");
  } else {
    // Selecting everything first makes the typing replace the old content instead of adding to it.
    ASSERT_EQ(XKeys(XDisplay(), {QStringLiteral("ctrl+a")}).toStdString(), "");
    ASSERT_EQ(XType(XDisplay(), text).toStdString(), "");
  }
  // The keys arrive through the server some time after they were sent, so the text is waited for,
  // not read once.
  ASSERT_TRUE(WaitFor([&] { return shown() == text; })) << "shows " << shown().toStdString();
}

// Skips the two bytes that open the file and reads the rest as UTF-16, so 10 bytes give 4 units. A
// file missing or still too short gives an empty text, and a caller that polls simply tries again.
QString TaskText(const QString& file) {
  const QByteArray bytes = ReadWholeFile(file);
  if (bytes.size() < 2) return {};
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

// A field of the editor: how its page is reached, the field, what is typed
// and the line the saved task file then holds.
struct TEditorField {
  const char* Name;
  // Run before the field is used; it must leave the field's page in front, as the test then waits
  // for the field to be visible.
  std::function<void(TBackupEditor&)> Reach;
  std::function<QWidget*(TBackupEditor&)> Field;
  // Empty stands for the path of "other" in the row's temporary folder, which is known only once
  // the row runs.
  QString Typed;
  // Gets that temporary folder's path, for lines that contain it.
  std::function<QString(const TEditorField&, const QString& tmp)> Line;
};

// The page "Files" of the task's first source folder.
void ShowFilesPage(TBackupEditor& e) {
  e.pcMain->setCurrentWidget(e.tsDirectories);
  // The row is chosen before the page is turned, as the files page works on the current entry; the
  // assertion below stops if there is none.
  e.SelectedDirBox->setCurrentRow(0);
  e.pcSelection->setCurrentWidget(e.tsFiles);
  ASSERT_TRUE(e.CurrentEntry()) << e.SelectedDirBox->count() << " entries, row " << e.SelectedDirBox->currentRow();
}

// QAbstractSpinBox covers the time picker as well as number boxes. For another kind of widget the
// text is empty, which never equals what was typed.
QString ShownText(QWidget* field) {
  if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(field)) return combo->currentText();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) return spin->text();
  return {};
}

TEST(RealInput, OneClickOnSaveKeepsWhatWasTypedIntoEachKindOfField) {
  // Asked first, before a window is made: the body goes on only when this returns true.
  if (!RunOnXDisplay()) return;
  // The sizes show both kinds of unit: kB and MB count in thousands, so 5 kB is 5000 and 2 MB is
  // 2000000, while 20 MiB is 20 * 1024 * 1024 = 20971520.
  const TEditorField fields[] = {
      {"size limit (line edit)",
       [](TBackupEditor& e) {
         ShowFilesPage(e);
         e.rbSzSmaller->click();
       },
       [](TBackupEditor& e) -> QWidget* { return e.edMax; }, QStringLiteral("5 kB"),
       [](const TEditorField&, const QString&) { return QStringLiteral("MaxSize=5000"); }},
      {"lower size limit (line edit)",
       [](TBackupEditor& e) {
         ShowFilesPage(e);
         e.rbSzLarger->click();
       },
       [](TBackupEditor& e) -> QWidget* { return e.edMin; }, QStringLiteral("2 MB"),
       [](const TEditorField&, const QString&) { return QStringLiteral("MinSize=2000000"); }},
      {"zip archive size (editable combo box)",
       [](TBackupEditor& e) {
         e.pcMain->setCurrentWidget(e.tsSettings);
         e.rbZip->click();
       },
       [](TBackupEditor& e) -> QWidget* { return e.cbZipSize; }, QStringLiteral("20 MiB"),
       [](const TEditorField&, const QString&) { return QStringLiteral("ZipSize=20971520"); }},
      {"zip archive name (line edit)",
       [](TBackupEditor& e) {
         e.pcMain->setCurrentWidget(e.tsSettings);
         e.rbZip->click();
       },
       [](TBackupEditor& e) -> QWidget* { return e.ZipNameEdit; }, QStringLiteral("weekly"),
       [](const TEditorField&, const QString&) { return QStringLiteral("ZipName=weekly"); }},
      {"destination (history combo box)", [](TBackupEditor&) {},
       [](TBackupEditor& e) -> QWidget* { return e.BuZiel; }, QString(),
       [](const TEditorField&, const QString& tmp) { return QStringLiteral("Destination=") + tmp + "/other"; }},
      {"time of day (time picker)",
       [](TBackupEditor& e) {
         ShowFilesPage(e);
         e.cbTimeSlot->setCurrentIndex(4);
         // setCurrentIndex does not send activated, so it is sent here for the handler that
         // answers a user's choice.
         emit e.cbTimeSlot->activated(4);
       },
       [](TBackupEditor& e) -> QWidget* { return e.FromDate; }, QStringLiteral("07:00"),
       [](const TEditorField&, const QString&) { return QStringLiteral("DayTime=07:00:00"); }},
  };
  for (const TEditorField& row : fields) {
    SCOPED_TRACE(row.Name);
    // Each row gets its own editor and temporary folder, so nothing typed for one field reaches
    // the next.
    TEditorWindowParts parts;
    TAnsweringPrompter prompts;
    parts.task.Prompts = &prompts;
    parts.TakeSourceDirsAsGiven();
    for (int i = 0; i < 3; ++i) parts.tmp.write(QStringLiteral("src/f%1.txt").arg(i), QByteArray(100 * (i + 1), 'x'));
    // One source folder is enough: it becomes row 0, the one ShowFilesPage selects.
    const QString file = WriteTaskText(parts.tmp, "T.buj",
                                       "[Global]\nDestination=" + parts.tmp.file("dest") +
                                           "\nDirCount=1\n[Dir000]\nSource=" + parts.tmp.file("src") + "\n");
    parts.task.ActTaskName = file;
    TBackupEditor& editor = parts.editor;
    // Placed and sized to lie inside the 1366×768 screen, where the real clicks have to land.
    editor.move(0, 0);
    editor.resize(1300, 700);
    editor.show();
    editor.activateWindow();
    // Keys go to the active window, so nothing is typed before the editor is that window.
    ASSERT_TRUE(WaitFor([&] { return editor.isActiveWindow(); }));
    // The task as loaded is saved first: the one click below saves the typing.
    editor.sbSaveTask->click();
    // A disabled Save is the known starting point; when it is disabled again at the end, the click
    // has saved.
    ASSERT_FALSE(editor.sbSaveTask->isEnabled());
    row.Reach(editor);
    QWidget* field = row.Field(editor);
    ASSERT_TRUE(WaitFor([&] { return field->isVisible(); }))
        << "page " << editor.pcSelection->currentWidget()->objectName().toStdString() << " main "
        << editor.pcMain->currentWidget()->objectName().toStdString() << " visible to its page "
        << field->isVisibleTo(field->parentWidget()) << " parent " << field->parentWidget()->objectName().toStdString()
        << " " << field->parentWidget()->isVisible();
    const QString typed = row.Typed.isEmpty() ? parts.tmp.file("other") : row.Typed;
    TypeInto(field, typed, [field] { return ShownText(field); });
    // Leaves the whole test, not just this row, when the typing failed.
    if (HasFatalFailure()) return;
    // The only click after typing. It takes the focus from the field and must save in the same
    // stroke, so the field's text has to be taken over in time.
    Click(editor.sbSaveTask);
    const QString line = row.Line(row, parts.tmp.path());
    // The line end belongs to the search: without it "MaxSize=5000" would also be found in
    // "MaxSize=50000".
    EXPECT_TRUE(WaitFor([&] { return TaskText(file).contains(line + "\r\n"); })) << "no " << line.toStdString();
    EXPECT_TRUE(WaitFor([&] { return !editor.sbSaveTask->isEnabled(); })) << "Save still enabled";
    editor.hide();
  }
}

// The same for the fields of a dialog and its OK: the FTP connection
// settings, whose fields are history combo boxes and spin boxes.
TEST(RealInput, OneClickOnOkKeepsWhatWasTypedIntoEachKindOfField) {
  if (!RunOnXDisplay()) return;
  // No program or editor parts are set up in this test, so the application is ensured here before
  // the dialog is built.
  EnsureWidgetApplication();
  const struct {
    const char* Name;
    const char* Field;
    QString Typed;
    // Reads the value back from the parameters as text, so that a number like the port can be
    // compared with what was typed.
    std::function<QString(const TFtpParams&)> Kept;
  } fields[] = {
      {"server (history combo box)", "cbServer", QStringLiteral("ftp.example.org"), [](const TFtpParams& p) { return p.Host; }},
      {"port (spin box)", "spPort", QStringLiteral("2222"), [](const TFtpParams& p) { return QString::number(p.Port); }},
      {"user (history combo box)", "cbUsername", QStringLiteral("keeper"), [](const TFtpParams& p) { return p.Username; }},
  };
  TTempDir tmp;
  for (const auto& row : fields) {
    SCOPED_TRACE(row.Name);
    TFtpParams params;
    // Host and user start with values other than the typed ones, so a dialog that kept the old
    // ones would fail the comparison.
    params.Host = QStringLiteral("old.example.org");
    params.Username = QStringLiteral("user");
    TFtpDialog dialog;
    dialog.Init(tmp.file("vaultkeep.ini"));
    bool answered = false;
    // Must be registered before Execute, which runs the dialog and returns only after it has
    // closed.
    OnNextModal(QStringLiteral("FtpDialog"), [&](QWidget* shown) {
      auto* field = shown->findChild<QWidget*>(QLatin1String(row.Field));
      TypeInto(field, row.Typed, [field] { return ShownText(field); });
      // A failed typing still has to close the dialog, or Execute would not return.
      if (::testing::Test::HasFatalFailure()) {
        shown->close();
        return;
      }
      Click(shown->findChild<QWidget*>(QStringLiteral("OKBtn")));
      answered = true;
    });
    // Both results are needed: answered tells that the handler ran to its end, ok that the dialog
    // was accepted.
    const bool ok = dialog.Execute(params, true, 0);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(ok);
    EXPECT_EQ(row.Kept(params), row.Typed);
  }
}

// Counts the key presses of Key the application delivers.
class TKeyCount : public QObject {
 public:
  // Installed on the application, the filter sees the events of every object in its thread before
  // they are handled.
  explicit TKeyCount(int key) : key_(key) { qApp->installEventFilter(this); }
  ~TKeyCount() override { qApp->removeEventFilter(this); }
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt offers an unhandled key press to the parents in turn, and each offer passes through here.
    // Counting only the one to the focus widget makes one key press count once.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched) == QApplication::focusWidget())
      ++count_;
    // The event is only watched; returning true would keep the key from its widget.
    return false;
  }

 private:
  int key_;
  int count_ = 0;
};

// A Return pressed at once on a freshly opened editor starts no command: the
// focus starts in the page, not on "New".
TEST(RealInput, AReturnOnAFreshlyOpenedEditorStartsNothing) {
  if (!RunOnXDisplay()) return;
  TEditorWindowParts parts;
  TAnsweringPrompter prompts;
  parts.task.Prompts = &prompts;
  parts.tmp.write("src/a.txt", "a");
  parts.task.ActTaskName = WriteTaskText(parts.tmp, "T.buj",
                                         "[Global]\nDestination=" + parts.tmp.file("dest") +
                                             "\nDirCount=1\n[Dir000]\nSource=" + parts.tmp.file("src") + "\n");
  TBackupEditor& editor = parts.editor;
  editor.move(0, 0);
  editor.show();
  editor.activateWindow();
  // A focus widget is waited for too, because the next check uses it without asking for null.
  ASSERT_TRUE(WaitFor([&] { return editor.isActiveWindow() && QApplication::focusWidget(); }));
  // A focused button might take the Return as a press, so the focus must be on something else.
  ASSERT_FALSE(qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
      << QApplication::focusWidget()->objectName().toStdString();
  TKeyCount returns(Qt::Key_Return);
  ASSERT_EQ(XKeys(XDisplay(), {QStringLiteral("Return")}).toStdString(), "");
  // Shows that the key has arrived. Without this wait, an untouched task might only mean that the
  // Return was still on its way.
  ASSERT_TRUE(WaitFor([&] { return returns.Count() > 0; }));
  // Lets what the key press may have queued run before the task is looked at.
  QCoreApplication::processEvents();
  // "New" without the wizard empties the task.
  EXPECT_EQ(parts.task.SourceList.size(), 1u);
  EXPECT_FALSE(parts.task.ActTaskName.isEmpty());
  editor.hide();
}

class RealInputProgram : public TProgramFixture {};

// The main window's pages are each shown with a click, then every window its
// menu opens (each page of the preferences, the lists and texts) must lie
// whole inside the screen, the main window too; in English and in German.
TEST_F(RealInputProgram, EveryWindowOpensWholeOnTheScreenAfterEveryPageWasShown) {
  if (!RunOnXDisplay()) return;
  // With a task listed, the plain start does not run "New" and no message covers the window. Both
  // runs read the same settings file.
  const QString task = WriteTaskText(home, "listed.buj", "[Global]\nDestination=" + home.file("dest") + "\n");
  home.write("cfg/vaultkeep/" + ProgramName + ".ini", Utf16LeFile("[Config]\n[MyBackup]\nCount=1\nTask0=" + task + "\n"));
  // A default printer keeps the start from opening the preferences by itself, and with a printer
  // installed the printer page can be opened by pmiPrinter.
  printers = [] { return TPrinterList{{"Office"}, QStringLiteral("Office")}; };
  const char* const pages[] = {"sbAuto", "sbScheduler", "sbTools", "sbBackup"};
  const char* const actions[] = {"pmiView",   "pmiStart",   "pmiShutdown", "pmiCopyOptions", "pmiSecCopies",
                                 "pmiLog",    "pmiPrinter", "pmiDirectories", "pmiOther",    "pmiVersion",
                                 "pmiUtilities", "pmiDelete", "pmiDeleteLogs", "pmiLicense", "pmiErrorLog"};
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The real clicks and the judging below rest on this size, so another screen stops the test.
  ASSERT_EQ(screen.size(), QSize(1366, 768));
  QStringList captions;
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    QStringList outside, opened;
    QWidget* form = nullptr;
    // These variables carry the script from one step to the next: find the main window, click one
    // page per step, then for each action trigger it, wait for its window and close it.
    size_t page = 0, action = 0;
    bool waiting = false;
    QList<QWidget*> before;
    QPointer<QWidget> last;
    QElapsedTimer since;
    auto shownWindows = [] {
      QList<QWidget*> list;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip) list << top;
      return list;
    };
    // Measures the window with its frame, so a title bar off the screen counts too. It collects
    // the misfits instead of failing at once, and one run names them all.
    auto judge = [&](QWidget* w, const QString& name) {
      const QRect r = w->frameGeometry();
      if (!screen.contains(r))
        outside << QStringLiteral("%1 (%2): %3,%4 %5x%6").arg(name, w->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const int code = RunWithScript({QStringLiteral("-lang:") + QLatin1String(language)}, [&](int64_t) {
      if (!form) {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (dynamic_cast<TBuMainForm*>(top) && top->isVisible()) form = top;
        if (form) form->activateWindow();
        return false;
      }
      if (page < std::size(pages)) {
        auto* button = form->findChild<QAbstractButton*>(QLatin1String(pages[page++]));
        // page has already moved on, so 1 means the first button. Its caption is kept once per
        // run, to compare the two languages at the end.
        if (page == 1) captions << button->text();
        Click(button);
        return false;
      }
      if (waiting) {
        QWidget* shown = nullptr;
        // The new window is the one that is neither the main window nor in the list taken before
        // the trigger.
        for (QWidget* w : shownWindows())
          if (w != form && !before.contains(w)) shown = w;
        if (!shown) {
          if (since.elapsed() > kWaitMs) {
            // After the full wait the action is noted and the script goes on with the next one, so
            // one missing window does not hang the run. action is already one ahead, hence the -
            // 1.
            outside << QStringLiteral("%1 opened no window").arg(QLatin1String(actions[action - 1]));
            waiting = false;
          }
          return false;
        }
        judge(shown, QLatin1String(actions[action - 1]));
        opened << QLatin1String(actions[action - 1]);
        last = shown;
        shown->close();
        waiting = false;
        return false;
      }
      // last is a QPointer and turns null if the closed window is deleted, so this asks only a
      // window that still exists.
      if (last && last->isVisible()) return false;  // still closing
      if (action < std::size(actions)) {
        judge(form, QStringLiteral("main window"));
        // Taken before the trigger; afterwards the new window could no longer be told from the old
        // ones.
        before = shownWindows();
        QAction* item = form->findChild<QAction*>(QLatin1String(actions[action++]));
        EXPECT_TRUE(item);
        // Triggered from the event loop once this step has returned. A direct call would stay
        // inside the step while a modal window is open, and the step that closes the window would
        // not come.
        if (item) QTimer::singleShot(0, item, &QAction::trigger);
        waiting = true;
        since.start();
        return false;
      }
      form->close();
      return true;
    });
    EXPECT_EQ(code, 0);
    // Each action must have brought up a window; one that timed out leaves the count short.
    EXPECT_EQ(opened.size(), int(std::size(actions)));
    EXPECT_EQ(outside, QStringList()) << outside.join(u'\n').toStdString();
  }
  // The second run spoke German.
  ASSERT_EQ(captions.size(), 2);
  EXPECT_NE(captions[0], captions[1]);
}

}  // namespace
