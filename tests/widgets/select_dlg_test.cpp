#include "widgets/select_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "support/env_guard.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"
#include "widgets/msg_dialogs.h"

namespace {

const QString kSelect = QStringLiteral("SelectDialog");

class SelectBoxes : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

QStringList ButtonTexts(QWidget* window) {
  QStringList texts;
  for (int i = 0;; ++i) {
    auto* b = window->findChild<QPushButton*>(QStringLiteral("Button%1").arg(i));
    if (!b) break;
    texts << b->text();
  }
  return texts;
}

TEST_F(SelectBoxes, ButtonsAnswerTheirIndexAndCancelMinusOne) {
  const TButtonArray two = {"Copy", "Move"};
  struct {
    const char* click;
    int result;
  } cases[] = {{"Button0", 0}, {"Button1", 1}, {"Button2", -1}, {"Escape", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.click);
    OnNextModal(kSelect, [&c](QWidget* window) {
      EXPECT_EQ(ButtonTexts(window), QStringList({"Copy", "Move", "Cancel"}));
      EXPECT_EQ(window->windowTitle(), QStringLiteral("Confirm"));
      EXPECT_FALSE(window->findChild<QCheckBox*>("cbOption")->isVisible());
      SaveScreenshot(window, "select_two_captions");
      if (QString::fromLatin1(c.click) == u"Escape")
        QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
      else
        window->findChild<QPushButton*>(c.click)->click();
    });
    EXPECT_EQ(ShowSelectDialog("", "What shall be done?", mtConfirmation, false, two), c.result);
  }
}

// Return and Enter press the focused button, wherever the focus went.
TEST_F(SelectBoxes, ReturnPressesTheFocusedButton) {
  const struct {
    int tabs;  // from the pre-selected first button
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int result;
  } cases[] = {{0, Qt::Key_Return, Qt::NoModifier, 0},
               {1, Qt::Key_Return, Qt::NoModifier, 1},
               {1, Qt::Key_Enter, Qt::KeypadModifier, 1},
               {2, Qt::Key_Return, Qt::NoModifier, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tabs);
    OnNextModal(kSelect, [&c](QWidget* window) {
      auto* first = window->findChild<QPushButton*>("Button0");
      first->setFocus();
      for (int i = 0; i < c.tabs; ++i) QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(window->focusWidget(), window->findChild<QPushButton*>(QStringLiteral("Button%1").arg(c.tabs)));
      QTest::keyClick(window->focusWidget(), c.key, c.mods);
      if (window->isVisible()) static_cast<QDialog*>(window)->done(mrAbort);  // the key did nothing
    });
    EXPECT_EQ(ShowSelectDialog("", "What shall be done?", mtConfirmation, false, {"Copy", "Move"}), c.result);
  }
}

TEST_F(SelectBoxes, RowsOptionAndPreSelection) {
  OnNextModal(kSelect, [](QWidget* window) {
    auto* b0 = window->findChild<QPushButton*>("Button0");
    auto* b3 = window->findChild<QPushButton*>("Button3");
    auto* cancel = window->findChild<QPushButton*>("Button4");
    EXPECT_EQ(b3->y(), cancel->y());
    EXPECT_GT(b3->y(), b0->y());
    EXPECT_EQ(cancel->x(), window->findChild<QPushButton*>("Button2")->x());  // right-aligned
    EXPECT_TRUE(window->findChild<QCheckBox*>("cbOption")->isChecked());
    EXPECT_EQ(window->focusWidget(), b0);
    SaveScreenshot(window, "select_four_captions_option");
    b0->click();
  });
  EXPECT_EQ(ShowSelectDialogAt(ScreenCenterPos, "Title", "Line 1\r\nLine 2", mtWarning, true, {"A", "B", "C", "D"},
                               "Apply to all", 0, 256),
            256);
  OnNextModal(kSelect, [](QWidget* window) {
    window->findChild<QCheckBox*>("cbOption")->setChecked(true);
    window->findChild<QPushButton*>("Button1")->click();  // the cancel button
  });
  EXPECT_EQ(ShowSelectDialog("T", "Text", mtError, false, {"Only"}, "Option"), -1);
  OnNextModal(kSelect, [](QWidget* window) {
    EXPECT_EQ(ButtonTexts(window), QStringList({"Close"}));
    window->findChild<QPushButton*>("Button0")->click();
  });
  EXPECT_EQ(ShowSelectDialog("T", "Text", mtCustom, false, {}, "", 0, 0, "Close"), 0);
  OnNextModal(kSelect, [](QWidget* window) { window->close(); });
  EXPECT_EQ(ShowSelectDialog("T", "Text", mtCustom, false, {}), -1);
}

TEST_F(SelectBoxes, ScreenReaderReadsTheMessageFirst) {
  TEnvGuard env;
  for (const bool reader : {true, false}) {
    SCOPED_TRACE(reader ? "screen reader" : "none");
    TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error().toStdString();
    TTempDir state;
    ASSERT_TRUE(bus.StartPythonService(VK_SOURCE_DIR "/tests/support/fake_a11y.py",
                                       {bus.Address(), state.path(), reader ? "1" : "0"}, state.file("ready")))
        << bus.Error().toStdString();
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    EXPECT_EQ(ScreenReaderRunning(), reader);
    OnNextModal(kSelect, [reader](QWidget* window) {
      auto* caption = window->findChild<QLabel*>("stCaption");
      auto* option = window->findChild<QCheckBox*>("cbOption");
      auto* first = window->findChild<QPushButton*>("Button0");
      if (reader) {
        EXPECT_EQ(window->focusWidget(), caption);
        EXPECT_EQ(caption->nextInFocusChain(), option);
        EXPECT_EQ(option->nextInFocusChain(), first);
      } else {
        EXPECT_EQ(window->focusWidget(), first);
        EXPECT_EQ(caption->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(window->findChild<QPushButton*>("Button2")->nextInFocusChain(), option);
      }
      first->click();
    });
    EXPECT_EQ(ShowSelectDialog("T", "Keep the old file?", mtConfirmation, false, {"Keep", "Replace"}, "For all"), 0);
  }
}

TEST_F(SelectBoxes, MessageBoxButtonsDefaultsAndDelay) {
  EXPECT_EQ(DefaultButtonOf(MsgButtons({mbYes, mbNo})), mbYes);
  EXPECT_EQ(DefaultButtonOf(MsgButtons({mbRetry, mbCancel})), mbRetry);
  EXPECT_EQ(DefaultButtonOf(MsgButtons({mbOK, mbCancel})), mbOK);

  OnNextModal("MessageBoxDialog", [](QWidget* window) {
    auto* box = static_cast<QMessageBox*>(window);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Program start"));
    EXPECT_EQ(box->text(), QStringLiteral("Could not start \"a|b\""));
    EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton*>(QStringLiteral("mb%1").arg(int(mbOK))));
    SaveScreenshot(window, "message_box_error");
    box->defaultButton()->click();
  });
  EXPECT_EQ(ErrorMessageBox("Program start", "Could not start \"a|b\""), mrOk);

  // No title: the kind's; a long one widens the box to show it.
  int narrow = 0;
  OnNextModal("MessageBoxDialog", [&narrow](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(static_cast<QMessageBox*>(window)->text(), QStringLiteral("Failed"));
    narrow = window->width();
    window->findChild<QPushButton*>(QStringLiteral("mb%1").arg(int(mbOK)))->click();
  });
  ErrorMessageBox("", "Failed");
  const QString longTitle(40, u'W');
  OnNextModal("MessageBoxDialog", [&](QWidget* window) {
    EXPECT_GE(window->width(), window->fontMetrics().horizontalAdvance(longTitle) + 50);
    EXPECT_GT(window->width(), narrow);
    SaveScreenshot(window, "message_box_long_title");
    window->findChild<QPushButton*>(QStringLiteral("mb%1").arg(int(mbOK)))->click();
  });
  ErrorMessageBox(longTitle, "Failed");

  OnNextModal("MessageBoxDialog", [](QWidget* window) {
    window->findChild<QPushButton*>(QStringLiteral("mb%1").arg(int(mbNo)))->click();
  });
  EXPECT_EQ(MessageBoxButtons("Q", "Go?", mtConfirmation, MsgButtons({mbYes, mbNo}), MainFormCenterPos, 5, dmActiveForm),
            mrNo);

  // Closed before its time by the close box: the answer of the escape button (No), not OK.
  OnNextModal("MessageBoxDialog", [](QWidget* window) { window->close(); });
  EXPECT_EQ(MessageBoxButtons("Q", "Go?", mtConfirmation, MsgButtons({mbYes, mbNo}), MainFormCenterPos, 5, dmActiveForm),
            mrNo);

  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(MessageBoxButtons("Q", "Go?", mtConfirmation, MsgButtons({mbYes, mbNo}), MainFormCenterPos, 1, dmActiveForm),
            mrOk);
  EXPECT_GE(clock.elapsed(), 900);
}

}  // namespace
