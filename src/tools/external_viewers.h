#pragma once
// The programs that show a file of a backup and compare it with the current
// file: their keys in the program INI and their start. Every start takes an
// argument list that no shell sees. Main thread.
#include <QString>

#include "platform/child_process.h"
#include "tools/file_confirmation.h"

inline constexpr char kUtilitiesSection[] = "Utilities";

struct TExternalViewers {
  QString ViewProg;  // empty: the desktop's default application
  QString CompProg;
  QString CompOpt;   // command-line options after the two file names
  bool operator==(const TExternalViewers&) const = default;
};

// "Viewer", "CompareProg" and "CompareOptions" of "Utilities"; empty texts
// when the file or a key is missing.
TExternalViewers LoadExternalViewers(const QString& iniName);
// Writes the three keys; the section's other keys and the other sections
// stay. Raises EWriteError and leaves the file as it was.
void SaveExternalViewers(const QString& iniName, const TExternalViewers& viewers);

// The options that go with a newly chosen comparison program: the preset of
// a name holding "winmerge" (without regard to case), else none.
QString CompareOptionsFor(const QString& compProg);

// "Show file" works without a viewer (the desktop opens the file) or with
// one that can be found; "Compare file" needs a comparison program that can
// be found and the context mode cmAll. A name without "/" is looked up in PATH.
bool CanShowFile(const TExternalViewers& viewers);
bool CanCompareFile(const TExternalViewers& viewers, TContextMode context);

// Starts ViewProg with File as its only argument, in File's folder. Returns
// a Windows code (0 = started); Child is the started program, which runs on
// when the handle goes.
int StartViewer(const QString& viewProg, const QString& file, TChildProcess& child);
// Starts CompProg with Current, Shown and the options split by the
// command-line rules, in Shown's folder. Returns a Windows code.
int StartComparison(const QString& compProg, const QString& current, const QString& shown,
                    const QString& options, TChildProcess& child);
