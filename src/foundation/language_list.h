#pragma once
// The languages a user may choose: read from a list file ("Language.cfg":
// lines "code=name # comment") with names translated from the same file in a
// language's catalogue folder, or, without a file name, through the text
// domain "languages". The first entry, "&System default", has no code.
// The windows layer shows the list as menu items (ListChanged).
#include <QString>
#include <QStringList>
#include <vector>

#include "foundation/language.h"

class TLanguageList {
 public:
  struct TEntry {
    QString Name;
    TLangCodeString Code;  // empty for the system default
  };

  // APath: folder of the list file; Filename: its name. Loads the list.
  TLanguageList(const QString& aPath, const QString& filename);
  virtual ~TLanguageList() = default;

  int Count() const { return int(entries_.size()); }
  const QString& Name(int index) const { return entries_[size_t(index)].Name; }
  // The code of entry Index; empty out of range.
  TLangCodeString GetLangCode(int index) const;
  // Index of the entry with that code (case-sensitive); -1 when none.
  int IndexOfCode(const TLangCodeString& code) const;

  // Reloads the list; false (and the list unchanged) when the source is missing.
  bool LoadList();
  // Reloads the list, gives it the names in the language LangCode and selects
  // it; false for an empty code, or when the translated names file is missing.
  bool LoadLanguageNames(const TLangCodeString& langCode);

  const QString& CurrentLanguage() const { return FCurrentLanguage; }
  const TLangCodeString& SelectedLanguageCode() const { return FLangCode; }
  // Selects the entry of that code; a code no entry has changes nothing.
  virtual void SetSelectedLanguageCode(const TLangCodeString& code);

  // "code=name # comment" lines; lines without code or name are left out.
  static std::vector<TEntry> ParseLanguageLines(const QString& text);

 protected:
  // Called after the entries changed (loaded, renamed, sorted).
  virtual void ListChanged() {}

 private:
  void Sort();

  QString FPath;      // with trailing "/"
  QString FLangName;  // empty: names through the "languages" text domain
  TLangCodeString FLangCode;
  QString FCurrentLanguage;
  std::vector<TEntry> entries_;
};
