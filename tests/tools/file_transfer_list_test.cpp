/*
 * Pins down how TFileTransferList stores, finds, changes and orders its lines. The first tests
 * build lists through the various adders and read every path back, then look destinations up while
 * the list grows. The remaining behaviour is a table of cases: each starts from the same three
 * files, runs one action and checks the result on the same list. Two rules run through them: an
 * index outside the list leads to the shared NoItem entry, and a lookup gives the first matching
 * line.
 */
#include "tools/file_transfer_list.h"

#include "foundation/path_utils.h"
#include "platform/name_codec.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(FileTransferList, KindHelpers) {
  // Walks the enumerators from ftRoot to ftNone by number, so a kind inserted between them is
  // tested too. The flag of IsDirEntry decides whether ftEmpty counts as a folder.
  for (int k = ftRoot; k <= ftNone; ++k) {
    const auto t = static_cast<TFileType>(k);
    EXPECT_EQ(IsFileEntry(t), t == ftFile || t == ftLink) << k;
    EXPECT_EQ(IsDirEntry(t, false), t == ftDir) << k;
    EXPECT_EQ(IsDirEntry(t, true), t == ftDir || t == ftEmpty) << k;
  }
}

TEST(FileTransferList, AddersFillTheirFields) {
  TFileTransferList list;
  EXPECT_EQ(list.AddItem(".\\a.gz", ftZipFile, "dir/a.gz", "/t/dir/a", 5.0, 0x20, 7, 100, 40,
                         true, false, true, true),
            0);
  EXPECT_EQ(list.AddItem(".\\b", ftDir, "/b", "/t/b", 6.0, 0x10), 1);
  EXPECT_EQ(list.AddItem(".\\c", ftFile, "/c", 7.0, 55, 1), 2);
  EXPECT_EQ(list.AddAndSelectItem(".\\d", ftLink, "/d", "/t/d", 8.0, 2), 3);
  EXPECT_EQ(list.AddAndSelectItem(".\\e", ftFile, "/e.gz", "/t/e", 9.0, 3, true), 4);
  EXPECT_EQ(list.AddError("cannot read"), 5);
  ASSERT_EQ(list.Count(), 6);

  const TFileTransferInfo& zip = list.GetFileTransferInfo(0);
  EXPECT_EQ(zip.FType, ftFile);  // a zip directory entry reads back as a file
  EXPECT_TRUE(zip.FromZip);
  // The name comes from the destination "/t/dir/a", not from the source, which ends in "a.gz".
  EXPECT_EQ(zip.FName(), "a");
  EXPECT_EQ(zip.DirIndex, 7);
  EXPECT_EQ(zip.USize, 100);
  EXPECT_EQ(zip.FSize, 40);
  EXPECT_TRUE(zip.Compressed && zip.Encrypted && zip.IsSelected && !zip.ZipCompressed);
  EXPECT_EQ(list.Strings(0), ".\\a.gz");

  const TFileTransferInfo& dir = list.GetFileTransferInfo(1);
  EXPECT_EQ(dir.FType, ftDir);
  EXPECT_FALSE(dir.FromZip || dir.IsSelected);
  EXPECT_EQ(dir.FAttr, 0x10);
  EXPECT_EQ(dir.FSize, 0);

  const TFileTransferInfo& noDest = list.GetFileTransferInfo(2);
  // This adder takes no destination, and since the name is derived from it, the name is empty too.
  EXPECT_TRUE(noDest.FName().isEmpty());
  EXPECT_TRUE(noDest.FDest.isEmpty());
  EXPECT_EQ(noDest.FSize, 55);
  EXPECT_EQ(noDest.USize, 0);

  EXPECT_TRUE(list.GetSelected(3));
  EXPECT_FALSE(list.GetFileTransferInfo(3).Compressed);
  EXPECT_TRUE(list.GetFileTransferInfo(4).Compressed);

  EXPECT_EQ(list.GetFileType(5), ftError);
  EXPECT_EQ(list.Strings(5), "cannot read");
  EXPECT_EQ(list.GetFileTransferInfo(5).FTimeStamp, 0.0);
}

// The list keeps each path as a folder shared with the entries before it and
// a last part: whatever came before, every path reads back as it was given,
// also after a later entry left or re-entered its folders.
TEST(FileTransferList, PathsReadBackAsGivenWhateverCameBefore) {
  const QStringList paths = {"/r/a/b/",   "/r/a/b/f",  "/r/a/bc/g", "/r/a/b/c/d/", "/r/a/",  "x",
                             "",          "/",         "/r/a/b/c/e", "./a/b",     "./a",    "/r/a/b\nc/\r",
                             "/r//a/b",   "/r/a/b/f",  "/s/",        "/r/a/bc/g/h",
                             QString::fromUtf8("/r/\u00e4/\u65e5\u672c"), QString::fromUtf8("/r/\u00e4/\u00e9")};
  TFileTransferList list;
  for (int i = 0; i < paths.size(); ++i)
    list.AddItem(paths[i], ftFile, paths[(i + 3) % paths.size()], paths[i], 1.0, 0);
  // The next three lines change stored entries in three ways: both paths replaced, text appended
  // in place ("/r/a/" becomes "/r/a/.enc"), and the source alone replaced by an update with a
  // later time. The neighbours must still read back unchanged.
  list.SetPaths(2, "/r/a/q/s", "/r/z/d");
  list.GetFileTransferInfo(4).FDest += ".enc";
  list.UpdateItem(5, "/r/a/b/c/new", 2.0, 0, 0, 0, 0, false, false, false);
  list.AddItem("last", ftFile, "/r/a/b/c/last", "/r/a/b/c/last", 1.0, 0);
  for (int i = 0; i < paths.size(); ++i) {
    const TFileTransferInfo& e = list.GetFileTransferInfo(i);
    // Sources were taken three places further on, wrapping at 18: entry 0 has "/r/a/b/c/d/" and
    // entry 16 has paths[1]. Entries 2 and 5 were changed above.
    const QString source = i == 2 ? "/r/a/q/s" : i == 5 ? "/r/a/b/c/new" : paths[(i + 3) % paths.size()];
    const QString dest = i == 2 ? "/r/z/d" : i == 4 ? "/r/a/.enc" : paths[i];
    EXPECT_EQ(list.Strings(i), paths[i]) << i;
    EXPECT_EQ(e.FSource.Path(), source) << i;
    EXPECT_EQ(e.FDest.Path(), dest) << i;
    EXPECT_EQ(e.FName(), ExtractFileName(dest)) << i;
  }
  EXPECT_EQ(list.GetFileTransferInfo(int(paths.size())).FDest.Path(), "/r/a/b/c/last");
  // The first of two equal destinations is found; one changed in place is not.
  EXPECT_EQ(list.IndexOfDestFile("/r/a/b/f"), 1);
  EXPECT_EQ(list.IndexOfDestFile("/r/a/bc/g/h"), 15);
  // This text is only the folder part of some destinations, such as "/r/a/b/c/e", and a folder
  // alone is no match.
  EXPECT_EQ(list.IndexOfDestFile("/r/a/b/c"), -1);
  EXPECT_EQ(list.IndexOfDestFile(QString::fromUtf8("/r/\u00e4/\u65e5\u672c")), 16);
  EXPECT_EQ(list.IndexOfDestFile(QString::fromUtf8("/r/\u00e4/\u00e9")), 17);
  // Same folder as entry 17 and a name that differs only in the last byte of its UTF-8 form.
  EXPECT_EQ(list.IndexOfDestFile(QString::fromUtf8("/r/\u00e4/\u00e8")), -1);
}

// A scan looks each destination up before it adds it, so the index grows
// between lookups: every destination is found at the first line holding it
// whatever the index's size, and a name not added is not found.
TEST(FileTransferList, DestinationsAreFoundAtTheirFirstLineWhileTheListGrows) {
  TFileTransferList list;
  const auto dest = [](int i) { return QString("/d/%1/f%2").arg(i % 50).arg(i % 3000); };  // repeats from 3000 on
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(list.IndexOfDestFile(dest(i)), i < 3000 ? -1 : i - 3000) << i;
    list.AddItem("f", ftFile, "/s/f", dest(i), 1.0, 0);
  }
  for (int i = 0; i < 5000; i += 7) EXPECT_EQ(list.IndexOfDestFile(dest(i)), i % 3000) << i;
  // Folder "/d/0" and name "f1" both occur, but never together, so matching the parts separately
  // would wrongly find a line.
  EXPECT_EQ(list.IndexOfDestFile("/d/0/f1"), -1);
  EXPECT_EQ(list.IndexOfDestFile("/d/1/f1/"), -1);
}

// Each row acts on a list of three files and checks the entry at index 1
// (or the list) afterwards.
struct ListCase {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<void(TFileTransferList&)> act;
  std::function<void(TFileTransferList&)> check;
};

class FileTransferListCases : public testing::TestWithParam<ListCase> {};

TEST_P(FileTransferListCases, Acts) {
  TFileTransferList list;
  // Times and stored sizes are both 3, 1, 2 in order of adding, so neither sort finds its work
  // already done and the sizes alone tell the order. Only the third line is not selected.
  list.AddItem(".\\x", ftFile, "/s/x", "/d/x", 3.0, 0, 0, 30, 3, false, false, false, true);
  list.AddItem(".\\y", ftFile, "/s/y", "/d/y", 1.0, 0, 0, 10, 1, false, false, false, true);
  list.AddItem(".\\z", ftFile, "/s/z", "/d/z", 2.0, 0, 0, 20, 2, false, false, false, false);
  GetParam().act(list);
  GetParam().check(list);
}

void ExpectUnchanged(TFileTransferList& list) {
  // A fatal failure leaves only this function; the calling check goes on with its own
  // expectations.
  ASSERT_EQ(list.Count(), 3);
  const char* names[] = {".\\x", ".\\y", ".\\z"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.Strings(i), names[i]);
    EXPECT_EQ(list.GetFileType(i), ftFile);
    EXPECT_EQ(list.GetFileTransferInfo(i).DirIndex, 0);
  }
  EXPECT_EQ(list.GetFileTransferInfo(1).FSource, "/s/y");
  EXPECT_EQ(list.GetFileTransferInfo(1).FTimeStamp, 1.0);
  EXPECT_TRUE(list.GetSelected(0));
  EXPECT_FALSE(list.GetSelected(2));
}

std::vector<int> Sizes(TFileTransferList& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(int(list.GetFileTransferInfo(i).FSize));
  return out;
}

const ListCase kCases[] = {
    {"SentinelBelowAndAtCount",
     [](TFileTransferList&) {},
     [](TFileTransferList& l) {
       for (int i : {-1, 3, 1000}) {
         // The addresses are compared: callers get the NoItem object itself, not an equal copy.
         EXPECT_EQ(&l.GetFileTransferInfo(i), &l.NoItem);
         EXPECT_EQ(l.GetFileType(i), ftNone);
         EXPECT_FALSE(l.GetSelected(i));
       }
       EXPECT_EQ(l.NoItem.FType, ftNone);
       EXPECT_TRUE(l.NoItem.FSource.isEmpty() && l.NoItem.FDest.isEmpty());
       EXPECT_EQ(l.NoItem.FSize, 0);
     }},
    {"WritingIntoTheSentinelChangesOnlyIt",
     [](TFileTransferList& l) {
       // Indexes -1 and 3 both give a writable reference to NoItem, so stray writes collect there
       // instead of reaching a real line.
       l.GetFileTransferInfo(-1).IsSelected = false;
       l.GetFileTransferInfo(3).FSource = QStringLiteral("elsewhere");
     },
     [](TFileTransferList& l) {
       ExpectUnchanged(l);
       EXPECT_EQ(l.NoItem.FSource, "elsewhere");
     }},
    {"UpdateItemWithEqualTimeChangesNothing",
     [](TFileTransferList& l) { l.UpdateItem(1, "/new", 1.0, 7, 9, 99, 98, true, true, true); },
     [](TFileTransferList& l) {
       ExpectUnchanged(l);
       // ExpectUnchanged looks at neither sizes nor flags, so they are checked here. The offered
       // time equals the stored 1.0, and only a later one is taken.
       EXPECT_EQ(l.GetFileTransferInfo(1).FSize, 1);
       EXPECT_FALSE(l.GetFileTransferInfo(1).Compressed);
     }},
    {"UpdateItemWithEarlierTimeChangesNothing",
     [](TFileTransferList& l) { l.UpdateItem(1, "/new", 0.5, 7, 9, 99, 98, true, true, true); },
     ExpectUnchanged},
    {"UpdateItemWithLaterTimeKeepsKindSelectionAndNames",
     [](TFileTransferList& l) {
       // The line starts out selected; deselecting it first shows that the update does not select
       // it again.
       l.SetSelected(1, false);
       l.UpdateItem(1, "/new", 4.0, 7, 9, 99, 98, true, true, true);
     },
     [](TFileTransferList& l) {
       const TFileTransferInfo& e = l.GetFileTransferInfo(1);
       EXPECT_EQ(e.FSource, "/new");
       EXPECT_EQ(e.FTimeStamp, 4.0);
       EXPECT_EQ(e.FAttr, 7);
       EXPECT_EQ(e.DirIndex, 9);
       EXPECT_EQ(e.USize, 99);
       EXPECT_EQ(e.FSize, 98);
       EXPECT_TRUE(e.Compressed && e.ZipCompressed && e.Encrypted);
       EXPECT_FALSE(e.IsSelected);
       EXPECT_EQ(e.FType, ftFile);
       EXPECT_EQ(e.FDest, "/d/y");
       EXPECT_EQ(e.FName(), "y");
       EXPECT_EQ(l.Strings(1), ".\\y");
     }},
    {"BadIndexesChangeNothing",
     [](TFileTransferList& l) {
       for (int i : {-1, 3, -100}) {
         l.UpdateItem(i, "/new", 9.0, 1, 1, 1, 1, true, true, true);
         l.SetError(i, "bad");
         l.UpdateIndex(i, 5);
         l.RemoveEntry(i);
         l.SetFileType(i, ftDir);
         l.SetSelected(i, true);
       }
     },
     [](TFileTransferList& l) {
       ExpectUnchanged(l);
       // The setters must leave NoItem alone as well: a type written there would be read back for
       // every bad index.
       EXPECT_EQ(l.NoItem.FType, ftNone);
     }},
    {"SettersOnAValidIndex",
     [](TFileTransferList& l) {
       l.SetError(0, "unreadable");
       l.UpdateIndex(1, 5);
       l.SetFileType(2, ftEmpty);
       l.SetSelected(2, true);
     },
     [](TFileTransferList& l) {
       EXPECT_EQ(l.GetFileType(0), ftError);
       // For an error line the message takes the place of the text the line had before.
       EXPECT_EQ(l.Strings(0), "unreadable");
       EXPECT_EQ(l.GetFileTransferInfo(1).DirIndex, 5);
       EXPECT_EQ(l.GetFileType(2), ftEmpty);
       EXPECT_TRUE(l.GetSelected(2));
     }},
    {"IndexOfSourceFileWithinMaxCount",
     [](TFileTransferList& l) {
       l.AddItem(".\\w", ftFile, "/s/w", "/d/w", 1.0, 0);
       l.AddItem(".\\x2", ftFile, "/s/x", "/d/x2", 1.0, 0);
     },
     [](TFileTransferList& l) {
       // The limit is the number of lines searched from the top: 3 covers indexes 0 to 2 and
       // misses "/s/w" at 3, while 4 reaches it. With -1 there is no limit, 0 searches nothing,
       // and a limit above the count is harmless.
       EXPECT_EQ(l.IndexOfSourceFile("/s/w", 3), -1);
       EXPECT_EQ(l.IndexOfSourceFile("/s/w", 4), 3);
       EXPECT_EQ(l.IndexOfSourceFile("/s/w", -1), 3);
       EXPECT_EQ(l.IndexOfSourceFile("/s/z", 3), 2);
       EXPECT_EQ(l.IndexOfSourceFile("/s/x", -1), 0);  // the first of two
       EXPECT_EQ(l.IndexOfSourceFile("/s/z", 0), -1);
       EXPECT_EQ(l.IndexOfSourceFile("/s/w", 1000), 3);
     }},
    {"LookupsCompareWithCase",
     [](TFileTransferList& l) { l.AddItem(".\\X", ftFile, "/s/X", "/d/X", 1.0, 0); },
     [](TFileTransferList& l) {
       EXPECT_EQ(l.IndexOfDestFile("/d/X"), 3);
       EXPECT_EQ(l.IndexOfDestFile("/d/x"), 0);
       // Case matters in the folder part as well as in the name.
       EXPECT_EQ(l.IndexOfDestFile("/D/x"), -1);
       EXPECT_EQ(l.IndexOfSourceFile("/s/X", -1), 3);
       EXPECT_EQ(l.IndexOfSourceFile("/S/x", -1), -1);
       EXPECT_EQ(l.IndexOfDestFile(""), -1);
     }},
    {"LookupsByteForByteAndAfterLinesMoved",
     [](TFileTransferList& l) {
       // Looked up once before more lines come and before the lines move.
       EXPECT_EQ(l.IndexOfDestFile("/d/z"), 2);
       // The lone byte 0xFF is not valid UTF-8, whereas the next line's U+00FF is encoded as two
       // bytes. The two are different files and must not be taken for each other.
       l.AddItem(".\\xff", ftFile, "/s/\xff", DecodeFileName(QByteArray("/d/\xff")), 0.5, 0);
       l.AddItem(".\\u00ff", ftFile, "/s/\u00ff", QString::fromUtf8("/d/\u00ff"), 0.7, 0);
       l.AddItem(".\\z", ftFile, "/s/z2", "/d/z", 0.9, 0);
       l.SortByDate();  // 0.5 0.7 0.9 1 2 3
       // Removes the 0xFF line, now first with time 0.5. What remains is U+00FF at 0, the new
       // "/d/z" at 1, y at 2, the old "/d/z" at 3 and x at 4.
       l.RemoveEntry(0);
     },
     [](TFileTransferList& l) {
       EXPECT_EQ(l.IndexOfDestFile(DecodeFileName(QByteArray("/d/\xff"))), -1);
       EXPECT_EQ(l.IndexOfDestFile(QString::fromUtf8("/d/\u00ff")), 0);
       // The later added "/d/z" now stands first. An index still holding the positions from before
       // the sort would give the wrong line.
       EXPECT_EQ(l.IndexOfDestFile("/d/z"), 1);  // the first of two
       EXPECT_EQ(l.GetFileTransferInfo(1).FSource, "/s/z2");
       EXPECT_EQ(l.IndexOfDestFile("/d/x"), 4);
     }},
    {"SortByDateOldestFirst", [](TFileTransferList& l) { l.SortByDate(); },
     [](TFileTransferList& l) {
       EXPECT_EQ(Sizes(l), (std::vector<int>{1, 2, 3}));
       EXPECT_EQ(l.Strings(0), ".\\y");  // the text moves with its entry
       EXPECT_EQ(l.GetFileTransferInfo(0).FTimeStamp, 1.0);
     }},
    {"SortBySizeLargestFirst",
     [](TFileTransferList& l) {
       // Sorting by date first puts the sizes at 1, 2, 3, so the sort by size has to reverse the
       // whole list.
       l.SortByDate();
       l.SortBySize();
     },
     [](TFileTransferList& l) {
       EXPECT_EQ(Sizes(l), (std::vector<int>{3, 2, 1}));
       EXPECT_EQ(l.Strings(2), ".\\y");
     }},
    {"RemoveEntry",
     [](TFileTransferList& l) { l.RemoveEntry(1); },
     [](TFileTransferList& l) {
       ASSERT_EQ(l.Count(), 2);
       EXPECT_EQ(l.Strings(1), ".\\z");
       // Removal has to reach the destination lookup too, not only the lines.
       EXPECT_EQ(l.IndexOfDestFile("/d/y"), -1);
     }},
    {"Clear", [](TFileTransferList& l) { l.Clear(); },
     [](TFileTransferList& l) {
       EXPECT_EQ(l.Count(), 0);
       EXPECT_EQ(&l.GetFileTransferInfo(0), &l.NoItem);
     }},
};

// Each row runs as a test of its own, for example
// FileTransferList/FileTransferListCases.Acts/RemoveEntry, and can be picked by that name.
INSTANTIATE_TEST_SUITE_P(FileTransferList, FileTransferListCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ListCase>& i) { return i.param.name; });

}  // namespace
