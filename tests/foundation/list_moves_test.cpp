#include "foundation/list_moves.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/dialog_sizes.h"

namespace {

struct MoveResult {
  QStringList list;
  QList<int> selected;
};

MoveResult Move(QStringList list, const QList<int>& selected, bool up) {
  auto exchange = [&list](int a, int b) { list.swapItemsAt(a, b); };
  QList<int> moved = up ? MoveSelectedUp(selected, exchange) : MoveSelectedDown(selected, int(list.size()), exchange);
  return {list, moved};
}

TEST(ListMoves, SelectedEntriesMoveAsOneStepAndBlocksAtTheEdgeStay) {
  struct Case {
    const char* name;
    QStringList list;
    QList<int> selected;
    bool up;
    QStringList result;
    QList<int> after;
  } cases[] = {
      {"two apart up", {"A", "B", "C", "D"}, {1, 3}, true, {"B", "A", "D", "C"}, {0, 2}},
      {"block at the top", {"A", "B", "C"}, {0, 1}, true, {"A", "B", "C"}, {0, 1}},
      {"block behind the top", {"A", "B", "C", "D"}, {0, 1, 3}, true, {"A", "B", "D", "C"}, {0, 1, 2}},
      {"order of selection does not count", {"A", "B", "C", "D"}, {3, 1}, true, {"B", "A", "D", "C"}, {0, 2}},
      {"two apart down", {"A", "B", "C", "D"}, {0, 2}, false, {"B", "A", "D", "C"}, {1, 3}},
      {"block at the bottom", {"A", "B", "C"}, {1, 2}, false, {"A", "B", "C"}, {1, 2}},
      {"nothing selected", {"A", "B"}, {}, false, {"A", "B"}, {}},
  };
  for (const Case& c : cases) {
    const MoveResult r = Move(c.list, c.selected, c.up);
    EXPECT_EQ(r.list, c.result) << c.name;
    EXPECT_EQ(r.selected, c.after) << c.name;
  }
}

TEST(ListMoves, SelectionAfterRemoval) {
  EXPECT_EQ(IndexAfterRemoval(1, 3), 1);
  EXPECT_EQ(IndexAfterRemoval(3, 3), 2);  // the last entry went
  EXPECT_EQ(IndexAfterRemoval(0, 0), -1);  // the only entry went
}

TEST(DialogSizes, PopupListAndInputWidths) {
  // Three entries, widest 100 pixels.
  EXPECT_EQ(PopupListClientSize(100, 150, 3, 0).width(), 150);
  EXPECT_EQ(PopupListClientSize(100, 100, 3, 0).width(), 122);
  EXPECT_EQ(PopupListClientSize(100, 111, 3, 0).width(), 122);
  EXPECT_EQ(PopupListClientSize(100, 0, 10, 0).height(), 176);
  EXPECT_EQ(PopupListClientSize(100, 0, 10, 100).height(), 100);
  EXPECT_EQ(PopupListClientSize(100, 0, 10, 500).height(), 176);

  EXPECT_EQ(OneLineInputWidth(300, 100, 20), 300);
  EXPECT_EQ(OneLineInputWidth(300, 400, 20), 420);

  EXPECT_EQ(MemoClientWidth(400, 300, 1920), 400);  // 330 fits
  EXPECT_EQ(MemoClientWidth(400, 500, 1920), 550);
  EXPECT_EQ(MemoClientWidth(400, 2000, 1920), 960);  // half the work area, the rest wraps
}

}  // namespace
