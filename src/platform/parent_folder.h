#pragma once
// The folder that holds a path: its byte name, or open, with the path's last
// part. Any thread.
#include <QByteArray>

// The folder part of the byte path Path: "." without a slash, "/" for a
// name in the root.
QByteArray FolderOfPath(const QByteArray& path);
// The folder that holds Path, open (O_PATH, every link on the way judged as
// TLinkRule::JudgedFollowLast in platform/path_at.h judges it; below a
// confined tree as OpenFolderAt), and Path's last part in Name; -1 with
// errno (ELOOP for a refused link).
int OpenFolderOf(const QByteArray& path, QByteArray& name);
