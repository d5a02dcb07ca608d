#pragma once
// The program's name, version and user texts, command-line switches for
// scheduled tasks and shortcuts, and the help pages. Main thread.
#include <QString>
#include <functional>

// Program name + (" - " + Text) + (" [" + name part of FileName + "]").
QString WindowCaption(const QString& text, const QString& fileName);
// Program name + BitnessText + " (Version " + version cut to Fields parts + ")" when Fields > 0.
QString ProgramNameVersion(int fields);
// " - 64-bit" or " - 32-bit" for the running program.
QString BitnessText();
// "User name: " + LogonUserName.
QString UserNameText();
// MakerYears and the maker's name.
QString MakerText();
// The program's name from its identity (ProgramInfo, filled at start) or version
// record; the build's name when neither has one.
QString ProgramDisplayName();
// The program's version with four fields, "0.0.0.0" when it has none.
QString ProgramVersion4();

// " /Opt".
QString CmdOption(const QString& opt);
// " /Opt:Value", the switch in double quotes (inner quotes doubled) when it holds a blank.
QString CmdOptionValue(const QString& opt, const QString& value);
QString CmdOptionInt(const QString& opt, int n);

// The help pages: "vke-help/index.html" in the program folder.
QString HelpFileName();
// Opens the help page Topic ("page.html" or "page.html#part"; the start page
// when empty) with the desktop's viewer, without waiting. Any failure goes to
// ErrorDialog as "Help is not available on this system!".
void ShowHelp(const QString& topic, const std::function<void(const QString&)>& errorDialog);
// How help pages are opened: by default xdg-open of a file URL; returns a Windows code.
using THelpOpener = std::function<int(const QString& url)>;
// An empty function restores the default. Main thread.
void SetHelpOpener(THelpOpener opener);
