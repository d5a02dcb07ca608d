#pragma once
// Symbolic links: the only kind of reparse point here (junctions are links too).
// Thread-safe; Windows codes, 0 = success.
#include <QString>

bool IsSymbolicLink(const QString& path);  // lstat: Path itself is a link
// The link text as stored (readlink); 4390 when Path is not a link.
int ReadSymbolicLink(const QString& path, QString& text);
// Path with every link resolved (realpath); a dangling link fails with 2.
int ResolvePath(const QString& path, QString& resolved);
// Creates Link holding the text Target, in Link's folder resolved as TPathAt
// resolves it (below a confined tree, never through a link). Link must not exist.
int CreateSymbolicLink(const QString& link, const QString& target);
// The path an open descriptor refers to; false when it has none (a deleted file).
bool GetPathOfDescriptor(int fd, QString& path);
