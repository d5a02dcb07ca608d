#pragma once
// History lists in windows: a history list mirrored as numbered items of a
// menu, a combo box whose drop-down list is a history list kept in an INI
// section, and the list procedures for plain combo boxes. Interface thread only.
#include <QComboBox>
#include <QPointer>
#include <functional>

#include "foundation/history_list.h"

class QAction;
class QMenu;

// A history list whose entries also stand, numbered, under a menu's own items.
class TMenuHistoryList : public THistoryList {
 public:
  ~TMenuHistoryList() override;
  // Moves the mirrored items from the previous menu to Menu.
  void SetMenu(QMenu* menu);
  // A second menu that holds nothing but copies of the mirrored items.
  void SetMenu2(QMenu* menu);
  void SetShowHotKeys(bool show);
  void SetRadioMenu(bool radio);
  // Checks the item of the entry S; false when there is none.
  bool SelectMenuItem(const QString& s);
  // Called with the menu of the clicked item and its entry.
  std::function<void(QMenu*, const QString&)> OnAutoItemClick;
  std::function<void(QMenu*, int)> OnAutoItemClickIndex;

 protected:
  void ListChanged() override;

 private:
  void RemoveItems();
  void BuildItems();
  void ItemClick(QAction* item);

  QPointer<QMenu> FMenu;
  QPointer<QMenu> FMenu2;
  int MenuSizeBefore = 0;
  bool FShowHotKeys = true;
  bool FRadioMenu = false;
  QString FCheckedItem;
};

// "1 text" ... "F text", "10 text": the entry's number in hexadecimal; without
// hot keys every "&" is doubled.
QString HistoryMenuCaption(int index, const QString& text, bool showHotKeys);

class THistoryCombo : public QComboBox {
 public:
  explicit THistoryCombo(QWidget* parent = nullptr);
  // Saves the list to IniFileName and IniSection when both are set.
  ~THistoryCombo() override;

  THistoryList& HistoryList() { return FHistoryList; }
  void SetMaxItems(int value) { FHistoryList.SetMaxLen(value); }
  int MaxItems() const { return FHistoryList.MaxLen(); }
  void SetAutoUpdate(bool value) { FAutoUpdate = value; }
  void SetEraseSection(bool value) { FEraseSection = value; }
  bool Modified() const { return FModified; }

  void AddItem(const QString& s);
  void DeleteItem(const QString& s);
  // First entry that starts with AText (ignoring case); -1 when none.
  int FindItem(const QString& aText) const;
  void UpdateList();
  // Remembers file and section for saving, then loads when the file exists
  // and the section is named.
  void LoadFromIni(const QString& iniName, const QString& iniSection);
  void LoadFromIni(const TMemIniFile& iniFile, const QString& iniSection);
  // The first MaxItems strings of AList become the entries.
  void AssignList(const QStringList& aList);
  void SaveToIni(TMemIniFile& iniFile, const QString& iniSection, bool erase) const;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QString FSaveText;
  bool FModified = false;
  bool FAutoUpdate = true;
  bool FEraseSection = false;
  bool entered_ = false;  // has the focus, perhaps lent to its drop-down list
  QString FIniFileName;
  QString FIniSection;
  THistoryList FHistoryList;
};

// The list procedures on a plain combo box (Count below 0: its drop-down count).
void LoadComboHistory(const QString& fileName, const QString& section, QComboBox* combo, int count, bool convert);
void SaveComboHistory(const QString& fileName, const QString& section, bool erase, const QComboBox* combo, int count,
                      bool convert);
void AddToComboHistory(QComboBox* combo, const QString& s);
