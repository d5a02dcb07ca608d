/*
 * Keeps most-recently-used string lists and carries them to and from INI sections. The free
 * functions work on a list of the caller and can swap double quotes for "#"; THistoryList owns its
 * entries, holds them within FMaxLen and stores a single blank as "?". AddString, RemString and
 * ClearAll end in Changed, which rewrites the tail of an attached list before it calls
 * ListChanged; loading and AssignList do not. The overloads taking a file name build a TMemIniFile
 * and delegate to the others, and the saving ones finish with UpdateFile.
 */
#include "foundation/history_list.h"
#include <algorithm>

namespace {

const QString kHistoryIdent = QStringLiteral("History");

QString IdentOrDefault(const QString& ident) { return ident.isEmpty() ? kHistoryIdent : ident; }

int IndexIn(const QStringList& list, const QString& s, Qt::CaseSensitivity cs) {
  for (int i = 0; i < list.size(); ++i)
    if (list[i].compare(s, cs) == 0) return i;
  return -1;
}

int IndexIgnoringCase(const QStringList& list, const QString& s) { return IndexIn(list, s, Qt::CaseInsensitive); }

}  // namespace

void LoadHistory(const TMemIniFile& iniFile, const QString& section, const QString& ident, QStringList& hList,
                 int count, bool convert) {
  if (!iniFile.SectionExists(section)) return;
  hList.clear();
  const QString prefix = IdentOrDefault(ident);
  for (int i = 0; i < count; ++i) {
    QString value = iniFile.ReadString(section, prefix + QString::number(i), QString());
    // Skipped keys still use up an index, and the entries close up: History0 and History2 become
    // positions 0 and 1.
    if (value.isEmpty()) continue;
    if (convert) value.replace(u'#', u'"');
    hList.append(value);
  }
}

void LoadHistoryFromFile(const QString& fileName, const QString& section, const QString& ident, QStringList& hList,
                         int count, bool convert) {
  const TMemIniFile ini(fileName);
  LoadHistory(ini, section, ident, hList, count, convert);
}

void SaveHistory(TMemIniFile& iniFile, const QString& section, const QString& ident, bool erase,
                 const QStringList& hList, int count, bool convert) {
  // Without erase, keys beyond the entries written stay in the section: saving two entries over
  // five leaves indexes 2 to 4, and a later load reads them again.
  if (erase) iniFile.EraseSection(section);
  const QString prefix = IdentOrDefault(ident);
  // A zero or negative count makes the loop write nothing.
  const int n = std::min<int>(count, int(hList.size()));
  for (int i = 0; i < n; ++i) {
    QString value = hList[i];
    if (convert) value.replace(u'"', u'#');
    iniFile.WriteString(section, prefix + QString::number(i), value);
  }
}

void SaveHistoryToFile(const QString& fileName, const QString& section, const QString& ident, bool erase,
                       const QStringList& hList, int count, bool convert) {
  TMemIniFile ini(fileName);
  SaveHistory(ini, section, ident, erase, hList, count, convert);
  ini.UpdateFile();
}

void AddToHistory(QStringList& hList, const QString& s, int count) {
  if (s.isEmpty()) return;
  const int i = IndexIgnoringCase(hList, s);
  // A new entry needs a free place first: with count 3 and five entries, three are dropped from
  // the end and the insertion brings the list back to 3.
  if (i < 0) {
    while (!hList.isEmpty() && hList.size() >= count) hList.removeLast();
    hList.prepend(s);
  } else {
    // The match ignored case, so the moved entry is overwritten to take the new spelling. The
    // length stays the same and nothing has to be dropped.
    hList.move(i, 0);
    hList[0] = s;
  }
}

void RemoveFromList(QStringList& hList, const QString& s) {
  if (s.isEmpty()) return;
  // Only the first match goes; a further entry differing just in case would stay.
  const int i = IndexIgnoringCase(hList, s);
  if (i >= 0) hList.removeAt(i);
}

void THistoryList::SetMaxLen(int value) {
  if (value < 1 || value > 100) return;
  FMaxLen = value;
  while (list_.size() > FMaxLen) list_.removeLast();
}

// Follows caseSensitivity_, unlike the free functions. In a case-sensitive list AddString
// therefore keeps "A.txt" and "a.txt" as two entries.
int THistoryList::IndexOf(const QString& s) const { return IndexIn(list_, s, caseSensitivity_); }

void THistoryList::AddString(const QString& s) {
  if (s.isEmpty()) return;
  const int i = IndexOf(s);
  if (i >= 0) list_.removeAt(i);
  list_.prepend(s);
  // One removal is enough, because the list was within FMaxLen before this single insertion.
  if (list_.size() > FMaxLen) list_.removeLast();
  Changed();
}

void THistoryList::RemString(const QString& s) {
  const int i = IndexOf(s);
  if (i >= 0) list_.removeAt(i);
  // Runs even when nothing was found, so ListChanged is called in that case too.
  Changed();
}

void THistoryList::ClearAll() {
  list_.clear();
  Changed();
}

// Takes the entries out of the list attached so far, then notes the size of the new one as the
// border between its own strings and the copied entries. The cut comes before the size is read, so
// attaching the same list twice does not count old entries as its own.
void THistoryList::SetStrList(QStringList* list) {
  if (FList) FList->resize(std::min<qsizetype>(FList->size(), ListSizeBefore));
  FList = list;
  ListSizeBefore = list ? int(list->size()) : 0;
  if (FList) FList->append(list_);
}

void THistoryList::Changed() {
  if (FList) {
    // With 2 own strings and 3 entries the list is cut from 5 to 2 and refilled. The minimum
    // matters when the owner has shortened the list meanwhile: resize would otherwise pad it with
    // empty strings.
    FList->resize(std::min<qsizetype>(FList->size(), ListSizeBefore));
    FList->append(list_);
  }
  ListChanged();
}

void THistoryList::AssignList(const QStringList& aList) { list_ = aList.mid(0, FMaxLen); }

void THistoryList::SaveToIni(TMemIniFile& iniFile, const QString& iniSection, bool erase) const {
  if (erase) iniFile.EraseSection(iniSection);
  for (int i = 0; i < list_.size(); ++i)
    iniFile.WriteString(iniSection, kHistoryIdent + QString::number(i),
                        list_[i] == QStringLiteral(" ") ? QStringLiteral("?") : list_[i]);
}

void THistoryList::SaveToIni(const QString& iniName, const QString& iniSection, bool erase) const {
  TMemIniFile ini(iniName);
  SaveToIni(ini, iniSection, erase);
  ini.UpdateFile();
}

void THistoryList::LoadFromIni(const TMemIniFile& iniFile, const QString& iniSection) {
  list_.clear();
  // FMaxLen limits the indexes tried, not the entries found: at 15 nothing beyond History14 is
  // read, even if earlier keys are missing.
  for (int i = 0; i < FMaxLen; ++i) {
    const QString value = iniFile.ReadString(iniSection, kHistoryIdent + QString::number(i), QString());
    if (value.isEmpty()) continue;
    list_.append(value == QStringLiteral("?") ? QStringLiteral(" ") : value);
  }
}

void THistoryList::LoadFromIni(const QString& iniName, const QString& iniSection) {
  const TMemIniFile ini(iniName);
  LoadFromIni(ini, iniSection);
}
