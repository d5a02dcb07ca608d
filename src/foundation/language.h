#pragma once
// The interface language: which one start-up chooses (command line, then the
// configuration file, then the user's environment), where the configuration
// file lies (/ini and /portable), and storing a choice. Runs on the interface
// thread; InitTranslation once before any window exists.
#include <QString>
#include <QStringList>

// A language code of at most two characters ("de"); empty: the user's language.
using TLangCodeString = QString;

// The language in use.
extern TLangCodeString CurrentLangCode;
// False when /lang chose the language: a change then stays out of the configuration file.
extern bool LangCodeSavable;

// Sets ConfigFile (ConfigName, or ProgramName + ".cfg", in ConfigDir; a relative
// ConfigDir lies below the application-data folder and is kept in ConfigSubDir),
// binds Domains, chooses the start-up language from Args (the command line
// without the program) and switches to it.
void InitTranslation(const QString& configDir, const QString& configName, const QStringList& domains,
                     const QStringList& args);
// ReadStartupLanguageOptions, else GetUserLanguageCode; stored in CurrentLangCode.
void GetStartupLanguage(const QStringList& args, TLangCodeString& langCode);
// /lang:code, /ini:path and /portable of Args (a later option overrides an
// earlier one); may move ConfigFile. Without /lang the code is the
// configuration file's [Language] LangID (empty when there is none).
void ReadStartupLanguageOptions(const QStringList& args, TLangCodeString& langCode);
// The user's language from LANGUAGE, LC_ALL, LC_MESSAGES or LANG; "en" for the
// C locale or none.
TLangCodeString GetUserLanguageCode();
// ISO 639-1 code of a Windows primary language id (LangId & 0x3FF); "en" for unknown ids.
TLangCodeString LangIdToCode(unsigned short langId);
// CurrentLangCode := LangCode; stored as [Language] LangID when LangCodeSavable.
// Raises EWriteError when the configuration file cannot be written.
void SaveLanguageCode(const TLangCodeString& langCode);
// SaveLanguageCode and switch the catalogues; the windows layer retranslates.
void SwitchLanguage(const TLangCodeString& langCode);

// True for a path that begins with "/" or is a volume-label path.
bool IsRootedPath(const QString& path);
// Every "%name%" piece replaced by the variable's value; a missing variable
// removes the piece. A "%" without a closing one ends the scan and stays.
QString ExpandEnvVarsAll(const QString& s);
