#pragma once
// Symbolic links that a run as root may follow: only those that nobody but
// the running user and root could have put where they are. Any thread.
#include <QByteArray>

// The file that Path leads to through its symbolic links, in Real (Path
// itself when it is no link, or when it lies in a confined tree, where no
// link is followed: platform/path_at.h), its folder by its real name. Each
// link on the way is followed only when it and its folder belong to the
// running user or root, and a folder that others may write to is sticky;
// else ERROR_STOPPED_ON_SYMLINK. Way, when given, receives the path before
// its folder is named by its real name: the one to walk by TLinkRule
// (platform/path_at.h). A Windows code.
int ResolveTrustedLink(const QByteArray& path, QByteArray& real, QByteArray* way = nullptr);
