/*
 * Checks the mail settings dialog, which EditMailSettings opens on a TMailData record, a mail mode
 * and the settings file holding the address history. Each test arms its answers to the coming
 * modal windows before the action that opens them, often one inside another, then runs the dialog
 * and compares the record. OK validates the input and writes it back, while Cancel leaves record
 * and mode alone.
 */
#include "editor/ui/mail_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "foundation/history_list.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

class MailDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    // The history file lies in the fixture's own temporary folder, and gtest builds a new fixture
    // for each test, so addresses saved by one test do not show up in another.
    ini_ = dir_.file("vaultkeep.ini");
  }

  static TMailData Record() {
    TMailData d;
    InitMailData(d);
    d.SMTP = "mail.example.org";
    d.Username = "backup";
    d.Password = "abc";
    d.Sender = "Backup Reports";
    d.ReplyTo = "backup@example.org";
    // The prefix of an address holds its check state in the list: none is checked, # is partially
    // checked and * is unchecked.
    d.Recipients = "admin@example.org,#ops@example.org,*off@example.org";
    d.Subject = "Report of %taskname%";
    d.LogMode = mmError;
    d.ZipMode = zmYes;
    // The quotes belong to the list format and keep a path with a blank together; the dialog shows
    // the path without them.
    d.Attachments = "/etc/hostname,\"/srv/a b.txt\"";
    return d;
  }

  bool Edit(TMailData& d, TMailMode& mode) { return EditMailSettings(nullptr, ini_, "Restore task: Daily", d, mode); }

  TTempDir dir_;
  QString ini_;
};

QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }
QComboBox* Combo(QWidget* w, const char* name) { return w->findChild<QComboBox*>(name); }
QListWidget* List(QWidget* w, const char* name) { return w->findChild<QListWidget*>(name); }
QString Port(QWidget* w) { return w->findChild<QLineEdit*>("rePort")->text(); }

// Answers the next message window and returns its text through Shown.
void NextMessage(QString& shown) {
  // Has to be called before the click that brings up the message. The text is written when the
  // window appears, so the string must live until then and keeps its old value if no message
  // comes.
  OnNextModal("ShowMsgDialog", [&shown](QWidget* msg) {
    shown = msg->findChild<QLabel*>("stInfo")->text();
    msg->close();
  });
}

TEST_F(MailDialog, TheRecordShowsInTheControlsAndComesBackUnchanged) {
  TMailData d = Record();
  const TMailData before = d;
  TMailMode mode = mmAlways;
  ClickInNextModal("MailDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "E-Mail configuration");
    EXPECT_EQ(w->findChild<QLabel*>("lbTask")->text(), "Restore task: Daily");
    EXPECT_TRUE(Button(w, "rbAsList")->isChecked());
    EXPECT_EQ(Combo(w, "cbServer")->currentText(), "mail.example.org");
    EXPECT_EQ(Port(w), "25");
    EXPECT_EQ(Combo(w, "cbTls")->currentIndex(), 0);
    // The field shows one dot for each of the three characters of the password and is read-only.
    // The record must still come back with the real password, not the dots.
    EXPECT_EQ(w->findChild<QLineEdit*>("edPassword")->text(), QString(3, QChar(0x25CF)));
    EXPECT_TRUE(w->findChild<QLineEdit*>("edPassword")->isReadOnly());
    QListWidget* recipients = List(w, "lbxRecipients");
    ASSERT_EQ(recipients->count(), 3);
    EXPECT_EQ(recipients->item(0)->text(), "admin@example.org");
    EXPECT_EQ(recipients->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(recipients->item(1)->text(), "ops@example.org");
    EXPECT_EQ(recipients->item(1)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(recipients->item(2)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Button(w, "rbLogErrors")->isChecked());
    EXPECT_TRUE(Button(w, "rbZipPlain")->isChecked());
    EXPECT_TRUE(w->findChild<QWidget*>("gbZip")->isEnabled());
    EXPECT_EQ(List(w, "lbxAttachments")->count(), 2);
    EXPECT_EQ(List(w, "lbxAttachments")->item(1)->text(), "/srv/a b.txt");
    EXPECT_EQ(Combo(w, "cbSubject")->currentText(), "Report of %taskname%");
    SaveScreenshot(w, "mail_dialog");

    // The choice of encryption moves the port along: entry 3 sets 465, entry 0 goes back to 25.
    Combo(w, "cbTls")->setCurrentIndex(3);
    EXPECT_EQ(Port(w), "465");
    Combo(w, "cbTls")->setCurrentIndex(0);
    EXPECT_EQ(Port(w), "25");
    // Without a log to attach, the zip options are disabled. The earlier choice is then restored,
    // so that the record can come back unchanged.
    Button(w, "rbLogNever")->click();
    EXPECT_FALSE(w->findChild<QWidget*>("gbZip")->isEnabled());
    Button(w, "rbLogErrors")->click();
  });
  ASSERT_TRUE(Edit(d, mode));
  EXPECT_EQ(mode, mmAlways);
  EXPECT_EQ(d.Recipients, before.Recipients);
  EXPECT_EQ(d.Attachments, before.Attachments);
  EXPECT_EQ(d.Password, "abc");
  EXPECT_EQ(d.Port, 25);
  EXPECT_EQ(d.LogMode, mmError);
  EXPECT_EQ(d.ZipMode, zmYes);

  // Cancel leaves the record alone.
  ClickInNextModal("MailDialog", "CancelBtn", [](QWidget* w) {
    Button(w, "rbNever")->click();
    Combo(w, "cbServer")->setEditText("other");
  });
  EXPECT_FALSE(Edit(d, mode));
  EXPECT_EQ(mode, mmAlways);
  EXPECT_EQ(d.SMTP, "mail.example.org");
}

TEST_F(MailDialog, ElevenFilesChosenAddTenWithTheLimitMessage) {
  QStringList names;
  for (int i = 0; i < 11; ++i) {
    // Quoted names joined by blanks are how Qt's file dialog takes several files in its name
    // field.
    names << QStringLiteral("\"file%1.txt\"").arg(i);
    dir_.write(QStringLiteral("files/file%1.txt").arg(i), "x");
  }
  TMailData d = Record();
  d.Attachments.clear();
  TMailMode mode = mmAlways;
  const QString folder = dir_.file("files");
  QString first, second;
  ClickInNextModal("MailDialog", "OKBtn", [&](QWidget* w) {
    OnNextModal("AttachFilesDialog", [&](QWidget* chooser) {
      auto* fd = static_cast<QFileDialog*>(chooser);
      fd->setDirectory(folder);
      fd->findChild<QLineEdit*>("fileNameEdit")->setText(names.join(u' '));
      // Must be waiting before the chooser is accepted, because the eleventh file brings up the
      // limit message within the same click on the button.
      NextMessage(first);
      // accept is protected in QFileDialog, so it is called by name through the meta-object; the
      // direct connection runs it at once.
      QMetaObject::invokeMethod(fd, "accept", Qt::DirectConnection);
    });
    Button(w, "btnSelectFiles")->click();
    EXPECT_EQ(List(w, "lbxAttachments")->count(), 10);
    NextMessage(second);  // a full list: the message at once, no chooser
    Button(w, "btnSelectFiles")->click();
  });
  ASSERT_TRUE(Edit(d, mode));
  EXPECT_EQ(first, "The maximum number of attachments is 10!");
  EXPECT_EQ(second, "The maximum number of attachments is 10!");
  TMailRules stored;
  // Loading the record splits the stored attachment text again, so the count covers what was saved
  // and not just what the list showed.
  stored.Load(d, mode);
  ASSERT_EQ(stored.Attachments.size(), 10);
  EXPECT_EQ(stored.Attachments[0], folder + "/file0.txt");
}

TEST_F(MailDialog, TheChecksComeInOrderBeforeOkCloses) {
  TMailData d;
  InitMailData(d);
  TMailMode mode = mmError;
  QStringList shown;
  ClickInNextModal("MailDialog", "OKBtn", [&](QWidget* w) {
    QString message;
    // Presses OK and notes the message that stops it. The empty record fails one check after
    // another, and each field filled in between lets the next press get one check further.
    auto ok = [&] {
      NextMessage(message);
      Button(w, "OKBtn")->click();
      shown << message;
    };
    ok();
    Combo(w, "cbServer")->setEditText("mail.example.org");
    ok();
    Combo(w, "cbUser")->setEditText("backup");
    // No recipient: the input for one opens after the message.
    OnNextModal("ShowMsgDialog", [&](QWidget* msg) {
      shown << msg->findChild<QLabel*>("stInfo")->text();
      // The input window opens once the message is gone, so its answer has to be armed before the
      // message closes.
      ClickInNextModal("InputTextDialog", "OKBtn", [](QWidget* input) {
        input->findChild<QComboBox*>("TextFeld")->setEditText("admin@example.org");
      });
      msg->close();
    });
    Button(w, "OKBtn")->click();
    // The address was added, but this press of OK did not close the dialog; the next one goes on
    // to the reply address.
    EXPECT_EQ(List(w, "lbxRecipients")->count(), 1);
    Combo(w, "cbSender")->setEditText("Backup Reports");
    ok();
    EXPECT_TRUE(w->isVisible());
    Combo(w, "cbReplyTo")->setEditText("backup@example.org");
  });
  ASSERT_TRUE(Edit(d, mode));
  EXPECT_EQ(shown, (QStringList{"Please specify an SMTP server!", "Please specify a user name!",
                                "Please specify at least one recipient!", "Please specify a valid reply address!"}));
  EXPECT_EQ(d.Recipients, "admin@example.org");
  EXPECT_EQ(d.ReplyTo, "backup@example.org");
  EXPECT_EQ(mode, mmError);
}

TEST_F(MailDialog, ALineBreakInARecipientIsRefused) {
  TMailData d = Record();
  // The comma splits this into two recipients. The second contains CR LF, which ends a command
  // line in SMTP, so the rest would stand as a command of its own.
  d.Recipients = "admin@example.org,x@example.org\r\nRCPT TO:<y@example.org>";
  TMailMode mode = mmAlways;
  QString message;
  ClickInNextModal("MailDialog", "CancelBtn", [&](QWidget* w) {
    NextMessage(message);
    Button(w, "OKBtn")->click();
  });
  // The refused OK left the dialog open, so it is Cancel that closes it and the result is false.
  EXPECT_FALSE(Edit(d, mode));
  EXPECT_EQ(message, "Please specify a valid recipient address!");
}

TEST_F(MailDialog, TheAddressHistoryKeepsFiftyAndTakesTheSender) {
  QStringList old;
  for (int i = 0; i < 60; ++i) old << QStringLiteral("user%1@example.org").arg(i);
  // Sixty addresses are stored to exceed the fifty the dialog keeps; sender and reply address draw
  // on the same list.
  SaveHistoryToFile(ini_, "MailTo", "Address", true, old, 60);
  TMailData d = Record();
  TMailMode mode = mmAlways;
  ClickInNextModal("MailDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(Combo(w, "cbSender")->count(), 50);
    EXPECT_EQ(Combo(w, "cbReplyTo")->itemText(0), "user0@example.org");
    EXPECT_EQ(Combo(w, "cbSender")->currentText(), "Backup Reports");
    Combo(w, "cbReplyTo")->setEditText("new@example.org");
  });
  ASSERT_TRUE(Edit(d, mode));
  QStringList saved;
  // The limit of 100 is higher than the expected count, so the fifty found are what the dialog
  // saved and not a cut made while loading.
  LoadHistoryFromFile(ini_, "MailTo", "Address", saved, 100);
  ASSERT_EQ(saved.size(), 50);
  // Both new entries go to the front, in either order. The old ones follow from index 2, which
  // leaves room for 48 of them.
  EXPECT_TRUE(saved.mid(0, 2).contains("new@example.org"));
  EXPECT_TRUE(saved.mid(0, 2).contains("Backup Reports"));
  EXPECT_EQ(saved[2], "user0@example.org");
}

TEST_F(MailDialog, AnEncryptedZipAsksForItsKey) {
  TMailData d = Record();
  TMailMode mode = mmAlways;
  ClickInNextModal("MailDialog", "OKBtn", [](QWidget* w) {
    // Cancelled without a key: an encrypted zip cannot be had.
    ClickInNextModal("NewPwdDialog", "CancelBtn");
    // The click opens the key window and returns after it has closed. Without a key the choice
    // falls back to the plain zip of the record.
    Button(w, "rbZipEncrypted")->click();
    EXPECT_TRUE(Button(w, "rbZipPlain")->isChecked());
    ClickInNextModal("NewPwdDialog", "OKBtn", [](QWidget* pwd) {
      pwd->findChild<QLineEdit*>("edtPwd")->setText("Zip-Key-2024");
      pwd->findChild<QLineEdit*>("edtRepPwd")->setText("Zip-Key-2024");
    });
    Button(w, "rbZipEncrypted")->click();
    EXPECT_TRUE(Button(w, "rbZipEncrypted")->isChecked());
  });
  ASSERT_TRUE(Edit(d, mode));
  EXPECT_EQ(d.ZipMode, zmEncrypt);
  EXPECT_EQ(d.CryptKey, "Zip-Key-2024");
}

// The dialog as Execute sizes it fits a screen 768 pixels high; in each look,
// for review.
TEST_F(MailDialog, TheDialogFitsASmallScreenInEachLook) {
  for (const TLook look : kLooks) {
    // The look has to be set before the dialog is built and lasts until the end of this pass of
    // the loop.
    TLookScope scope(look);
    TMailData d = Record();
    TMailMode mode = mmAlways;
    ClickInNextModal("MailDialog", "CancelBtn", [&scope](QWidget* w) {
      EXPECT_LE(w->height(), kSmallScreenClientHeight);
      // The size hint is checked as well, since a window can be lower than its contents ask for.
      EXPECT_LE(w->sizeHint().height(), kSmallScreenClientHeight);
      SaveScreenshot(w, "mail_dialog_" + scope.Name());
    });
    EXPECT_FALSE(Edit(d, mode));
  }
}

}  // namespace
