#pragma once
// What the folder chooser decides without a window: where a call opens, its
// history of chosen folders, the free-space line and its INI section. Folders
// compare case-sensitively, as paths do here. Interface thread (the settings
// file is read and written by the caller's thread only).
#include <QString>
#include <QStringList>

// The roots of the folder tree: the whole file system, the mounted network
// file systems, the desktop folder, the documents folder.
enum TDirRoot { drComputer, drNetwork, drDesktop, drDocuments };

struct TStartFolder {
  TDirRoot Root = drComputer;
  QString Path;  // the folder to select; empty selects nothing
};
// From the text D (the call's folder or a typed one): an empty D takes
// DefaultDir; still empty opens the desktop with nothing selected. A D that is
// no folder opens the documents folder (or the working folder) under the
// computer root; an existing folder on a network file system opens under the
// network root, any other under the computer root.
TStartFolder ChooseStartFolder(const QString& d, const QString& defaultDir);

// True when Dir lies on a mounted network file system.
bool IsOnNetworkMount(const QString& dir);

inline constexpr int kDirHistoryCount = 15;
// Dir moves to the front (or is inserted there, the oldest dropped beyond 15).
// An empty Dir adds nothing.
void AddDirToHistory(QStringList& history, const QString& dir);

// "<free> free of <total>" in binary units; empty when the folder cannot be asked.
QString FreeSpaceText(const QString& dir);

struct TDirDialogSettings {
  QStringList History;  // most recent first
  int Top = 0;          // 0 centres the chooser on its owner
  int Left = 0;
  int DirWidth = 0;
  int FileWidth = 0;
  bool FileView = false;
};
// Reads Section of IniName over S when the file exists and Section is named;
// keys that are missing keep the values S has (Top and FileView: 0 and false).
// Returns whether it read. Raises EReadError when the file cannot be read.
bool LoadDirDialogSettings(const QString& iniName, const QString& section, TDirDialogSettings& s);
// Erases Section and writes History0 ... History14, Top, Left, DirWidth,
// FileWidth and Fileview. Raises EWriteError when the file cannot be written.
void SaveDirDialogSettings(const QString& iniName, const QString& section, const TDirDialogSettings& s);
