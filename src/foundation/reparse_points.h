#pragma once
// Links in source trees: whether an entry is one, of which kind and where it points.
// Symbolic links are the only kind here; "junctions" are made as symbolic links.
// No function raises; all are thread-safe.
#include <QString>

enum TReparseType { rtNone, rtJunction, rtSymbolic, rtOther };

// A device path has no counterpart here: an absolute path is its own "drive" path;
// anything else gives an empty text.
QString DevicePathToDosPath(const QString& path);
// The path an open descriptor refers to; empty when it has none.
QString GetNtObjectName(int handle);
bool GetFileNameFromHandle(int handle, QString& name);
// The final target of the link Path, every link on the way resolved. False when Path
// is no link or its target cannot be resolved (dangling, loop).
bool GetReparseTarget(const QString& path, QString& target);
QString GetReparseTargetOrEmpty(const QString& path);
// From the entry's tag: rtSymbolic for a link, rtNone when nothing is found, and
// rtOther for any other entry, ordinary files and folders included (test the
// attribute first, as GetLinkInfo does).
TReparseType GetReparseType(const QString& path);
// Attr is the entry's attribute value as the caller has it (-1 when unknown). True for
// a link, also when its target cannot be resolved (Target is then empty).
bool GetLinkInfo(const QString& path, int attr, QString& target, TReparseType& kind);
bool GetLinkTarget(const QString& path, int attr, QString& target);
bool IsReparseAttr(int attr);
bool IsReparsePoint(const QString& path);  // the entry itself, links not followed
// Makes LinkDir a link to the folder Target. LinkDir may be missing (its parents are
// created) or an empty folder or link (replaced). Target is made absolute and must be an
// existing folder (3 otherwise), unless given as "\??\" + path, which is stored as it
// is. Returns a Windows code: 145 when LinkDir is a folder that is not empty.
int CreateJunction(const QString& linkDir, const QString& target);
