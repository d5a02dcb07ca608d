#include "widgets/progress_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "engine/core/run_control.h"
#include "foundation/translation.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"
#include "widgets/progress_bar.h"
#include "widgets/style_utils.h"

namespace {

// Notes every request in the order it reaches the run.
struct TRecordingControl : RunControl {
  void PauseCopy(bool paused) override { Calls << (paused ? "pause" : "resume"); }
  void CancelCopy(bool all) override { Calls << (all ? "cancel all" : "cancel"); }
  void CancelExternalProgram() override { Calls << "cancel program"; }
  QStringList Calls;
};

const TProgressOptions kBackupOptions =
    ProgressOption(poBackup) | ProgressOption(poPause) | ProgressOption(poMinimize);

class ProgressWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    window = std::make_unique<TZeigFortschritt>(prefs);
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::processEvents();
  }

  void Open(TProgressOptions options = kBackupOptions, int selectedAction = 0, int wait = 0) {
    window->ShowProgress(&control, "Backup task: docs.buj", "Destination", "/media/backup/docs", options,
                         selectedAction, wait, false);
  }
  template <typename T>
  T* Child(const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QLabel* Label(const char* name) { return Child<QLabel>(name); }
  QPushButton* Btn(const char* name) { return Child<QPushButton>(name); }
  int Bar(const char* name) { return Child<TNewProgressBar>(name)->Position(); }
  // Runs Act on the status page once its event loop runs.
  void OnStatusPage(std::function<void()> act) { QTimer::singleShot(0, window.get(), std::move(act)); }

  TRecordingControl control;
  TVkSettings prefs = FactorySettings();
  std::unique_ptr<TZeigFortschritt> window;
};

TEST(ProgressTexts, ElapsedTimeAndActionResults) {
  EXPECT_EQ(ElapsedTimeText(((27 * 60 + 5) * 60 + 9) * 1000LL + 400), QStringLiteral("27:05:09"));
  EXPECT_EQ(ElapsedTimeText(59999), QStringLiteral("00:00:59"));
  EXPECT_EQ(ElapsedTimeText(-5), QStringLiteral("00:00:00"));
  const int results[] = {1, 9, 10, 11, 12, 1, 1};
  for (int item = 0; item < 7; ++item) EXPECT_EQ(ActionToStatusResult(item), results[item]) << item;
}

// Each button's request is posted: nothing reaches the run inside the click,
// everything at the run's next pump.
TEST_F(ProgressWindow, PauseAndMinimizePostTheirRequests) {
  Open();
  QTest::mouseClick(Btn("PauseBtn"), Qt::LeftButton);
  EXPECT_TRUE(control.Calls.isEmpty());
  EXPECT_TRUE(window->Paused());
  EXPECT_FALSE(Btn("Button")->isEnabled());  // no cancel while paused
  QCoreApplication::processEvents();
  EXPECT_EQ(control.Calls, QStringList{"pause"});
  EXPECT_EQ(Btn("PauseBtn")->toolTip(), QStringLiteral("Continue"));

  QTest::mouseClick(Btn("PauseBtn"), Qt::LeftButton);
  EXPECT_EQ(control.Calls, QStringList{"pause"});
  QCoreApplication::processEvents();
  EXPECT_EQ(control.Calls, (QStringList{"pause", "resume"}));
  EXPECT_TRUE(Btn("Button")->isEnabled());

  QTest::mouseClick(Btn("MinimizeBtn"), Qt::LeftButton);
  EXPECT_TRUE(window->Minimized);
  EXPECT_FALSE(window->isMinimized());
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isMinimized());
  EXPECT_EQ(control.Calls.size(), 2);  // minimizing is the window's own affair
}

TEST_F(ProgressWindow, CancelPausesWhileItAsksThenCancelsOrResumes) {
  struct {
    const char* name;
    TProgressOptions extra;
    const char* dialog;
    const char* answer;
    QStringList calls;
    bool stopped;
  } cases[] = {
      {"confirmed", 0, "ShowMsgDialog", "btCenter", {"pause", "cancel"}, true},
      {"declined", 0, "ShowMsgDialog", "btClose", {"pause", "resume"}, false},
      {"automatic_only_this", ProgressOption(poAutoTask), "SelectDialog", "Button0", {"pause", "cancel"}, true},
      {"automatic_all", ProgressOption(poAutoTask), "SelectDialog", "Button1", {"pause", "cancel all"}, true},
      {"automatic_continue", ProgressOption(poAutoTask), "SelectDialog", "Button2", {"pause", "resume"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control.Calls.clear();
    Open(kBackupOptions | c.extra);
    QStringList whileAsked;
    ClickInNextModal(c.dialog, c.answer, [&](QWidget* box) {
      whileAsked = control.Calls;
      if (c.extra) SaveScreenshot(box, QStringLiteral("progress_cancel_question_automatic"));
    });
    QTest::mouseClick(Btn("Button"), Qt::LeftButton);
    // The worker is held while the question is open; the answer comes later.
    EXPECT_EQ(whileAsked, QStringList{"pause"});
    EXPECT_EQ(control.Calls, QStringList{"pause"});
    EXPECT_EQ(window->Stopped(), c.stopped);
    QCoreApplication::processEvents();
    EXPECT_EQ(control.Calls, c.calls);
    window->Terminate();
  }
}

TEST_F(ProgressWindow, LocksAndIdleBackupsKeepTheButtonsFromTheRun) {
  Open();
  window->SetLockStatus(1);  // a password box is open
  QTest::mouseClick(Btn("Button"), Qt::LeftButton);
  QTest::mouseClick(Btn("PauseBtn"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(control.Calls.isEmpty());
  EXPECT_FALSE(window->Paused());

  window->SetLockStatus(2);  // an external program runs: Cancel stops it
  QTest::mouseClick(Btn("Button"), Qt::LeftButton);
  QTest::mouseClick(Btn("PauseBtn"), Qt::LeftButton);
  EXPECT_TRUE(control.Calls.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(control.Calls, QStringList{"cancel program"});

  window->SetLockStatus(0);
  window->IdleBackup = true;
  QTest::mouseClick(Btn("Button"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(control.Calls, QStringList{"cancel program"});
  window->IdleBackup = false;

  // A request still queued when its page ends never reaches the run.
  QTest::mouseClick(Btn("PauseBtn"), Qt::LeftButton);
  window->Terminate();
  QCoreApplication::processEvents();
  EXPECT_EQ(control.Calls, QStringList{"cancel program"});
}

TEST_F(ProgressWindow, PaintsTheStoredValues) {
  prefs.LogSettings.DecimalSizes = true;  // the units of the handed preferences
  Open();
  window->SetSourceType(ssFile);
  window->SetAction(acCopy);
  window->SetAction(acAddVerify);
  window->SetPrompt("/home/user/documents/report.odt");
  window->SetStepSize(2500000);
  window->SetStepProgress(150);
  window->SetTotalProgress(40);
  window->SetTempTotalProgress(5);
  window->SetTotalText("120 MB");
  window->SetSpeed(1500000);
  window->SetElapsedMs(65000);
  window->WriteStatus(1, "Deleted: 3 files");
  window->WriteStatus(2, "Copied: 12 files");
  // Nothing is painted before the timer or a repaint.
  EXPECT_TRUE(Label("FileLabel")->text().isEmpty());
  window->UpdateView();
  EXPECT_EQ(Label("FileLabel")->text(), QStringLiteral("File "));
  EXPECT_EQ(Label("ActionLabel")->text(), QStringLiteral("is being copied and verified"));
  EXPECT_EQ(Bar("EinzelBalken"), 100);
  EXPECT_EQ(Label("FilePercentLabel")->text(), QStringLiteral("100% of 2.50 MB"));
  EXPECT_EQ(Bar("GesamtBalken"), 45);
  EXPECT_EQ(Label("TotalPercentLabel")->text(), QStringLiteral("45% of 120 MB"));
  EXPECT_EQ(Label("SpeedLabel")->text(), QStringLiteral("1.50 MB/s - 00:01:05"));
  EXPECT_EQ(Label("StatusLabel1")->text(), QStringLiteral("Deleted: 3 files"));
  EXPECT_EQ(Label("StatusLabel2")->text(), QStringLiteral("Copied: 12 files"));
  EXPECT_EQ(Label("laDesc")->text(), QStringLiteral("Destination:"));
  EXPECT_EQ(Label("ZielLabel")->text(), QStringLiteral("/media/backup/docs"));
  window->SetStepProgress(37);
  window->UpdateView();
  SaveScreenshot(window.get(), "progress_page");

  // The total stays below 100 until the final page; adding may pass it.
  window->SetTotalProgress(100);
  window->UpdateView();
  EXPECT_EQ(Bar("GesamtBalken"), 99);
  window->AddTotalProgress(3);
  window->UpdateView();
  EXPECT_EQ(Bar("GesamtBalken"), 102);

  // A zip check counts files, grouped from 10,000 on.
  window->SetAction(acZipVerify);
  window->SetStepSize(12000);
  window->SetStepProgress(50);
  window->UpdateView();
  EXPECT_EQ(Label("FilePercentLabel")->text(), QStringLiteral("50% of 12,000 files"));
}

TEST_F(ProgressWindow, StatusLinesOfASwappedPageAndLongItems) {
  window->ShowProgress(&control, "Task", "Destination", QString(), kBackupOptions, 0, 0, true);
  window->WriteStatus(1, "copied");   // line 1 is still free
  window->WriteStatus(2, "deleted");  // the first line of a swapped page
  window->WriteStatus(1, "copied more");
  window->UpdateView();
  EXPECT_EQ(Label("StatusLabel1")->text(), QStringLiteral("deleted"));
  EXPECT_EQ(Label("StatusLabel2")->text(), QStringLiteral("copied more"));

  window->resize(300, window->height());
  const QString item = QString(300, u'x');
  window->SetPrompt(item);
  window->UpdateView();
  EXPECT_TRUE(Label("HinweisLabel")->text().startsWith(QStringLiteral("..."))) << Label("HinweisLabel")->text().toStdString();
  EXPECT_LT(Label("HinweisLabel")->text().size(), 100);
  EXPECT_EQ(Label("HinweisLabel")->toolTip(), item);
  // A long path gives up the middle of its folders and keeps its name whole,
  // also beside the percentage of a copy.
  const QString path = "/home/user/" + QString(40, u'd') + "/" + QString(30, u'e') + "/file.bin";
  window->SetPrompt(path);
  window->SetAction(acCopy);
  window->SetStepSize(12345678);
  window->SetStepProgress(40);
  window->UpdateView();
  QLabel* line = Label("HinweisLabel");
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("/home/")) && line->text().contains(QStringLiteral("...")) &&
              line->text().endsWith(QStringLiteral("e/file.bin")))
      << line->text().toStdString();
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
  EXPECT_EQ(line->toolTip(), path);
}

TEST_F(ProgressWindow, StatusPageResults) {
  struct {
    const char* name;
    TResultStatus mode;
    int wait;
    const char* click;  // "" = let the count-down close the page
    bool repeat;
    int result;
    bool countDown, logShown, repeatShown;
  } cases[] = {
      {"cancel_log", psCancel, 0, "ViewLog", false, 263, false, true, true},
      {"ok_counts_down", psOK, 10, "", false, 1, true, false, false},
      {"error_held_by_bit", psError, 0x1000 + 10, "Button", false, 1, false, true, true},
      {"warning_counts_down", psWarning, 0x1000 + 10, "", false, 1, true, false, false},
      {"error_negative_shown", psError, -2, "Button", false, 1, false, true, true},
      {"repeat_and_log", psError, 0, "ViewLog", true, 269, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    window->CountDownIntervalMs = 5;
    window->SetTotalProgress(40);
    window->UpdateView();
    QStringList texts;
    auto* tmWait = Child<QTimer>("tmWait");
    auto conn = QObject::connect(tmWait, &QTimer::timeout, [&] { texts << Btn("Button")->text(); });
    bool shown = false, logShown = false, repeatShown = false;
    OnStatusPage([&] {
      shown = window->isVisible();
      texts << Btn("Button")->text();
      logShown = Btn("ViewLog")->isVisible();
      repeatShown = Child<QCheckBox>("cbRepeat")->isVisible();
      if (c.repeat) Child<QCheckBox>("cbRepeat")->setChecked(true);
      if (*c.click) Btn(c.click)->click();
    });
    const int result = window->ShowStatus(c.mode, "Backup completed", "12 files copied", " ", 0x503000, c.wait);
    QObject::disconnect(conn);
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(logShown, c.logShown);
    EXPECT_EQ(repeatShown, c.repeatShown);
    EXPECT_FALSE(window->isVisible());
    if (c.countDown) {
      QStringList expected;
      for (int s = 10; s >= 0; --s) expected << QStringLiteral("Done (%1 s)").arg(s);
      EXPECT_EQ(texts, expected);
    } else {
      EXPECT_EQ(texts, QStringList{"Done"});
    }
  }
}

TEST_F(ProgressWindow, StatusPageKeepsACancelledTotalAndSkipsQuietPages) {
  // Texts are shown while the page is: not before it opens, nor on a quiet one.
  EXPECT_FALSE(window->ShowsTexts());
  Open();
  EXPECT_TRUE(window->ShowsTexts());
  window->SetTotalProgress(40);
  int total = -1;
  OnStatusPage([&] {
    total = Bar("GesamtBalken");
    Btn("Button")->click();
  });
  EXPECT_EQ(window->ShowStatus(psCancel, "Backup completed", "Canceled by user", " ", 0xFF, 0), 7);
  EXPECT_EQ(total, 40);

  // Wait -1 shows nothing and returns at once; so does an OK page with -2.
  for (auto [mode, wait] : {std::pair{psError, -1}, std::pair{psOK, -2}}) {
    Open(kBackupOptions, 0, wait);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ShowsTexts());
    EXPECT_EQ(window->ShowStatus(mode, "Backup completed", "x", " ", 0xFF, wait), 1);
    EXPECT_FALSE(window->isVisible());
  }
  // Once the page is over, its buttons reach no run.
  EXPECT_TRUE(control.Calls.isEmpty());
}

TEST_F(ProgressWindow, AnActionChosenDuringTheRunCountsDownAndIsTheResult) {
  prefs.ViewSettings.AutoWaitTime = 3;
  Open(kBackupOptions | ProgressOption(poAction), 0, 0);
  window->CountDownIntervalMs = 5;
  Child<QRadioButton>("rgAction1")->click();  // Shutdown
  QStringList texts;
  OnStatusPage([&] { texts << Btn("Button")->text(); });
  EXPECT_EQ(window->ShowStatus(psOK, "Backup completed", "done", " ", 0x503000, 0), 9);
  EXPECT_EQ(texts, QStringList{"Done (3 s)"});

  // Preset by the caller, the action does not start a count-down.
  Open(kBackupOptions | ProgressOption(poAction), 2, 0);
  EXPECT_TRUE(Child<QRadioButton>("rgAction2")->isChecked());
  texts.clear();
  OnStatusPage([&] {
    texts << Btn("Button")->text();
    Btn("Button")->click();
  });
  EXPECT_EQ(window->ShowStatus(psOK, "Backup completed", "done", " ", 0x503000, 0), 10);
  EXPECT_EQ(texts, QStringList{"Done"});
}

TEST_F(ProgressWindow, FinalPageInLightAndDarkStyle) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(dark ? QString::fromLatin1(kDarkStyleName) : StartStyleName);
    ASSERT_TRUE(ApplyDarkMode(dark));
    Open(kBackupOptions | ProgressOption(poAction));
    window->WriteVersion("Vaultkeep - 64-bit (Version 0.1.0)", "User name: tester");
    window->SetTotalText("1.20 MB");
    QColor status;
    OnStatusPage([&] {
      status = Label("StatusLabel1")->palette().color(QPalette::WindowText);
      SaveScreenshot(window.get(), dark ? "progress_final_dark" : "progress_final_light");
      Btn("ViewLog")->click();
    });
    EXPECT_EQ(window->ShowStatus(psWarning, "Backup completed", "2 warnings during backup - 12 files copied",
                                 "Warning: There were errors during synchronization!", 0x503000, 0),
              1 + 256);
    // The dark blue of the page stays readable on the dark background.
    EXPECT_EQ(status.lightness() > 128, dark);
  }
  SetDarkStyleName(StartStyleName);
  ApplyDarkMode(false);
}

// The final page's status lines are whole, in German with a few files and
// in English with tens of thousands: the window grows for them while the
// page shows, and has its own width again after.
TEST_F(ProgressWindow, FinalStatusLinesAreWhole) {
  const struct {
    const char* name;
    const char* language;
    int64_t copied, files, bytes;
    const char* before;  // put before the counters
    TResultStatus mode;
  } cases[] = {
      {"final_status_de_4_files", "de", 4, 4, 1300, "", psOK},
      {"final_status_en_24003_files", "en", 24002, 24003, int64_t(3) << 30, "1 error during backup (1.21 GiB) - ", psError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseLanguage(QString::fromLatin1(c.language));
    Open(kBackupOptions | ProgressOption(poAction));
    window->SetTotalProgress(100);
    const int own = window->width();
    const QString status =
        QString::fromLatin1(c.before) + CopiedFilesText(c.copied, c.files, c.bytes, c.bytes, prefs.LogSettings);
    int shownWidth = 0, labelRight = 0, labelWidth = 0, textWidth = 0;
    OnStatusPage([&] {
      QLabel* line = Label("StatusLabel1");
      shownWidth = window->width();
      labelRight = line->x() + line->width();
      labelWidth = line->width();
      textWidth = line->fontMetrics().horizontalAdvance(line->text());
      SaveScreenshot(window.get(), c.name);
      Btn("Button")->click();
    });
    window->ShowStatus(c.mode, "Backup completed", status, " ", 0x503000, 0);
    UseLanguage(QString());
    EXPECT_GE(labelWidth, textWidth) << status.toStdString();
    EXPECT_LE(labelRight, shownWidth);
    EXPECT_EQ(window->width(), own);
  }
}

TEST_F(ProgressWindow, PositionAndWidthAreKeptInTheSettings) {
  TTempDir dir;
  const QString ini = dir.file("vk.ini");
  window->LoadFromIni(ini);
  Open();
  window->resize(700, window->height());
  window->move(120, 90);
  window->Terminate();  // the first instance saves
  TZeigFortschritt other(prefs);
  other.LoadFromIni(ini);
  EXPECT_EQ(other.width(), 700);
  other.ResetSize();
  EXPECT_EQ(other.width(), 571);
}

}  // namespace
