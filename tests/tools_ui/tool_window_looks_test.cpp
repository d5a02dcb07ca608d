// The restore, verify and clean-up windows in the light, the dark and the
// German look, saved for review: each fits a screen 768 pixels high, and
// German leaves no text in English.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QRadioButton>

#include <QDir>
#include <memory>

#include "editor/ui/ftp_dialog.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "tools/ui/cleanup_dialog.h"
#include "tools/ui/restore_dialog.h"
#include "tools/ui/verify_dialog.h"
#include "tools_ui/tool_window_test_support.h"
#include "widgets/kt_buttons.h"
#include "widgets/widget_test_support.h"

namespace {

class ToolWindowLooks : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    QDir().mkpath(tmp.file(QStringLiteral("backup")));
    iniName = tmp.write(QStringLiteral("vaultkeep.ini"), QByteArray());
  }

  TTempDir tmp;
  QString iniName;
  TVkSettings prefs = FactorySettings();
};

}  // namespace

TEST_F(ToolWindowLooks, EachToolWindowInEachLook) {
  for (const TLook look : kLooks) {
    // The windows take the look's texts and colours when they are made.
    TLookScope scope(look);
    TRestoreTask restore(prefs);
    restore.Init(iniName);
    restore.Source = tmp.file(QStringLiteral("backup"));
    TVerifyTask verify(prefs);
    verify.Init(iniName);
    TCleanupTask cleanup(prefs);
    cleanup.Init(iniName);
    auto restoreWindow = std::make_unique<TRestoreDialog>(restore);
    auto verifyWindow = std::make_unique<TVerifyDialog>(verify);
    auto cleanupWindow = std::make_unique<TCleanUpDialog>(cleanup);
    const QString suffix = u'_' + scope.Name();
    for (const auto& [window, name] : {std::pair<QWidget*, const char*>{restoreWindow.get(), "restore_window"},
                                       {verifyWindow.get(), "verify_window"},
                                       {cleanupWindow.get(), "cleanup_window"}}) {
      SCOPED_TRACE(name + suffix.toStdString());
      window->show();
      QCoreApplication::processEvents();
      EXPECT_LE(window->sizeHint().height(), kSmallScreenClientHeight);
      if (look == TLook::German) {
        EXPECT_EQ(UntranslatedTexts(window), QStringList());
      }
      // No choice cuts its text, on whichever page it stands.
      for (const auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button))) {
          EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->objectName().toStdString();
        }
      }
      // Every button shows a caption or an image.
      for (const auto* button : window->findChildren<TKtButton*>()) {
        if (button->isVisible()) {
          EXPECT_FALSE(button->text().isEmpty() && button->ButtonDraw().Glyph().isNull())
              << button->objectName().toStdString();
        }
      }
      SaveScreenshot(window, QString::fromLatin1(name) + suffix);
      window->hide();
    }
  }
}
