/*
 * Brings the autostart entry into line with two flags: the wanted program path and arguments are
 * compared with what the entry holds, and it is written again only on a difference. An empty path
 * from AutostartLinkFile ends the update before any file is touched.
 */
#include "desktop/autostart_link.h"

#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "platform/desktop_link.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"
#include "program/program_texts.h"

QString AutostartLinkFile() {
  const QString dir = GetStartupDir();
  return dir.isEmpty() ? QString() : AddTrailingDelimiter(dir) + ProgramName + QStringLiteral(".desktop");
}

void UpdateAutostartLink(bool autoActive, bool keepRunning) {
  const QString link = AutostartLinkFile();
  if (link.isEmpty()) return;
  if (!autoActive && !keepRunning) {
    DeleteFilePath(link);
    return;
  }
  const QString program = ProgramDir + ProgramName;
  // At least one flag is set here, so "/auto /stay" stands for KeepRunning alone; with both set,
  // "/auto" wins.
  const QString args = autoActive ? QStringLiteral("/auto") : QStringLiteral("/auto /stay");
  QString target, oldArgs, workDir, description;
  bool runAsAdmin = false;
  // A link the user changed otherwise (disabled it, delayed it) stays as it is.
  if (ReadShellLink(link, target, oldArgs, workDir, description, runAsAdmin) == 0 && target == program &&
      oldArgs == args && !runAsAdmin)
    return;
  if (!ForceDirectoriesXL(ExtractFileDir(link))) return;
  CreateShellLinkEx(link, program, QString(), args, GetKnownFolderPath(FOLDERID_Profile), ProgramNameVersion(3), 0,
                    false);
}
