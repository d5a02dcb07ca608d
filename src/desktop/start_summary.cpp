/*
 * Gathers what the start dialog shows for one task file. ReadStartSummary takes the pane data
 * first and goes on only when the file was read, then derives icons and hints from it. The
 * schedule comes through a callback, and FindAutoTaskSchedule has the matching signature. That
 * function builds the path of the program INI and leaves the search to FindAutoTaskScheduleIn.
 */
#include "desktop/start_summary.h"

#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "program/auto_task.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include <algorithm>

TStartSummary ReadStartSummary(const QString& fileName, const TVkLogSettings& prefs, const TFindSchedule& findSchedule) {
  TStartSummary s;
  s.Pane = ReadTaskPaneInfo(fileName, prefs);
  // After a failed read the icons stay off and all hints stay empty, the destination hint
  // included.
  if (!s.Pane.Read) return s;
  switch (s.Pane.ModeImage) {
    case miEncryptCompress:
      s.ModeIcon = QStringLiteral("task-encrypt-compress");
      s.ModeHint = Tr("Encrypt and compress files");
      break;
    case miCompress:
      s.ModeIcon = QStringLiteral("task-compress");
      s.ModeHint = Tr("Compress files");
      break;
    case miEncrypt:
      s.ModeIcon = QStringLiteral("task-encrypt");
      s.ModeHint = Tr("Encrypt files");
      break;
    default: break;
  }
  s.ExtIcon = s.Pane.ExecImage;
  s.MailIcon = s.Pane.MailImage;
  s.SecIcon = s.Pane.SecImage;
  bool active = false;
  QString schedule;
  // The callback is tested before the call, because calling an empty std::function throws.
  if (findSchedule && findSchedule(fileName, active, schedule)) {
    s.AutoIcon = true;
    s.AutoImage = active ? QStringLiteral("task-scheduled") : QStringLiteral("task-unscheduled");
    s.AutoHint = Tr("Time schedule for backup") + QStringLiteral(": ") + schedule;
  }
  s.DestHint = Tr("Destination") + QStringLiteral(": ") + s.Pane.Destination;
  return s;
}

bool FindAutoTaskScheduleIn(const QString& iniName, const QString& taskName, bool& active, QString& schedule) {
  if (iniName.isEmpty() || taskName.isEmpty() || !FileExists(iniName)) return false;
  try {
    const TMemIniFile ini(iniName);
    // A TaskCount above kAutoTaskCount is cut to it; zero or a negative count skips the loop.
    const int count = std::min(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), 0), kAutoTaskCount);
    for (int i = 0; i < count; ++i) {
      const QString sekt = AutoTaskSection(i);
      const QString name = ini.ReadString(sekt, QStringLiteral("Name"), QString());
      if (name.isEmpty() || name.compare(taskName, Qt::CaseInsensitive) != 0) continue;
      TAutoTask task(name);
      task.LoadFromIni(ini, sekt);
      // The two results are written only for a match, so the caller's values survive a false
      // return.
      active = task.IsActive();
      schedule = task.GetScheduleText(TimeFmtShort);
      return true;
    }
  } catch (const EStreamError&) {
  }
  return false;
}

bool FindAutoTaskSchedule(const QString& taskName, bool& active, QString& schedule) {
  if (IniDir.isEmpty()) return false;
  return FindAutoTaskScheduleIn(AddTrailingDelimiter(IniDir) + ProgramName + QStringLiteral(".ini"), taskName, active,
                                schedule);
}
