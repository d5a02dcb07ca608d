#pragma once
// The user's utility programs: a description and a program path each, kept
// in one section of an INI file ("Count", "App00", "App01", ...: description
// "|" path) and shown as items below a host menu's own items. Main thread.
#include <QString>
#include <functional>
#include <vector>

class TMemIniFile;

struct TAppDesc {
  QString Caption;  // shown in the menu
  QString AppPath;  // full path of the program file
};

// The menu the list adds its items to; the window program implements it.
class TAppMenu {
 public:
  virtual ~TAppMenu() = default;
  virtual int ItemCount() const = 0;
  // Frees the last item.
  virtual void RemoveLast() = 0;
  virtual void AddSeparator() = 0;
  // An enabled, unchecked item; its click calls TAppList::ItemClick with Name.
  virtual void AddItem(const QString& name, const QString& caption) = 0;
};

class TAppList {
 public:
  std::vector<TAppDesc> Items;

  int Count() const { return int(Items.size()); }
  int AddApp(const QString& desc, const QString& appPath);
  void Assign(const TAppList& list) { Items = list.Items; }
  QString GetCaption(int index) const { return Items.at(size_t(index)).Caption; }
  void PutCaption(int index, const QString& caption) { Items.at(size_t(index)).Caption = caption; }
  QString GetApp(int index) const { return Items.at(size_t(index)).AppPath; }
  void PutApp(int index, const QString& path) { Items.at(size_t(index)).AppPath = path; }

  // Appends the entries of Section; an entry without description, or whose
  // program is missing or not executable, is left out. Keys past "Count"
  // are not read.
  void LoadFromIni(const TMemIniFile& ini, const QString& section);
  // False when the file does not exist.
  bool LoadFromIni(const QString& fileName, const QString& section);
  // Writes "Count" and one key per entry; other keys of Section stay.
  void SaveToIni(TMemIniFile& ini, const QString& section) const;
  // Raises EWriteError.
  void SaveToIni(const QString& fileName, const QString& section) const;

  // The host menu (not owned; nullptr: none). Setting it removes the
  // entries' items from the old host, counts the new host's own items and
  // adds the entries' items: a separator when the host has own items, then
  // "miApp00", "miApp01", ... with the descriptions.
  TAppMenu* Menu() const { return menu_; }
  void SetMenu(TAppMenu* menu);
  void UpdateMenu();
  int MenuSize() const { return menuSize_; }
  // A click on the item Name: OnAppMenuClick with that entry's path; names
  // that do not end in an entry's number are ignored.
  void ItemClick(const QString& name) const;
  std::function<void(const QString& app)> OnAppMenuClick;

 private:
  void RemoveItems();
  void AddItems();

  TAppMenu* menu_ = nullptr;
  int menuSize_ = 0;
};

// "App00" .. "App99", "App100" ...
QString AppKeyName(int index);
