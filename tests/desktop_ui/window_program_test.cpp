// Batch runs of the program with its windows, in process under the
// offscreen platform, driven through the progress window's buttons.
#include "desktop/ui/window_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "desktop_ui/program_fixture.h"
#include "foundation/unicode_ini_file.h"
#include "support/private_bus.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "widgets/progress_bar.h"
#include "widgets/show_memo.h"
#include "widgets/text_view.h"
#include "widgets/style_utils.h"
#include "widgets/widget_test_support.h"

namespace {

class WindowProgram : public TProgramFixture {
 protected:
  // A task that backs up Src to "dest", at most RateKb kB per second in
  // blocks of 64 KiB.
  QString Task(const QString& src, int rateKb) {
    return WriteTaskText(home, "t.buj",
                         "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                             "\nLogFile=2\nDestMode=2\nCompress=0\nBufferSize=65536\nSpeed=" + QString::number(rateKb) + "\nDirCount=1\n[Dir000]\nSource=" + src +
                             "\nBackupMode=1\n");
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }

  // The program's progress window once it is shown.
  static QWidget* ProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == u"ZeigFortschritt" && w->isVisible()) return w;
    return nullptr;
  }
  static int StepBar(QWidget* window) {
    return window->findChild<TNewProgressBar*>(QStringLiteral("EinzelBalken"))->Position();
  }
  // How far this process has read the open file Path (0 when it is not open).
  static int64_t ReadPosition(const QString& path) {
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
      if (fd.symLinkTarget() != path) continue;
      const QByteArray info = ReadWholeFile(QStringLiteral("/proc/self/fdinfo/") + fd.fileName());
      for (const QByteArray& line : info.split('\n'))
        if (line.startsWith("pos:")) return line.mid(4).trimmed().toLongLong();
    }
    return 0;
  }
  static QPushButton* Btn(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }
};

TEST_F(WindowProgram, PauseHoldsTheCopyAndCancelEndsTheRunWithTheCancelCode) {
  // About 12 s at the speed limit: long enough to pause and cancel it.
  const QString big = home.write("src/big.bin", RandomBytes(24 << 20, 7));
  home.write("src/small.txt", "small\n");
  const QString task = Task(home.file("src"), 2000);
  enum { kRunning, kPausing, kHeld, kResumed, kCancelled } state = kRunning;
  int64_t pausedAt = 0, heldFrom = 0, heldBytes = -1, resumedFrom = 0;
  bool finalPageSeen = false;
  QString finalText, finalAction, speedText;
  const int code = RunWithScript({"-force", "-wait:1", task}, [&](int64_t ms) {
    QWidget* w = ProgressWindow();
    if (!w) return false;
    switch (state) {
      case kRunning:
        // Well into the big file.
        if (!w->findChild<QLabel*>(QStringLiteral("HinweisLabel"))->text().endsWith(QStringLiteral("big.bin")) ||
            StepBar(w) < 5 || StepBar(w) > 60)
          return false;
        SaveScreenshot(w, "program_progress_page");
        speedText = w->findChild<QLabel*>(QStringLiteral("SpeedLabel"))->text();
        Btn(w, "PauseBtn")->click();
        pausedAt = ms;
        state = kPausing;
        return false;
      case kPausing:
        // A buffer under way when the pause came may still be written.
        if (ms - pausedAt < 300) return false;
        heldFrom = ReadPosition(big);
        state = kHeld;
        return false;
      case kHeld:
        // Unpaused, the copy reads about 1.4 MB in this time.
        if (ms - pausedAt < 1000) return false;
        heldBytes = ReadPosition(big) - heldFrom;
        resumedFrom = ReadPosition(big);
        Btn(w, "PauseBtn")->click();
        state = kResumed;
        return false;
      case kResumed:
        if (ReadPosition(big) - resumedFrom < (256 << 10)) return false;  // running again
        ClickInNextModal("ShowMsgDialog", "btCenter");
        Btn(w, "Button")->click();
        state = kCancelled;
        return false;
      case kCancelled:
        if (!Btn(w, "Button")->text().startsWith(QStringLiteral("Done"))) return false;
        finalPageSeen = true;
        finalText = w->findChild<QLabel*>(QStringLiteral("StatusLabel1"))->text();
        finalAction = w->findChild<QLabel*>(QStringLiteral("ActionLabel"))->text();
        SaveScreenshot(w, "program_final_page");
        return true;  // the count-down closes it
    }
    return true;
  });
  EXPECT_EQ(code, 5) << Log().toStdString();
  EXPECT_EQ(state, kCancelled);
  EXPECT_GE(heldBytes, 0);
  EXPECT_LT(heldBytes, 64 << 10) << "the copy went on while paused";
  EXPECT_TRUE(finalPageSeen);
  // The rate and the time since the run started.
  EXPECT_TRUE(speedText.endsWith(QStringLiteral("/s - 00:00:00")) || speedText.contains(QStringLiteral("/s - 00:00:0")))
      << speedText.toStdString();
  EXPECT_TRUE(finalText.startsWith(QStringLiteral("Canceled by user"))) << finalText.toStdString();
  EXPECT_EQ(finalAction, QStringLiteral("Backup canceled"));  // never "completed"
  EXPECT_TRUE(Log().contains(QStringLiteral("Canceled by user"))) << Log().toStdString();
  // No partial copy is left.
  EXPECT_FALSE(QFileInfo::exists(home.file("dest/big.bin")));
}

// What the progress page names while a file is copied, in the dark look that
// "-dark" chooses; without it the desktop's choice decides.
TEST_F(WindowProgram, ProgressPageInTheDarkLookNamesUserAndFile) {
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");  // no desktop choice
  const QString folder = "src/" + QString(60, u'f') + "/" + QString(40, u'g');
  home.write(folder + "/big.bin", RandomBytes(3 << 20, 5));
  const QString task = Task(home.file("src"), 1000);
  QString user, subject, action, item;
  QColor background;
  const int code = RunWithScript({"-force", "-dark", "-wait:1", task}, [&](int64_t) {
    QWidget* w = ProgressWindow();
    if (!w || StepBar(w) < 5) return false;
    user = w->findChild<QLabel*>(QStringLiteral("UserLabel"))->text();
    subject = w->findChild<QLabel*>(QStringLiteral("FileLabel"))->text();
    action = w->findChild<QLabel*>(QStringLiteral("ActionLabel"))->text();
    item = w->findChild<QLabel*>(QStringLiteral("HinweisLabel"))->text();
    background = w->palette().color(QPalette::Window);
    SaveScreenshot(w, "program_progress_dark");
    return true;
  });
  EXPECT_EQ(code, 0) << Log().toStdString();
  EXPECT_EQ(user, "User name: " + GetLogonUserName());
  EXPECT_EQ(subject + action, QStringLiteral("File is being copied"));
  EXPECT_TRUE(item.contains(QStringLiteral("...")) && item.endsWith(QStringLiteral("g/big.bin"))) << item.toStdString();
  EXPECT_LT(background.lightness(), 80);

  // The preference follows the desktop: dark, then light.
  home.write("small/a.txt", "a\n");
  const QString small = Task(home.file("small"), 0);
  for (const auto& [scheme, dark] : {std::pair{"1", true}, std::pair{"2", false}}) {
    SCOPED_TRACE(scheme);
    TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error().toStdString();
    ASSERT_TRUE(bus.StartFakePortal(scheme)) << bus.Error().toStdString();
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    ApplyDarkMode(false);
    EXPECT_EQ(RunWithScript({"-force", "-prompt:quiet", small}, [](int64_t) { return true; }), 0);
    EXPECT_EQ(ActiveStyleName() == QString::fromLatin1(kDarkStyleName), dark) << ActiveStyleName().toStdString();
  }
}

TEST_F(WindowProgram, AFinishedRunCountsDownItsFinalPage) {
  home.write("src/a.txt", "hello\n");
  home.write("src/sub/b.txt", QByteArray(5000, 'b'));
  const QString task = Task(home.file("src"), 0);
  bool shown = false;
  QString doneText, action;
  int total = -1;
  const int code = RunWithScript({"-force", "-wait:2", task}, [&](int64_t) {
    QWidget* w = ProgressWindow();
    if (!w) return false;
    shown = true;
    const QString text = Btn(w, "Button")->text();
    if (!text.startsWith(QStringLiteral("Done"))) return false;
    doneText = text;
    action = w->findChild<QLabel*>(QStringLiteral("ActionLabel"))->text();
    total = w->findChild<TNewProgressBar*>(QStringLiteral("GesamtBalken"))->Position();
    return true;
  });
  EXPECT_EQ(code, 0) << Log().toStdString();
  EXPECT_TRUE(shown);
  EXPECT_EQ(doneText, QStringLiteral("Done (2 s)"));
  EXPECT_EQ(action, QStringLiteral("Backup completed"));
  EXPECT_EQ(total, 100);
  EXPECT_EQ(ReadWholeFile(home.file("dest/a.txt")), QByteArray("hello\n"));
  EXPECT_EQ(ProgressWindow(), nullptr);  // closed by the count-down
}

TEST_F(WindowProgram, QuietRunsShowNoWindow) {
  home.write("src/a.txt", "hello\n");
  const QString task = Task(home.file("src"), 0);
  bool shown = false;
  const int code = RunWithScript({"-force", "-prompt:quiet", task}, [&](int64_t) {
    shown = shown || ProgressWindow() != nullptr;
    return false;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(ReadWholeFile(home.file("dest/a.txt")), QByteArray("hello\n"));
}

// Windowed batch runs end by themselves: the final page and the "task not
// found" window wait the preference's time, a signal ends them at once.
TEST_F(WindowProgram, WindowsWaitThePreferencesTimeAndASignalEndsThem) {
  home.write("src/a.txt", "hello\n");
  home.write("cfg/vaultkeep/" + ProgramName + ".ini", "[Config]\nWaitTime=1\n");
  const QString task = Task(home.file("src"), 0);
  QString doneText;
  int code = RunWithScript({"-force", task}, [&](int64_t) {
    QWidget* w = ProgressWindow();
    if (!w || !Btn(w, "Button")->text().startsWith(QStringLiteral("Done"))) return false;
    doneText = Btn(w, "Button")->text();
    return true;
  });
  EXPECT_EQ(code, 0) << Log().toStdString();
  EXPECT_EQ(doneText, QStringLiteral("Done (1 s)"));
  // The window's place goes back into the program INI, beside the preferences.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(home.file("cfg/vaultkeep/" + ProgramName + ".ini"));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("StatusWindow"), QStringLiteral("Top")));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("WaitTime"), 0), 1);

  // Nobody clicks: the message closes after the preference's second.
  QString message;
  code = RunWithScript({"-force", home.file("missing.buj")}, [&](int64_t ms) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (message.isEmpty()) message = modal->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
      // A window still open long after its time fails the test, not the suite.
      if (ms > 60000) modal->close();
    }
    return false;
  });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(message.contains(home.file("missing.buj"))) << message.toStdString();

  // A page that waits for the user ends on SIGTERM, with the cancel code.
  bool signalled = false;
  code = RunWithScript({"-force", "-prompt:wait", task}, [&](int64_t) {
    QWidget* w = ProgressWindow();
    if (!w || !Btn(w, "Button")->text().startsWith(QStringLiteral("Done"))) return false;
    signalled = true;
    ::raise(SIGTERM);
    return true;
  });
  EXPECT_TRUE(signalled);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(ProgressWindow(), nullptr);
}

// The final page's "Log" shows the run's log in the log viewer; without the
// main window the program waits until the viewer is closed.
TEST_F(WindowProgram, TheFinalPagesLogButtonShowsTheRunsLog) {
  home.write("src/a.txt", "hello\n");
  const QString task = Task(home.file("src"), 0);
  bool clicked = false;
  QString title;
  const int code = RunWithScript({"-force", "-prompt:wait", task}, [&](int64_t) {
    if (!clicked) {
      QWidget* w = ProgressWindow();
      if (!w || !Btn(w, "Button")->text().startsWith(QStringLiteral("Done"))) return false;
      clicked = true;
      Btn(w, "ViewLog")->click();
      return false;
    }
    if (!ShownTextViewer()) return false;
    title = ShownTextViewer()->windowTitle();
    ShownTextViewer()->close();
    return true;
  });
  EXPECT_EQ(code, 0) << Log().toStdString();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(title, "Vaultkeep - Show log file [" + home.file("run.log") + "]");
}

// A new encryption password is typed twice, in the editor's encryption password
// window, and must be long enough.
TEST_F(WindowProgram, TheEncryptionPasswordIsConfirmedAndLongEnough) {
  home.write("src/a.txt", "hello\n");
  home.write("cfg/vaultkeep/" + ProgramName + ".ini", "[Config]\nMinPwdLength=7\n");
  const QString task =
      WriteTaskText(home, "t.buj",
                    "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                        "\nLogFile=2\nDestMode=2\nCompress=0\nEncrypt=1\nDirCount=1\n[Dir000]\nSource=" +
                        home.file("src") + "\nBackupMode=1\n");
  QStringList errors, prompts;
  auto typeBoth = [](QWidget* window, const QString& first, const QString& second) {
    window->findChild<QLineEdit*>(QStringLiteral("edPwd"))->setText(first);
    window->findChild<QLineEdit*>(QStringLiteral("edRepPwd"))->setText(second);
  };
  auto expectError = [&errors] {
    OnNextModal(QStringLiteral("ShowMsgDialog"), [&errors](QWidget* error) {
      errors << error->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
      error->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
    });
  };
  OnNextModal(QStringLiteral("CryptPwdDialog"), [&](QWidget* window) {
    prompts << window->findChild<QLabel*>(QStringLiteral("laPrompt"))->text();
    SaveScreenshot(window, "program_new_password");
    typeBoth(window, "abc", "abc");
    expectError();
    window->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();  // too short: stays open
    EXPECT_TRUE(window->isVisible());
    typeBoth(window, "long enough 1", "long enough 2");
    expectError();
    window->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();  // mismatch: stays open
    EXPECT_TRUE(window->isVisible());
    window->findChild<QAbstractButton*>(QStringLiteral("CancelBtn"))->click();
  });
  EXPECT_EQ(RunVaultkeepWithWindows({"-force", "-wait:1", task}), 4) << Log().toStdString();
  EXPECT_EQ(errors, QStringList({"Minimum length of password is 7 characters", "Passwords do not match!"}));
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_TRUE(prompts[0].endsWith(QStringLiteral("uses file encryption!"))) << prompts[0].toStdString();
  EXPECT_TRUE(Log().contains(QStringLiteral("  *** Canceled by user"))) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("dest/a.txt.enc")));

  // The same password twice encrypts the run.
  OnNextModal(QStringLiteral("CryptPwdDialog"), [&](QWidget* window) {
    typeBoth(window, "long enough 1", "long enough 1");
    window->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
  });
  EXPECT_EQ(RunVaultkeepWithWindows({"-force", "-wait:1", task}), 0) << Log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt.enc"))) << Log().toStdString();
}

// Every widget shown while it lives.
class TShowSpy : public QObject {
 public:
  TShowSpy() { qApp->installEventFilter(this); }
  ~TShowSpy() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
      shown << watched->objectName();
    return false;
  }
  QStringList shown;
};

TEST_F(WindowProgram, AQuietRunPrintsItsLogWhenTheTaskAsksWithThePrinterSettingsOfTheIni) {
  home.write("src/a.txt", "hello\n");
  home.write("vk.ini", "[Printer]\r\nOrientation=1\r\nFontSize=12\r\n");
  const struct {
    const char* name;
    int logMode;
    bool printed;
  } rows[] = {{"print asked", 0x42, true}, {"not asked", 0x02, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString task = WriteTaskText(home, "t.buj",
                                       "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                           "\nLogFile=" + QString::number(row.logMode) +
                                           "\nDestMode=2\nDirCount=1\n[Dir000]\nSource=" + home.file("src") +
                                           "\nBackupMode=1\n");
    const QString pdf = home.file(QStringLiteral("log-%1.pdf").arg(row.logMode));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    TShowSpy spy;
    const int code = RunVaultkeepWithWindows({"-force", "-prompt:quiet", "-ini:" + home.file("vk.ini"), task}, &printer);
    EXPECT_EQ(code, 0) << Log().toStdString();
    EXPECT_EQ(spy.shown, QStringList());
    ASSERT_EQ(QFileInfo::exists(pdf), row.printed);
    if (!row.printed) continue;
    QByteArray info, text;
    ASSERT_EQ(RunShell("pdfinfo '" + pdf + "'", &info), 0) << "pdfinfo (Debian package poppler-utils) is needed";
    // Landscape, as the INI says.
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression("Page size: +842 x 595 pts"))) << info.toStdString();
    ASSERT_EQ(RunShell("pdftotext -layout '" + pdf + "' -", &text), 0);
    EXPECT_TRUE(text.contains("Page: 1")) << text.toStdString();
    // Every line of the run's log, as the log file has it.
    const QString printed = QString::fromUtf8(text).simplified();
    const QStringList lines = Log().remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 10);
    for (const QString& line : lines)
      EXPECT_TRUE(printed.contains(line.simplified())) << line.toStdString() << "\n" << text.toStdString();
  }
}

// "-showlog LOG": the log of that name in the log folder shows in the
// viewer, and the program stays with it until a signal ends it.
TEST_F(WindowProgram, ShowLogShowsTheLogOfTheLogFolderUntilASignal) {
  const QString log = home.write("cfg/vaultkeep/old.log", "Vaultkeep - an earlier run\n");
  home.write("cfg/vaultkeep/" + ProgramName + ".ini", "[Config]\n");  // not a first start: nothing asks first
  QString title, text;
  const int code = RunWithScript({"-showlog", "old"}, [&](int64_t) {
    if (!ShownTextViewer()) return false;
    title = ShownTextViewer()->windowTitle();
    text = ShownTextViewer()->Memo()->Lines().Text();
    ::raise(SIGTERM);
    return true;
  });
  EXPECT_TRUE(code == 0 || code == 5) << code;
  EXPECT_EQ(title, "Vaultkeep - Show log file [" + log + "]");
  EXPECT_TRUE(text.contains("an earlier run")) << text.toStdString();
}

}  // namespace
