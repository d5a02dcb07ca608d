#pragma once
// The two rules every synchronisation and deletion against a source keeps,
// in the backup run and in the tools alike: a source that holds no file while
// the other side does is not available (an unmounted medium leaves an empty
// folder), and what would delete more than half of the other side's files is
// not done unless someone who can answer confirms it. Main thread.
#include <QString>

class Prompter;

// True when Dir holds at least one file below it (links count; the time-stamp
// file at its base does not). Never follows a link to a folder.
bool HoldsFiles(const QString& dir);

// True when Lost of Files files is more than half of them: a source that lost
// that much is taken for one that is partly gone, not for one that changed.
inline bool LosesMostOf(qint64 lost, qint64 files) { return lost * 2 > files; }

// Whether deleting Deletes of the Files files in Dir may go ahead: at most
// half may; more only when Prompts (a run that asks; null for one that does
// not) confirms. Text receives what the deletion would be when it is more
// than half, else is cleared.
bool SyncDeletionAllowed(Prompter* prompts, int deletes, int files, const QString& dir, QString& text);
