#include "widgets/translate_component.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "foundation/language.h"
#include "foundation/mem_ini_file.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "support/temp_dir.h"
#include "widget_test_support.h"
#include "widgets/language_menu.h"

namespace {

class Translate : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetApplication();
    dir_.write("de.po",
               "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
               "msgid \"Password:\"\nmsgstr \"Kennwort:\"\n\n"
               "msgid \"Cancel\"\nmsgstr \"Abbrechen\"\n\n"
               "msgid \"Enter password\"\nmsgstr \"Kennwort eingeben\"\n\n"
               "msgid \"&System default\"\nmsgstr \"&Systemstandard\"\n");
    ASSERT_EQ(RunShell("cd '" + dir_.path() + "' && mkdir -p locale/de/LC_MESSAGES && msgfmt -o locale/de/LC_MESSAGES/" +
                       kDialogsTextDomain + ".mo de.po && cp locale/de/LC_MESSAGES/" + kDialogsTextDomain +
                       ".mo locale/de/LC_MESSAGES/" + kDefaultTextDomain + ".mo"),
              0)
        << "msgfmt (Debian package gettext) is needed";
    savedLocaleDir_ = GetLocaleDir();
    savedConfig_ = ConfigFile;
    SetLocaleDir(dir_.path() + "/locale");
    ConfigFile = dir_.file("config/Vaultkeep.cfg");
    LangCodeSavable = true;
  }
  void TearDown() override {
    UseLanguage(QString());
    SetLocaleDir(savedLocaleDir_);
    ConfigFile = savedConfig_;
    CurrentLangCode.clear();
  }
  TTempDir dir_;
  QString savedLocaleDir_, savedConfig_;
};

TEST_F(Translate, CatalogueTranslatesLabelAndLanguageSwitchRetranslates) {
  UseLanguage("en");
  QDialog dialog;
  dialog.setWindowTitle("Enter password");
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel("Password:", &dialog);
  label->setObjectName("PasswordLabel");
  auto* name = new QLabel("Cancel", &dialog);  // user data: never translated
  name->setObjectName("UserText");
  name->setProperty("vkNoTranslate", true);
  auto* button = new QPushButton("Cancel", &dialog);
  button->setObjectName("CancelButton");
  layout->addWidget(label);
  layout->addWidget(name);
  layout->addWidget(button);
  // Tabs and the choices of a fixed list are ours; an editable list holds the user's entries.
  auto* tabs = new QTabWidget(&dialog);
  tabs->addTab(new QWidget(tabs), "Cancel");
  auto* choices = new QComboBox(&dialog);
  choices->setObjectName("Choices");
  choices->addItems({"Password:", "Cancel"});
  auto* history = new QComboBox(&dialog);
  history->setObjectName("History");
  history->setEditable(true);
  history->addItem("Cancel");
  layout->addWidget(tabs);
  layout->addWidget(choices);
  layout->addWidget(history);
  TranslateComponent(&dialog, kDialogsTextDomain);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.findChild<QLabel*>("PasswordLabel")->text(), QStringLiteral("Password:"));
  SaveScreenshot(&dialog, "translate_english");

  ChangeLanguage("de");
  EXPECT_EQ(dialog.findChild<QLabel*>("PasswordLabel")->text(), QStringLiteral("Kennwort:"));
  EXPECT_EQ(dialog.findChild<QPushButton*>("CancelButton")->text(), QStringLiteral("Abbrechen"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kennwort eingeben"));
  EXPECT_EQ(dialog.findChild<QLabel*>("UserText")->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Abbrechen"));
  EXPECT_EQ(choices->itemText(0), QStringLiteral("Kennwort:"));
  EXPECT_EQ(choices->itemText(1), QStringLiteral("Abbrechen"));
  EXPECT_EQ(history->itemText(0), QStringLiteral("Cancel"));
  EXPECT_EQ(CurrentLangCode, QStringLiteral("de"));
  EXPECT_EQ(TMemIniFile(ConfigFile).ReadString("Language", "LangID", ""), QStringLiteral("de"));
  SaveScreenshot(&dialog, "translate_german");

  // Qt's own windows follow: standard buttons, the file dialog.
  const auto qtTexts = [] {
    QMessageBox box(QMessageBox::Question, "t", "m", QMessageBox::Yes | QMessageBox::Cancel);
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    return QStringList{box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::Cancel)->text(),
                       files.labelText(QFileDialog::FileType)};
  };
  EXPECT_EQ(qtTexts(), QStringList({"&Ja", "Abbrechen", "Dateien des Typs:"}));

  // Texts the code set since: one it looked up goes back to its source,
  // user data stays.
  dialog.findChild<QPushButton*>("CancelButton")->setText(DialogsText("Enter password"));
  dialog.findChild<QLabel*>("PasswordLabel")->setText("Kennwort: 1234");
  auto* later = new QLabel(DialogsText("Password:"), &dialog);
  ChangeLanguage("en");
  EXPECT_EQ(dialog.findChild<QPushButton*>("CancelButton")->text(), QStringLiteral("Enter password"));
  EXPECT_EQ(dialog.findChild<QLabel*>("PasswordLabel")->text(), QStringLiteral("Kennwort: 1234"));
  EXPECT_EQ(later->text(), QStringLiteral("Password:"));
  dialog.findChild<QLabel*>("PasswordLabel")->setText("Password:");
  ChangeLanguage("de");
  EXPECT_EQ(dialog.findChild<QLabel*>("PasswordLabel")->text(), QStringLiteral("Kennwort:"));
  ChangeLanguage("en");
  EXPECT_EQ(qtTexts(), QStringList({"&Yes", "Cancel", "Files of type:"}));
  EXPECT_EQ(dialog.findChild<QLabel*>("PasswordLabel")->text(), QStringLiteral("Password:"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter password"));
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Cancel"));
  EXPECT_EQ(choices->itemText(1), QStringLiteral("Cancel"));
}

TEST_F(Translate, LanguageMenuListsLanguagesAndReportsTheChoice) {
  dir_.write("Language.cfg", "de=Deutsch\nen=English\n");
  QMenu menu;
  menu.addAction("Options");
  TLanguageMenuList list(dir_.path(), "Language.cfg");
  list.SetMenu(&menu);
  list.LoadLanguageNames("en");
  QStringList captions;
  for (QAction* a : menu.actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(captions, QStringList({"Options", "-", "&System default", "Deutsch", "English"}));
  QAction* english = menu.findChild<QAction*>("language_en");
  ASSERT_NE(english, nullptr);
  EXPECT_TRUE(english->isChecked());

  QString chosen = "none";
  QMenu* sender = nullptr;
  list.SetOnLanguageItemClick([&](QMenu* m, const TLangCodeString& code) {
    sender = m;
    chosen = code;
  });
  menu.findChild<QAction*>("language_de")->trigger();
  EXPECT_EQ(chosen, QStringLiteral("de"));
  EXPECT_EQ(sender, &menu);
  EXPECT_TRUE(menu.findChild<QAction*>("language_de")->isChecked());
  EXPECT_FALSE(english->isChecked());
  menu.findChild<QAction*>("language_system")->trigger();
  EXPECT_EQ(chosen, QString());

  // A second menu takes the items; the first keeps only its own.
  QMenu other;
  list.SetMenu(&other);
  EXPECT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(other.actions().size(), 3);  // no separator in an empty menu

  // Switching the language renames the entries through the catalogue.
  UseLanguage("de");
  list.LoadLanguageNames("de");
  EXPECT_TRUE(other.findChild<QAction*>("language_system")->text() == QStringLiteral("&Systemstandard"));
  EXPECT_TRUE(other.findChild<QAction*>("language_de")->isChecked());
}

}  // namespace
