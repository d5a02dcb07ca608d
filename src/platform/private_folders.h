#pragma once
// Folders of the running user alone (mode 0700) where another user may name
// things: a private folder by its name, unique work folders held by an
// exclusive flock while their run lives, and the sweep of those no run holds.
// Every link on the way is judged (TLinkRule). Thread-safe, no state.
#include <QString>

// Creates a private folder Dir + Prefix + six random characters (mode 0700),
// every link on the way to it judged (TLinkRule). Returns a Windows code;
// Name on success.
int CreateUniqueDir(const QString& dir, const QString& prefix, QString& name);

// CreateUniqueDir, the folder held while Fd (close-on-exec) stays open: an
// exclusive flock on it tells it from the leftover of a program that died.
int CreateHeldUniqueDir(const QString& dir, const QString& prefix, QString& name, int& fd);
// Removes the folders Dir + Prefix + six characters of this user that nobody
// holds, with the files in them (a killed run's work folders); errors are ignored.
void RemoveUnheldDirs(const QString& dir, const QString& prefix);
// Removes the empty folder Path when its name still names the folder Held
// (an open descriptor of it); errors are ignored.
void RemoveHeldDir(const QString& path, int held);
// Dir as a folder only this user can enter: created with mode 0700 when missing;
// an existing one must be a real folder (no link) owned by this user, and gets
// mode 0700. The links on the way are judged (TLinkRule). Returns a Windows code (5 when it belongs to someone else).
int EnsurePrivateDir(const QString& dir);
