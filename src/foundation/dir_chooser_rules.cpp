#include "foundation/dir_chooser_rules.h"

#include "foundation/mem_ini_file.h"
#include "foundation/number_format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/known_folders.h"
#include "platform/mount_table.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"

namespace {
const QString kHistory = QStringLiteral("History");
}

bool IsOnNetworkMount(const QString& dir) {
  for (const QString& mount : GetNetworkMountPoints())
    if (IsMountPrefix(mount, dir)) return true;
  return false;
}

TStartFolder ChooseStartFolder(const QString& d, const QString& defaultDir) {
  TStartFolder start;
  QString dir = d.isEmpty() ? defaultDir : d;
  if (dir.isEmpty()) {
    start.Root = drDesktop;
    return start;
  }
  if (!DirectoryExists(dir)) {
    dir = GetDocumentsDir();
    if (dir.isEmpty() || !DirectoryExists(dir)) dir = GetCurrentDir();
    start.Root = drComputer;
  } else {
    start.Root = IsOnNetworkMount(dir) ? drNetwork : drComputer;
  }
  start.Path = dir;
  return start;
}

void AddDirToHistory(QStringList& history, const QString& dir) {
  if (dir.isEmpty()) return;
  history.removeAll(dir);
  history.prepend(dir);
  while (history.size() > kDirHistoryCount) history.removeLast();
}

QString FreeSpaceText(const QString& dir) {
  int64_t free = 0, total = 0;
  if (dir.isEmpty() || !GetDiskFreeSpaceOf(AddTrailingDelimiter(dir), free, total)) return {};
  const QChar decimal = NumberLocale().decimalPoint().at(0);
  return FormatByteSize(false, false, decimal, free) + Tr(" free of ") + FormatByteSize(false, false, decimal, total);
}

bool LoadDirDialogSettings(const QString& iniName, const QString& section, TDirDialogSettings& s) {
  if (iniName.isEmpty() || section.isEmpty() || !FileExists(iniName)) return false;
  const TMemIniFile ini(iniName);
  s.History.clear();
  for (int i = 0; i < kDirHistoryCount; ++i) {
    const QString dir = ini.ReadString(section, kHistory + QString::number(i), QString());
    if (!dir.isEmpty()) s.History << dir;
  }
  s.Top = ini.ReadInteger(section, QStringLiteral("Top"), 0);
  s.Left = ini.ReadInteger(section, QStringLiteral("Left"), s.Left);
  s.DirWidth = ini.ReadInteger(section, QStringLiteral("DirWidth"), s.DirWidth);
  s.FileWidth = ini.ReadInteger(section, QStringLiteral("FileWidth"), s.FileWidth);
  s.FileView = ini.ReadBool(section, QStringLiteral("Fileview"), false);
  return true;
}

void SaveDirDialogSettings(const QString& iniName, const QString& section, const TDirDialogSettings& s) {
  TMemIniFile ini(iniName);
  ini.EraseSection(section);
  for (int i = 0; i < s.History.size() && i < kDirHistoryCount; ++i)
    ini.WriteString(section, kHistory + QString::number(i), s.History[i]);
  ini.WriteInteger(section, QStringLiteral("Top"), s.Top);
  ini.WriteInteger(section, QStringLiteral("Left"), s.Left);
  ini.WriteInteger(section, QStringLiteral("DirWidth"), s.DirWidth);
  ini.WriteInteger(section, QStringLiteral("FileWidth"), s.FileWidth);
  ini.WriteBool(section, QStringLiteral("Fileview"), s.FileView);
  ini.UpdateFile();
}
