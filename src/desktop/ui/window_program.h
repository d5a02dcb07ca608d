#pragma once
// The program with windows: when the environment names a display, the runs
// of a start show the progress window, the status window and message
// windows; without one, or when the display cannot be reached, they stay
// headless (see vaultkeep_app.h).
#include <QStringList>

#include "desktop/prefs_rules.h"

// True when a display (X11, Wayland) or a Qt platform is named.
bool DisplayAvailable();
// Before the QApplication exists: lets Qt fall back to the offscreen platform
// when the named display cannot be reached, so that the program then runs
// without windows instead of ending.
void PrepareDisplayFallback();
class QPrinter;

// RunVaultkeep with the windows; needs a QApplication. On the fallback of
// PrepareDisplayFallback the runs stay headless. A run whose task asks for it
// prints its log on LogPrinter, or when that is nullptr on the printer the
// program's printer settings name. The windows learn the installed printers
// from Printers, the system's when empty.
// A change of the view style that asks for a restart starts the program
// again once this instance has released its instance lock: Program (this
// process's program file when empty) with the option "ini" when the program
// INI was named on the command line.
int RunVaultkeepWithWindows(const QStringList& args, QPrinter* logPrinter = nullptr, TPrinterSource printers = {});
// The program file a restart starts; empty: this process's own.
void SetRestartProgram(const QString& program);
