#include "program/placeholder_choice.h"

#include <algorithm>
#include <array>

#include "foundation/placeholders.h"
#include "program/program_values.h"

namespace {

const QStringList kDateItems = {
    "Date (e.g. 2010-12-04)",     "Year and week (e.g. 2009-53)",
    "Short day of the week (e.g. Mon,Tue)", "Long day of the week (e.g. Monday)",
    "Number of day of week (Monday = 1)",   "Day of year (001 .. 365)",
    "Week of year (01 .. 53)",    "Day of month (01 .. 31)",
    "Week of month (1 .. 6)",     "Month of year (01 .. 12)",
    "Name of month (e.g. January)", "Year (e.g. 2010)"};

const QStringList kExecItems = {"Date and time",    "Filename of task", "Destination path",
                                "Name of zip archive", "System directory", "Backup task path",
                                "Vaultkeep path",   "User name",        "Password"};

const QStringList kLogItems = {"Date (e.g. 2010-12-04)", "Time (000000 .. 235959)", "Year and week (e.g. 2009-53)",
                               "Year and month (e.g. 2019-07)", "Year (e.g. 2010)", "User name", "Computer name",
                               "Destination path", "Drive of destinatiom", "Volume name of destination"};

const std::array<TPhPageDef, kPhPageCount> kPages = {{
    {"tsDateTime", "Date and time", "DaPlaceHolderRG", kDateItems + QStringList{"Other"}, 0},
    {"tsTime", "Time", "TmPlaceHolderRG",
     {"Time (000000 .. 235959)", "Hour (00 .. 23)", "Minute (00 .. 59)", "Alternating days:", "Alternating weeks:",
      "Alternating months:", "Alternating versions:", "User name", "Computer name", "Volume name of source",
      "Backup mode", "Other"},
     0},
    {"tsPath", "File path:", "PaPlaceHolderRG",
     {"My Documents", "Application data", "User profile", "Desktop", "Favorites", "Program files", "Vaultkeep path",
      "User name", "Computer name", "Other environment variables"},
     0},
    {"tsSystem", "System", "SyPlaceholderRG",
     {"User application data", "User local application data", "All users profile", "Public files", "Program files",
      "Common program files", "Program files (x86)", "Common program files (x86)", "Program data"},
     0},
    {"tsMail", "Mail subject", "MaPlaceHolderRG",
     {"Task name", "User name", "Computer name", "Start time of action", "End time of action", "Duration of action",
      "Status of action"},
     0},
    {"tsPreExec", "External programs before backup", "PreExPlaceHolderRG", kExecItems, 1},
    {"tsPostExec", "External programs after backup", "PostExPlaceholderRG",
     kExecItems + QStringList{"Log file", "Backup status"}, 1},
    {"tsBuLog", "Log file", "BuLogPlaceholderRG", kLogItems, 0},
    {"tsOtherLog", "Other logs", "LogPlaceholderRG", kLogItems.mid(0, 7), 0},
    {"tsPortable", "Portable devices", "PortablePlaceholderRG", QStringList{"Device name"} + kDateItems, 0},
}};

template <size_t N>
QString WordAt(const std::array<QStringView, N>& words, int index) {
  return index >= 0 && size_t(index) < N ? words[size_t(index)].toString() : QString();
}

}  // namespace

const TPhPageDef& PlaceholderPage(TPhPage page) { return kPages[size_t(page)]; }

TPhPage StartPageOf(int type) {
  switch (type) {
    case ptPath: return ppPath;
    case ptMail: return ppMail;
    case ptPreEx: return ppPreExec;
    case ptPostEx: return ppPostExec;
    case ptBuLog: return ppBuLog;
    case ptOtherLog: return ppOtherLog;
    case ptPortable: return ppPortable;
    default: return ppDateTime;
  }
}

int MaxCycleLength(int timeItem) {
  switch (timeItem) {
    case 3: return 366;
    case 4: return 53;
    case 5: return 12;
    case 6: return 99;
    default: return 0;
  }
}

TPhPick PlaceholderPick(TPhPage page, int item, int cycle) {
  const int last = int(PlaceholderPage(page).Items.size()) - 1;
  if (item < 0 || item > last) return {};
  switch (page) {
    case ppDateTime:
      if (item == last) return {{}, ppTime};
      return {WordAt(DatePlaceholderNames, item)};
    case ppTime: {
      if (item == last) return {{}, ppDateTime};
      QString word = WordAt(TimePlaceholderNames, item);
      if (const int max = MaxCycleLength(item); max > 0)
        word.replace(QLatin1Char('?'), QString::number(std::clamp(cycle, kMinCycleLength, max)));
      return {word};
    }
    case ppPath:
      if (item == last) return {{}, ppSystem};
      return {WordAt(FolderPlaceholderNames, item)};
    case ppSystem: return {WordAt(EnvFolderPlaceholderNames, item)};
    case ppMail: return {WordAt(MailPlaceholderNames, item)};
    case ppPreExec:
    case ppPostExec:
      if (item == 0) return {{}, ppDateTime};
      return {WordAt(ExtProgPlaceholders, item - 1)};
    case ppBuLog:
    case ppOtherLog: return {WordAt(LogNamePlaceholders, item)};
    case ppPortable: return {WordAt(DevicePlaceholderNames, item)};
  }
  return {};
}
