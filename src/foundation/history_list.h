#pragma once
// Most-recently-used lists kept in INI sections: one key per entry, named
// prefix + index from 0 (History0, History1, ...), newest first. Reading
// skips missing and empty keys up to the count; writing leaves no gaps and
// erases the section first only when asked. Comparisons ignore case.
#include <QString>
#include <QStringList>

#include "foundation/mem_ini_file.h"

inline constexpr int kDefaultHistoryCount = 50;

// Nothing when the section does not exist; else HList is refilled from keys
// Ident + index (Ident "History" when empty), index 0 to Count - 1; with
// Convert every "#" becomes a double quote.
void LoadHistory(const TMemIniFile& iniFile, const QString& section, const QString& ident, QStringList& hList,
                 int count = kDefaultHistoryCount, bool convert = false);
// The same on the file (a missing file reads as empty). Raises EReadError
// when it exists but cannot be read.
void LoadHistoryFromFile(const QString& fileName, const QString& section, const QString& ident, QStringList& hList,
                         int count = kDefaultHistoryCount, bool convert = false);
// Writes the first min(Count, size) entries; with Convert a double quote becomes "#".
void SaveHistory(TMemIniFile& iniFile, const QString& section, const QString& ident, bool erase,
                 const QStringList& hList, int count = kDefaultHistoryCount, bool convert = false);
// The same, then the file is saved; raises EWriteError when it cannot be.
void SaveHistoryToFile(const QString& fileName, const QString& section, const QString& ident, bool erase,
                       const QStringList& hList, int count = kDefaultHistoryCount, bool convert = false);
// S moves to (or is inserted at) the top with its own spelling; a new entry
// drops the last one when the list holds Count or more. Empty S: nothing.
void AddToHistory(QStringList& hList, const QString& s, int count = kDefaultHistoryCount);
void RemoveFromList(QStringList& hList, const QString& s);

// A history list of at most MaxLen entries (1 to 100, 15 for a new list). A
// single blank is stored as "?" and "?" read back as a blank; a missing
// section empties the list. Entries are compared ignoring case unless the
// list is made case-sensitive (file names on Linux).
class THistoryList {
 public:
  virtual ~THistoryList() = default;

  const QStringList& Strings() const { return list_; }
  int Count() const { return int(list_.size()); }
  int MaxLen() const { return FMaxLen; }
  // Values outside 1..100 are ignored; the list is cut to the new length.
  void SetMaxLen(int value);

  void AddString(const QString& s);
  void RemString(const QString& s);
  void ClearAll();
  // The first MaxLen strings of AList.
  void AssignList(const QStringList& aList);
  int IndexOf(const QString& s) const;
  void SetCaseSensitive(bool value) { caseSensitivity_ = value ? Qt::CaseSensitive : Qt::CaseInsensitive; }

  // A further list that receives the entries after the strings it held when
  // set. It must outlive this list or be set to nullptr first.
  void SetStrList(QStringList* list);

  void SaveToIni(TMemIniFile& iniFile, const QString& iniSection, bool erase) const;
  void SaveToIni(const QString& iniName, const QString& iniSection, bool erase) const;
  void LoadFromIni(const TMemIniFile& iniFile, const QString& iniSection);
  void LoadFromIni(const QString& iniName, const QString& iniSection);

 protected:
  // Called after the entries changed through AddString, RemString or ClearAll.
  virtual void ListChanged() {}
  QStringList list_;
  int FMaxLen = 15;

 private:
  void Changed();
  QStringList* FList = nullptr;
  int ListSizeBefore = 0;
  Qt::CaseSensitivity caseSensitivity_ = Qt::CaseInsensitive;
};
