/*
 * Builds the texts that name the program in captions and version lines, the switches put on
 * command lines, and the opening of help pages. Name and version both come from VersionRecord,
 * which is asked anew on each call, so the texts follow ProgramInfo once the program start has
 * filled it. LogonUserName and ProgramDir are read the same way and must be set before the user
 * text or the help path is asked for. ShowHelp passes a page's URL to the opener kept in
 * HelpOpener, or to the desktop when none is set.
 */
#include "program/program_texts.h"

#include <QUrl>

#include "engine/core/win_execute.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "program/program_values.h"
#include "vk_version.h"

namespace {
THelpOpener& HelpOpener() {
  // Made on first use and handed out by reference, so SetHelpOpener assigns to the same object
  // that ShowHelp calls.
  static THelpOpener opener;
  return opener;
}

// A version cut or padded to Fields dotted parts.
QString VersionFields(const QString& version, int fields) {
  QStringList parts = version.split(u'.', Qt::SkipEmptyParts);
  while (parts.size() < fields) parts << QStringLiteral("0");
  return parts.mid(0, fields).join(u'.');
}

// The identity read at program start, else the program file's version record.
TFileVersionInfo VersionRecord() {
  // The version alone decides: a ProgramInfo with a name but no version is passed over whole.
  if (!ProgramInfo.Version.isEmpty()) return ProgramInfo;
  TFileVersionInfo info;
  ReadProgramVersionInfo(info);
  return info;
}

QString ProgramVersionText() { return VersionRecord().Version; }
}  // namespace

QString ProgramDisplayName() {
  const QString name = VersionRecord().InternalName;
  return name.isEmpty() ? QStringLiteral(VK_PROGRAM_NAME) : name;
}

QString ProgramVersion4() {
  const QString version = ProgramVersionText();
  return version.isEmpty() ? QStringLiteral("0.0.0.0") : VersionFields(version, 4);
}

QString WindowCaption(const QString& text, const QString& fileName) {
  QString caption = ProgramDisplayName();
  if (!text.isEmpty()) caption += QStringLiteral(" - ") + text;
  if (!fileName.isEmpty()) caption += QStringLiteral(" [") + ExtractFileName(fileName) + u']';
  return caption;
}

QString ProgramNameVersion(int fields) {
  QString text = ProgramDisplayName() + BitnessText();
  if (fields > 0) text += QStringLiteral(" (") + Tr("Version") + u' ' + VersionFields(ProgramVersion4(), fields) + u')';
  return text;
}

QString BitnessText() { return IsProcess64Bit() ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit"); }

QString UserNameText() { return Tr("User name: ") + LogonUserName; }

QString MakerText() { return MakerYears() + Tr("Vaultkeep developers"); }

QString CmdOption(const QString& opt) { return QStringLiteral(" /") + opt; }

QString CmdOptionValue(const QString& opt, const QString& value) {
  // The quotes enclose the slash and option too, so option "t" with value "a b" gives "/t:a b" as
  // one quoted argument after the separating blank.
  const QString sw = u'/' + opt + u':' + value;
  return u' ' + (sw.contains(u' ') ? AnsiQuotedStr(sw, u'"') : sw);
}

QString CmdOptionInt(const QString& opt, int n) { return CmdOptionValue(opt, QString::number(n)); }

QString HelpFileName() { return ProgramDir + QStringLiteral("vke-help/index.html"); }

void SetHelpOpener(THelpOpener opener) { HelpOpener() = std::move(opener); }

void ShowHelp(const QString& topic, const std::function<void(const QString&)>& errorDialog) {
  const QString index = HelpFileName();
  QString page = index, fragment;
  if (!topic.isEmpty()) {
    const QString name = FirstItem(topic, QStringLiteral("#"));
    // Skips the "#" as well; without one the position lies past the end and the fragment stays
    // empty.
    fragment = topic.mid(name.size() + 1);
    // A topic names a page of the help folder, never a path outside it.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) page.clear();
    else page = ExtractFilePath(index) + name;
  }
  // Stays a failure when the page name was refused or the file is missing.
  int code = 2;
  if (!page.isEmpty() && FileExists(page)) {
    QUrl url = QUrl::fromLocalFile(page);
    // Set apart from the path, so that a "#" in a folder name is encoded and not taken for the
    // fragment.
    if (!fragment.isEmpty()) url.setFragment(fragment);
    const QString text = url.toString(QUrl::FullyEncoded);
    code = HelpOpener() ? HelpOpener()(text) : ShellExecuteAndWait(text, QString(), QString(), false, 2000, false);
    if (code == 258) code = 0;  // the viewer still runs: it opened
  }
  if (code != 0 && errorDialog) errorDialog(Tr("Help is not available on this system!"));
}
