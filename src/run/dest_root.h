#pragma once
// Whether a run may use its local destination root. Runs are often root's,
// over folders that other users can write to: a root that became a link since
// the last run, or a folder that another user owns, may have been put there
// to make the run write or delete elsewhere, so the run refuses it. Below an
// accepted root the run works through the folder it opened (TConfinedTree).
#include <QString>

// What a run finds at its destination root; the task file keeps it for the
// next run ([Global] "DestRoot", "DestLink").
struct TDestRootState {
  QString Path;      // the root; empty when nothing was recorded
  QString LinkText;  // the link's text when the root is a link, else empty
};

// The root's state now (a missing root is no link).
TDestRootState ReadDestRootState(const QString& root);
// Empty when the run may use Now's root, else the reason for the log. A link
// is refused unless Last (the task's last run at the same root) found the
// same link; a root owned by another user than the one running is refused
// on every file system that keeps owners.
QString DestRootRefusal(const TDestRootState& now, const TDestRootState& last);
