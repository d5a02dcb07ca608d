#pragma once
// The folder context menu "Backup this folder using Vaultkeep ..": a KDE
// service menu ($XDG_DATA_HOME/kio/servicemenus/vaultkeep-folder.desktop)
// and a Nautilus script ($XDG_DATA_HOME/nautilus/scripts/) that start the
// program with "/hide" and "/dir:" + the chosen folder as one argument.
// Main thread.
#include <QString>

// The user's service menu file.
QString FolderMenuFile();
// The user's service menu exists.
bool FolderMenuExists();
// A service menu of that name lies in a system data folder ($XDG_DATA_DIRS,
// by default /usr/local/share and /usr/share): made for all users.
bool FolderMenuForAllUsers();
// Remove: deletes the service menu and the script; else writes both to start
// Program. Failures are ignored: the next opening of the preferences shows
// the state found.
void SetFolderContextMenu(bool remove, const QString& program);
