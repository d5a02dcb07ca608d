/*
 * Checks the modal FTP proxy dialog through EditFtpProxy. A callback is armed first, because the
 * call does not return until the dialog closes; it reads and changes the controls by object name,
 * then the named button ends the dialog. What was stored is read from the proxy record afterwards.
 */
#include "editor/ui/ftp_proxy_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "widgets/widget_test_support.h"

namespace {

class FtpProxyDialog : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetApplication(); }
  static QLineEdit* Edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
};

TEST_F(FtpProxyDialog, RefusesABadPortAndAlwaysSetsAMethod) {
  TFtpProxyParams proxy;
  proxy.Server = QStringLiteral("fw.example.org");
  proxy.Password = "pw";
  QStringList errors;
  ClickInNextModal("FtpProxyDialog", "OKBtn", [&errors](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "FTP proxy server options");
    EXPECT_EQ(Edit(w, "edPort")->text(), "2121");
    EXPECT_TRUE(w->findChild<QAbstractButton*>("rbMethod1")->isChecked());  // mode 0 shows the first
    EXPECT_FALSE(w->findChild<QWidget*>("cbShowPwd")->isVisible());
    EXPECT_EQ(Edit(w, "edPassword")->echoMode(), QLineEdit::Password);
    SaveScreenshot(w, "ftp_proxy_dialog");
    // 70000 lies above 65535, the highest TCP port, so OK has to refuse it.
    Edit(w, "edPort")->setText("70000");
    // Armed before the click on OK, since the error window opens and closes inside that click.
    OnNextModal(QStringLiteral("ShowMsgDialog"), [&errors](QWidget* error) {
      errors << error->findChild<QLabel*>(QStringLiteral("stInfo"))->text();
      error->findChild<QAbstractButton*>(QStringLiteral("btClose"))->click();
    });
    w->findChild<QAbstractButton*>("OKBtn")->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->focusWidget(), Edit(w, "edPort"));
    Edit(w, "edPort")->setText("8021");
    Edit(w, "edUsername")->setText("fwuser");
  });
  EXPECT_TRUE(EditFtpProxy(proxy, false));
  EXPECT_EQ(errors, QStringList({"Invalid port number (70000)"}));
  EXPECT_EQ(proxy.Port, 8021);
  EXPECT_EQ(proxy.Username, "fwuser");
  EXPECT_EQ(proxy.Password, "pw");
  // The mode was never set or clicked, yet it comes back as the one of the first button, which the
  // dialog had checked.
  EXPECT_EQ(proxy.Mode, TFtpProxyMode::fpcmUserSite);
}

TEST_F(FtpProxyDialog, TheMethodsStandForTheProxyModesInOrder) {
  const TFtpProxyMode modes[] = {TFtpProxyMode::fpcmUserSite, TFtpProxyMode::fpcmSite,
                                 TFtpProxyMode::fpcmOpen,     TFtpProxyMode::fpcmUserPass,
                                 TFtpProxyMode::fpcmTransparent, TFtpProxyMode::fpcmUserHostFireWallID};
  for (int i = 0; i < 6; ++i) {
    TFtpProxyParams proxy;
    // Starts from the following mode, so the click has to change something: i = 0 goes from
    // fpcmSite to fpcmUserSite, and i = 5 wraps round to start from fpcmUserSite.
    proxy.Mode = modes[(i + 1) % 6];
    ClickInNextModal("FtpProxyDialog", "OKBtn", [i](QWidget* w) {
      w->findChild<QAbstractButton*>(QStringLiteral("rbMethod%1").arg(i + 1))->click();
    });
    EXPECT_TRUE(EditFtpProxy(proxy, true));
    EXPECT_EQ(proxy.Mode, modes[i]) << i;
  }
}

TEST_F(FtpProxyDialog, ShowPasswordAndCancel) {
  TFtpProxyParams proxy;
  proxy.Mode = TFtpProxyMode::fpcmOpen;
  proxy.Password = "secret";
  ClickInNextModal("FtpProxyDialog", "CancelBtn", [](QWidget* w) {
    EXPECT_TRUE(w->findChild<QAbstractButton*>("rbMethod3")->isChecked());
    auto* show = w->findChild<QAbstractButton*>("cbShowPwd");
    // The box shows here because EditFtpProxy gets true as its second argument; the first test
    // passes false and finds it hidden.
    ASSERT_TRUE(show->isVisible());
    show->click();
    EXPECT_EQ(Edit(w, "edPassword")->echoMode(), QLineEdit::Normal);
    Edit(w, "edServer")->setText("changed");
  });
  EXPECT_FALSE(EditFtpProxy(proxy, true));
  EXPECT_EQ(proxy.Server, "");
  EXPECT_EQ(proxy.Mode, TFtpProxyMode::fpcmOpen);
}

}  // namespace
