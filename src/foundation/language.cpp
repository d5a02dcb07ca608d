/*
 * Settles at start-up where the configuration file lies and which language the interface uses, and
 * stores later choices. InitTranslation sets ConfigFile and binds the domains; GetStartupLanguage
 * then reads the options, which may move ConfigFile before the stored language is read from it,
 * and falls back to the environment. UseLanguage comes last. The globals ConfigFile,
 * CurrentLangCode and LangCodeSavable carry the outcome on to SaveLanguageCode and SwitchLanguage.
 */
#include "foundation/language.h"

#include <QHash>
#include <clocale>

#include "foundation/long_path.h"
#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"

TLangCodeString CurrentLangCode;
bool LangCodeSavable = true;

namespace {

const QString kLanguageSection = QStringLiteral("Language");
const QString kLangIdKey = QStringLiteral("LangID");

// An option argument without its "/" or "-"; false for other arguments.
bool OptionText(const QString& arg, QString& option) {
  if (arg.isEmpty() || (arg[0] != u'/' && arg[0] != u'-')) return false;
  option = arg.mid(1);
  return true;
}

// Moves ConfigFile after /ini:P and /portable.
void MoveConfigFile(const QString& p, bool portable) {
  // A trailing "/" marks p as a folder, so the file keeps its name and only moves. /portable
  // without /ini arrives here as well, since p is then the program folder with its delimiter.
  if (p.endsWith(kPathDelim)) {
    ConfigFile = p + ExtractFileName(ConfigFile);
    return;
  }
  // With portable the last part of p names the file, with its extension replaced: "data/my.ini"
  // gives "my.cfg".
  const QString name = portable ? ReplaceFileExt(ExtractFileName(p), QStringLiteral(".cfg")) : ExtractFileName(ConfigFile);
  const bool hasDelim = p.contains(kPathDelim);
  QString dir;
  // A rooted path is taken as it is. A relative one counts from the program folder when portable,
  // so "data/my.ini" leads to "data" below it; otherwise it counts from the current directory, or,
  // without any "/", the present folder of ConfigFile is kept.
  if (IsRootedPath(p))
    dir = ExtractFilePath(p);
  else if (portable && !hasDelim)
    dir = ProgramDir;
  else if (portable)
    dir = IncludeTrailingPathDelimiter(ProgramDir) + ExtractFilePath(p);
  else if (!hasDelim)
    dir = ExtractFilePath(ConfigFile);
  else
    dir = ExpandRelativePath(IncludeTrailingPathDelimiter(GetCurrentDir()), ExtractFilePath(p));
  ConfigFile = IncludeTrailingPathDelimiter(dir) + name;
}

QString ReadConfigLangId() {
  try {
    TMemIniFile ini(ConfigFile);
    // Cut to two characters, so a stored "de_DE" counts as "de".
    return ini.ReadString(kLanguageSection, kLangIdKey, QString()).left(2);
  } catch (const EStreamError&) {
    return QString();  // unreadable: the user's language
  }
}

}  // namespace

void InitTranslation(const QString& configDir, const QString& configName, const QStringList& domains,
                     const QStringList& args) {
  const QString name = configName.isEmpty() ? ProgramName + QStringLiteral(".cfg") : configName;
  QString dir = configDir;
  if (!IsRootedPath(dir)) {
    ConfigSubDir = configDir;
    dir = IncludeTrailingPathDelimiter(GetAppDataDir()) + configDir;
  }
  ConfigFile = IncludeTrailingPathDelimiter(dir) + name;
  for (const QString& domain : domains) BindTextDomain(domain);
  TLangCodeString code;
  GetStartupLanguage(args, code);
  UseLanguage(code);
}

void GetStartupLanguage(const QStringList& args, TLangCodeString& langCode) {
  ReadStartupLanguageOptions(args, langCode);
  if (langCode.isEmpty()) langCode = GetUserLanguageCode();
  CurrentLangCode = langCode;
}

void ReadStartupLanguageOptions(const QStringList& args, TLangCodeString& langCode) {
  QString p;
  langCode.clear();
  bool portable = false;
  for (const QString& arg : args) {
    QString option;
    if (!OptionText(arg, option)) continue;
    QString value = option;
    if (CutOptionValue(value, QStringLiteral("lang"))) {
      langCode = value.left(2);
      continue;
    }
    // CutOptionValue works on its argument in place, so each test starts from a fresh copy of the
    // option.
    value = option;
    if (CutOptionValue(value, QStringLiteral("ini"))) {
      p = ExpandEnvVarsAll(value);
    } else if (!option.isEmpty() && IsOptionAbbrev(option, QStringLiteral("portable"))) {
      portable = true;
      // The program folder is only a default: an earlier /ini has already filled p, and a later
      // one overwrites it.
      if (p.isEmpty()) p = IncludeTrailingPathDelimiter(ProgramDir);
    }
  }
  // Done once after the loop, because /portable changes how the /ini path is resolved whichever of
  // the two comes first. It must precede ReadConfigLangId, which reads the moved file.
  if (!p.isEmpty()) MoveConfigFile(p, portable);
  // Must be decided before the next line fills langCode from the file; otherwise a stored language
  // would look like a /lang option and block saving.
  LangCodeSavable = langCode.isEmpty();
  if (langCode.isEmpty()) langCode = ReadConfigLangId();
}

TLangCodeString GetUserLanguageCode() {
  // The first variable with a usable value decides: LANGUAGE "de:en" gives "de", LANG
  // "de_DE.UTF-8" likewise. "C" or "POSIX" ends the search with "en" even when a later variable
  // names a language; a value that does not begin with two letters is passed over.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    QString value = QString::fromLocal8Bit(qgetenv(name));
    if (value.isEmpty()) continue;
    value = value.section(u':', 0, 0);  // LANGUAGE is a list
    if (value == u"C" || value.startsWith(QStringLiteral("C.")) || value == u"POSIX") return QStringLiteral("en");
    if (value.size() >= 2 && value[0].isLetter() && value[1].isLetter()) return value.left(2).toLower();
  }
  return QStringLiteral("en");
}

TLangCodeString LangIdToCode(unsigned short langId) {
  // Built once, on the first call, and kept for the rest of the run.
  static const QHash<int, QString> codes = [] {
    static const struct {
      int id;
      const char* code;
    } table[] = {{0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"},
                 {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0E, "hu"}, {0x0F, "is"},
                 {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"}, {0x13, "nl"}, {0x14, "no"}, {0x15, "pl"}, {0x16, "pt"},
                 {0x17, "rm"}, {0x18, "ro"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"}, {0x1C, "sq"}, {0x1D, "sv"},
                 {0x1E, "th"}, {0x1F, "tr"}, {0x20, "ur"}, {0x21, "id"}, {0x22, "uk"}, {0x23, "be"}, {0x24, "sl"},
                 {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"}, {0x29, "fa"}, {0x2A, "vi"}, {0x2B, "hy"}, {0x2F, "mk"},
                 {0x30, "st"}, {0x33, "ve"}, {0x34, "xh"}, {0x35, "zu"}, {0x36, "af"}, {0x37, "ka"}, {0x38, "fo"},
                 {0x39, "hi"}, {0x3A, "mt"}, {0x3B, "se"}, {0x3C, "ga"}, {0x3F, "kk"}, {0x40, "ky"}, {0x41, "sw"},
                 {0x42, "tk"}, {0x43, "uz"}, {0x44, "tt"}, {0x46, "pa"}, {0x48, "or"}, {0x49, "ta"}, {0x4F, "sa"},
                 {0x50, "mn"}, {0x51, "bo"}, {0x52, "cy"}, {0x54, "lo"}, {0x56, "gl"}, {0x61, "ne"}, {0x62, "fy"},
                 {0x63, "ps"}, {0x6A, "yo"}, {0x6E, "lb"}, {0x72, "om"}, {0x77, "so"}, {0x78, "ii"}, {0x80, "ug"},
                 {0x81, "mi"}, {0x83, "co"}, {0x88, "wo"}, {0x91, "gd"}, {0x92, "ku"}};
    QHash<int, QString> map;
    for (const auto& row : table) map.insert(row.id, QString::fromLatin1(row.code));
    return map;
  }();
  // The mask drops the sublanguage bits: 0x0407 and 0x0C07 both become 0x07, "de".
  return codes.value(langId & 0x3FF, QStringLiteral("en"));
}

void SaveLanguageCode(const TLangCodeString& langCode) {
  // Set before the check, so a run started with /lang still changes its language in memory while
  // the file stays as it is.
  CurrentLangCode = langCode;
  if (!LangCodeSavable) return;
  // The folder may not exist yet when a setting is stored for the first time.
  ForceDirectoriesXL(ExtractFileDir(ConfigFile));
  TMemIniFile ini(ConfigFile);
  ini.WriteString(kLanguageSection, kLangIdKey, langCode);
  ini.UpdateFile();
}

void SwitchLanguage(const TLangCodeString& langCode) {
  // Saving comes first: if it raises, UseLanguage is not reached.
  SaveLanguageCode(langCode);
  UseLanguage(langCode);
}

bool IsRootedPath(const QString& path) { return IsAbsolutePath(path); }

QString ExpandEnvVarsAll(const QString& s) {
  QString result;
  qsizetype pos = 0;
  while (pos < s.size()) {
    const qsizetype open = s.indexOf(u'%', pos);
    if (open < 0) break;
    const qsizetype close = s.indexOf(u'%', open + 1);
    if (close < 0) break;
    result += s.mid(pos, open - pos);
    result += GetEnvVar(s.mid(open + 1, close - open - 1));
    // Continues behind the closing "%" of the source text, so a "%" inside an inserted value is
    // not expanded again. With X set to 1, "a%X%b%c" gives "a1b%c": the last "%" has no partner
    // and is copied with the rest.
    pos = close + 1;
  }
  return result + s.mid(pos);
}
