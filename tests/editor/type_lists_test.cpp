// The rules of the file-type pages: gauge, moves, presets and type-list files.
#include "editor/type_lists.h"

#include <gtest/gtest.h>

#include "foundation/mem_ini_file.h"
#include "foundation/history_list.h"
#include "foundation/stream.h"
#include "foundation/unicode_ini_file.h"
#include "support/temp_dir.h"

namespace {

// Types named A.. with counts 1.. by their letter and 100 bytes a file.
std::unique_ptr<TExtensionList> Entry(const QStringList& include, const QStringList& exclude) {
  auto e = std::make_unique<TExtensionList>(TTimePeriod{}, sdmNormal);
  e->Include = MakeTypeList(include);
  e->Exclude = MakeTypeList(exclude);
  e->ICount = e->ECount = 0;
  e->IBytes = e->EBytes = 0;
  // Both lists are filled in one pass, and the comparison with &e->Include picks the totals to add
  // to. Distinct counts make it visible in a sum which types moved: C and F together account for 3
  // + 6 = 9 files.
  for (TTypeList* list : {&e->Include, &e->Exclude})
    for (TTypeItem& item : *list) {
      item.Data.FileCount = item.Key.at(0).unicode() - 'A' + 1;
      item.Data.SizeCount = item.Data.FileCount * 100;
      (list == &e->Include ? e->ICount : e->ECount) += item.Data.FileCount;
      (list == &e->Include ? e->IBytes : e->EBytes) += item.Data.SizeCount;
    }
  return e;
}

// Checks the rule that moves and deletions must keep: a type's Index equals its position in its
// list.
void ExpectIndicesInOrder(const TTypeList& list) {
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].Data.Index, int(i)) << list[i].Key.toStdString();
}

// Mode 0 puts the types into Include, any other mode into Exclude; the other list stays empty.
TTypeListPreset Preset(const QString& name, int mode = 1, QStringList types = {"TMP"}) {
  TTypeListPreset p;
  p.Name = name;
  p.Mode = mode;
  (mode == 0 ? p.Include : p.Exclude) = types;
  return p;
}

QStringList Names(const std::vector<TTypeListPreset>& presets) {
  QStringList names;
  for (const auto& p : presets) names << p.Name;
  return names;
}

}  // namespace

// The expected levels fit four steps. Up to 1 MiB the gauge is lime: size / 20480 up to 102400
// bytes, then size / 204800 plus 5, so 1048576 gives 5.12, rounded to 5, plus 5 = 10. Above that
// it is red with divisors a hundred times larger and a cap of 10. The yellow part sits above a
// lime level, from 13 - level to 13, and for red runs from 3 to 13 - level.
TEST(TypeLists, GaugeTableOfLevelsAndColours) {
  struct Case {
    int64_t size;
    TGaugeColor color;
    int level, yellowTop, yellowBottom;
  } cases[] = {
      {0, gcLime, 0, 0, 0},
      {1024, gcLime, 0, 0, 0},
      {1025, gcLime, 0, 13, 13},            // 0.05 rounds to 0: no yellow
      {30720, gcLime, 2, 11, 13},           // 1.5: half to even gives 2
      {51200, gcLime, 2, 11, 13},           // 2.5: half to even gives 2
      {102400, gcLime, 5, 8, 13},           // 5
      {102401, gcLime, 6, 7, 13},           // just above 0.5, plus 5
      {1048576, gcLime, 10, 3, 13},         // 5.12 + 5
      {1048577, gcRed, 1, 3, 12},           // just above 0.5: the red part is 1 high
      {3145728, gcRed, 2, 3, 11},           // 1.5 gives 2
      {10485760, gcRed, 5, 3, 8},           // 5
      {10485761, gcRed, 6, 3, 7},           // just above 0.5, plus 5
      {20971520 * 4, gcRed, 9, 3, 4},       // 4 + 5
      {int64_t(1) << 40, gcRed, 10, 3, 3},  // capped at 10
  };
  for (const Case& c : cases) {
    const TTypeGauge g = TypeGauge(c.size);
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    EXPECT_EQ(g.Color, c.color);
    EXPECT_EQ(g.Level, c.level);
    // At lime level 0 no yellow is drawn, so only the equality of both edges matters, not the row
    // they share.
    if (g.Level > 0 || c.color == gcRed) {
      EXPECT_EQ(g.YellowTop, c.yellowTop);
      EXPECT_EQ(g.YellowBottom, c.yellowBottom);
    } else {
      EXPECT_EQ(g.YellowTop, g.YellowBottom);
    }
  }
}

TEST(TypeLists, MovingSelectedTypesRenumbersBothListsAndMovesTheTotals) {
  auto e = Entry({"A"}, {"B", "C", "D", "E", "F"});
  // Rows 2 and 5 of an unsorted view hold the types of Index 1 and 4 (C and F).
  EXPECT_EQ(MoveTypes(*e, true, {4, 1}), 2);
  EXPECT_EQ(TypeKeys(e->Include), QStringList({"A", "F", "C"}));
  EXPECT_EQ(TypeKeys(e->Exclude), QStringList({"B", "D", "E"}));
  ExpectIndicesInOrder(e->Include);
  ExpectIndicesInOrder(e->Exclude);
  // A, F and C bring 1 + 6 + 3 files; the Exclude totals fall by the same 9 files and 900 bytes.
  EXPECT_EQ(e->ICount, 1 + 6 + 3);
  EXPECT_EQ(e->IBytes, 1000);
  EXPECT_EQ(e->ECount, 2 + 4 + 5);
  EXPECT_EQ(e->EBytes, 1100);

  // Back again; an Index no longer in the list is ignored.
  EXPECT_EQ(MoveTypes(*e, false, {1, 2, 7}), 4);
  EXPECT_EQ(TypeKeys(e->Include), QStringList({"A"}));
  EXPECT_EQ(TypeKeys(e->Exclude), QStringList({"B", "D", "E", "C", "F"}));
  ExpectIndicesInOrder(e->Exclude);
  EXPECT_EQ(e->ICount, 1);
  EXPECT_EQ(e->ECount, 20);
  EXPECT_EQ(MoveTypes(*e, true, {}), -1);

  // Uncounted totals stay uncounted.
  e->ICount = -1;
  e->IBytes = -1;
  MoveTypes(*e, true, {0});
  EXPECT_EQ(e->ICount, -1);
  EXPECT_EQ(e->IBytes, -1);
  EXPECT_EQ(e->ECount, 18);
}

TEST(TypeLists, MovingAllTypesEmptiesTheSourceAndItsTotals) {
  auto e = Entry({"A", "B"}, {"C", "D", "E"});
  MoveAllTypes(*e, true);
  EXPECT_TRUE(e->Exclude.empty());
  // Types are taken from the end of the list, so C, D, E arrive as E, D, C.
  EXPECT_EQ(TypeKeys(e->Include), QStringList({"A", "B", "E", "D", "C"}));
  ExpectIndicesInOrder(e->Include);
  EXPECT_EQ(e->ICount, 15);
  EXPECT_EQ(e->IBytes, 1500);
  EXPECT_EQ(e->ECount, 0);
  EXPECT_EQ(e->EBytes, 0);
  MoveAllTypes(*e, false);
  EXPECT_TRUE(e->Include.empty());
  EXPECT_EQ(e->ECount, 15);
  ExpectIndicesInOrder(e->Exclude);
}

TEST(TypeLists, DeleteAndRenumberKeepsIndicesDense) {
  TTypeList list = MakeTypeList({"A", "B", "C", "D"});
  // Removing B shifts C and D forward, and their Index values drop to 1 and 2. Positions outside
  // the list, as in the calls below, change nothing.
  DeleteTypeAndRenumber(list, 1);
  EXPECT_EQ(TypeKeys(list), QStringList({"A", "C", "D"}));
  ExpectIndicesInOrder(list);
  DeleteTypeAndRenumber(list, 5);
  DeleteTypeAndRenumber(list, -1);
  EXPECT_EQ(list.size(), 3u);
}

TEST(TypeLists, RowToSelectByIndexOrByNegativeRow) {
  const std::vector<int> rows = {3, 0, 2, 1};  // a view sorted by other columns
  // The vector gives the Index shown in each row, and the result is the row. Index 3 is in row 0,
  // and an Index not shown gives -1.
  EXPECT_EQ(TypeRowToSelect(2, rows), 2);
  EXPECT_EQ(TypeRowToSelect(3, rows), 0);
  EXPECT_EQ(TypeRowToSelect(9, rows), -1);
  // A negative value names a row as -(row + 1), so -1 is row 0 and -3 is row 2. A row beyond the
  // end falls back to the last one, and an empty view gives -1.
  EXPECT_EQ(TypeRowToSelect(-1, rows), 0);
  EXPECT_EQ(TypeRowToSelect(-(4 + 1), rows), 3);  // row 4 of four rows: the last
  EXPECT_EQ(TypeRowToSelect(-3, rows), 2);
  EXPECT_EQ(TypeRowToSelect(-1, {}), -1);
}

TEST(TypeLists, FilesWithoutExtensionShowAsNone) {
  // Only the caption is translated; the key kept in lists and files remains "<ohne>".
  EXPECT_EQ(TypeCaption("<ohne>"), "<none>");
  EXPECT_EQ(TypeCaption("DOC"), "DOC");
}

TEST(TypePresets, StoreKeepsNamesSortedAndRefusesTheHundredAndFirst) {
  std::vector<TTypeListPreset> presets;
  EXPECT_EQ(AddTypePreset(presets, Preset("beta")), 0);
  // The result is the position where the preset was inserted, so Alpha takes 0 and pushes beta to
  // 1. Lookup by name ignores case.
  EXPECT_EQ(AddTypePreset(presets, Preset("Alpha")), 0);
  EXPECT_EQ(AddTypePreset(presets, Preset("gamma")), 2);
  EXPECT_EQ(Names(presets), QStringList({"Alpha", "beta", "gamma"}));
  EXPECT_EQ(FindTypePreset(presets, "BETA"), 1);
  EXPECT_EQ(FindTypePreset(presets, "delta"), -1);
  // Three presets are already stored, so counting from 3 fills the store exactly to its limit. The
  // next one is refused with -1 and leaves the list as it was.
  for (int i = 3; i < kMaxTypePresets; ++i) ASSERT_GE(AddTypePreset(presets, Preset(QString("p%1").arg(i))), 0);
  EXPECT_EQ(AddTypePreset(presets, Preset("one too many")), -1);
  EXPECT_EQ(int(presets.size()), kMaxTypePresets);
  EXPECT_EQ(FindTypePreset(presets, "one too many"), -1);
}

TEST(TypePresets, DeletingSelectsThePreviousNoneForTheFirstAndTheNewLastForTheLast) {
  std::vector<TTypeListPreset> presets = {Preset("a"), Preset("b"), Preset("c"), Preset("d")};
  // The positions refer to the list as shrunk by the calls before: after c and a are gone, d is at
  // 1 and b at 0. An empty list gives -1 as well.
  EXPECT_EQ(DeleteTypePreset(presets, 2), 1);  // c: b is selected
  EXPECT_EQ(DeleteTypePreset(presets, 0), -1);  // a, the first: none
  EXPECT_EQ(DeleteTypePreset(presets, 1), 0);  // d, the last: b
  EXPECT_EQ(Names(presets), QStringList({"b"}));
  EXPECT_EQ(DeleteTypePreset(presets, 0), -1);
  EXPECT_TRUE(presets.empty());
  EXPECT_EQ(DeleteTypePreset(presets, 0), -1);
}

TEST(TypePresets, EntryAndPresetExchangeModeAndDecidingList) {
  auto e = Entry({"A", "B"}, {"C"});
  e->InclMode = buInclude;
  // The preset starts with the opposite mode and an old type, so the test shows that storing
  // replaces the mode and clears the list that no longer decides.
  TTypeListPreset p = Preset("x", 1, {"OLD"});
  StoreTypePreset(*e, p);
  EXPECT_EQ(p.Mode, 0);
  EXPECT_EQ(p.Include, QStringList({"A", "B"}));
  EXPECT_TRUE(p.Exclude.isEmpty());

  auto other = Entry({}, {"Z"});
  other->FFilter->SetMode(fmInclude);
  ApplyTypePreset(p, *other);
  EXPECT_EQ(other->InclMode, buInclude);
  EXPECT_EQ(TypeKeys(other->Include), QStringList({"A", "B"}));
  EXPECT_TRUE(other->Exclude.empty());
  // A preset holds only type names, so applying it resets the counts instead of keeping those of
  // the replaced types.
  EXPECT_EQ(other->ICount, 0);
  ExpectIndicesInOrder(other->Include);
  for (const TTypeItem& item : other->Include) EXPECT_EQ(item.Data.FileCount, 0);
}

TEST(TypePresets, TypeListFileIsWrittenByteForByteAndReadsBack) {
  TTempDir dir;
  // The types include a space, a comma and a quote, which must be quoted to survive in a
  // comma-separated list.
  const TTypeListPreset p = Preset("Bilder & \"Fotos\"", 1, {"TMP", "<ohne>", "A B", "X,Y", "Q\"T"});
  // An old file of that name is replaced, not merged.
  const QString name = dir.write("list.but", QByteArray("[Other]\r\nKey=1\r\n"));
  WriteTypeListFile(name, p, "6.4.3.2");
  // Comparing bytes also catches changes in encoding, line ends or key order that reading the file
  // back could hide.
  EXPECT_EQ(ReadWholeFile(name), ReadWholeFile(VK_SOURCE_DIR "/tests/data/type_lists_test/golden.but"));

  const TTypeListFile f = ReadTypeListFile(name);
  EXPECT_EQ(f.Name, p.Name);
  EXPECT_TRUE(f.HasMode);
  EXPECT_EQ(f.Mode, 1);
  EXPECT_EQ(f.Exclude, p.Exclude);
  const TTypeListPreset back = TypeListFilePreset(f);
  EXPECT_EQ(back.Name, p.Name);
  EXPECT_EQ(back.Exclude, p.Exclude);

  TTypeListPreset inc = Preset("nur", 0, {"JPG"});
  WriteTypeListFile(name, inc, "1");
  EXPECT_EQ(ReadTypeListFile(name).Include, QStringList({"JPG"}));
  EXPECT_EQ(TypeListFilePreset(ReadTypeListFile(name)).Mode, 0);

  // A missing folder is an error for the caller to handle; it is not created.
  EXPECT_THROW(WriteTypeListFile(dir.file("missing/sub/x.but"), p, "1"), EStreamError);
}

TEST(TypePresets, HostileOrPartialTypeListFiles) {
  TTempDir dir;
  // Each call overwrites the same file, so every result comes from the text given to that call
  // alone.
  const auto read = [&](const QByteArray& text) { return ReadTypeListFile(dir.write("f.but", text)); };
  // No section "Filter": an empty name, default mode.
  TTypeListFile f = read("[Unicode]\r\nEncoding=UTF-16LE\r\n");
  EXPECT_TRUE(f.Name.isEmpty());
  EXPECT_FALSE(f.HasMode);
  EXPECT_EQ(TypeListFilePreset(f).Mode, 1);
  // An odd mode is "all except"; empty and repeated types are dropped.
  f = read("[Filter]\r\nName=x\r\nMode=7\r\nExclude=doc,,DOC,\"\",TMP\r\nInclude=JPG\r\n");
  EXPECT_EQ(f.Mode, 1);
  // Repeats are found without regard to case and the first spelling wins, so "doc" stays and "DOC"
  // goes.
  EXPECT_EQ(f.Exclude, QStringList({"doc", "TMP"}));
  // Overwriting keeps the preset's own mode when the file has none.
  TTypeListPreset existing = Preset("x", 0, {"OLD"});
  ApplyTypeListFile(read("[Filter]\r\nName=x\r\nInclude=NEW\r\n"), existing);
  EXPECT_EQ(existing.Mode, 0);
  EXPECT_EQ(existing.Include, QStringList({"NEW"}));
  EXPECT_THROW(ReadTypeListFile(dir.path()), EStreamError);
}

TEST(TypePresets, RoundTripThroughTheProgramIniInSortedOrder) {
  TTempDir dir;
  TEditorSettings out;
  // The presets are assigned directly in unsorted order, bypassing AddTypePreset, so the sorted
  // result must come from saving or loading.
  out.Presets = {Preset("zeta", 0, {"JPG", "A B"}), Preset("Alpha", 1, {"<ohne>"})};
  THistoryList recent;
  const QString ini = dir.file("vk.ini");
  {
    // The block closes the writer before the same file is opened for reading.
    TUnicodeIniFile file = TUnicodeIniFile::CreateForWrite(ini, false);
    out.SaveToIni(file, recent, {}, false);
    file.Save();
  }
  TEditorSettings in;
  in.LoadFromIni(TUnicodeIniFile::CreateForRead(ini), recent, {}, {});
  ASSERT_EQ(in.Presets.size(), 2u);
  EXPECT_EQ(Names(in.Presets), QStringList({"Alpha", "zeta"}));
  EXPECT_EQ(in.Presets[0].Exclude, QStringList({"<ohne>"}));
  EXPECT_EQ(in.Presets[1].Mode, 0);
  EXPECT_EQ(in.Presets[1].Include, QStringList({"JPG", "A B"}));
}
