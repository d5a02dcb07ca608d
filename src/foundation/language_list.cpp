/*
 * Builds the list of selectable languages and renames its entries in the chosen language. LoadList
 * reads the list file, adds the system default with an empty code, sorts and calls ListChanged.
 * LoadLanguageNames starts from a fresh LoadList, puts translated names over it, sorts again and
 * selects the language. Sorting changes positions, so entries are found by their code and an index
 * holds only until the next load.
 */
#include "foundation/language_list.h"

#include <algorithm>

#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/whole_file.h"

namespace {

// List files are a few lines; anything larger is not one.
constexpr qsizetype kMaxListFileSize = 1 << 20;

bool ReadListFile(const QString& path, QString& text) {
  // The size is checked before anything is read. A missing, oversized or unreadable file gives the
  // same false.
  if (!FileExistsXL(path) || FileSizeXL(path) > kMaxListFileSize) return false;
  QByteArray data;
  if (ReadFileBytes(path, data) != 0) return false;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  text = QString::fromUtf8(data);
  return true;
}

// A "code=name # comment" line: the text before the first "=" and the name
// between it and the next "#", both trimmed; false for comments and lines
// without "=" or name.
bool ParseLine(QString line, QString& code, QString& name) {
  // Trimming also removes the carriage return that splitting at line feeds leaves in files with
  // CRLF line ends. "de=Deutsch # German" then yields "de" and "Deutsch".
  line = line.trimmed();
  if (line.isEmpty() || line.startsWith(u'#')) return false;
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0) return false;
  code = line.left(eq).trimmed();
  name = line.mid(eq + 1);
  if (const qsizetype hash = name.indexOf(u'#'); hash >= 0) name.truncate(hash);
  name = name.trimmed();
  return !name.isEmpty();
}

}  // namespace

TLanguageList::TLanguageList(const QString& aPath, const QString& filename)
    : FPath(IncludeTrailingPathDelimiter(aPath)), FLangName(filename) {
  // ListChanged called during construction resolves to the empty version of this class, so a
  // derived class is not told of this first load.
  LoadList();
}

TLangCodeString TLanguageList::GetLangCode(int index) const {
  return index >= 0 && index < Count() ? entries_[size_t(index)].Code : TLangCodeString();
}

int TLanguageList::IndexOfCode(const TLangCodeString& code) const {
  // An empty code finds the system default, the entry stored without one.
  for (int i = 0; i < Count(); ++i)
    if (entries_[size_t(i)].Code == code) return i;
  return -1;
}

std::vector<TLanguageList::TEntry> TLanguageList::ParseLanguageLines(const QString& text) {
  std::vector<TEntry> result;
  QString code, name;
  // Longer codes are cut, so "pt_BR" enters as "pt". Shorter ones are dropped here, whereas
  // LoadLanguageNames uses such a line to rename the system default.
  for (const QString& line : text.split(u'\n'))
    if (ParseLine(line, code, name) && code.size() >= 2) result.push_back({name, code.left(2)});
  return result;
}

bool TLanguageList::LoadList() {
  // Without a list file there is no built-in list: it stays as it is.
  if (FLangName.isEmpty()) return false;
  QString text;
  // The text is read before the entries are cleared, which is what keeps the old list when reading
  // fails.
  if (!ReadListFile(FPath + FLangName, text)) return false;
  entries_.clear();
  entries_.push_back({Tr("&System default"), TLangCodeString()});
  for (TEntry& e : ParseLanguageLines(text)) entries_.push_back(std::move(e));
  Sort();
  ListChanged();
  return true;
}

bool TLanguageList::LoadLanguageNames(const TLangCodeString& langCode) {
  if (langCode.isEmpty()) return false;
  // Restores the names of the list file first, so a language missing from the translated names
  // does not keep its name from the previous translation.
  LoadList();
  bool result = true;
  if (!FLangName.isEmpty()) {
    QString text;
    result = ReadListFile(FPath + QStringLiteral("locale/") + langCode + QStringLiteral("/LC_MESSAGES/") + FLangName,
                          text);
    if (result) {
      QString code, name;
      for (const QString& line : text.split(u'\n')) {
        if (!ParseLine(line, code, name)) continue;
        // A code of fewer than two characters names the system default.
        const int index = IndexOfCode(code.size() < 2 ? TLangCodeString() : code.left(2));
        if (index >= 0) entries_[size_t(index)].Name = name;
      }
    }
  } else {
    for (size_t i = 1; i < entries_.size(); ++i)
      entries_[i].Name = DGetText(QString::fromLatin1(kLanguagesTextDomain), entries_[i].Name);
  }
  // The new names need a new order, even when the names file was missing.
  Sort();
  ListChanged();
  // Comes after the renaming because the selection copies the name of the entry; earlier it would
  // keep the untranslated one.
  SetSelectedLanguageCode(langCode);
  return result;
}

void TLanguageList::SetSelectedLanguageCode(const TLangCodeString& code) {
  const int index = IndexOfCode(code);
  if (index < 0) return;
  FLangCode = code;
  // A copy, so a later LoadList alone does not update it.
  FCurrentLanguage = entries_[size_t(index)].Name;
}

void TLanguageList::Sort() {
  // Compares in the order of the user's locale, ignoring case; entries with equal names keep their
  // order from the file.
  std::stable_sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) {
    return QString::localeAwareCompare(a.Name.toLower(), b.Name.toLower()) < 0;
  });
}
