#include "foundation/history_list.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(HistoryList, NewestOnTopWithinMaxLen) {
  THistoryList list;
  list.SetMaxLen(3);
  list.AssignList({"C", "B", "A"});
  list.AddString("b");
  EXPECT_EQ(list.Strings(), QStringList({"b", "C", "A"}));
  list.AddString("D");
  EXPECT_EQ(list.Strings(), QStringList({"D", "b", "C"}));
  list.AddString("");
  EXPECT_EQ(list.Count(), 3);
  list.SetMaxLen(0);
  list.SetMaxLen(101);
  EXPECT_EQ(list.MaxLen(), 3);
  list.SetMaxLen(2);
  EXPECT_EQ(list.Strings(), QStringList({"D", "b"}));
  list.RemString("B");
  EXPECT_EQ(list.Strings(), QStringList({"D"}));
}

TEST(HistoryList, StrListReceivesTheEntriesAfterItsOwn) {
  THistoryList list;
  list.AssignList({"b", "a"});
  QStringList mirror = {"own"};
  list.SetStrList(&mirror);
  EXPECT_EQ(mirror, QStringList({"own", "b", "a"}));
  list.AddString("c");
  EXPECT_EQ(mirror, QStringList({"own", "c", "b", "a"}));
  list.RemString("B");
  EXPECT_EQ(mirror, QStringList({"own", "c", "a"}));
  list.ClearAll();
  EXPECT_EQ(mirror, QStringList({"own"}));
  list.AddString("d");
  list.SetStrList(nullptr);  // the old list keeps only its own strings
  EXPECT_EQ(mirror, QStringList({"own"}));
}

TEST(HistoryList, IniSectionRoundTripAndBlankEntries) {
  TTempDir dir;
  const QString file = dir.file("vk.ini");
  THistoryList list;
  list.AssignList({"first", " ", "third"});
  list.SaveToIni(file, "Servers", false);
  TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Servers", "History1", ""), QStringLiteral("?"));
  THistoryList back;
  back.LoadFromIni(file, "Servers");
  EXPECT_EQ(back.Strings(), list.Strings());
  back.LoadFromIni(file, "Missing");
  EXPECT_EQ(back.Count(), 0);  // a missing section empties the list

  // The list procedures store a blank as it is and leave a list alone for a missing section.
  QStringList plain = {"keep"};
  LoadHistoryFromFile(file, "Missing", "", plain);
  EXPECT_EQ(plain, QStringList({"keep"}));
  SaveHistoryToFile(file, "Plain", "", false, {"a \"quoted\" name", " "}, 50, true);
  EXPECT_EQ(TMemIniFile(file).ReadString("Plain", "History0", ""), QStringLiteral("a #quoted# name"));
  LoadHistoryFromFile(file, "Plain", "", plain, 50, true);
  // Without the "?" rule a blank entry reads back empty and is skipped.
  EXPECT_EQ(plain, QStringList({"a \"quoted\" name"}));
}

TEST(HistoryList, SavingFewerWithoutEraseKeepsOldKeys) {
  TTempDir dir;
  const QString file = dir.file("vk.ini");
  const QStringList eight = {"1", "2", "3", "4", "5", "6", "7", "8"};
  SaveHistoryToFile(file, "Dirs", "Dir", false, eight);
  SaveHistoryToFile(file, "Dirs", "Dir", false, {"a", "b", "c", "d", "e"});
  QStringList loaded;
  LoadHistoryFromFile(file, "Dirs", "Dir", loaded);
  EXPECT_EQ(loaded, QStringList({"a", "b", "c", "d", "e", "6", "7", "8"}));
  SaveHistoryToFile(file, "Dirs", "Dir", true, {"x"});
  LoadHistoryFromFile(file, "Dirs", "Dir", loaded);
  EXPECT_EQ(loaded, QStringList({"x"}));

  // Gaps are skipped; a count limits the keys read.
  TMemIniFile ini(file);
  ini.WriteString("Gaps", "History0", "a");
  ini.WriteString("Gaps", "History2", "c");
  ini.WriteString("Gaps", "History3", "d");
  LoadHistory(ini, "Gaps", "", loaded, 3);
  EXPECT_EQ(loaded, QStringList({"a", "c"}));
}

TEST(HistoryList, AddToHistoryMovesOrInserts) {
  QStringList list = {"a", "b", "c"};
  AddToHistory(list, "C", 3);
  EXPECT_EQ(list, QStringList({"C", "a", "b"}));
  AddToHistory(list, "d", 3);
  EXPECT_EQ(list, QStringList({"d", "C", "a"}));
  AddToHistory(list, "", 3);
  EXPECT_EQ(list.size(), 3);
  RemoveFromList(list, "c");
  EXPECT_EQ(list, QStringList({"d", "a"}));
}

}  // namespace
