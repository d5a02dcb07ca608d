/*
 * Moves a list of captioned program paths between an INI section and the tail of a host menu.
 * Loading appends through AddApp and saving writes a count and numbered keys; neither touches the
 * menu, so UpdateMenu has to follow a change of Items before the menu shows it. A click comes back
 * as an item name whose number is the index into Items.
 */
#include "program/app_list.h"

#include "foundation/mem_ini_file.h"
#include "platform/child_process.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"

namespace {
QString TwoDigits(int index) { return QString::number(index).rightJustified(2, u'0'); }
}  // namespace

QString AppKeyName(int index) { return QStringLiteral("App") + TwoDigits(index); }

int TAppList::AddApp(const QString& desc, const QString& appPath) {
  Items.push_back({desc, appPath});
  return Count() - 1;
}

void TAppList::LoadFromIni(const TMemIniFile& ini, const QString& section) {
  const int n = ini.ReadInteger(section, QStringLiteral("Count"), 0);
  for (int i = 0; i < n; ++i) {
    const QString value = ini.ReadString(section, AppKeyName(i), QString());
    if (value.isEmpty()) continue;
    // Splits at the first bar, so further bars belong to the path.
    const qsizetype bar = value.indexOf(u'|');
    const QString desc = bar < 0 ? value : value.left(bar);
    const QString path = bar < 0 ? QString() : value.mid(bar + 1);
    if (!desc.isEmpty() && !path.isEmpty() && IsExecutableFile(EncodeFileName(path))) AddApp(desc, path);
  }
}

bool TAppList::LoadFromIni(const QString& fileName, const QString& section) {
  if (!FileExists(fileName)) return false;
  const TMemIniFile ini(fileName);
  LoadFromIni(ini, section);
  return true;
}

void TAppList::SaveToIni(TMemIniFile& ini, const QString& section) const {
  ini.WriteInteger(section, QStringLiteral("Count"), Count());
  for (int i = 0; i < Count(); ++i) ini.WriteString(section, AppKeyName(i), GetCaption(i) + u'|' + GetApp(i));
}

void TAppList::SaveToIni(const QString& fileName, const QString& section) const {
  TMemIniFile ini(fileName);
  SaveToIni(ini, section);
  ini.UpdateFile();
}

void TAppList::SetMenu(TAppMenu* menu) {
  RemoveItems();
  menu_ = menu;
  // Counted after RemoveItems: if the same host is set again, the entries' items would otherwise
  // count as its own and never be removed.
  menuSize_ = menu_ ? menu_->ItemCount() : 0;
  AddItems();
}

void TAppList::UpdateMenu() {
  RemoveItems();
  AddItems();
}

void TAppList::RemoveItems() {
  if (!menu_) return;
  while (menu_->ItemCount() > menuSize_) menu_->RemoveLast();
}

void TAppList::AddItems() {
  if (!menu_) return;
  if (menuSize_ > 0) menu_->AddSeparator();
  for (int i = 0; i < Count(); ++i) menu_->AddItem(QStringLiteral("miApp") + TwoDigits(i), GetCaption(i));
}

void TAppList::ItemClick(const QString& name) const {
  bool ok = false;
  // Skips the five characters of "miApp": "miApp07" gives 7. A rest that is no number clears ok.
  const int index = name.mid(5).toInt(&ok);
  if (ok && index >= 0 && index < Count() && OnAppMenuClick) OnAppMenuClick(GetApp(index));
}
