#pragma once
// The text viewer's printer settings (TPrinterSettings, InitPrinterSettings:
// vk_settings.h) in a settings-file section, and the line breaking of a
// printout. No widgets; main thread (ViewerIniName is unguarded).
#include <QString>
#include <QStringList>
#include <functional>

#include "program/vk_settings.h"

// The settings file that the viewer writes its view settings to, as the last
// Load/SavePrinterSettings named it (also when empty).
extern QString ViewerIniName;

// Remembers IniName; when both names are given reads the section (a missing
// file gives the defaults). Raises EReadError for a file that cannot be read.
void LoadPrinterSettings(const QString& iniName, const QString& section, TPrinterSettings& prtSettings);
// Remembers IniName; when both names are given writes the section. Raises
// EWriteError and leaves the old file when it cannot be written.
void SavePrinterSettings(const QString& iniName, const QString& section, const TPrinterSettings& prtSettings);

// The height of a printed line in tenths of a millimetre for FontSize points
// (halves rounded to even); lines follow each other at this + 3.
int PrintLineHeight(int fontSize);

// Breaks Line into the pieces printed on successive rows for a text width of
// TextWidth, measured by Width: pieces end after a blank, "\" or "}" where one
// fits, else between characters (at least one per piece); every piece after
// the first starts with "* ".
QStringList WrapPrintLine(const QString& line, int textWidth, const std::function<int(const QString&)>& width);
