/*
 * Gives the phases of a run their shared ground: the form, its task, the counters and the mail
 * lines, with small helpers that act on them. The run status and the exit code live in the form,
 * so the helpers read and write them there instead of keeping copies. Progress and pause handling
 * tolerate a run without a progress window.
 */
#include "backup/backup_run_state.h"

#include "backup/backup_archive.h"
#include "backup/backup_form.h"
#include "engine/core/file_errors.h"
#include "engine/core/progress_view.h"
#include "engine/core/run_host.h"
#include "engine/formats/aes_stream.h"
#include "engine/net/ftp_client.h"
#include "foundation/file_attribute_data.h"
#include "foundation/format.h"
#include "task/key_mode.h"
#include "foundation/long_path.h"
#include "foundation/system_info.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "run/device_identity.h"
#include "run/main_services.h"

TBackupRunState::TBackupRunState(TBackupForm& form, int autoNr, const QString& taskName, TInteraction iaMode)
    : Form(form), Task(form.Task), AutoNr(autoNr), TaskName(taskName), IaMode(iaMode), DestFiles(form.Log) {}

TBackupRunState::~TBackupRunState() = default;

void TBackupRunState::Log(int level, const QString& line, bool mail) {
  Form.Log.WriteToLog(level, line);
  if (mail) MailLines << line;
}

void TBackupRunState::SetExitCode(int code) { Form.SetExitCode(code, AutoNr); }

// Replaces only ecSuccess, so a code set earlier in the run survives later errors.
void TBackupRunState::SetErrorExitCode() {
  if (Form.ExitCode == ecSuccess) SetExitCode(ecErrors);
}

void TBackupRunState::RefuseTakenName(const QString& own, const QString& key, const QString& first) {
  Form.Log.WriteErrorToLog(1, QStringLiteral("B"),
                           Format(Tr("Not copied: \"%s\" takes the destination name \"%s\" of \"%s\""),
                                  {own, key, first}),
                           QString(), QString());
  ++C.ErrCount;
}

int TBackupRunState::KeyMode() const { return GetKeyMode(Task.Processing.KeyMode, ActPwd); }

// Reads ActPwd and the work folder at the moment of the call, so both must be settled before an
// archive is started.
TArchiveRun TBackupRunState::ArchiveRun() {
  return {Form, Task, DestFiles, C.ErrCount, ActPwd, KeyMode(), WorkDir.Path()};
}

bool TBackupRunState::Stopped() const { return Form.ProgressWindow && Form.ProgressWindow->Stopped(); }
TBuStatus TBackupRunState::Status() const { return Form.Copy.BuStatus; }
void TBackupRunState::SetStatus(TBuStatus status) { Form.Copy.BuStatus = status; }

// TotalSize must be in the unit SizeProgress selects, bytes or files. With 200 files in total and
// 50 done, 100.0 / 200 * 50 gives 25; fractions are cut off. A total of zero or less reports
// nothing, which also avoids the division by zero.
void TBackupRunState::UpdateTotalProgress() {
  if (TotalSize <= 0) return;
  const int64_t done = Form.SizeProgress ? C.TotalBytes : C.FileCount;
  const int progress = int(100.0 / double(TotalSize) * double(done));
  if (Form.Main) Form.Main->SetProgressInfo(QString(), RemoveFileExt(ExtractFileName(TaskName)), progress);
  if (Form.ProgressWindow) Form.ProgressWindow->SetTotalProgress(progress);
}

// Keeps pumping the host so that the window can still receive the click that resumes or stops. A
// stop or a status other than bsOK also ends the wait, so callers must check both afterwards.
void TBackupRunState::WaitWhilePaused() {
  RunHost& host = Form.Copy.Host();
  while (Form.ProgressWindow && Form.ProgressWindow->Paused() && !Stopped() && Status() == bsOK)
    host.pumpWaiting(100);
}

// Without current the times are always written. When current already matches, the write is skipped
// but logged and returned as a success. A failure counts as a warning, not an error.
bool TBackupRunState::SetFolderTimesLogged(const QString& folder, const TFileTimestamps& times, bool followLink,
                                           const WIN32_FILE_ATTRIBUTE_DATA* current) {
  const bool allTimes = Task.CopyOptions.CreationTime;
  const bool already = current && TimestampsUnchanged(*current, times, true, allTimes);
  if (const int rc = already       ? 0
                     : followLink ? SetFileTimestampsXL(folder, times, true, allTimes, true)
                                  : SetTimestampsNoRootXL(folder, times, true, allTimes)) {
    Form.Log.WriteErrorToLog(6, QStringLiteral("B"), GetCopyErrorText(527, folder, QString()), rc);
    ++C.WarnCount;
    return false;
  }
  Form.Log.WriteToLog(3, QStringLiteral("      ") +
                             Format(Tr("Set timestamp: \"%s\" => %s"),
                                    {folder, TimestampToText(FileTimeToDateTimeOrNull(times.LastWriteTime))}));
  return true;
}
