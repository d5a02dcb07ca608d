#include "foundation/language.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/language_list.h"
#include "foundation/mem_ini_file.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class Language : public ::testing::Test {
 protected:
  void SetUp() override {
    savedProgramDir_ = ProgramDir;
    savedConfigFile_ = ConfigFile;
    savedConfigSubDir_ = ConfigSubDir;
    ProgramDir = dir_.path() + QStringLiteral("/prog/");
    ConfigFile = dir_.path() + QStringLiteral("/config/Vaultkeep.cfg");
  }
  void TearDown() override {
    ProgramDir = savedProgramDir_;
    ConfigFile = savedConfigFile_;
    ConfigSubDir = savedConfigSubDir_;
    LangCodeSavable = true;
    CurrentLangCode.clear();
  }
  TTempDir dir_;
  QString savedProgramDir_, savedConfigFile_, savedConfigSubDir_;
};

TEST_F(Language, CommandLineChoosesLanguageAndConfigFile) {
  TEnvGuard env;
  env.set("VK_CFG_DIR", (dir_.path() + QStringLiteral("/env")).toUtf8());
  const QString prog = dir_.path() + QStringLiteral("/prog/");
  const QString usual = dir_.path() + QStringLiteral("/config/Vaultkeep.cfg");
  struct Case {
    const char* name;
    QStringList args;
    QString code;
    bool savable;
    QString configFile;
  } cases[] = {
      {"lang", {"/lang:de"}, "de", false, usual},
      {"short_lang_dash", {"-la:fr"}, "fr", false, usual},
      {"lang_cut_to_two", {"/lang:pt_BR"}, "pt", false, usual},
      {"later_lang_wins", {"/lang:de", "/lang:it"}, "it", false, usual},
      {"portable_alone", {"/portable"}, "", true, prog + "Vaultkeep.cfg"},
      {"portable_relative_ini", {"/portable", "/ini:data/backup.ini"}, "", true, prog + "data/backup.cfg"},
      {"ini_rooted", {"/ini:/cfg/my.ini"}, "", true, "/cfg/Vaultkeep.cfg"},
      {"ini_name_only", {"/ini:my.ini"}, "", true, usual},
      {"ini_folder_from_env", {"/ini:%VK_CFG_DIR%/"}, "", true, dir_.path() + "/env/Vaultkeep.cfg"},
      {"ini_missing_env_dropped", {"/ini:/x%VK_NO_SUCH_VAR%/"}, "", true, "/x/Vaultkeep.cfg"},
      {"plain_arguments_skipped", {"lang:de", "task.vkt"}, "", true, usual},
      {"lone_slash_no_portable", {"/"}, "", true, usual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFile = usual;
    TLangCodeString code = QStringLiteral("xx");
    ReadStartupLanguageOptions(c.args, code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(LangCodeSavable, c.savable);
    EXPECT_EQ(ConfigFile, c.configFile);
  }
}

TEST_F(Language, ConfigFileGivesLanguageAndStoresChoiceUnlessCommandLineChose) {
  TLangCodeString code;
  ReadStartupLanguageOptions({}, code);
  EXPECT_EQ(code, QString());  // no file: the user's language
  SaveLanguageCode(QStringLiteral("fr"));
  EXPECT_EQ(CurrentLangCode, QStringLiteral("fr"));
  EXPECT_EQ(TMemIniFile(ConfigFile).ReadString("Language", "LangID", ""), QStringLiteral("fr"));
  ReadStartupLanguageOptions({}, code);
  EXPECT_EQ(code, QStringLiteral("fr"));
  EXPECT_TRUE(LangCodeSavable);

  ReadStartupLanguageOptions({QStringLiteral("/lang:de")}, code);
  EXPECT_FALSE(LangCodeSavable);
  SaveLanguageCode(QStringLiteral("it"));
  EXPECT_EQ(CurrentLangCode, QStringLiteral("it"));
  EXPECT_EQ(TMemIniFile(ConfigFile).ReadString("Language", "LangID", ""), QStringLiteral("fr"));
}

TEST_F(Language, InitTranslationPlacesConfigFileAndFallsBackToUserLanguage) {
  TEnvGuard env;
  env.set("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/home")).toUtf8());
  env.unset("LANGUAGE");
  env.unset("LC_ALL");
  env.unset("LC_MESSAGES");
  env.set("LANG", "de_AT.UTF-8");
  InitTranslation(QStringLiteral("Vaultkeep6"), QString(), {QStringLiteral("Units")}, {});
  EXPECT_EQ(ConfigSubDir, QStringLiteral("Vaultkeep6"));
  EXPECT_EQ(ConfigFile, dir_.path() + QStringLiteral("/home/Vaultkeep6/") + ProgramName + QStringLiteral(".cfg"));
  EXPECT_EQ(CurrentLangCode, QStringLiteral("de"));
  InitTranslation(dir_.path() + QStringLiteral("/abs"), QStringLiteral("Vaultkeep.cfg"), {}, {"-lang:es"});
  EXPECT_EQ(ConfigFile, dir_.path() + QStringLiteral("/abs/Vaultkeep.cfg"));
  EXPECT_EQ(CurrentLangCode, QStringLiteral("es"));
  UseLanguage(QString());
}

TEST(LanguageCodes, UserLanguageAndWindowsIds) {
  TEnvGuard env;
  env.unset("LC_ALL");
  env.unset("LC_MESSAGES");
  struct {
    const char* language;
    const char* lang;
    const char* code;
  } cases[] = {{"", "fr_CA.UTF-8", "fr"}, {"sv:de", "en_US.UTF-8", "sv"}, {"", "C.UTF-8", "en"}, {"", "POSIX", "en"},
               {"", "", "en"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    c.language[0] ? env.set("LANGUAGE", c.language) : env.unset("LANGUAGE");
    c.lang[0] ? env.set("LANG", c.lang) : env.unset("LANG");
    EXPECT_EQ(GetUserLanguageCode(), QString::fromLatin1(c.code));
  }
  EXPECT_EQ(LangIdToCode(0x0D), QStringLiteral("en"));  // Hebrew is not in the table
  EXPECT_EQ(LangIdToCode(0x0407), QStringLiteral("de"));
  EXPECT_EQ(LangIdToCode(0x0416), QStringLiteral("pt"));
  EXPECT_EQ(LangIdToCode(0x92), QStringLiteral("ku"));
  EXPECT_EQ(LangIdToCode(0x00), QStringLiteral("en"));
}

TEST(LanguageHelpers, ExpandEnvVarsAllAndRootedPaths) {
  TEnvGuard env;
  env.set("VK_A", "alpha");
  env.unset("VK_MISSING");
  EXPECT_EQ(ExpandEnvVarsAll("x%VK_A%y"), QStringLiteral("xalphay"));
  EXPECT_EQ(ExpandEnvVarsAll("x%vk_a%y"), QStringLiteral("xalphay"));
  EXPECT_EQ(ExpandEnvVarsAll("x%VK_MISSING%y"), QStringLiteral("xy"));
  EXPECT_EQ(ExpandEnvVarsAll("%VK_A%/50%"), QStringLiteral("alpha/50%"));
  EXPECT_TRUE(IsRootedPath("/etc"));
  EXPECT_FALSE(IsRootedPath("data/x.ini"));
}

TEST(LanguageList, ReadsListFileAndTranslatedNames) {
  TTempDir dir;
  dir.write("Language.cfg",
            "# languages\n"
            "de=Deutsch # German\n"
            "  pt_BR = Português  \n"
            "en=English\n"
            "x=Too short\n"
            "fr=\n"
            "no equals sign\n");
  dir.write("locale/de/LC_MESSAGES/Language.cfg", "de=Deutsch\nen=Englisch\npt=Portugiesisch\n-=Systemstandard\nzz=Unbekannt\n");
  TLanguageList list(dir.path(), "Language.cfg");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Name(0), QStringLiteral("&System default"));
  EXPECT_EQ(list.GetLangCode(0), QString());
  EXPECT_EQ(list.Name(1), QStringLiteral("Deutsch"));
  EXPECT_EQ(list.Name(2), QStringLiteral("English"));
  EXPECT_EQ(list.Name(3), QStringLiteral("Português"));
  EXPECT_EQ(list.GetLangCode(3), QStringLiteral("pt"));
  EXPECT_EQ(list.GetLangCode(9), QString());

  EXPECT_FALSE(list.LoadLanguageNames(QString()));
  EXPECT_TRUE(list.LoadLanguageNames("de"));
  QStringList names;
  for (int i = 0; i < list.Count(); ++i) names << list.Name(i);
  EXPECT_EQ(names, QStringList({"Deutsch", "Englisch", "Portugiesisch", "Systemstandard"}));
  EXPECT_EQ(list.SelectedLanguageCode(), QStringLiteral("de"));
  EXPECT_EQ(list.CurrentLanguage(), QStringLiteral("Deutsch"));
  list.SetSelectedLanguageCode("xx");  // no such entry: nothing changes
  EXPECT_EQ(list.SelectedLanguageCode(), QStringLiteral("de"));

  EXPECT_FALSE(list.LoadLanguageNames("fr"));  // no translated names: the list file's names
  EXPECT_EQ(list.Name(1), QStringLiteral("Deutsch"));
  EXPECT_EQ(list.SelectedLanguageCode(), QStringLiteral("de"));

  TLanguageList missing(dir.path(), "Nothing.cfg");
  EXPECT_EQ(missing.Count(), 0);
}

TEST(Translation, MsgfmtCatalogueTranslatesPerDomain) {
  TTempDir dir;
  dir.write("de.po",
            "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
            "msgid \"Cancel\"\nmsgstr \"Abbrechen\"\n\nmsgid \"Größe\"\nmsgstr \"Umfang\"\n");
  ASSERT_EQ(RunShell("mkdir -p '" + dir.path() + "/locale/de/LC_MESSAGES' && msgfmt -o '" + dir.path() +
                     "/locale/de/LC_MESSAGES/vk-test-domain.mo' '" + dir.path() + "/de.po'"),
            0)
      << "msgfmt (Debian package gettext) is needed";
  const QString saved = GetLocaleDir();
  SetLocaleDir(dir.path() + "/locale");
  UseLanguage("de");
  EXPECT_EQ(DGetText("vk-test-domain", "Cancel"), QStringLiteral("Abbrechen"));
  EXPECT_EQ(DGetText("vk-test-domain", "Größe"), QStringLiteral("Umfang"));
  EXPECT_EQ(DGetText("vk-test-domain", "Not translated"), QStringLiteral("Not translated"));
  EXPECT_EQ(DGetText("vk-other-domain", "Cancel"), QStringLiteral("Cancel"));
  EXPECT_EQ(DGetText("vk-test-domain", ""), QString());
  UseLanguage("fr");
  EXPECT_EQ(DGetText("vk-test-domain", "Cancel"), QStringLiteral("Cancel"));
  UseLanguage(QString());
  SetLocaleDir(saved);
}

}  // namespace
