// The windows of a run in the German the program ships: the catalogues and
// the language list the build puts beside the program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

#include "engine/core/run_control.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "program/program_texts.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "widget_test_support.h"
#include "widgets/language_menu.h"
#include "widgets/progress_window.h"
#include "widgets/window_prompter.h"

namespace {

struct TIgnoringControl : RunControl {
  void PauseCopy(bool) override {}
  void CancelCopy(bool) override {}
  void CancelExternalProgram() override {}
};

class ShippedGerman : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    ASSERT_TRUE(QFileInfo::exists(GetLocaleDir() + "de/LC_MESSAGES/default.mo"))
        << "the build compiles the catalogues to " << GetLocaleDir().toStdString();
    UseLanguage("de");
  }
  void TearDown() override {
    UseLanguage(QString());
    QCoreApplication::processEvents();
  }
  template <typename T>
  static T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
};

TEST_F(ShippedGerman, TheProgressWindowRunsAndEndsInGerman) {
  TVkSettings prefs = FactorySettings();
  TIgnoringControl control;
  // Built after the language was chosen, as the program builds it.
  TZeigFortschritt window(prefs);
  window.WriteVersion(ProgramNameVersion(3), UserNameText());
  window.ShowProgress(&control, Tr("Backup task: ") + "docs.buj", Tr("Destination"), "/media/backup/docs",
                      ProgressOption(poBackup) | ProgressOption(poPause) | ProgressOption(poMinimize) |
                          ProgressOption(poAction),
                      0, 0, false);
  window.SetSourceType(ssFile);
  window.SetAction(acCopy);
  window.SetPrompt("/home/user/documents/report.odt");
  window.SetStepSize(2500000);
  window.SetStepProgress(1000000);
  window.SetTotalProgress(40);
  window.SetTotalText("120 MB");
  window.UpdateView();
  EXPECT_EQ(Child<QLabel>(&window, "FileLabel")->text(), QStringLiteral("Datei "));
  EXPECT_EQ(Child<QLabel>(&window, "ActionLabel")->text(), QStringLiteral("wird kopiert"));
  // Sizes take the German decimal comma whatever the environment's locale says.
  const QString filePercent = Child<QLabel>(&window, "FilePercentLabel")->text();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+% von 2,\\d\\d Mi?B$")).match(filePercent).hasMatch())
      << filePercent.toStdString();
  EXPECT_EQ(Child<QLabel>(&window, "TotalLabel")->text(), QStringLiteral("Gesamt:"));
  EXPECT_EQ(Child<QLabel>(&window, "laDesc")->text(), QStringLiteral("Ziel:"));
  EXPECT_EQ(Child<QPushButton>(&window, "Button")->text(), QStringLiteral("Abbrechen"));
  EXPECT_TRUE(Child<QLabel>(&window, "UserLabel")->text().startsWith(QStringLiteral("Benutzername: ")));
  SaveScreenshot(&window, "progress_page_de");

  // The final page with the texts a completed run hands it.
  QStringList seen;
  QTimer::singleShot(0, &window, [&] {
    for (const char* name : {"TotalLabel", "StatusLabel1", "StatusLabel2", "ActionLabel"})
      seen << Child<QLabel>(&window, name)->text();
    seen << Child<QGroupBox>(&window, "rgAction")->title() << Child<QRadioButton>(&window, "rgAction1")->text()
         << Child<QCheckBox>(&window, "cbRepeat")->text() << Child<QPushButton>(&window, "ViewLog")->text()
         << Child<QPushButton>(&window, "Button")->text();
    SaveScreenshot(&window, "progress_final_de");
    Child<QPushButton>(&window, "Button")->click();
  });
  window.ShowStatus(psOK, Tr("Backup completed"), CopiedFilesText(12, 14, 1200000, 1500000, prefs.LogSettings),
                    QStringLiteral(" "), 0x503000, 0);
  EXPECT_EQ(seen,
            QStringList({"Status:", "12 von 14 Dateien kopiert (1,14 MiB von 1,43 MiB)", " ", "Sicherung abgeschlossen",
                         "Anschließende Aktion", "Herunterfahren", "Wiederholen", "Protokoll", "Fertig"}));
}

TEST_F(ShippedGerman, MessageWindowsOfARunAskAndTellInGerman) {
  TWindowPrompter prompter;
  QStringList seen;
  ClickInNextModal("ShowMsgDialog", "btCenter", [&](QWidget* window) {
    seen << window->windowTitle() << Child<QAbstractButton>(window, "btCenter")->text()
         << Child<QAbstractButton>(window, "btClose")->text();
    SaveScreenshot(window, "message_confirm_de");
  });
  EXPECT_TRUE(prompter.Confirm(Tr("File encryption"), Tr("Continue backup without encryption?"), false));
  ClickInNextModal("ShowMsgDialog", "btClose", [&](QWidget* window) {
    seen << window->windowTitle() << Child<QLabel>(window, "stInfo")->text()
         << Child<QAbstractButton>(window, "btClose")->text();
  });
  prompter.ShowError(Tr("Errors during backup") + u'!', 0);
  EXPECT_EQ(seen, QStringList({"Dateiverschlüsselung", "&Ja", "&Nein", "Fehler", "Fehler bei der Sicherung!",
                               "&Schließen"}));
}

TEST_F(ShippedGerman, TheLanguageMenuListsGermanByItsNameInEachLanguage) {
  QMenu menu;
  TLanguageMenuList list(ProgramDir, "Language.cfg");
  list.SetMenu(&menu);
  ASSERT_TRUE(list.LoadLanguageNames("de"));
  QStringList items;
  for (QAction* action : menu.actions()) items << action->text();
  EXPECT_EQ(items, QStringList({"&Systemstandard", "Deutsch", "Englisch"}));
  EXPECT_EQ(list.CurrentLanguage(), QStringLiteral("Deutsch"));

  UseLanguage("en");
  TLanguageMenuList english(ProgramDir, "Language.cfg");
  ASSERT_GE(english.IndexOfCode("de"), 0);
  EXPECT_EQ(english.Name(english.IndexOfCode("de")), QStringLiteral("German"));
}

}  // namespace
