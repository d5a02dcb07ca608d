/*
 * Checks the window that asks whether to accept a server's certificate, and the painted
 * indicators, one of which serves the window as its expiry sign. Each dialog test first sets up a
 * handler that inspects and answers the window, then makes the blocking call and checks the
 * returned yes or no. Colours are read from the pixels of a grabbed widget.
 */
#include "widgets/confirm_cert_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include "foundation/date_time.h"
#include "widget_test_support.h"
#include "widgets/indicators.h"

namespace {

TCerticateInfo Certificate(TDateTime validUntil) {
  TCerticateInfo info;
  info.Version = 3;
  info.SerialNumber = 4660;
  info.Server = "ftps://127.0.0.1:2121";
  info.Issuer = "/C=DE/O=Example Org/CN=Example CA";
  info.Fingerprint = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
  info.ValidUntil = validUntil;
  return info;
}

TEST(CertificateDialog, ShowsTheCertificateAndAnswersYesOrNo) {
  EnsureWidgetApplication();
  EXPECT_EQ(IssuerLines("/C=DE/O=Example Org/CN=Example CA"), QStringLiteral("C=DE\nO=Example Org\nCN=Example CA"));
  // The fixed clock makes the result independent of the real date: 45999.5 has expired, 46030.5 is
  // still valid.
  const TDateTime now = 46000.5;
  for (const auto& [validUntil, expired] : {std::pair{now - 1, true}, std::pair{now + 30, false}}) {
    SCOPED_TRACE(expired);
    TConfirmCertDialog dialog;
    // Copied by an explicit initialiser, since before C++20 a structured binding cannot be
    // captured by name.
    OnNextModal("ConfirmCertDialog", [expired = expired](QWidget* window) {
      auto* lamp = static_cast<TSpotIndicator*>(window->findChild<QWidget*>("siValid"));
      // The lamp lights for an expired certificate, despite the name siValid.
      EXPECT_EQ(lamp->Indicate(), expired);
      EXPECT_EQ(window->findChild<QLineEdit*>("leSerial")->text(), QStringLiteral("4660"));
      EXPECT_EQ(window->findChild<QPlainTextEdit*>("meIssuer")->toPlainText(),
                QStringLiteral("C=DE\nO=Example Org\nCN=Example CA"));
      window->findChild<QAbstractButton*>("btnCopyFp")->click();
      EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89"));
      EXPECT_FALSE(window->findChild<QLineEdit*>("leFingerprint")->hasSelectedText());
      SaveScreenshot(window, expired ? "certificate_expired" : "certificate_valid");
      window->findChild<QAbstractButton*>("OKBtn")->click();
    });
    EXPECT_TRUE(dialog.Execute(Certificate(validUntil), [now] { return now; }));
  }
  // Cancel, Escape and closing the window must all count as no.
  ClickInNextModal("ConfirmCertDialog", "CancelBtn");
  EXPECT_FALSE(ConfirmCertificate(Certificate(now)));
  OnNextModal("ConfirmCertDialog", [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
  EXPECT_FALSE(ConfirmCertificate(Certificate(now)));
  OnNextModal("ConfirmCertDialog", [](QWidget* window) { window->close(); });
  EXPECT_FALSE(ConfirmCertificate(Certificate(now)));
}

TEST(Lamps, SpotAndLampColours) {
  EnsureWidgetApplication();
  TSpotIndicator spot;
  spot.resize(21, 21);
  spot.SetBorder(1);
  // QRect includes both corner points, so the spot covers pixels 2 to 19, 18 each way.
  EXPECT_EQ(spot.SpotRect(), QRect(QPoint(2, 2), QPoint(19, 19)));
  spot.SetColorOff(QColor(0, 164, 0));
  EXPECT_EQ(spot.grab().toImage().pixelColor(10, 10), QColor(0, 164, 0));
  spot.SetIndicate(true);
  EXPECT_EQ(spot.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
  spot.setEnabled(false);
  // Disabling only hides the state: the spot is red again once enabled.
  EXPECT_EQ(spot.grab().toImage().pixelColor(10, 10), spot.palette().color(QPalette::Button));
  spot.setEnabled(true);
  EXPECT_EQ(spot.grab().toImage().pixelColor(10, 10), QColor(Qt::red));

  TLamp lamp;
  lamp.resize(40, 16);
  EXPECT_TRUE(lamp.LightOn());
  const QImage lit = lamp.grab().toImage();
  EXPECT_EQ(lit.pixelColor(7, 7), QColor(0xE4, 0xBC, 0x1B));
  EXPECT_NE(lit.pixelColor(30, 7), QColor(0xE4, 0xBC, 0x1B));  // the dot keeps to the height
}

}  // namespace
