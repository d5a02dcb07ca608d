// The rows and the search of the selection preview.
#include "editor/preview_rows.h"

#include <gtest/gtest.h>

namespace {

const std::vector<TSelectionLine> kLines = {
    {"*./", 2},
    {" Report.DOC|01.02.2024 10:00|1 KiB", 0},
    {" a|b.txt|01.02.2024 10:00|5 B", 0},
    {"#./skipped", 0},
    {"*./empty", 0},
    {"*./docs", 1},
    {" notes.doc.bak|01.02.2024 10:00|7 B", 0},
};

}  // namespace

TEST(SelectionPreview, FolderFilterRows) {
  EXPECT_EQ(PreviewRows(kLines, pdAll), std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(PreviewRows(kLines, pdSelected), std::vector<int>({0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(PreviewRows(kLines, pdNotEmpty), std::vector<int>({0, 1, 2, 5, 6}));
  const std::vector<TSelectionLine> excluded = {{"#./", 0}, {"#./sub", 0}};
  EXPECT_EQ(PreviewRows(excluded, pdAll).size(), 2u);
  EXPECT_TRUE(PreviewRows(excluded, pdSelected).empty());
  EXPECT_TRUE(PreviewRows(excluded, pdNotEmpty).empty());
}

TEST(SelectionPreview, LinesSplitFromTheEndSoNamesMayHoldBars) {
  QString name, date, size;
  SplitPreviewLine(kLines[2].Text, name, date, size);
  EXPECT_EQ(name, "a|b.txt");
  EXPECT_EQ(date, "01.02.2024 10:00");
  EXPECT_EQ(size, "5 B");
  SplitPreviewLine("*./docs", name, date, size);
  EXPECT_EQ(name, "./docs");
  EXPECT_TRUE(date.isEmpty());
  EXPECT_TRUE(size.isEmpty());
}

TEST(SelectionPreview, SearchFindsFileRowsByMaskOrPartOfTheName) {
  struct Case {
    const char* text;
    std::vector<int> found;  // positions among the rows of "All", in order
  } cases[] = {
      {"*.doc", {1}},            // the whole line goes on after the name: the name alone matches
      {"report", {1}},           // wrapped in "*", case ignored
      {"DOC", {1, 5, 6}},        // "*./docs" and both names
      {"*.txt", {2}},            // a name holding a bar
      {"01.02.2024", {1, 2, 6}}, // the date of the whole line
      {"nothing", {}},
  };
  const std::vector<int> rows = PreviewRows(kLines, pdAll);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString mask = PreviewSearchMask(c.text);
    int findIndex = 0;
    std::vector<int> found;
    for (int row; (row = FindNextPreviewRow(kLines, rows, mask, findIndex)) >= 0;) found.push_back(row);
    EXPECT_EQ(found, c.found);
    // Past the end it stays there until a search starts again.
    EXPECT_EQ(findIndex, int(rows.size()));
    EXPECT_EQ(FindNextPreviewRow(kLines, rows, mask, findIndex), -1);
  }
  EXPECT_EQ(PreviewSearchMask("a?c"), "a?c");
  EXPECT_EQ(PreviewSearchMask("abc"), "*abc*");
}
