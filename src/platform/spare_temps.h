#pragma once
// Named temporary files made ahead on ext without a journal, for the folder
// whose new files a run is making: each made alone (CreateTemp with
// FlushFirst, platform/temp_files.h) waits for the disk three times; made
// together, a batch shares those waits. The first batch of a folder is as
// large as the number of files the folder used before took (folders of a
// tree tend to be alike), at least 2, and each next one twice as large, up to
// 32. Each is empty, private (0600), locked, recorded and on the disk with
// its name. The spares of the two folders used last are kept; those of a
// folder left behind, and all at RemoveSpareTemps, are removed. Any thread.
#include <QByteArray>

// A spare file for a new file in the folder Dir (Name receives its name), or
// -1 with errno when none can be made.
int TakeSpareTemp(int dir, QByteArray& name);

// Removes the temporary files that guards with a deferred flush made ahead
// on ext without a journal, for new files still to come in the folders used
// last (FlushDeferredCommits does it too): a run calls it once it has made
// its files in a tree, before anything else looks at the tree.
void RemoveSpareTemps();
