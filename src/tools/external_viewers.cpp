/*
 * Keeps the viewer and comparison settings in the program INI, tells whether each program can be
 * used, and starts it with an argument list built here. The checks and the starts are separate:
 * the start functions do not look at the settings again, so callers ask CanShowFile or
 * CanCompareFile first.
 */
#include "tools/external_viewers.h"

#include "foundation/path_utils.h"
#include "foundation/unicode_ini_file.h"
#include "platform/command_line.h"

namespace {

const QString kViewerKey = QStringLiteral("Viewer");
const QString kCompareProgKey = QStringLiteral("CompareProg");
const QString kCompareOptionsKey = QStringLiteral("CompareOptions");

// argv repeats the program as its first element, because a started program expects its own name
// there and its real arguments after it.
int Start(const QString& program, const QStringList& args, const QString& dir, TChildProcess& child) {
  TSpawnSpec spec;
  spec.program = program;
  spec.argv = QStringList{program} + args;
  spec.dir = dir;
  return SpawnChild(spec, child);
}

}  // namespace

TExternalViewers LoadExternalViewers(const QString& iniName) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  const QString section = QString::fromLatin1(kUtilitiesSection);
  // The values are in the field order of TExternalViewers; a change of that order must be followed
  // here.
  return {ini.ReadString(section, kViewerKey, QString()), ini.ReadString(section, kCompareProgKey, QString()),
          ini.ReadString(section, kCompareOptionsKey, QString())};
}

void SaveExternalViewers(const QString& iniName, const TExternalViewers& viewers) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  const QString section = QString::fromLatin1(kUtilitiesSection);
  ini.WriteString(section, kViewerKey, viewers.ViewProg);
  ini.WriteString(section, kCompareProgKey, viewers.CompProg);
  ini.WriteString(section, kCompareOptionsKey, viewers.CompOpt);
  ini.Save();
}

// The whole text is searched, so a folder named "WinMerge" in the path also brings the preset.
QString CompareOptionsFor(const QString& compProg) {
  return compProg.contains(QLatin1String("winmerge"), Qt::CaseInsensitive) ? QStringLiteral("/e /x /s /u /wl /wr")
                                                                          : QString();
}

// True for an empty ViewProg does not mean StartViewer can take it; the caller has to open the
// file through the desktop then.
bool CanShowFile(const TExternalViewers& viewers) {
  return viewers.ViewProg.isEmpty() || !FindProgram(viewers.ViewProg).isEmpty();
}

bool CanCompareFile(const TExternalViewers& viewers, TContextMode context) {
  return context == cmAll && !viewers.CompProg.isEmpty() && !FindProgram(viewers.CompProg).isEmpty();
}

int StartViewer(const QString& viewProg, const QString& file, TChildProcess& child) {
  return Start(viewProg, {file}, ExtractFileDir(file), child);
}

int StartComparison(const QString& compProg, const QString& current, const QString& shown,
                    const QString& options, TChildProcess& child) {
  // Only the options are split; the file names go in whole, so spaces in them do no harm. Options
  // "/e /x" give the arguments current, shown, "/e", "/x".
  return Start(compProg, QStringList{current, shown} + SplitCommandLine(options), ExtractFileDir(shown), child);
}
