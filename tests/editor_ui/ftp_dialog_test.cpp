/*
 * Checks the FTP settings dialog by running EditFtpSettings on a record and comparing the record
 * afterwards. Each test arms its answers first and then calls Edit, which blocks until the window
 * is closed; the callback uses the widgets before the named button is clicked. The record changes
 * only on OK, and the dialog converts between its units and those of the widgets. Proxy, message
 * and list windows open from within a click, so their answers are armed just before it. Histories
 * go to an INI file in the test's own directory.
 */
#include "editor/ui/ftp_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QListWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>

#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// The directory lasts for one test, during which several calls of Edit share the INI file. The
// history tests rely on this: one call saves and the next one reads.
class FtpDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
  // The dialog on P with its histories in the test's program INI.
  bool Edit(TFtpParams& p, bool backup, int page) {
    return EditFtpSettings(p, backup, page, dir.file("vaultkeep.ini"));
  }

  // Values that differ from the defaults and do not convert evenly, so that a loss on the way
  // through the widgets is seen. TimeOffset is in minutes, with 330 for five and a half hours, and
  // ConnTimeout in milliseconds.
  static TFtpParams Record() {
    TFtpParams p;
    p.Host = QStringLiteral("ftp.example.org");
    p.Username = QStringLiteral("backup");
    p.Password = "secret";
    p.Directory = QStringLiteral("/daily");
    p.TimeOffset = 330;
    p.UseTimeOffset = true;
    p.ConnTimeout = 60000;
    p.CaseMode = TTextChange::tcUpper;
    p.SecureMode = 2;
    return p;
  }
  static QSpinBox* Spin(QWidget* w, const char* name) { return w->findChild<QSpinBox*>(name); }
  static QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }
  static QComboBox* Combo(QWidget* w, const char* name) { return w->findChild<QComboBox*>(name); }
  // The dialog shows one page of its stack at a time; the tests tell the pages apart by object
  // name.
  static QWidget* Page(QWidget* w) { return w->findChild<QStackedWidget*>()->currentWidget(); }

  TTempDir dir;
};

TEST_F(FtpDialog, OkWithoutTouchingKeepsTheRecord) {
  TFtpParams p = Record();
  ClickInNextModal("FtpDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "FTP connection settings");
    EXPECT_EQ(Page(w)->objectName(), "pgGeneral");
    // 330 / 60 is 5.5 but the box holds whole hours. The check for 330 after OK shows that an
    // untouched box must not be written back, which would make it 300.
    EXPECT_EQ(Spin(w, "spHours")->value(), 5);
    EXPECT_TRUE(Spin(w, "spHours")->isEnabled());
    EXPECT_EQ(Spin(w, "spConnTimeout")->value(), 60);
    // QLineEdit::text returns the real content whatever the echo mode, so the field itself holds
    // six dots, one for each letter of the password. The check after OK makes sure that the dots
    // are not stored as the password.
    EXPECT_EQ(w->findChild<QLineEdit*>("edPassword")->text(), QString(6, QChar(0x25CF)));
    EXPECT_EQ(Combo(w, "cbSecure")->currentText(), "Require (explicit)");
    EXPECT_TRUE(Button(w, "btnCert")->isEnabled());
    SaveScreenshot(w, "ftp_dialog_general");
    Button(w, "btnAdvanced")->click();
    EXPECT_EQ(Page(w)->objectName(), "pgAdvanced");
    EXPECT_TRUE(Button(w, "btnGeneral")->isEnabled());
    EXPECT_TRUE(Button(w, "cbUpper")->isChecked());
    SaveScreenshot(w, "ftp_dialog_advanced");
  });
  // Copied before Edit runs, as the callback above is only armed so far.
  const TFtpParams before = p;
  EXPECT_TRUE(Edit(p, true, 0));
  EXPECT_EQ(p.TimeOffset, 330);
  EXPECT_EQ(p.ConnTimeout, 60000);
  EXPECT_EQ(p.CaseMode, TTextChange::tcUpper);
  EXPECT_EQ(p.Password, before.Password);
  EXPECT_EQ(p.Directory, before.Directory);
  EXPECT_EQ(p.Port, before.Port);
}

TEST_F(FtpDialog, ChangedFieldsAreStored) {
  TFtpParams p = Record();
  p.Port = 2121;
  ClickInNextModal("FtpDialog", "OKBtn", [](QWidget* w) {
    EXPECT_FALSE(Button(w, "cbUpper")->isVisible());  // the tools never change names
    EXPECT_FALSE(Button(w, "btnPlaceholder")->isVisible());
    // Changed boxes are converted back: 6 hours become 360 minutes, and 1 second below becomes
    // 1000 milliseconds.
    Spin(w, "spHours")->setValue(6);
    Spin(w, "spConnTimeout")->setValue(1);
    // Typed with a backslash; the record gets forward slashes.
    Combo(w, "cbDirectory")->setEditText("backups\\daily");
    Combo(w, "cbSecure")->setCurrentIndex(3);
    // The last entry brings its own port and overwrites even the 2121 set above. Going from it to
    // entry 1 keeps 990, and only entry 0 goes back to 21.
    EXPECT_EQ(Spin(w, "spPort")->value(), 990);
    Combo(w, "cbSecure")->setCurrentIndex(1);
    EXPECT_EQ(Spin(w, "spPort")->value(), 990);
    Combo(w, "cbSecure")->setCurrentIndex(0);
    EXPECT_EQ(Spin(w, "spPort")->value(), 21);
    EXPECT_FALSE(Button(w, "btnCert")->isEnabled());
    // Zero is not a usable port, so OK stores 21 in its place.
    Spin(w, "spPort")->setValue(0);
  });
  EXPECT_TRUE(Edit(p, false, 0));
  EXPECT_EQ(p.TimeOffset, 360);
  EXPECT_EQ(p.ConnTimeout, 1000);
  // The record came in with tcUpper, but without the backup options on show the dialog resets it.
  EXPECT_EQ(p.CaseMode, TTextChange::tcNone);
  EXPECT_EQ(p.Directory, "backups/daily");
  EXPECT_EQ(p.SecureMode, 0);
  EXPECT_EQ(p.Port, 21);
}

TEST_F(FtpDialog, TheProxyBoxFollowsTheProxyDialog) {
  TFtpParams p = Record();
  ClickInNextModal("FtpDialog", "OKBtn", [](QWidget* w) {
    EXPECT_EQ(Page(w)->objectName(), "pgAdvanced");
    EXPECT_FALSE(Button(w, "btnGeneral")->isEnabled());  // opened on the advanced page
    auto* box = Button(w, "cbUseProxy");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(Button(w, "btnProxy")->isEnabled());
    // A first proxy dialog cancelled leaves the box unticked.
    ClickInNextModal("FtpProxyDialog", "CancelBtn", [](QWidget* proxy) {
      EXPECT_FALSE(proxy->findChild<QWidget*>("cbShowPwd")->isVisible());
    });
    // The click ticks the box and opens the proxy window at once, as no proxy is set yet. It
    // returns after Cancel, when the tick has been taken back.
    box->click();
    EXPECT_FALSE(box->isChecked());
    // Armed only after the first proxy window is gone, because both have the same name and the
    // first answer must not be taken by the second.
    ClickInNextModal("FtpProxyDialog", "OKBtn", [](QWidget* proxy) {
      proxy->findChild<QLineEdit*>("edServer")->setText("fw.example.org");
      proxy->findChild<QLineEdit*>("edPort")->setText("8021");
      proxy->findChild<QAbstractButton*>("rbMethod2")->click();
    });
    box->click();
    EXPECT_TRUE(box->isChecked());
    // The read-only summary joins server and port with a colon.
    EXPECT_EQ(w->findChild<QLineEdit*>("edProxy")->text(), "fw.example.org:8021");
  });
  EXPECT_TRUE(Edit(p, true, 1));
  // rbMethod2 is the button for this mode.
  EXPECT_EQ(p.Proxy.Mode, TFtpProxyMode::fpcmSite);
  EXPECT_EQ(p.Proxy.Server, "fw.example.org");
  EXPECT_EQ(p.Proxy.Port, 8021);
}

TEST_F(FtpDialog, TheCertificatePageAndAnEmptyServerIsRefused) {
  TFtpParams p = Record();
  // The values seen here are 1 for asking the user and 2 for comparing a fingerprint; only the
  // latter enables the fingerprint field.
  p.CertVerify = 1;
  QStringList errors;
  ClickInNextModal("FtpDialog", "OKBtn", [&errors](QWidget* w) {
    EXPECT_EQ(Page(w)->objectName(), "pgCert");
    EXPECT_TRUE(Button(w, "rbInteractive")->isChecked());
    EXPECT_FALSE(w->findChild<QLineEdit*>("edFingerprint")->isEnabled());
    Button(w, "rbCompare")->click();
    EXPECT_TRUE(w->findChild<QLineEdit*>("edFingerprint")->isEnabled());
    w->findChild<QLineEdit*>("edFingerprint")->setText("AB:CD");
    SaveScreenshot(w, "ftp_dialog_certificate");
    Combo(w, "cbServer")->setEditText("");
    // Has to be armed before OK is clicked, since the refusal opens a message box that blocks
    // inside the click.
    OnNextModal(QStringLiteral("ShowMsgDialog"), [&errors](QWidget* error) {
      errors << error->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
      error->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
    });
    Button(w, "OKBtn")->click();
    EXPECT_TRUE(w->isVisible());
    // The refusal leaves the certificate page and shows the one with the empty server field.
    EXPECT_EQ(Page(w)->objectName(), "pgGeneral");
    // A server is filled in again so that the closing OK, clicked after this callback, is
    // accepted.
    Combo(w, "cbServer")->setEditText("ftp2.example.org");
  });
  EXPECT_TRUE(Edit(p, true, 2));
  EXPECT_EQ(errors, QStringList({"Please specify an FTP server!"}));
  EXPECT_EQ(p.Host, "ftp2.example.org");
  EXPECT_EQ(p.CertVerify, 2);
  EXPECT_EQ(p.Fingerprint, "AB:CD");
}

TEST_F(FtpDialog, HistoriesComeBackAndCancelChangesNothing) {
  TFtpParams p = Record();
  // No callback: this run only presses OK, which is what writes the server, user name and folder
  // to the histories.
  ClickInNextModal("FtpDialog", "OKBtn");
  ASSERT_TRUE(Edit(p, true, 0));
  TFtpParams empty;
  ClickInNextModal("FtpDialog", "CancelBtn", [](QWidget* w) {
    // The record is empty, so these texts come from the last saved entries.
    EXPECT_EQ(Combo(w, "cbServer")->currentText(), "ftp.example.org");
    EXPECT_EQ(Combo(w, "cbUsername")->currentText(), "backup");
    EXPECT_GE(Combo(w, "cbDirectory")->findText("/daily"), 0);
    Spin(w, "spPort")->setValue(4000);
  });
  EXPECT_FALSE(Edit(empty, true, 0));
  // The prefilled server was only on display; after Cancel neither it nor the port 4000 reaches
  // the record.
  EXPECT_EQ(empty.Host, "");
  EXPECT_EQ(empty.Port, 21);
}

TEST_F(FtpDialog, EditListRemovesHistoryEntries) {
  // Each accepted run adds one server to the history, so the later one stands first in the list.
  for (const char* host : {"one.example.org", "two.example.org"}) {
    TFtpParams p = Record();
    p.Host = QString::fromLatin1(host);
    ClickInNextModal("FtpDialog", "OKBtn");
    ASSERT_TRUE(Edit(p, true, 0));
  }
  TFtpParams p = Record();
  QStringList listed, left;
  ClickInNextModal("FtpDialog", "CancelBtn", [&](QWidget* w) {
    auto* servers = Combo(w, "cbServer");
    ClickInNextModal("EditHistListDialog", "OKBtn", [&listed](QWidget* edit) {
      auto* list = edit->findChild<QListWidget*>("lbxStringList");
      for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
      list->setCurrentRow(0);
      list->item(0)->setSelected(true);
      edit->findChild<QAbstractButton*>("btnDelete")->click();
    });
    // The action belongs to the combo box. Triggering it opens the list window and returns once
    // that is closed, so the entries left can be read right after it.
    servers->findChild<QAction*>("acEditList")->trigger();
    for (int i = 0; i < servers->count(); ++i) left << servers->itemText(i);
    // The text in the field stays, although this server was never saved and is not in the list.
    EXPECT_EQ(servers->currentText(), "ftp.example.org");
  });
  EXPECT_FALSE(Edit(p, true, 0));
  EXPECT_EQ(listed, QStringList({"two.example.org", "one.example.org"}));
  EXPECT_EQ(left, QStringList({"one.example.org"}));
}

// Each page in each look, for review; German leaves no text in English and
// says "Passwort" where the dialog names the password.
TEST_F(FtpDialog, EachPageInEachLook) {
  for (const TLook look : kLooks) {
    // Made before the dialog, so that the window is built in this look, and held until the pass is
    // over.
    TLookScope scope(look);
    TFtpParams p = Record();
    ClickInNextModal("FtpDialog", "CancelBtn", [&scope, look](QWidget* w) {
      // The largest height the dialog may ask for if it is to fit on a small screen.
      EXPECT_LE(w->sizeHint().height(), kSmallScreenClientHeight);
      // The %1 stays in the name and is filled in with the page for each screenshot.
      const QString name = QStringLiteral("ftp_dialog_%1_") + scope.Name();
      SaveScreenshot(w, name.arg("general"));
      Button(w, "btnAdvanced")->click();
      SaveScreenshot(w, name.arg("advanced"));
      Button(w, "btnGeneral")->click();
      Button(w, "btnCert")->click();
      SaveScreenshot(w, name.arg("certificate"));
      // Leaves only the callback; the armed Cancel is still clicked afterwards.
      if (look != TLook::German) return;
      EXPECT_EQ(UntranslatedTexts(w), QStringList());
      EXPECT_EQ(w->findChild<QTabBar*>()->tabText(0), "Optionen");
      EXPECT_EQ(Combo(w, "cbSecure")->itemText(0), "Keine");
      EXPECT_EQ(Button(w, "btnPassword")->text(), "Passwort");
    });
    EXPECT_FALSE(Edit(p, true, 0));
  }
}

}  // namespace
