#pragma once
// The kind of an executable file, judged by its content, as the program's
// external-program rules ask for it. No state; any thread.
#include <QString>

enum : int {
  ekNone = 0,        // not one of the kinds below (text, library, folder, missing file)
  ekShellLink = 1,   // a desktop entry (".desktop" starting with [Desktop Entry])
  ekWindowed = 4,    // an ELF program linked against a windowing library (X11, Wayland, GTK, Qt Gui, ...)
  ekConsole = 5,     // any other ELF program, or a script with a "#!" line
};
// The kinds 2 (MS-DOS) and 3 (16-bit Windows) do not exist here; Windows programs are ekNone.
int GetExeKind(const QString& fileName);
bool IsConsoleProgram(const QString& fileName);
