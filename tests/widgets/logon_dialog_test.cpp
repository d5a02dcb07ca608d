#include "widgets/logon_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include "foundation/mem_ini_file.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"

namespace {

class LogonDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
};

TEST_F(LogonDialog, AnswersLogonCancelSkipAndEscape) {
  QString user = "admin", pwd = "old";
  OnNextModal("LogonDialog", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Run as ...");
    EXPECT_EQ(w->findChild<QLabel*>("laHinweis")->text(), "An administrator must install the update.");
    EXPECT_EQ(w->findChild<QComboBox*>("cbName")->currentText(), "admin");
    EXPECT_EQ(w->focusWidget(), w->findChild<QLineEdit*>("PwdEdit"));  // a name is given
    EXPECT_TRUE(w->findChild<QLineEdit*>("PwdEdit")->text().isEmpty());
    QTest::keyClicks(w->findChild<QLineEdit*>("PwdEdit"), "s3cret");
    SaveScreenshot(w, "logon_dialog");
    w->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_EQ(InputLogon("Run as ...", "An administrator must install the update.", true, user, pwd), mrOk);
  EXPECT_EQ(user, "admin");
  EXPECT_EQ(pwd, "s3cret");

  struct Case {
    const char* how;
    bool skip;
    TModalResult result;
  } cases[] = {
      {"CancelBtn", true, mrCancel}, {"SkipBtn", true, mrIgnore}, {"Escape", true, mrIgnore}, {"Escape", false, mrCancel}};
  for (const Case& c : cases) {
    QString u = "", p = "keep";
    OnNextModal("LogonDialog", [c](QWidget* w) {
      EXPECT_EQ(w->findChild<QWidget*>("SkipBtn")->isVisible(), c.skip);
      EXPECT_EQ(w->focusWidget(), w->findChild<QComboBox*>("cbName"));  // no name yet
      w->findChild<QComboBox*>("cbName")->setEditText("someone");
      w->findChild<QLineEdit*>("PwdEdit")->setText("x");
      if (QString(c.how) == "Escape") QTest::keyClick(w->findChild<QLineEdit*>("PwdEdit"), Qt::Key_Escape);
      else w->findChild<QAbstractButton*>(c.how)->click();
    });
    EXPECT_EQ(InputLogon("Connect to", "", c.skip, u, p), c.result) << c.how;
    EXPECT_EQ(u, "") << c.how;
    EXPECT_EQ(p, "keep") << c.how;
  }
}

TEST_F(LogonDialog, UserNamesOfAnIniSection) {
  TTempDir tmp;
  const QString ini = tmp.write("logon.ini", "[Users]\r\nHistory0=bob\r\nHistory1=alice\r\n");
  {
    TLogonDialog dialog;
    dialog.LoadFromIni(ini, "Users");
    QString user = "carol", pwd;
    OnNextModal("LogonDialog", [](QWidget* w) {
      EXPECT_EQ(w->findChild<QComboBox*>("cbName")->count(), 2);
      w->findChild<QAbstractButton*>("OKBtn")->click();
    });
    ASSERT_EQ(dialog.Execute("Connect to", "", false, user, pwd), mrOk);
  }
  const TMemIniFile file(ini);
  EXPECT_EQ(file.ReadString("Users", "History0", ""), "carol");
  EXPECT_EQ(file.ReadString("Users", "History2", ""), "alice");

  // Without a section nothing is written anywhere.
  const QString untouched = tmp.write("none.ini", "");
  {
    TLogonDialog dialog;
    QString user = "dave", pwd;
    OnNextModal("LogonDialog", [](QWidget* w) { w->findChild<QAbstractButton*>("OKBtn")->click(); });
    ASSERT_EQ(dialog.Execute("Connect to", "", false, user, pwd), mrOk);
  }
  EXPECT_TRUE(ReadWholeFile(untouched).isEmpty());
}

}  // namespace
