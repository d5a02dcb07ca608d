/*
 * Moves selected entries by exchanging neighbours, starting at the edge they move towards, so a
 * block keeps its inner order. The boundary is the next place at that edge not yet taken by a
 * selected entry.
 */
#include "foundation/list_moves.h"

#include <algorithm>

QList<int> MoveSelectedUp(QList<int> selected, const TExchangeEntries& exchange) {
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  int boundary = 0;
  // With 0, 1 and 3 selected, 0 and 1 raise the boundary to 2; 3 changes places with 2 and the
  // result is 0, 1, 2.
  for (int& i : selected) {
    if (i < 0) continue;
    if (i > boundary) {
      exchange(i, i - 1);
      --i;
    }
    if (i == boundary) ++boundary;
  }
  return selected;
}

QList<int> MoveSelectedDown(QList<int> selected, int count, const TExchangeEntries& exchange) {
  // Descending, so the lowest entry in the list moves first. Of 5 entries with 2 and 4 selected, 4
  // stays and 2 becomes 3.
  std::sort(selected.begin(), selected.end(), std::greater<int>());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  int boundary = count - 1;
  for (int& i : selected) {
    if (i >= count) continue;
    if (i < boundary) {
      exchange(i, i + 1);
      ++i;
    }
    if (i == boundary) --boundary;
  }
  std::sort(selected.begin(), selected.end());
  return selected;
}

int IndexAfterRemoval(int index, int count) {
  if (count <= 0) return -1;
  // A negative index also selects the last entry.
  return index >= 0 && index < count ? index : count - 1;
}
