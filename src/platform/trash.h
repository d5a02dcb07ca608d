#pragma once
// The Recycle Bin as the freedesktop.org Trash, on byte-preserving paths.
//
// An item on the file system of $XDG_DATA_HOME goes to $XDG_DATA_HOME/Trash; an
// item elsewhere goes to its volume's $topdir/.Trash/$uid (when .Trash is a sticky,
// real folder) or else $topdir/.Trash-$uid, both created as needed (mode 0700).
// The item lands in files/ under a free name, and info/<name>.trashinfo records
// its original path (percent-encoded bytes; relative to $topdir on volumes) and the
// local deletion time. When no trash is usable the call fails and the item stays:
// it is never deleted instead. Symbolic links are moved, not followed. A share
// name reaches its mounted folder; one whose share is not mounted gives 53.
// All functions return a Windows code, 0 = success; no state, any thread.
#include <QString>

int MoveToTrash(const QString& path);
// Whether MoveToTrash can take items of the folder Dir (the nearest existing
// folder above it when it is missing): the home trash is on its file system,
// or the volume holds a trash of ours or lets us make one. Creates nothing.
bool TrashAvailable(const QString& dir);

// Removes the info files that moves of killed processes wrote without their
// item following. Runs once a process (the first move calls it).
void FinishInterruptedTrashMoves();

// The shell's delete: with AllowUndo into the trash, otherwise deleted for good.
// A folder goes with everything below it; its removal does not follow symbolic
// links nor cross into other mounted file systems, and stops at the first error.
// Nothing asks the user, so there is no silent flag.
int ShellItemDeleteFile(const QString& path, bool allowUndo);
int ShellItemDeleteDir(const QString& dir, bool allowUndo);
