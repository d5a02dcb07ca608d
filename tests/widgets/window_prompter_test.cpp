/*
 * Drives the real modal windows behind the prompter through its base interface and checks that
 * each button pressed comes back as the right return value. Each question is a pair: first a
 * handler is armed for the next modal window of a given object name, then the prompter call opens
 * that window and blocks until the handler has answered it. The order matters, since after the
 * call nobody would be left to press a button. Answers typed by the user return through reference
 * arguments, which the tests reuse from one question to the next.
 */
#include "widgets/window_prompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include "widget_test_support.h"

namespace {

TEST(WindowPrompter, AsksThroughTheCommonWindows) {
  EnsureWidgetApplication();
  TWindowPrompter prompter;
  Prompter& p = prompter;

  ClickInNextModal("ShowMsgDialog", "btClose", [](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Error"));
    // Children are found by object name, and findChild gives null for an unknown one, so renaming
    // a widget crashes the test here instead of failing an expectation.
    EXPECT_EQ(window->findChild<QLabel*>("stInfo")->text(), QStringLiteral("Disk full"));
  });
  p.ShowError("Disk full", 0);

  ClickInNextModal("ShowMsgDialog", "btCenter", [](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Overwrite"));
  });
  EXPECT_TRUE(p.Confirm("Overwrite", "Replace the file?", false));
  // The last argument is now true and was false above, yet the result follows the button: btCenter
  // gives true, btClose false.
  ClickInNextModal("ShowMsgDialog", "btClose");
  EXPECT_FALSE(p.Confirm("Overwrite", "Replace the file?", true));

  // The same button means No here and true in Confirm; mrYes is passed both times but never comes
  // back.
  ClickInNextModal("ShowMsgDialog", "btCenter");
  EXPECT_EQ(p.YesNoCancel("Continue?", mrYes), mrNo);
  ClickInNextModal("ShowMsgDialog", "btClose");
  EXPECT_EQ(p.YesNoCancel("Continue?", mrYes), mrCancel);

  ClickInNextModal("ShowMsgDialog", "btCenter");
  EXPECT_TRUE(p.ConfirmRetry("Volume \"Stick\" not found!"));
  ClickInNextModal("ShowMsgDialog", "btClose");
  EXPECT_FALSE(p.ConfirmRetry("Volume \"Stick\" not found!"));

  ClickInNextModal("SelectDialog", "Button1", [](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Backup of /data/"));
  });
  // Button1 yields 1 although 2 is passed as the last argument.
  EXPECT_EQ(p.Choose("Backup of /data/", "Volume not found!", {"Skip", "Retry"}, 2), 1);

  QString password;
  OnNextModal("PasswordDialog", [](QWidget* window) {
    QTest::keyClicks(window->findChild<QLineEdit*>("edtPwd"), "pw");
    window->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_TRUE(p.InputPassword("Archive", "Password of the archive", password));
  EXPECT_EQ(password, QStringLiteral("pw"));
  // The question of one item offers Skip, which leaves the password alone.
  OnNextModal("PasswordDialog", [](QWidget* window) {
    EXPECT_TRUE(window->findChild<QWidget*>("btnSkip")->isVisible());
    // Text is typed before skipping so that an unchanged "pw" proves the entry was dropped, not
    // merely that the field was empty.
    QTest::keyClicks(window->findChild<QLineEdit*>("edtPwd"), "ignored");
    window->findChild<QAbstractButton*>("btnSkip")->click();
  });
  EXPECT_EQ(p.InputPasswordOrSkip("Archive", "To restore encrypted file", password), mrYes);
  EXPECT_EQ(password, QStringLiteral("pw"));
  OnNextModal("PasswordDialog", [](QWidget* window) {
    EXPECT_FALSE(window->findChild<QWidget*>("btnSkip")->isVisible());
    window->findChild<QAbstractButton*>("CancelBtn")->click();
  });
  EXPECT_FALSE(p.InputPassword("Archive", "Password of the archive", password));

  QString name = "old";
  OnNextModal("InputTextDialog", [](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Name"));
    EXPECT_EQ(window->findChild<QLabel*>("Descriptor")->text(), QStringLiteral("Archive name:"));
    auto* text = window->findChild<QComboBox*>("TextFeld");
    EXPECT_EQ(text->currentText(), QStringLiteral("old"));
    // Replaces the whole "old"; simulated keys would depend on cursor and selection.
    text->setEditText("new");
    SaveScreenshot(window, "prompter_input_text");
    window->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_TRUE(p.InputText("Name", "Archive name:", name));
  EXPECT_EQ(name, QStringLiteral("new"));
  ClickInNextModal("InputTextDialog", "CancelBtn");
  EXPECT_FALSE(p.InputText("Name", "Archive name:", name));
  // Still the value accepted before, as cancelling writes nothing back.
  EXPECT_EQ(name, QStringLiteral("new"));

  TCerticateInfo cert;
  cert.Issuer = "/CN=x";
  ClickInNextModal("ConfirmCertDialog", "OKBtn");
  EXPECT_TRUE(p.ConfirmCertificate(cert));
}

TEST(WindowPrompter, ShownTextWaitsForOkOrClosesByItself) {
  EnsureWidgetApplication();
  TWindowPrompter prompter;
  Prompter& p = prompter;
  ClickInNextModal("frmShow", "btnOK", [](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("backup.sh"));
    EXPECT_EQ(window->findChild<QPlainTextEdit*>("memShow")->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(window->findChild<QWidget*>("panButtons")->isVisible());
    SaveScreenshot(window, "show_text");
  });
  p.ShowText("backup.sh", "one\ntwo", 0);

  // With a delay there is no button to press: the window ends by itself.
  bool buttons = true;
  // The handler only looks and presses nothing, so ShowText must return unaided. Starting from
  // true makes the check below fail if the handler never ran.
  OnNextModal("frmShow", [&](QWidget* window) { buttons = window->findChild<QWidget*>("panButtons")->isVisible(); });
  p.ShowText("backup.sh", "done", 1);
  EXPECT_FALSE(buttons);
}

}  // namespace
