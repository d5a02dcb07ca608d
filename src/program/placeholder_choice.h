#pragma once
// The pages of the placeholder picker: which page each kind of field opens,
// the captions of each page's items, and what an item gives: a placeholder
// word, or another page. No widgets; any thread.
#include <QString>
#include <QStringList>

// The kind of field a placeholder is picked for.
enum TPhType { ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable };

enum TPhPage { ppDateTime, ppTime, ppPath, ppSystem, ppMail, ppPreExec, ppPostExec, ppBuLog, ppOtherLog, ppPortable };
inline constexpr int kPhPageCount = 10;

struct TPhPageDef {
  const char* Name;       // object name of the page
  const char* Caption;    // the page's caption
  const char* GroupName;  // object name of its radio group
  QStringList Items;      // item captions, in order
  int Initial = 0;        // the item selected when the window is made
};
const TPhPageDef& PlaceholderPage(TPhPage page);

// The page a kind of field opens (the date page for ptTime and any unknown value).
TPhPage StartPageOf(int type);

// What choosing Item on Page gives: a word (with the cycle length put in for
// an alternating item), or NextPage >= 0 when the item opens a page.
struct TPhPick {
  QString Word;
  int NextPage = -1;
};
TPhPick PlaceholderPick(TPhPage page, int item, int cycle);

// Items 3 to 6 of the time page count in cycles: the largest cycle length of
// the item (days 366, weeks 53, months 12, versions 99), 0 for other items.
int MaxCycleLength(int timeItem);
inline constexpr int kMinCycleLength = 2;
