#pragma once
// Whether a run may use its local destination root. Runs are often root's,
// over folders that other users can write to: a root that became a link since
// the last run, or a folder that another user owns, may have been put there
// to make the run write or delete elsewhere, so the run refuses it. The root
// is opened once and judged by what was opened; below it the run works
// through that folder (TConfinedTree), never through the path again.
#include <QString>

// What a run finds at its destination root; the task file keeps it for the
// next run ([Global] "DestRoot", "DestLink").
struct TDestRootState {
  QString Path;      // the root; empty when nothing was recorded
  QString LinkText;  // the link's text when the root is a link, else empty
};

// Opens the root (O_PATH), making it when it is missing (OpenRootFolder); Now
// receives what was found there. A link is refused unless Last (the task's
// last run at the same root) found the same link; a folder owned by another
// user than the one running is refused on every file system that keeps
// owners. Returns the descriptor, or -1: Refusal then holds the reason for
// the log, or is empty after a system error (errno).
int OpenDestRoot(const QString& root, const TDestRootState& last, TDestRootState& now, bool& created,
                 QString& refusal);
// True when Root, resolved again, still leads to the folder Fd holds.
bool DestRootStillAt(const QString& root, int fd);
