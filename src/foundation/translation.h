#pragma once
// Message catalogues: GNU gettext ".mo" files read through glibc, one text
// domain per catalogue, found under the catalogue folder as
// <code>/LC_MESSAGES/<domain>.mo. The language is switched for the whole
// process from the interface thread (SetLocaleDir, UseLanguage); texts may be
// looked up on any thread.
#include <QLocale>
#include <QString>

// The program's own texts.
inline constexpr char kDefaultTextDomain[] = "default";
// The common windows (message, selection and password windows, controls).
inline constexpr char kDialogsTextDomain[] = "dialogs-svg";
// The names of the languages.
inline constexpr char kLanguagesTextDomain[] = "languages";

// Folder that holds the catalogues, with trailing "/"; ProgramDir + "locale/"
// unless set. Domains bound earlier are bound again to the new folder.
QString GetLocaleDir();
void SetLocaleDir(const QString& dir);

// Registers Domain so that DGetText finds its catalogue (UTF-8 texts).
void BindTextDomain(const QString& domain);
// Translation of MsgId in Domain (bound on first use); MsgId when the
// catalogue or the text is missing.
QString DGetText(const QString& domain, const QString& msgId);
// DGetText in the default domain.
QString GetText(const QString& msgId);

// The build extracts the texts to translate from the calls of these names
// (xgettext keywords): Tr and N_ for the default domain, DialogsText and DN_
// for "dialogs-svg" (DialogsText is in the windows layer).
// MsgId (UTF-8) translated in the default domain.
QString Tr(const char* msgId);
// Marks MsgId for the default domain; whoever shows it translates it.
constexpr const char* N_(const char* msgId) { return msgId; }
// Marks MsgId for "dialogs-svg"; the window that shows it translates it.
constexpr const char* DN_(const char* msgId) { return msgId; }

// Switches every domain, and Qt's own texts when an application object
// exists, to the language Code ("de"); an empty code returns to the language
// of the user's environment.
void UseLanguage(const QString& code);
// The code last given to UseLanguage (empty: the environment's).
QString GetCurrentLanguage();
// The locale whose number format shown values take (decimal and thousands
// separators): the environment's, or that of the language in use when it was
// chosen apart from the environment (German windows show "1,5 MiB" whatever
// LANG says).
QLocale NumberLocale();
