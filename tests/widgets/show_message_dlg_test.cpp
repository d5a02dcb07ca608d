#include "widgets/show_message_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QScreen>
#include <QtTest/QTest>

#include "widget_test_support.h"

namespace {

const QString kDlg = QStringLiteral("ShowMsgDialog");

class MessageWindow : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

TEST(MessageTexts, TimerInterval) {
  EXPECT_EQ(MessageTimerInterval(0, QString(50, u'x')), 8000);
  EXPECT_EQ(MessageTimerInterval(3, QString(50, u'x')), 3000);
  EXPECT_EQ(MessageTimerInterval(-2, QString()), 2000);
}

TEST_F(MessageWindow, EachButtonReturnsItsModalResult) {
  struct {
    const char* name;
    TMsgDialogType type;
    TMsgDlgBtn def;
    const char* click;  // a button, or "Escape", "Enter" or "close box"
    TModalResult result;
    const char* defaultButton;  // "" when none is the default
    const char* title;
  } cases[] = {
      {"info_close", mdtInformation, mbYes, "btClose", mrCancel, "btClose", "Information"},
      {"warning_escape", mdtWarning, mbYes, "Escape", mrCancel, "btClose", "Warning"},
      {"error_close", mdtError, mbYes, "btClose", mrCancel, "btClose", "Error"},
      {"confirm_yes", mdtConfirm, mbYes, "btCenter", mrYes, "btCenter", "Confirm"},
      {"confirm_no", mdtConfirm, mbNo, "btClose", mrNo, "btClose", "Confirm"},
      {"confirm_escape_is_no", mdtConfirm, mbYes, "Escape", mrNo, "btCenter", "Confirm"},
      {"confirm_enter_is_the_default", mdtConfirm, mbNo, "Enter", mrNo, "btClose", "Confirm"},
      {"confirm_error_yes_is_ok", mdtConfirmError, mbYes, "btCenter", mrOk, "btCenter", "Error"},
      {"confirm_retry", mdtConfirmRetry, mbYes, "btCenter", mrRetry, "", "Error"},
      {"confirm_retry_default", mdtConfirmRetry, mbRetry, "btClose", mrCancel, "btCenter", "Error"},
      {"confirm_cancel", mdtConfirmCancel, mbYes, "btClose", mrCancel, "btCenter", "Confirm"},
      {"yes_no_cancel_yes", mdtConfirmYesNo, mbYes, "btLeft", mrYes, "btLeft", "Confirm"},
      {"yes_no_cancel_no", mdtConfirmYesNo, mbNo, "btCenter", mrNo, "btCenter", "Confirm"},
      {"yes_no_cancel_escape", mdtConfirmYesNo, mbYes, "Escape", mrCancel, "btLeft", "Confirm"},
      {"yes_no_cancel_enter", mdtConfirmYesNo, mbYes, "Enter", mrYes, "btLeft", "Confirm"},
      {"yes_no_cancel_close_box", mdtConfirmYesNo, mbYes, "close box", mrCancel, "btLeft", "Confirm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnNextModal(kDlg, [&c](QWidget* window) {
      EXPECT_EQ(window->windowTitle(), QString::fromLatin1(c.title));
      QStringList defaults;
      for (auto* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->isDefault()) defaults << b->objectName();
      EXPECT_EQ(defaults.join(","), QString::fromLatin1(c.defaultButton));
      SaveScreenshot(window, QStringLiteral("message_") + c.name);
      const QString click = QString::fromLatin1(c.click);
      if (click == u"Escape")
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
      else if (click == u"Enter")
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Return);
      else if (click == u"close box")
        window->close();
      else
        window->findChild<QPushButton*>(click)->click();
    });
    EXPECT_EQ(ShowMessageDialog(MainFormCenterPos, QStringLiteral("A question or a report\r\nin two lines"), 0, c.type,
                                c.def, dmActiveForm),
              c.result);
  }
}

TEST_F(MessageWindow, WrappersAnswerAndEmptyTextShowsNothing) {
  EXPECT_EQ(ShowMessageDialog(MainFormCenterPos, QString(), 0, mdtError, mbYes, dmActiveForm), mrNone);
  ClickInNextModal(kDlg, "btCenter");
  EXPECT_TRUE(ConfirmDialog("Go on?"));
  ClickInNextModal(kDlg, "btClose");
  EXPECT_FALSE(ConfirmDialog("Go on?"));
  ClickInNextModal(kDlg, "btClose");
  EXPECT_TRUE(ConfirmCancelDialog("Stop?"));
  ClickInNextModal(kDlg, "btCenter");
  EXPECT_TRUE(ConfirmRetryDialog("Retry?"));
  ClickInNextModal(kDlg, "btCenter");
  EXPECT_TRUE(ConfirmErrorDialogAt(ScreenCenterPos, "Continue anyway?"));
  // A title only when given: a bar in the text (a name, a path) is part of the message.
  ClickInNextModal(kDlg, "btClose", [](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Information"));
    EXPECT_EQ(window->findChild<QLabel*>("stInfo")->text(), QStringLiteral("\"a|b\" contains invalid characters (|)!"));
  });
  EXPECT_EQ(InfoDialog("\"a|b\" contains invalid characters (|)!"), mrCancel);
  ClickInNextModal(kDlg, "btClose", [](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Own title"));
    EXPECT_EQ(window->findChild<QLabel*>("stInfo")->text(), QStringLiteral("message|with bar"));
  });
  EXPECT_EQ(ShowMessageDialog(MainFormCenterPos, "message|with bar", 0, mdtInformation, mbCancel, dmActiveForm,
                              "Own title"),
            mrCancel);
}

TEST_F(MessageWindow, TimerAndKeysCloseSelfClosingWindows) {
  // The timer closes an error window with a delay.
  OnNextModal(kDlg, [](QWidget* window) {
    auto* timer = window->findChild<QTimer*>("Timer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(ErrorDialog("Closes by itself", 1), mrCancel);
  EXPECT_GE(clock.elapsed(), 900);

  // A custom hint: 2 s + 120 ms per character; any key closes it earlier.
  OnNextModal(kDlg, [](QWidget* window) {
    EXPECT_EQ(window->findChild<QTimer*>("Timer")->interval(), 8000);
    EXPECT_FALSE(window->findChild<QPushButton*>("btClose")->isVisible());
    EXPECT_FALSE(window->findChild<QLabel*>("imgIcon")->isVisible());
    EXPECT_EQ(window->windowTitle(), QString());
    SaveScreenshot(window, "message_custom_hint");
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_A);
  });
  EXPECT_EQ(MessageDialog(QString(50, u'h'), mdtCustom), mrCancel);

  // Without a delay an error window has no timer; F11 closes it.
  OnNextModal(kDlg, [](QWidget* window) {
    EXPECT_FALSE(window->findChild<QTimer*>("Timer")->isActive());
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_F11);
  });
  EXPECT_EQ(ErrorDialog("Waits"), mrCancel);
}

TEST_F(MessageWindow, LongMessageWidensTheWindowWithinTheScreen) {
  OnNextModal(kDlg, [](QWidget* window) {
    auto* info = window->findChild<QLabel*>("stInfo");
    const int textWidth = info->fontMetrics().horizontalAdvance(info->text());
    EXPECT_EQ(window->width(), textWidth + 80);
    const QRect work = window->screen()->availableGeometry();
    EXPECT_GE(window->x(), work.x());
    window->close();
  });
  InfoDialog(QString("A long single-line message that makes the window wider than its buttons need"));
}

// A refusal names a long path in one line: the window breaks it, at blanks
// where it can and inside the path where it must, and stays narrow; every
// line is whole in the message, and no character but the blanks broken at
// goes.
TEST_F(MessageWindow, ALongLineIsWrappedNotShownAsOneWideLine) {
  const QString path = "/home/" + QString(40, u'a') + "/" + QString(60, u'b') + "/" + QString(50, u'c') + "/t.buj";
  const QString text = "Task file \"" + path + "\" is not used by a run as root: \"" + path + "\" (owner: nobody)";
  bool seen = false;
  OnNextModal(kDlg, [&](QWidget* window) {
    seen = true;
    auto* info = window->findChild<QLabel*>("stInfo");
    const QStringList lines = info->text().split(u'\n');
    EXPECT_GE(lines.size(), 3) << info->text().toStdString();
    for (const QString& line : lines)
      EXPECT_LE(info->fontMetrics().horizontalAdvance(line), info->width()) << line.toStdString();
    EXPECT_GE(info->height(), int(lines.size()) * info->fontMetrics().height());
    EXPECT_LE(window->width(), 700);
    EXPECT_EQ(lines.join(QString()).remove(u' '), QString(text).remove(u' '));
    SaveScreenshot(window, "message_wrapped");
    window->close();
  });
  ErrorDialog(text);
  EXPECT_TRUE(seen);
}

// The window has the focus, so that no button has it; the message is read,
// not edited: no tab stop, so never a text cursor. Tab walks the buttons.
// In each look, for review.
TEST_F(MessageWindow, TheMessageIsNoTabStopAndTheWindowHasTheFocusInEachLook) {
  for (const TLook look : kLooks) {
    TLookScope scope(look);
    OnNextModal(kDlg, [&scope, look](QWidget* window) {
      auto* info = window->findChild<QLabel*>("stInfo");
      window->activateWindow();
      QCoreApplication::processEvents();
      EXPECT_EQ(QApplication::focusWidget(), window);
      QStringList reached;
      for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
      }
      EXPECT_FALSE(reached.contains(info->objectName())) << reached.join(' ').toStdString();
      EXPECT_TRUE(reached.contains("btClose")) << reached.join(' ').toStdString();
      EXPECT_TRUE(info->textInteractionFlags() & Qt::TextSelectableByMouse);
      SaveScreenshot(window, "message_window_" + scope.Name());
      if (look == TLook::German) {
        EXPECT_EQ(UntranslatedTexts(window), QStringList());
      }
      window->close();
    });
    ErrorDialog("Could not copy the file:\n/home/user/report.odt");
  }
}

}  // namespace
