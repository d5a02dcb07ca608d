#pragma once
// Files with unique names for temporary data, and the rename that replaces a
// file once its new content is complete. Thread-safe, no state.
#include <QString>

// Creates a new file Dir + Prefix + six random characters (O_EXCL, so two
// callers never share one) for reading and writing, with Mode before the
// umask (0600 for private data). WriteThrough asks for synchronous data
// writes. Returns the descriptor (close-on-exec) and the name, or -1 with the
// last Windows error set.
int CreateUniqueFile(const QString& dir, const QString& prefix, unsigned mode, bool writeThrough, QString& name);

// Renames From to To, replacing To when it exists (rename(2)); both must lie
// on one file system. Returns a Windows code, 0 = success.
int RenameReplacing(const QString& from, const QString& to);
