/*
 * Checks what a choice on the placeholder pages leads to. PlaceholderPick turns a page, an item
 * index and a cycle length into either a word to insert or the next page to show, and the page
 * tables give item counts and starting points.
 */
#include "program/placeholder_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaceholderChoice, ItemsGiveWordsOrPages) {
  struct Case {
    const char* name;
    TPhPage page;
    // The cycle matters for the day, week and month items and is held within the item's range: 60
    // weeks become 53, 1 month becomes 2.
    int item, cycle;
    const char* word;
    // -1 means that no page follows. An index past the last item, such as 7 on the mail page,
    // gives -1 and an empty word.
    int next;
  } cases[] = {
      {"date", ppDateTime, 0, 0, "%date%", -1},
      {"year", ppDateTime, 11, 0, "%year%", -1},
      {"date other", ppDateTime, 12, 0, "", ppTime},
      {"time", ppTime, 0, 0, "%time%", -1},
      {"weeks", ppTime, 4, 4, "%w#4%", -1},
      {"days", ppTime, 3, 7, "%d#7%", -1},
      {"weeks beyond 53", ppTime, 4, 60, "%w#53%", -1},
      {"months below 2", ppTime, 5, 1, "%m#2%", -1},
      {"mode", ppTime, 10, 0, "%mode%", -1},
      {"time other", ppTime, 11, 0, "", ppDateTime},
      {"documents", ppPath, 0, 0, "%perspath%", -1},
      {"computer name", ppPath, 8, 0, "%computername%", -1},
      {"path other", ppPath, 9, 0, "", ppSystem},
      {"program data", ppSystem, 8, 0, "%programdata%", -1},
      {"mail status", ppMail, 6, 0, "%status%", -1},
      {"before: date", ppPreExec, 0, 0, "", ppDateTime},
      {"before: task", ppPreExec, 1, 0, "%taskname%", -1},
      {"before: password", ppPreExec, 8, 0, "%password%", -1},
      {"after: status", ppPostExec, 10, 0, "%status%", -1},
      {"log volume", ppBuLog, 9, 0, "%volume%", -1},
      {"other log", ppOtherLog, 6, 0, "%computername%", -1},
      {"device", ppPortable, 0, 0, "%device%", -1},
      {"device year", ppPortable, 12, 0, "%year%", -1},
      {"out of range", ppMail, 7, 0, "", -1},
  };
  for (const Case& c : cases) {
    const TPhPick pick = PlaceholderPick(c.page, c.item, c.cycle);
    EXPECT_EQ(pick.Word, QString::fromLatin1(c.word)) << c.name;
    EXPECT_EQ(pick.NextPage, c.next) << c.name;
  }
}

TEST(PlaceholderChoice, PagesOfEachFieldKind) {
  EXPECT_EQ(StartPageOf(ptTime), ppDateTime);
  EXPECT_EQ(StartPageOf(ptPreEx), ppPreExec);
  // An unknown field kind starts on the date page.
  EXPECT_EQ(StartPageOf(99), ppDateTime);
  // Item 0 of this page leads to the date page, so the preselected item is the task name.
  EXPECT_EQ(PlaceholderPage(ppPreExec).Initial, 1);
  EXPECT_EQ(PlaceholderPage(ppPostExec).Items.size(), 11);
  EXPECT_EQ(PlaceholderPage(ppOtherLog).Items.size(), 7);
  EXPECT_EQ(PlaceholderPage(ppPortable).Items.size(), 13);
  EXPECT_EQ(MaxCycleLength(3), 366);
  // 0 means that the item takes no cycle length.
  EXPECT_EQ(MaxCycleLength(2), 0);
}

}  // namespace
