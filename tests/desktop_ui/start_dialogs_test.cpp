// The start, immediate-start, information, update and date dialogs, driven
// offscreen by their controls' object names.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "desktop/dialog_rules.h"
#include "desktop/ui/small_dialogs.h"
#include "desktop/ui/start_dialogs.h"
#include "engine/net/ftp_connection.h"
#include "foundation/date_time.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_values.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// A missing control is reported by its name and null still comes back, because an ASSERT cannot be
// used in a function that returns a value.
template <typename T>
T* Child(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The result follows the order of the names below, so expected lists must keep it too: imgMode
// comes before imgMail. isVisibleTo asks whether the icon would show whenever w does, so the state
// of the window itself does not matter.
QStringList VisibleIcons(QWidget* w) {
  QStringList icons;
  for (const char* name : {"imgMode", "imgSched", "imgAuto", "imgExt", "imgMail", "imgSec"}) {
    auto* icon = Child<QLabel>(w, name);
    if (icon && icon->isVisibleTo(w)) icons << QString::fromLatin1(name) + u'=' + icon->property("vkImage").toString();
  }
  return icons;
}

// Closes a dialog that stays open longer than any loaded machine needs, so
// that a fault fails the test instead of hanging it.
void CloseLater(const QString& objectName, TModalResult result) {
  // The timer is not cancelled when the dialog closes earlier. It therefore looks at the active
  // modal dialog only when it fires, and leaves one with another name alone. The caller passes a
  // result the test does not expect, so that a forced close shows up as a failure.
  QTimer::singleShot(120000, qApp, [objectName, result] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      if (d->objectName() == objectName) d->done(result);
  });
}

class StartDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
  TTempDir dir_;
};

TEST_F(StartDialog, ShowsTheTaskFilesIconsDestinationAndComment) {
  // Each row gives the lines of [Global], the button to click and what the dialog must show.
  // Without a ZipName the archive gets the default name with %date% left unexpanded, and "arch."
  // becomes "arch.zip" with a single dot. In the Note the # signs quote an item, so the comma in
  // "Hello, world" does not split it and two lines result. An empty comment means that the memo is
  // hidden.
  const struct {
    const char* name;
    const char* global;
    const char* button;
    TModalResult result;
    QStringList icons;
    const char* dest;  // after the destination folder
    QStringList comment;
  } cases[] = {
      {"compress", "DestMode=2\nCompress=1\nEncrypt=0", "btnStart", mrOk, {"imgMode=task-compress"}, "", {}},
      {"encrypt", "DestMode=2\nCompress=0\nEncrypt=1\nSendMail=1", "btnEdit", mrYes,
       {"imgMode=task-encrypt", "imgMail=task-mail"}, "", {}},
      {"zip", "DestMode=4\nBakFiles=1", "btnMain", mrNo, {"imgSec=task-security"}, "/VK-Zip-%date%.zip", {}},
      {"zipnamed", "DestMode=5\nZipName=arch.\nPreWait=8192", "btnCancel", mrCancel, {"imgExt=task-exec"},
       "/arch.zip", {}},
      {"comment", "DestMode=2\nNote=#Hello, world#,second", "btnStart", mrOk, {}, "", {"Hello, world", "second"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = dir_.file("dest");
    const QString task =
        dir_.write(QString("%1.buj").arg(c.name), QString("[Global]\nDestination=%1\n%2\n").arg(dest, c.global).toUtf8());
    // The checks sit in the handler and would be skipped silently if the dialog never opened. The
    // result alone does not prove that it did, since mrCancel is also what a missing task file
    // returns.
    bool seen = false;
    ClickInNextModal("StartDialog", c.button, [&](QWidget* w) {
      seen = true;
      EXPECT_EQ(w->windowTitle(), "Vaultkeep 6.4");
      EXPECT_EQ(VisibleIcons(w), c.icons);
      EXPECT_EQ(Child<QLineEdit>(w, "edDest")->text(), dest + c.dest);
      auto* memo = Child<QPlainTextEdit>(w, "mmComment");
      EXPECT_EQ(memo->isVisibleTo(w), !c.comment.isEmpty());
      if (!c.comment.isEmpty()) {
        EXPECT_EQ(memo->toPlainText().split('\n'), c.comment);
        // Every line shows without scrolling.
        EXPECT_GE(memo->viewport()->height(), 2 * memo->fontMetrics().lineSpacing());
        SaveScreenshot(w, "start_dialog");
      }
      EXPECT_TRUE(Child<QLabel>(w, "lbMethod")->text().startsWith("Method: "));
    });
    EXPECT_EQ(ShowStartDialog("Vaultkeep 6.4", task, {}), c.result);
    EXPECT_TRUE(seen);
  }
}

TEST_F(StartDialog, AnFtpZipTaskJoinsTheServerAndTheArchiveWithASlash) {
  const QString task = dir_.write("ftp.buj", "[Global]\nFtpBackup=1\nDestMode=4\nZipName=z\n"
                                              "[Ftp]\nHost=ftp.example.org\nDirectory=/up\n");
  QString shown;
  ClickInNextModal("StartDialog", "btnCancel",
                   [&](QWidget* w) { shown = Child<QLineEdit>(w, "edDest")->text(); });
  EXPECT_EQ(ShowStartDialog("Vaultkeep", task, {}), mrCancel);
  // The expected text takes the server part from GetTaskFtpUrl, so this line tests only the
  // joining: "/up" has no slash at its end, one is added, and "z" becomes "z.zip". The next line
  // makes sure that the host is really in it.
  EXPECT_EQ(shown, GetTaskFtpUrl(TUnicodeIniFile::CreateForRead(task)) + "/z.zip");
  EXPECT_TRUE(shown.contains("ftp.example.org"));
}

TEST_F(StartDialog, TheAutomaticIconShowsTheSlotsSchedule) {
  const QString task = dir_.write("auto.buj", "[Global]\nDestination=/d\n");
  QString hint, image;
  ClickInNextModal("StartDialog", "btnCancel", [&](QWidget* w) {
    auto* icon = Child<QLabel>(w, "imgAuto");
    image = icon->isVisibleTo(w) ? icon->property("vkImage").toString() : QString();
    hint = icon->toolTip();
  });
  // The callback receives the full path of the task file and answers through its reference
  // parameters. With active false the icon is the unscheduled one, while the schedule text still
  // reaches the tooltip.
  ShowStartDialog("Vaultkeep", task, [&](const QString& name, bool& active, QString& schedule) {
    EXPECT_EQ(name, task);
    active = false;
    schedule = "On next logon";
    return true;
  });
  EXPECT_EQ(image, "task-unscheduled");
  EXPECT_EQ(hint, "Time schedule for backup: On next logon");
}

TEST_F(StartDialog, AMissingTaskFileIsAnErrorWithoutTheDialog) {
  QString text;
  // Starts as true so that the test also fails when the message never appears; only the handler
  // can clear it. The handler then searches the top-level widgets, as the start dialog could exist
  // behind the message.
  bool dialogShown = true;
  OnNextModal("ShowMsgDialog", [&](QWidget* w) {
    text = Child<QLabel>(w, "stInfo")->text();
    dialogShown = false;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == u"StartDialog") dialogShown = true;
    w->close();
  });
  EXPECT_EQ(ShowStartDialog("Vaultkeep", dir_.file("gone.buj"), {}), mrCancel);
  EXPECT_TRUE(text.contains("gone.buj") && text.contains("not found!")) << text.toStdString();
  EXPECT_FALSE(dialogShown);
}

class SmallDialogs : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

TEST_F(SmallDialogs, TheImmediateStartDialogKeepsTenPixelsFromTheWorkArea) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  QPoint at;
  QString title;
  ClickInNextModal("StartImmDialog", "btnHibernate", [&](QWidget* w) {
    at = w->frameGeometry().topLeft();
    title = w->windowTitle();
    SaveScreenshot(w, "start_imm_dialog");
  });
  // The requested point lies 5 pixels inside the corner of the work area and is moved to 10 pixels
  // on both axes.
  EXPECT_EQ(ShowStartImmDialog(work.topLeft() + QPoint(5, 5), "Home"), mrNo);
  EXPECT_EQ(at, work.topLeft() + QPoint(10, 10));
  EXPECT_EQ(title, "Backup task: Home");
  ClickInNextModal("StartImmDialog", "btnStandby");
  EXPECT_EQ(ShowStartImmDialog(work.center(), "Home"), mrYes);
}

TEST_F(SmallDialogs, TheInformationDialogEndsAtItsCornerWithItsButton) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint corner = work.bottomRight() - QPoint(50, 50);
  QRect frame;
  bool extraShown = false;
  QString extraText;
  ClickInNextModal("ShowInfoDialog", "btnExtra", [&](QWidget* w) {
    frame = w->frameGeometry();
    auto* extra = Child<QAbstractButton>(w, "btnExtra");
    extraShown = extra->isVisible();
    extraText = extra->text();
    SaveScreenshot(w, "info_dialog");
  });
  EXPECT_EQ(ShowInfoDialog("Vaultkeep", "Automatic backups:\r\n1: Home - On next logon", "Control Panel", corner, true,
                           true),
            mrYes);
  EXPECT_TRUE(extraShown);
  EXPECT_EQ(extraText, "Control Panel");
  // QRect::bottomRight is the last pixel inside the rectangle, at left + width - 1, so one more
  // pixel each way gives the corner where the frame ends.
  EXPECT_EQ(frame.bottomRight() + QPoint(1, 1), corner);
  ClickInNextModal("ShowInfoDialog", "btnClose", [&](QWidget* w) {
    extraShown = Child<QAbstractButton>(w, "btnExtra")->isVisible();
  });
  // The last argument decides about the extra button: with false it stays hidden although a
  // caption is given. extraShown is still true from the first dialog, so finding it false also
  // proves that the second handler ran.
  EXPECT_EQ(ShowInfoDialog("Vaultkeep", "text", "x", corner, true, false), mrCancel);
  EXPECT_FALSE(extraShown);
}

TEST_F(SmallDialogs, TheUpdateDialogLeftAloneClosesItselfAndChangesNothing) {
  // These values differ from what the handler selects, true and 2, so a dialog that stored its
  // controls without a "Yes" would be noticed.
  bool clean = false;
  int hash = 1;
  int interval = 0;
  bool running = false;
  // The handler changes the controls but presses no button, which leaves the closing to the
  // dialog's own timer after 10000 ms.
  OnNextModal("UpdateDialog", [&](QWidget* w) {
    auto* timer = w->findChild<QTimer*>("tmAutoClose");
    interval = timer ? timer->interval() : 0;
    running = timer && timer->isActive();
    Child<QCheckBox>(w, "cbClean")->setChecked(true);
    Child<QRadioButton>(w, "rbHash2")->setChecked(true);
    SaveScreenshot(w, "update_dialog");
  });
  // mrNo differs from the mrCancel expected of the automatic close, so the two endings can be told
  // apart.
  CloseLater("UpdateDialog", mrNo);
  EXPECT_EQ(ShowUpdateDialog("7.0.1", true, true, clean, hash), mrCancel);
  EXPECT_EQ(interval, 10000);
  EXPECT_TRUE(running);
  EXPECT_FALSE(clean);
  EXPECT_EQ(hash, 1);

  // "Yes" takes the two controls.
  ClickInNextModal("UpdateDialog", "btnYes", [](QWidget* w) {
    EXPECT_FALSE(Child<QAbstractButton>(w, "btnNo")->isVisible());
    Child<QCheckBox>(w, "cbClean")->setChecked(true);
    Child<QRadioButton>(w, "rbHash2")->setChecked(true);
  });
  // With both flags false the dialog has no visible No button, as the handler checks.
  EXPECT_EQ(ShowUpdateDialog("7.0.1", false, false, clean, hash), mrYes);
  EXPECT_TRUE(clean);
  EXPECT_EQ(hash, 2);
}

TEST_F(SmallDialogs, TheDateDialogOpensOnTheRelativeDateAndStoresAFixedDayAtMidnight) {
  const TDateTime now = EncodeDateTime(2024, 8, 31, 15, 30, 0, 0);
  // The dialog computes its relative date from the current time, so the clock is fixed here. It is
  // released right after the dialog, before the checks, so that other tests get the real time
  // again.
  SetClock([now] { return now; });
  // Mode 3 counts in months, here 6 of them. The stored date has a time of 11:00, so a time left
  // over in the fixed date would show.
  TDateSelection sel{3, 6, 0, EncodeDateTime(2020, 1, 2, 11, 0, 0, 0)};
  QString unit, relDate;
  bool relative = false;
  ClickInNextModal("SelectDateDialog", "OKBtn", [&](QWidget* w) {
    relative = Child<QRadioButton>(w, "rbRelative")->isChecked() &&
               Child<QStackedWidget>(w, "pcDate")->currentWidget()->objectName() == u"tsRelative";
    unit = Child<QComboBox>(w, "cbUnit")->currentText();
    relDate = Child<QLabel>(w, "lbRelDate")->text();
    SaveScreenshot(w, "date_dialog");
    Child<QRadioButton>(w, "rbFixed")->setChecked(true);
    Child<QDateEdit>(w, "dtpDate")->setDate(QDate(2024, 5, 17));
  });
  EXPECT_TRUE(SelectDate(QPoint(100, 100), "Delete logs before", sel));
  SetClock({});
  EXPECT_TRUE(relative);
  EXPECT_EQ(unit, "month(s)");
  // Six months before 31 August 2024 would be 31 February, which is cut to the last day of that
  // month, the 29th in a leap year.
  EXPECT_EQ(relDate, "< " + FormatDateTime(DateFmtShort, EncodeDate(2024, 2, 29)));
  EXPECT_EQ(sel.Mode, 0);
  // Choosing a fixed day changes Mode and Date but keeps the count of the relative setting.
  EXPECT_EQ(sel.Count, 6);
  EXPECT_DOUBLE_EQ(sel.Date, EncodeDate(2024, 5, 17));

  // Cancel leaves the record.
  const TDateSelection before = sel;
  // The count is changed from 6 to 9 before Cancel, so the comparison below would notice a value
  // written too early.
  ClickInNextModal("SelectDateDialog", "CancelBtn", [](QWidget* w) { Child<QSpinBox>(w, "edCount")->setValue(9); });
  EXPECT_FALSE(SelectDate(QPoint(100, 100), "x", sel));
  EXPECT_TRUE(sel == before);
}

}  // namespace
