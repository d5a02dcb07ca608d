#pragma once
// Reordering and removing the selected entries of a list, as the list editors
// do it. The list itself is reached only through Exchange, so any container
// (a list box, a string list) can be moved. No state; any thread.
#include <QList>
#include <functional>

// Exchanges the entries at two indices.
using TExchangeEntries = std::function<void(int, int)>;

// Moves every selected entry one place up. A block of selected entries at the
// top stays where it is, and the entries behind it cannot pass it. Returns the
// new indices of the selected entries, ascending.
QList<int> MoveSelectedUp(QList<int> selected, const TExchangeEntries& exchange);
// The mirror image: one place down, a block at the bottom (Count entries in
// all) stays. Returns the new indices, ascending.
QList<int> MoveSelectedDown(QList<int> selected, int count, const TExchangeEntries& exchange);

// The entry to select after entries were removed: Index when it is still in a
// list of Count entries, else the last one (-1 for an empty list).
int IndexAfterRemoval(int index, int count);
