/*
 * Turns a choice in the placeholder picker into a word to insert or a page to open next. Captions
 * and words are tied together by position alone: an item's index in the kPages list is also its
 * index in the page's word array, shifted by one on the pages for external programs. A caller gets
 * the first page from StartPageOf, shows its captions through PlaceholderPage and hands the chosen
 * index to PlaceholderPick. The tables are constant, so no call depends on an earlier one.
 */
#include "program/placeholder_choice.h"

#include <algorithm>
#include <array>

#include "foundation/placeholders.h"
#include "foundation/translation.h"
#include "program/program_values.h"

namespace {

// Used by two pages: the date page adds "Other" behind it, the portable page puts "Device name" in
// front. A new entry therefore needs its word at the same place in DatePlaceholderNames and one
// place later in DevicePlaceholderNames.
const QStringList kDateItems = {N_("Date (e.g. 2010-12-04)"),
                                N_("Year and week (e.g. 2009-53)"),
                                N_("Short day of the week (e.g. Mon,Tue)"),
                                N_("Long day of the week (e.g. Monday)"),
                                N_("Number of day of week (Monday = 1)"),
                                N_("Day of year (001 .. 365)"),
                                N_("Week of year (01 .. 53)"),
                                N_("Day of month (01 .. 31)"),
                                N_("Week of month (1 .. 6)"),
                                N_("Month of year (01 .. 12)"),
                                N_("Name of month (e.g. January)"),
                                N_("Year (e.g. 2010)")};

// Item 0 is a link to the date page and has no word, so item 1 goes with entry 0 of
// ExtProgPlaceholders. The page for programs after the backup appends items 9 and 10, which are
// entries 8 and 9.
const QStringList kExecItems = {N_("Date and time"),       N_("Filename of task"), N_("Destination path"),
                                N_("Name of zip archive"), N_("System directory"), N_("Backup task path"),
                                N_("Vaultkeep path"),      N_("User name"),        N_("Password")};

// The page for other logs takes the first seven entries, up to "Computer name", and shares
// LogNamePlaceholders with the backup log. The three destination entries must stay at the end for
// that cut to hold.
const QStringList kLogItems = {N_("Date (e.g. 2010-12-04)"),
                               N_("Time (000000 .. 235959)"),
                               N_("Year and week (e.g. 2009-53)"),
                               N_("Year and month (e.g. 2019-07)"),
                               N_("Year (e.g. 2010)"),
                               N_("User name"),
                               N_("Computer name"),
                               N_("Destination path"),
                               N_("Drive of destination"),
                               N_("Volume name of destination")};

// Indexed by TPhPage, so the rows must keep the order of that enum. The table must also stay below
// the three lists, since objects of one file are constructed in the order of their definition. The
// pages for external programs start on item 1, because item 0 there leads to another page.
const std::array<TPhPageDef, kPhPageCount> kPages = {{
    {"tsDateTime", N_("Date and time"), "DaPlaceHolderRG", kDateItems + QStringList{N_("Other")}, 0},
    {"tsTime",
     N_("Time"),
     "TmPlaceHolderRG",
     {N_("Time (000000 .. 235959)"), N_("Hour (00 .. 23)"), N_("Minute (00 .. 59)"), N_("Alternating days:"),
      N_("Alternating weeks:"), N_("Alternating months:"), N_("Alternating versions:"), N_("User name"),
      N_("Computer name"), N_("Volume name of source"), N_("Backup mode"), N_("Other")},
     0},
    {"tsPath",
     N_("File path:"),
     "PaPlaceHolderRG",
     {N_("My Documents"), N_("Application data"), N_("User profile"), N_("Desktop"), N_("Favorites"),
      N_("Program files"), N_("Vaultkeep path"), N_("User name"), N_("Computer name"),
      N_("Other environment variables")},
     0},
    {"tsSystem",
     N_("System"),
     "SyPlaceholderRG",
     {N_("User application data"), N_("User local application data"), N_("All users profile"), N_("Public files"),
      N_("Program files"), N_("Common program files"), N_("Program files (x86)"), N_("Common program files (x86)"),
      N_("Program data")},
     0},
    {"tsMail",
     N_("Mail subject"),
     "MaPlaceHolderRG",
     {N_("Task name"), N_("User name"), N_("Computer name"), N_("Start time of action"), N_("End time of action"),
      N_("Duration of action"), N_("Status of action")},
     0},
    {"tsPreExec", N_("External programs before backup"), "PreExPlaceHolderRG", kExecItems, 1},
    {"tsPostExec", N_("External programs after backup"), "PostExPlaceholderRG",
     kExecItems + QStringList{N_("Log file"), N_("Backup status")}, 1},
    {"tsBuLog", N_("Log file"), "BuLogPlaceholderRG", kLogItems, 0},
    {"tsOtherLog", N_("Other logs"), "LogPlaceholderRG", kLogItems.mid(0, 7), 0},
    {"tsPortable", N_("Portable devices"), "PortablePlaceholderRG", QStringList{N_("Device name")} + kDateItems, 0},
}};

// An index without a word gives an empty string instead of a read past the array. The test for a
// negative index comes before the cast, which would make a huge number of it.
template <size_t N>
QString WordAt(const std::array<QStringView, N>& words, int index) {
  return index >= 0 && size_t(index) < N ? words[size_t(index)].toString() : QString();
}

}  // namespace

// Page is not checked and must be one of the ten enum values.
const TPhPageDef& PlaceholderPage(TPhPage page) { return kPages[size_t(page)]; }

// The time and system pages are not starting pages; PlaceholderPick leads to them from the last
// item of the date and path pages.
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

// The case numbers are the positions of the four "Alternating" captions on the time page and must
// move with them. Zero tells PlaceholderPick that the word takes no cycle length.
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
  // The link to another page is the last caption on the date, time and path pages, so new captions
  // there go before it.
  const int last = int(PlaceholderPage(page).Items.size()) - 1;
  // An empty word with NextPage -1 means that nothing was chosen, for instance when no button of
  // the group is selected and Item is -1.
  if (item < 0 || item > last) return {};
  switch (page) {
    case ppDateTime:
      if (item == last) return {{}, ppTime};
      return {WordAt(DatePlaceholderNames, item)};
    case ppTime: {
      // "Other" leads back to the date page, so the two pages take turns.
      if (item == last) return {{}, ppDateTime};
      QString word = WordAt(TimePlaceholderNames, item);
      // The length replaces the "?" in the word and is forced into the range of the item: for
      // weeks (item 4) a cycle of 80 becomes 53 and a cycle of 1 becomes 2.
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
