// Preparation, destination and completion of one backup run.
#include "backup/backup_run.h"

#include <QStringList>
#include <QSysInfo>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "backup/backup_archive.h"
#include "backup/backup_form.h"
#include "backup/external_programs.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "engine/formats/aes_stream.h"
#include "engine/net/ftp_client.h"
#include "foundation/date_time.h"
#include "foundation/ext_file_stream.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/archive_ledger.h"
#include "platform/deferred_flush.h"
#include "platform/event_log.h"
#include "platform/judged_path.h"
#include "platform/name_codec.h"
#include "platform/network_share.h"
#include "platform/posix_file.h"
#include "platform/power_actions.h"
#include "platform/volumes.h"
#include "platform/win_errors.h"
#include "program/auto_task.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/dest_bookkeeping.h"
#include "run/dest_root.h"
#include "run/device_identity.h"
#include "run/lock_file.h"
#include "run/log_names.h"
#include "run/main_services.h"
#include "run/network_logon.h"
#include "run/report_mail.h"
#include "run/run_texts.h"
#include "run/source_check.h"
#include "run/volume_paths.h"
#include "task/external_prog.h"
#include "task/task_settings.h"

// When set, ReachDestination calls it with 0 before the root is opened, 1 once it is open, and 2
// after the write test, whether or not that test passed. Null means no call.
void (*DestStartHook)(int step) = nullptr;
// When set, it receives the file system kind that was found and returns the one the run is to work
// with; SetTargetType is where it takes effect.
TFileSystem (*DestKindHook)(TFileSystem found) = nullptr;

namespace {

constexpr unsigned kEventRunFailed = 0xC0000011;
constexpr uint32_t kColorOk = 0x503000;
constexpr uint32_t kColorRed = 0x0000FF;
const QString kSnapshotPrefix = QStringLiteral(".vaultkeep-snapshot-");

// Takes the numbering of ModeIndex, where 0 is a run without a special mode and gets no letter.
QString ModeLetters(int index) {
  switch (index) {
    case 1: return QStringLiteral(" (F)");
    case 2: return QStringLiteral(" (D)");
    case 3: return QStringLiteral(" (I)");
    default: return QString();
  }
}

// The detail of a failure that the run reports as "Unexpected error during
// backup": the system's text of an I/O error code, else the failure's own.
QString FailureDetail(const std::exception& e) {
  int code = 0;
  if (auto* io = dynamic_cast<const EInOutError*>(&e)) code = io->ErrorCode;
  if (auto* w = dynamic_cast<const std::system_error*>(&e)) code = w->code().value();
  // A code of 0 carries no information, so the exception's own text is used then, as it is for
  // types that have no code.
  return code ? SystemErrorMessage(code) : QString::fromLocal8Bit(e.what());
}

}  // namespace

int AlternatingStep(const TSchedule& s) {
  // Cycles that are a multiple of 7 count from FullZyk, others from the start of the cycle. With
  // NumZyk 7 and FullZyk 2, position 3 gives k = 1 and is the full step; positions 1 and 2 give -1
  // and 0 and are not full.
  const int k = s.NumZyk % 7 != 0 ? s.AktZyk : s.AktZyk - s.FullZyk;
  const bool twoFull = s.SchedMode == smDiff2 || s.SchedMode == smIncr2;
  // The two-full modes add a second full step at the middle of cycles of 6 or more: NumZyk 14
  // gives 14 / 2 + 1 = 8, so k = 1 and k = 8 are both full. An odd length rounds down, so 7 gives
  // 4.
  if (k == 1 || (twoFull && s.NumZyk >= 6 && k == s.NumZyk / 2 + 1)) return 1;
  // Results are 1 full, 2 differential, 3 incremental. smNormal would also end up at 3, which is
  // why SetModeAndHeader rules that mode out before it calls this function.
  return s.SchedMode == smDiff || s.SchedMode == smDiff2 ? 2 : 3;
}

// Builds the folder for one position of the cycle. StepMode 1, position 3 of 14 and step 2 give
// "BD03D"; the same position in a smNormal schedule gives "BD03". From a cycle of 100 on the
// number has three digits. The names are how later runs find a position's folder again, so
// changing the pattern would orphan existing ones.
QString SlotFolderName(const TSchedule& s, int step) {
  if (s.StepMode < 1) return {};
  QString name = (s.StepMode == 1 ? QStringLiteral("BD") : QStringLiteral("BW")) +
                 QStringLiteral("%1").arg(s.AktZyk, s.NumZyk >= 100 ? 3 : 2, 10, QLatin1Char('0'));
  if (s.SchedMode != smNormal) name += step == 1 ? u'F' : step == 2 ? u'D' : u'I';
  return name;
}

// Words the position for people. In a cycle of 14, position 10 gives (10 - 1) / 7 + 1 = 2 and (10
// - 1) % 7 + 1 = 3, so the second occurrence of weekday 3. A cycle of 7 needs only the weekday,
// and one that is no multiple of 7 shows the plain day number.
QString SlotStepText(const TSchedule& s) {
  if (s.StepMode < 1) return {};
  QString text;
  if (s.StepMode != 1)
    text = Tr("week ") + QString::number(s.AktZyk);
  else if (s.NumZyk % 7 != 0)
    text = Tr("day ") + QString::number(s.AktZyk);
  else if (s.NumZyk == 7)
    text = LongDayName((s.AktZyk - 1) % 7 + 1);
  else
    text = QString::number((s.AktZyk - 1) / 7 + 1) + QStringLiteral(". ") + LongDayName((s.AktZyk - 1) % 7 + 1);
  return QStringLiteral(" (") + text + QStringLiteral(")");
}

// The run object lives only for this call. Its destructor does the cleaning up after the result is
// known and before the caller goes on, also for runs that returned early.
TBuResult RunBackupTask(TBackupForm& form, int autoNr, const QString& taskName, TInteraction iaMode) {
  TBackupRun run(form, autoNr, taskName, iaMode);
  return run.Run();
}

TBuResult TBackupForm::RunBackup(int autoNr, const QString& taskName, TInteraction iaMode) {
  return RunBackupTask(*this, autoNr, taskName, iaMode);
}

TBackupRun::TBackupRun(TBackupForm& form, int autoNr, const QString& taskName, TInteraction iaMode)
    : TBackupRunState(form, autoNr, taskName, iaMode) {}

TBackupRun::~TBackupRun() { CleanUp(); }

// Undoes what the run set up, in whatever state it stopped. UnexpectedError calls it before
// reporting and the destructor calls it again, so the flag is set first and the second call does
// nothing. New resources of a run should be released here, since early returns depend on it.
void TBackupRun::CleanUp() {
  if (cleanedUp_) return;
  cleanedUp_ = true;
  ReleaseSnapshot();
  if (lock_) ReleaseLockFile();
  lock_ = false;
  CloseNetworkConnection();  // a run that ended early: no share stays connected with its account
  Archive.reset();
  Encryption.reset();
  WorkDir.Remove();
  if (slotAsked_) Form.CmdTmPeriod.Mode = tmPrompt;  // the next run of this start says it again
  slotAsked_ = false;
  awake_.Release();
}

// Checks the task, then goes through Prepare, ReachDestination, ApplyModeAndBase, SourceLoop and
// Complete. The two checks at the start report and return by themselves; a failed Prepare has also
// reported already. From Prepare on, an exception ends in UnexpectedError, so a step may throw
// without cleaning up first.
TBuResult TBackupRun::Run() {
  TBuResult result = brError;
  // Pairs with RestoreEntryCounters, which the cancelled, failed and uncompleted endings call, so
  // that such a run leaves the entries' counters as they were.
  Form.SaveEntryCounters();
  Form.Log.InitLog(Tr("Data backup"));
  // Slot stays null for runs without a slot number or without a main window, so later uses test
  // the pointer and not just AutoNr.
  if (AutoNr > 0 && Form.Main) Slot = Form.Main->AutoTask(AutoNr);
  if (AutoNr > 0)
    Title = Format(Tr("Automatic backup %u: "), {AutoNr}) +
            (Slot ? Slot->TaskName : ExtractFileName(TaskName));
  else if (!TaskName.isEmpty())
    Title = Tr("Backup task: ") + MakeRelativePath(TaskFolder, TaskName);
  else
    Title = Tr("New backup task");

  // For FTP the host decides whether there is a destination; its directory may be empty.
  const QString destText = Task.Dest.BuFtp ? Task.Dest.FtpPar.Host : Task.Dest.Destination;
  const bool valid = !destText.trimmed().isEmpty() && !Form.SourceList.empty();
  Form.StartTime = Now();
  Form.Heute = Date();
  SetStatus(bsOK);
  if (!valid) {
    // The log is normally begun in Prepare with the full header. This ending comes earlier, so it
    // begins the log itself with the plain title.
    Form.Log.BeginLog(Form.StartTime, Title);
    Log(1, QStringLiteral("  *** ") + Tr("Invalid task configuration: ") + TaskName);
    SetExitCode(ecInvalidTask);
    return brError;
  }
  // A destination inside a source, or a source inside the destination, would
  // back up its own backup or let synchronisation delete the source.
  QString overlap, overlapSource;
  if (DestOverlapsSources(overlap, overlapSource)) {
    const QString text = Tr("Overlapping of source and destination directories is not allowed!");
    Form.Log.BeginLog(Form.StartTime, Title);
    Log(1, QStringLiteral("  *** ") + text);
    Log(1, QStringLiteral("      ") + Format(Tr("Source: \"%s\""), {overlapSource}));
    Log(1, QStringLiteral("      ") + Format(Tr("Destination: \"%s\""), {overlap}));
    if (IaMode == iaPrompt && Form.Prompts)
      Form.Prompts->ShowError(text, 0);
    else
      std::fprintf(stderr, "vaultkeep: %s\n", text.toLocal8Bit().constData());
    SetExitCode(ecInvalidTask);
    return brError;
  }
  // Made after both checks, so a task refused there leaves no lock file. When it cannot be made
  // the run still goes on, and CleanUp releases it only if this succeeded.
  lock_ = CreateLockFile(IniDir, TaskName);
  // The system stays awake while the run works, and the display too unless
  // the task lets it go dark. Without logind the run goes on as it is.
  awake_.Acquire(Task.Scanning.DisplayOff ? QStringLiteral("sleep") : QStringLiteral("sleep:idle"),
                 Tr("Backup running: ") + Title);
  Devices = std::make_unique<TDeviceState>(TaskName);
  // These naming rules must be in place before ReachDestination, whose write test already forms
  // the first entry's folder name with them.
  DestFiles.FnMode = Task.Processing.FnMode;
  DestFiles.ReplaceChars = Task.Scanning.ReplMode == cpSimple;
  DestFiles.ReplChar = QChar(Task.Scanning.ReplChar);
  DestFiles.MaxWaitTime = Form.Prefs.OtherSettings.MaxWaitTime;
  try {
    if (!Prepare()) return brError;
    // Complete runs even when the destination failed, because it writes the closing log lines, the
    // final page and the mail. The flag tells it to leave out the archive and the bookkeeping, for
    // which there is nothing to finish.
    bool loopRan = false;
    if (ReachDestination() && ApplyModeAndBase()) {
      SourceLoop();
      loopRan = true;
    }
    result = Complete(loopRan);
  } catch (const std::exception& e) {
    // Every failure that escapes the steps ends the run here, never as success.
    UnexpectedError(FailureDetail(e));
    result = brError;
  } catch (...) {
    UnexpectedError(QString());
    result = brError;
  }
  return result;
}

// Cleaning up comes before the final page because that page may wait for an answer, and the
// snapshot and lock should not last that long. The entry counters go back to their values from
// before the run.
void TBackupRun::UnexpectedError(const QString& detail) {
  // Archive, snapshot and lock go first; then the run reports.
  CleanUp();
  Form.ShowFinalStatus(psError, Tr("Backup failed"), Tr("Unexpected error during backup"),
                       QStringLiteral(" "), 0, 0, kColorRed, Wait);
  Log(1, QStringLiteral("  *** ") + Tr("Unexpected error during backup") +
             (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QStringLiteral(")")));
  SetExitCode(ecErrors);
  Form.RestoreEntryCounters();
}

// Settles ActPwd before anything else is prepared. It runs ahead of the log header, so the two
// endings that return false set Header and begin the log themselves. True does not promise a
// password: the user may have agreed to go on without encryption, and Prepare therefore tests
// ActPwd again.
bool TBackupRun::TakePassword() {
  // A password fixed in the task replaces what is in ActPwd. Otherwise a value already there is
  // used without a question, and only an empty one leads to the input below.
  if (Task.Processing.FixPwd) ActPwd = Task.Processing.CryptPwd;
  if (ActPwd.isEmpty() && !(Form.Prompts && Form.Prompts->CanAsk())) {
    // Nobody can type it: an unattended run needs the password stored in the task.
    const QString text = Tr("No encryption password is stored in the task");
    Header = Title;
    Form.Log.BeginLog(Form.StartTime, Header);
    Log(1, QStringLiteral("  *** ") + text, true);
    if (Form.Prompts) Form.Prompts->ShowError(Title + QStringLiteral(": ") + text, 0);
    CancelBeforeStart(text);
    return false;
  }
  if (ActPwd.isEmpty()) {
    // A new password is typed twice: a typo would make a backup nobody can decrypt.
    QString pwd;
    const bool ok = Form.Prompts->InputNewPassword(Tr("File encryption"),
                                                   Title + QStringLiteral("\r\n") + Tr("uses file encryption!"),
                                                   Form.Prefs.OtherSettings.MinPwdLength, pwd);
    bool go = ok;
    // Leaving the input empty is not the same as cancelling it: it needs a second confirmation,
    // because the backup would then be unencrypted.
    if (ok && pwd.isEmpty())
      go = Form.Prompts->Confirm(Tr("File encryption"),
                                 Tr("No encryption password specified!") + QStringLiteral("\r\n") +
                                     Tr("Continue backup without encryption?"),
                                 false);
    if (!go) {
      // A cancelled password is a run cancelled before its start, never a success.
      Header = Title;
      Form.Log.BeginLog(Form.StartTime, Header);
      Log(1, QStringLiteral("  *** ") + Tr("Canceled by user"));
      CancelBeforeStart();
      return false;
    }
    ActPwd = pwd;
  }
  return true;
}

// Finds the mode of this run from, in order, the command line, the slot's alternating schedule or
// the task. Prepare must have set Sync and ActPwd before, since both appear in the header.
// ApplyModeAndBase later acts on the flags left here.
void TBackupRun::SetModeAndHeader() {
  // The two settings form a number: neither is 0, ArchBit alone 1 (full), UseArch alone 2
  // (differential), both 3 (incremental). SpecMode and the schedule steps use the same numbers.
  ModeIndex = int(Task.Mode.ArchBit) + 2 * int(Task.Mode.UseArch);
  ModeText = BackupModeText(ModeIndex);
  QString letters;
  if (AutoNr < 1 && Form.SpecMode >= 1) {
    letters = Form.SpecMode == 2 ? QStringLiteral(" (D)") : Form.SpecMode == 3 ? QStringLiteral(" (I)")
                                                                              : QStringLiteral(" (F)");
    if (Form.SpecMode != 1) ModeText = BackupModeText(Form.SpecMode);
    ModeIndex = std::clamp(Form.SpecMode, 1, 3);
  } else if (AutoNr >= 1 && Slot && Slot->SchedProps.StepMode > 0 && Slot->SchedProps.SchedMode != smNormal) {
    // The slot's alternating schedule decides.
    const TSchedule& sched = Slot->SchedProps;
    const int step = AlternatingStep(sched);
    letters = ModeLetters(step);
    ModeIndex = step;
    if (step != 1) ModeText = BackupModeText(step);
    // Differential describes the schedule and is true on its full steps too, so code choosing
    // between the three steps has to test FullStep first.
    FullStep = step == 1;
    Differential = sched.SchedMode == smDiff || sched.SchedMode == smDiff2;
    Alternating = true;
  } else {
    letters = Sync ? QStringLiteral(" (S)") : ModeLetters(ModeIndex);
  }
  // The mark is joined to a mode letter or stands alone: an encrypted full backup ends in "
  // (F)+(Encrypted)", one without a letter in " (Encrypted)".
  if (!ActPwd.isEmpty()) letters += (letters.isEmpty() ? QStringLiteral(" ") : QStringLiteral("+")) +
                                    Tr("(Encrypted)");
  Header = Title + letters;
}

// Brings the run to the point where the destination can be opened: password, interaction values,
// log header, time slot, work folder, program before, snapshot and totals. Problems in the middle
// only set cancelled, so they meet in one place that reports them and returns false.
bool TBackupRun::Prepare() {
  // Encryption password.
  if (Task.Processing.Encrypt && !TakePassword()) return false;
  // False also when the user chose to go on without a password, so no encryption is set up with an
  // empty key.
  const bool encrypt = Task.Processing.Encrypt && !ActPwd.isEmpty();
  if (encrypt && !IsZipLayout(Task.Dest.DestMode))
    Encryption = std::make_shared<TEncryption>(ActPwd.toUtf8(), KeyMode(), Task.Transfer.TaskBufferSize);

  // Interaction values.
  switch (IaMode) {
    // Later code tests these values: 0 means someone is watching, so a share password may be asked
    // for, and -1 means no final page and an event-log entry instead. A new interaction mode needs
    // a value that fits those tests.
    case iaDelay: Wait = Form.AutoWaitTime; break;
    case iaQuiet: Wait = -1; break;
    case iaErrorPrompt: Wait = Form.AutoWaitTime + 4096; break;
    case iaQuietError: Wait = -2; break;
    default: Wait = 0; break;
  }
  Prompts = IaMode == iaPrompt || IaMode == iaErrorPrompt;
  // Wider than Prompts: iaQuietError is included, so such a run may still ask for a missing medium
  // or about a changed device.
  Retries = Prompts || IaMode == iaQuietError;
  const int destMode = Task.Dest.DestMode;
  // Synchronization needs a layout that mirrors the source folders. One common folder qualifies
  // only with at most one source, since several sources would share it and their files could not
  // be told apart there.
  Sync = Task.Sync.SyncMode >= syAll &&
         (destMode == dmDriveFolders || destMode == dmFullPath || destMode == dmRootFolders || (destMode == dmOneFolder && Form.SourceList.size() <= 1));

  SetModeAndHeader();

  // Log headers.
  Form.Log.BeginLog(Form.StartTime, Header);
  if (AutoNr < 1) {
    Log(3, QStringLiteral("  ") + Tr("Filename: ") + TaskName);
    static const char* const kStartedBy[] = {N_("Started by the scheduler"), N_("Started by Postwarden"),
                                             N_("Started by VkStarter"), N_("Started by VkPlaner"),
                                             N_("Started by VkMon")};
    if (StartApp >= 1 && StartApp <= 5) Log(1, QStringLiteral("  ->  ") + Tr(kStartedBy[StartApp - 1]));
  } else {
    Log(2, QStringLiteral("      ") + Tr("Filename: ") + Form.LoadedTaskName, true);
    Log(2, QStringLiteral("      ") + Tr("Time schedule: ") + ScheduleText());
  }
  if (!Form.RunNote.isEmpty()) Log(1, QStringLiteral("  ->  ") + Form.RunNote);
  Log(2, QStringLiteral("  ") + Tr("Computer: ") + QSysInfo::machineHostName(), true);
  Log(1, QStringLiteral("  ") + Tr("Method: ") + DestModeText(destMode, Task.Dest.MaxZipSize, Form.Prefs.LogSettings));
  // The setting and option lines are written at level 2, so a log at level 1 saves the work of
  // building them.
  if (Form.Log.CurrentLogMode() > 1) {
    WriteSettingsLines();
    WriteOptionsLines();
  }

  // Time slot of the command line.
  bool cancelled = false;
  if (Form.CmdTmPeriod.Mode == tmPrompt && Form.AskTimeSlot && Form.Prompts && Form.Prompts->CanAsk()) {
    // The question works on a copy, so a cancel leaves the command-line slot as it was.
    TTimePeriod period = Form.CmdTmPeriod;
    if (!Form.AskTimeSlot(period)) {
      Log(1, QStringLiteral("  *** ") + Tr("Canceled by user"));
      cancelled = true;
    } else {
      // The answer holds for the runs of this start that follow; a letter without a meaning is no slot.
      if (period.Mode == tmPrompt) period.Mode = tmError;
      Form.CmdTmPeriod = period;
    }
  } else if (Form.CmdTmPeriod.Mode == tmPrompt) {
    // Nobody to ask: the entries keep their own slots for this run.
    Log(1, QStringLiteral("  ->  ") + Tr("No time slot was chosen: the time slots of the task are used"));
    Form.CmdTmPeriod.Mode = tmOff;
    slotAsked_ = true;
  }
  // Reached by a bad letter on the command line and by an answer turned into tmError just above;
  // both end the run instead of letting it work without a limit.
  if (!cancelled && Form.CmdTmPeriod.Mode == tmError) {
    Log(1, QStringLiteral("  *** ") + Tr("Invalid time slot from command line!"));
    cancelled = true;
  }

  // The work folder is made where the temporary folder is now, every link on
  // the way judged: a run never writes its work files through another user's link.
  const QString tempDir = WorkTempDir.isEmpty() ? DefaultTempDir : WorkTempDir;
  // The work folder is created only if the temporary folder could be made or reached. A failure
  // does not return here but goes through the common cancel below, so it also gets its report
  // mail.
  int workCode = ForceJudgedDirectories(tempDir);
  if (workCode == 0) workCode = WorkDir.Create(AddTrailingDelimiter(tempDir));
  QString workRefusal;
  if (workCode != 0) {
    workRefusal = Format(Tr("Could not create directory: \"%s\""), {tempDir}) + QStringLiteral(" (") +
                  SystemErrorMessage(workCode) + QStringLiteral(")");
    Log(1, QStringLiteral("  *** ") + workRefusal);
    cancelled = true;
  }

  if (!cancelled) {
    if (Form.ProgressWindow) {
      // A manual run offers the after-actions; a batch run neither them nor the slot's cancel question.
      TProgressOptions options =
          ProgressOption(poBackup) | ProgressOption(poMinimize) | ProgressOption(poPause);
      if (AutoNr < 0) options |= ProgressOption(poAction);
      if (AutoNr > 0) options |= ProgressOption(poAutoTask);
      const bool swapped = Task.Mode.ClearDest || (Sync && Task.Sync.SyncBefore);
      const QString code = StartApp >= 0 && StartApp < int(StartSourceCodes.size())
                               ? StartSourceCodes[size_t(StartApp)].toString()
                               : QString();
      const QString prompt = code.isEmpty() ? Header : Header + QStringLiteral(" - ") + code;
      Form.ProgressWindow->ShowProgress(&Form.Copy, prompt, Tr("Destination"), QString(), options,
                                        Form.BuAction, Wait, swapped);
      Form.ProgressWindow->SetStopped(false);
      Form.ProgressWindow->SetPrompt(prompt);
      Form.Copy.Host().pump();
    }
    // The mode placeholder goes first and needs ModeIndex, so this cannot move above
    // SetModeAndHeader. The program before receives BaseDest among its values, so it cannot move
    // below that call either.
    ExpandDestPlaceholders(ModePlaceholderText(Task.Dest.BuFtp ? Task.Dest.FtpPar.Directory : Task.Dest.Destination,
                                               ModeIndex),
                           FirstSourceVolume(Form.SourceList), Task.Info.BackupCount, BaseDest);
    if (Form.ProgressWindow) Form.ProgressWindow->SetDestination(BaseDest);
    RunProgramBefore();
    // The program's result is not the only reason: the user may have stopped the run in the
    // progress window while the program was working.
    if (preCancelled_ || Status() != bsOK || Stopped()) cancelled = true;
  }
  if (cancelled) {
    // A program refused as another user's, or a work folder refused, is the run's result.
    const QString refusal = programRefusal_.isEmpty() ? workRefusal : programRefusal_;
    if (!refusal.isEmpty()) Form.RunSummary << refusal;
    CancelBeforeStart(refusal);
    // With windows the refusal is shown, as a refused task file is.
    if (!refusal.isEmpty() && IaMode != iaQuiet && Form.Prompts)
      Form.Prompts->ShowError(refusal, Prompts ? 0 : Form.AutoWaitTime);
    return false;
  }

  // Taken after the program before, so files that program wrote are in the snapshot, and after the
  // cancel check, so a cancelled run makes none.
  if (Task.Processing.UseVss) CreateSnapshot();

  C = TRunCounters();
  // Only selected entries count, and an unknown negative size adds nothing: sizes 500, -1 and 300
  // give 800. The unit is bytes or files, as SizeProgress says.
  TotalSize = 0;
  for (const auto& entry : Form.SourceList)
    if (entry->Selected) TotalSize += Form.SizeProgress ? std::max<int64_t>(0, entry->IBytes) : std::max(0, entry->ICount);
  TimeOutCount = Task.Transfer.TimeOutMax;
  // The supervision needs its limits before the first worker starts; FullSpeed also decides in
  // WorkerPriority whether workers run one step lower.
  Form.Copy.TotalSize = TotalSize;
  Form.Copy.SizeProgress = Form.SizeProgress;
  Form.Copy.CopyTimeout = Task.Transfer.CopyTimeout;
  Form.Copy.MaxRate = Task.Transfer.MaxRate;
  Form.Copy.FullSpeed = Task.Transfer.FullSpeed;
  Form.Copy.StartTick = Form.Copy.Host().tickMs();
  if (Form.ProgressWindow)
    Form.ProgressWindow->SetTotalText(Form.SizeProgress ? Form.SizeText(TotalSize) : FileCountText(TotalSize, false));
  return true;
}

void TBackupRun::WriteSettingsLines() {
  QStringList items;
  const TTaskProcessing& p = Task.Processing;
  if (!IsZipLayout(Task.Dest.DestMode)) {
    if (p.Compress) items << (p.ZipCompress ? Tr("Compress files as zip") : Tr("Compress files"));
    if (Task.CopyOptions.CopyAltStreams) items << Tr("Copy extended attributes");
    if (Task.CopyOptions.CopySummary) items << Tr("Copy document summary");
    if (Task.CopyOptions.CopyPermissions) items << Tr("Copy file permissions");
    if (Task.CopyOptions.CreationTime) items << Tr("Copy creation time");
  }
  if (Task.CopyOptions.CopyNoAttributes) items << Tr("Do not copy file attributes");
  if (!ActPwd.isEmpty()) items << Tr("Encrypt files");
  if (p.EncNames) items << Tr("Encrypt filenames");
  if (p.Verify) items << Tr("Verify copied files");
  if (Task.CopyOptions.EmptyDirs) items << Tr("Delete empty directories at destination");
  if (p.DeleteSource) items << Tr("Delete source files after backup");
  const QString prefix = QStringLiteral("  ") + Tr("Settings: ");
  // The label stands before the first item only. Later items are indented by its length, so they
  // line up in any language, and an empty list writes no line.
  for (int i = 0; i < items.size(); ++i)
    Log(2, (i == 0 ? prefix : QString(prefix.size(), QLatin1Char(' '))) + items[i]);
}

void TBackupRun::WriteOptionsLines() {
  QStringList items;
  if (Task.Sync.SyncMode != syOff)
    items << Tr("Synchronize - ") + SyncModeText(int(Task.Sync.SyncMode));
  if (Task.Sync.BakFiles || Task.Sync.SyncFiles) {
    QString item = Tr("Security backup of old file versions: ");
    if (Task.Sync.BakFiles) item += Tr("During backup");
    if (Task.Sync.BakFiles && Task.Sync.SyncFiles) item += Tr(" and ");
    if (Task.Sync.SyncFiles) item += Tr("During synchronization");
    items << item;
  }
  if (Task.Report.MailMode != mmNone) items << Tr("Send mail after backup");
  const TExternalProg& pre = Task.Programs.BuPreCmd;
  const TExternalProg& post = Task.Programs.BuPostCmd;
  const bool preOn = (pre.Wait & kProgActive) && !pre.Command.isEmpty();
  const bool postOn = (post.Wait & kProgActive) && !post.Command.isEmpty();
  if (preOn || postOn) {
    const QString label = Tr("External programs: ");
    QString item = label;
    if (preOn) item += Format(Tr("before Backup (%s)"), {ProgramText(pre)});
    if (postOn) {
      // The line break makes the second program a line of its own, indented to the label inside
      // the item. The loop below splits there and adds the outer indent.
      if (preOn) item += QStringLiteral("\n") + QString(label.size(), QLatin1Char(' '));
      item += Format(Tr("after Backup (%s)"), {ProgramText(post)});
    }
    items << item;
  }
  const QString prefix = QStringLiteral("  ") + Tr("Options:  ");
  const QString indent(prefix.size(), QLatin1Char(' '));
  bool first = true;
  for (const QString& item : items)
    for (const QString& part : item.split(QStringLiteral("\n"))) {
      Log(2, (first ? prefix : indent) + part);
      first = false;
    }
}

QString TBackupRun::ScheduleText() const {
  return Slot ? Slot->GetScheduleText(QStringLiteral("hh:nn")) : Tr("Deactivated");
}

// The common ending of runs that stop before the destination is touched. The log must have been
// begun, since the end line goes into it. The report is sent even for a cancel, because an
// unattended start has no other way to be noticed; an empty status is reported as the user's
// cancel.
void TBackupRun::CancelBeforeStart(const QString& status) {
  if (Form.ProgressWindow) Form.ProgressWindow->Terminate();
  if (Form.Log.CurrentLogMode() >= 3) Log(3, QString());
  Log(1, QStringLiteral("  ==> ") + Tr("End: ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + Header, true);
  SendReport(Now(), Tr("Backup was canceled!"), status.isEmpty() ? Tr("Canceled by user") : status, true);
  SetExitCode(ecErrors);
  Form.RestoreEntryCounters();
}

void TBackupRun::SendReport(TDateTime endTime, const QString& text, const QString& status, bool error) {
  const TMailMode mm = Task.Report.MailMode;
  TReportMail mail(Form.Log, Form.Prefs);
  mail.Run = &Form;
  mail.RunTaskNr = AutoNr;
  mail.InitMail(mm, Form.StartTime, Tr("Data backup"), Header);
  for (const QString& line : MailLines) mail.AddToMail(mm, line);
  mail.StatusWindow = Form.StatusWindow;
  mail.Prompts = Form.Prompts;
  mail.Timeout = Task.Transfer.CopyTimeout;
  // A mail that fails is only logged. If the exception went further, Run would catch it and report
  // the finished backup as failed.
  try {
    mail.SendMail(mm, Task.Report.MailData, Form.StartTime, endTime, Form.LoadedTaskName,
                  Tr("Backup on "), text, QStringLiteral("  ") + Tr("Status: ") + status, error, IaMode);
  } catch (const std::exception& e) {
    Log(1, QStringLiteral("  *** ") + Tr("Sending mail") + QStringLiteral(" (") +
               QString::fromLocal8Bit(e.what()) + QStringLiteral(")"));
  }
}

// Log lines, mail lines and the progress window take the command from here, so a task that hides
// its command line shows the substitute in all of them.
QString TBackupRun::ProgramText(const TExternalProg& prog) const {
  return Task.Programs.CmdEnc == 1 ? Tr("Hidden command line") : prog.Command;
}

// Runs one external program and turns its outcome into a line for the mail. Status is -1 for the
// program before and the run's state for the one after. The caller decides from the returned state
// what the outcome means for the run.
int TBackupRun::RunProgram(const TExternalProg& prog, int status) {
  TExtProgContext ctx;
  ctx.Values.TaskName = TaskName;
  ctx.Values.Dest = BaseDest;
  ctx.Values.DestMode = Task.Dest.DestMode;
  ctx.Values.ZipName = Form.ZipName;
  ctx.Values.LogFile = Form.Log.LastLogFile;
  ctx.Log = &Form.Log;
  ctx.HideCommand = Task.Programs.CmdEnc == 1;
  ctx.IaMode = IaMode;
  ctx.Prompts = Form.Prompts;
  if (Form.ProgressWindow) {
    Form.ProgressWindow->SetPrompt(ProgramText(prog));
    Form.ProgressWindow->SetLockStatus(2);
  }
  // Set only around the call, so the supervision knows that the main thread is occupied by a
  // program and not by a copy.
  Form.Copy.ExternalProgramRuns = true;
  const ExtProgResult result = RunExternalProgram(prog, ctx, status);
  Form.Copy.ExternalProgramRuns = false;
  if (Form.ProgressWindow) Form.ProgressWindow->SetLockStatus(0);
  // Overwritten by each program that runs, so it describes the latest one; an accepted program
  // clears the text of an earlier refusal.
  programRefusal_ = result.Refusal;
  const QString text = ProgramText(prog);
  switch (result.State) {
    case epSuccess:
      MailLines << QStringLiteral("  ### ") + Format(Tr("External program was successful: %s"), {text});
      break;
    case epNotCompleted:
      MailLines << QStringLiteral("  ### ") + Format(Tr("Error executing:%s%s"), {QStringLiteral(" "), text});
      break;
    case epFailed:
      MailLines << QStringLiteral("  ### ") + Format(Tr("Error executing:%s%s"), {QStringLiteral(" "), text}) +
                       QStringLiteral(" (") + Format(Tr("Returned errorlevel = %u"), {result.ExitCode}) +
                       QStringLiteral(")");
      break;
    case epNotFound:
      MailLines << QStringLiteral("  ### ") + Format(Tr("External program not found:%s%s"), {QStringLiteral(" "), text});
      break;
    default:
      break;
  }
  return result.State;
}

void TBackupRun::RunProgramBefore() {
  const TExternalProg& prog = Task.Programs.BuPreCmd;
  if (!(prog.Wait & kProgActive) || prog.Command.isEmpty()) return;
  const int state = RunProgram(prog, -1);
  // Any outcome but success marks the mail status, but only a program that ran badly or did not
  // complete stops the backup. One that was not found lets the run go on.
  PreFailed = state != epSuccess;
  // A program before that failed or did not complete cancels the run.
  if (state == epNotCompleted || state == epFailed) preCancelled_ = true;
}

// Runs before the final page is built, because a refused program adds an error that the page, the
// status and the mail must include.
void TBackupRun::RunProgramAfter(int state) {
  const TExternalProg& prog = Task.Programs.BuPostCmd;
  if (!(prog.Wait & kProgActive) || prog.Command.isEmpty()) return;
  // Only the low byte of ErrorLevel takes part in the decision, together with the run's state and
  // whether no file was copied.
  if (SkipPostProgram(prog.ErrorLevel & 0xFF, state, C.CopyCount == 0)) {
    Log(1, QStringLiteral("  ### ") + Tr("External program after backup was skipped [") + QString::number(state) +
               QStringLiteral("]"));
    return;
  }
  if (RunProgram(prog, state) == epSuccess) return;
  PreFailed = true;
  // A program refused as another user's is an error of the run: its status
  // and final page say so.
  if (!programRefusal_.isEmpty()) {
    ++C.ErrCount;
    SetErrorExitCode();
  }
}

// Covers the subvolume of the first source only. A failure is logged and the run goes on without a
// snapshot, so this returns nothing and later code looks at snapshotMade_ or ReplSourceDrv.
void TBackupRun::CreateSnapshot() {
  if (Form.SourceList.empty()) return;
  const QString source = ExcludeTrailingPathDelimiter(Form.SourceList.front()->SPath);
  Log(1, QStringLiteral("  ### ") + Format(Tr("Creating a Volume Shadow Copy for drive %s"), {source}), true);
  if (Form.ProgressWindow)
    Form.ProgressWindow->SetPrompt(Format(Tr("Creating a Volume Shadow Copy for drive %s"), {source}));
  const int code = CreateBtrfsSnapshot(source, kSnapshotPrefix, snapshot_);
  if (code == 0) {
    snapshotMade_ = true;
    // The mapping has the form "root=snapshot": paths below the subvolume's root are to be read
    // from the snapshot.
    ReplSourceDrv = snapshot_.SubvolumeRoot + QLatin1Char('=') + snapshot_.SnapshotPath;
    Log(1, QStringLiteral("  ### ") + Format(Tr("Volume Shadow Copy was created: %s"), {snapshot_.SnapshotPath}));
  } else {
    ReplSourceDrv.clear();
    Log(1, QStringLiteral("  *** ") + Format(Tr("Creating of Volume Shadow Copy for drive %s failed!"), {source}) +
               QStringLiteral(" (") + SystemErrorMessage(code) + QStringLiteral(")"),
        true);
  }
}

void TBackupRun::ReleaseSnapshot() {
  if (!snapshotMade_) return;
  // Complete releases the snapshot and CleanUp calls this again. Clearing the flag first makes the
  // second call harmless, also when deleting failed, which is only logged. The mapping goes before
  // the folder, so no source path leads into a deleted snapshot.
  snapshotMade_ = false;
  ReplSourceDrv.clear();
  Log(1, QStringLiteral("  ### ") + Format(Tr("Deleting Volume Shadow Copy for drive %s"), {snapshot_.SubvolumeRoot}));
  if (int code = DeleteBtrfsSnapshot(snapshot_))
    Form.Log.WriteErrorToLog(QStringLiteral("B"),
                             Format(Tr("Error deleting directory: \"%s\""), {snapshot_.SnapshotPath}), code);
  snapshot_ = {};
}

// Works out the destination for one mode without opening or creating anything. An absolute BuDir
// replaces the task's folder, a relative one is added: "/mnt/b" and "mon" give "/mnt/b/mon". A
// path that still starts with a colon names a volume that was not resolved and is left alone.
QString TBackupRun::PlannedDest(int mode) const {
  QString dest;
  ExpandDestPlaceholders(ModePlaceholderText(Task.Dest.Destination, mode), FirstSourceVolume(Form.SourceList),
                         Task.Info.BackupCount, dest);
  if (!Form.BuDir.isEmpty()) dest = IsAbsolutePath(Form.BuDir) ? Form.BuDir : AddTrailingDelimiter(dest) + Form.BuDir;
  dest = ExpandVolumePath(dest);
  if (!IsAbsolutePath(dest) && !dest.startsWith(QLatin1Char(':')))
    dest = AddTrailingDelimiter(GetCurrentDir()) + dest;
  return dest;
}

bool TBackupRun::DestOverlapsSources(QString& dest, QString& source) const {
  if (Task.Dest.BuFtp) return false;
  // "%mode%" names a folder by the run's mode, which is decided later: every one is checked.
  for (int mode = 0; mode <= 3; ++mode) {
    dest = PlannedDest(mode);
    if (DestOverlapsSource(Task, Form.SourceList, dest, &source)) return true;
  }
  return false;
}

bool TBackupRun::SameDevice(const QString& key, const QString& stored, const QString& path, QString& identity) {
  // Without kept devices there is nothing to compare, so the path is accepted and only its
  // identity is read.
  if (!Devices) {
    identity = VolumeIdentity(path);
    return true;
  }
  // The identity is returned for the caller to hold until KeepDevices saves it; nothing is stored
  // here, so a refused or failed run does not change what the next one compares with.
  const TDeviceCheck c = CheckDevice(*Devices, key, stored, path, Retries ? Form.Prompts : nullptr);
  identity = c.Identity;
  if (!c.Accepted.isEmpty()) Log(1, QStringLiteral("  ->  ") + c.Accepted, true);
  for (qsizetype i = 0; i < c.Refusal.size(); ++i)
    Log(1, (i == 0 ? QStringLiteral("  *** ") : QStringLiteral("      ")) + c.Refusal[i], true);
  return c.Same;
}

// Stores the identities this run has seen, for comparison by the next one. Complete calls it only
// after a source loop without a cancel or fatal error, so a broken run cannot make a wrong medium
// the accepted one.
void TBackupRun::KeepDevices() {
  if (!Devices || Devices->File().isEmpty()) return;
  if (!Task.Dest.BuFtp && !DestIdentity.isEmpty()) Devices->Set(kDestDeviceKey, Task.Dest.Destination, DestIdentity);
  for (const auto& [path, identity] : SourceDevices) Devices->Set(kSourceDeviceKey, path, identity);
  // The mount points below a source read now replace those kept for it.
  for (const QString& root : SubfolderRoots) Devices->RemoveBelow(kSubfolderDeviceKey, root);
  for (const auto& [path, identity] : SubfolderDevices) Devices->Set(kSubfolderDeviceKey, path, identity);
  if (const int code = Devices->Save()) {
    Form.Log.WriteErrorToLog(QStringLiteral("B"), Format(Tr("Error writing file: \"%s\""), {Devices->File()}),
                             code);
    ++C.WarnCount;
  }
}

// TargetType, its copy in DestFiles and the case rule have to agree, since names are formed by one
// and compared by another. Changing the type only through this method keeps them together.
void TBackupRun::SetTargetType(TFileSystem kind) {
  TargetType = DestKindHook ? DestKindHook(kind) : kind;
  DestFiles.TargetType = TargetType;
  DestFoldsCase = FoldsCase(TargetType);
}

// Makes the destination ready: resolve the path, wait for the medium, compare the device, open the
// root, try writing. Each stage runs only if the one before left ok true. On failure it sets the
// exit code and FatalText, which Complete shows. On success BaseDir and the remembered root are
// set.
bool TBackupRun::ReachDestination() {
  if (Task.Dest.BuFtp) return ReachFtpDestination();
  // A label path is resolved below, asking for its medium.
  QString dest = BaseDest;
  if (!Form.BuDir.isEmpty()) dest = IsAbsolutePath(Form.BuDir) ? Form.BuDir : AddTrailingDelimiter(dest) + Form.BuDir;
  const QString firstSource = Form.SourceList.front()->SPath;
  QString label;
  QString errorText;
  bool ok = false;
  if (!IsAbsolutePath(dest) && !dest.startsWith(QLatin1Char(':')))
    dest = AddTrailingDelimiter(GetCurrentDir()) + dest;
  const int r = ResolveVolumePath(dest, label, Retries ? Form.Prompts : nullptr);
  TDestRootState root;
  if (r == kVolumeMissing) {
    ok = false;
  } else if (r == kVolumeResolved) {
    ok = true;
  } else {
    // An absent medium or an unmounted mount point leaves an empty folder (or
    // none) on another file system: it is not ready, never written.
    int kind = GetPathKind(dest);
    // An unknown path may be a network drive that was dropped, so one reconnect is tried before it
    // is judged again.
    if (kind == PATH_UNKNOWN) {
      ReconnectNetworkPath(dest);
      kind = GetPathKind(dest);
    }
    if (kind == PATH_NETWORK && IsNetworkName(dest)) {
      // A share is connected with the task's account and written where it is mounted.
      QString local;
      errorText = ConnectDestinationShare(dest, local);
      if (!errorText.isEmpty()) {
        Log(1, QStringLiteral("  *** ") + errorText);
        SetExitCode(ecDestNotAvailable);
        const QString text = Format(Tr("Directory \"%s\" not available for backup!"), {dest});
        Log(1, QStringLiteral("  *** ") + text, true);
        FatalText = text;
        return false;
      }
      // From here on the run works with the local mount path. Its kind is read again because the
      // checks below judge the mounted folder and not the network name.
      dest = local;
      kind = GetPathKind(dest);
    }
    auto ready = [&] {
      QString volume;
      // A removable drive is ready only when its label can be read, as its path may exist without
      // a medium. The lambda uses kind by reference, so the retry loop has to read kind again
      // before it asks.
      return kind == PATH_REMOVABLE ? GetVolumeLabel(dest, volume) : kind != PATH_UNKNOWN;
    };
    ok = ready();
    const QString drive = ExcludeTrailingPathDelimiter(dest);
    while (!ok && Retries && Form.Prompts &&
           Form.Prompts->ConfirmRetry(Format(Tr("Drive \"%s\" not ready!"), {drive}) + QStringLiteral("\r\n") +
                                      Tr("Please insert medium!"))) {
      kind = GetPathKind(dest);
      ok = ready();
    }
    if (!ok) errorText = Format(Tr("Drive \"%s\" not ready!"), {drive});
  }
  // Before anything is created there: the file system must be the one of the last completed run.
  if (ok) ok = SameDevice(kDestDeviceKey, Task.Dest.Destination, dest, DestIdentity);
  if (ok) {
    // The root is opened (made when missing) once and judged by what was
    // opened; below it nothing is reached through the path again.
    if (DestStartHook) DestStartHook(0);
    bool created = false;
    // The root and link kept from the last run go in for comparison, and root receives what was
    // found now. Task.Info takes it over only at the successful end, so a failed attempt leaves
    // the old values.
    const int fd = OpenDestRoot(dest, TDestRootState{Task.Info.DestRoot, Task.Info.DestLink}, root, created, errorText);
    ok = fd >= 0;
    if (ok) {
      destTree_.Open(dest, fd);
      if (created) Log(2, QStringLiteral("  ") + Format(Tr("Creating directory: \"%s\""), {DisplayFileName(dest)}));
      if (DestStartHook) DestStartHook(1);
      // The first entry's folder is tried by the names the run gives it there.
      SetTargetType(GetFileSystemKind(dest));
      // Needs the file system type set just above, because the test folder's name is formed by the
      // rules of that type.
      ok = CheckDestWriteAccess(Task, dest, firstSource, &DestFiles);
      if (!ok && errorText.isEmpty()) {
        // Read directly after the failed test, as further file calls could replace the last error.
        // A refused name explains the failure better than a code, so it is preferred below.
        const int code = GetLastWinError();
        const QString first = FirstEntryDestDir(Task, dest, firstSource, &DestFiles);
        const QString refused = DestFiles.RefusedName(first.mid(dest.size()));
        errorText = Format(Tr("Could not write to path \"%s\"!"), {first});
        if (!refused.isEmpty())
          errorText += QStringLiteral(" ") + RefusedNameText(QString(), refused);
        else if (code != 0)
          errorText += QStringLiteral(" ") + SystemErrorMessage(code);
      }
      if (DestStartHook) DestStartHook(2);
    }
    if (!ok && errorText.isEmpty()) errorText = Format(Tr("Could not write to path \"%s\"!"), {dest});
    // The path must still lead there: a root moved away meanwhile is another folder now.
    if (ok && !DestRootStillAt(dest, destTree_.Dir())) {
      // The root stays open by its handle, so writing would still succeed after a move, but into a
      // folder the user no longer finds at this path. The run therefore ends.
      ok = false;
      errorText = Format(Tr("The destination \"%s\" was moved while the run started"), {dest});
    }
  }
  if (!errorText.isEmpty()) Log(1, QStringLiteral("  *** ") + errorText);
  if (!ok) {
    SetExitCode(ecDestNotAvailable);
    const QString text = Format(Tr("Directory \"%s\" not available for backup!"), {dest});
    Log(1, QStringLiteral("  *** ") + text, true);
    FatalText = text;
    return false;
  }
  QString volume = ReadVolumeLabel(dest);
  if (!volume.isEmpty()) volume += QStringLiteral(" - ");
  volume += Form.SizeText(GetDiskFree(dest)) + Tr(" free of ") + Form.SizeText(GetDiskSize(dest));
  Log(1, QStringLiteral("  ") + Tr("Destination volume: ") + volume, true);
  Log(2, QStringLiteral("  ") + Tr("File system: ") + FileSystemName(TargetType));
  QString account;
  if (GetConnectedUser(account))
    Log(1, QStringLiteral("  ==> ") + TryFormat(Tr("Connected as \"%s\""), {account}));
  else
    Log(2, QStringLiteral("  ") + UserNameText());
  // Both start equal. ApplyModeAndBase may extend BaseDir by a slot folder, and
  // WriteBaseBookkeeping compares the two to tell whether the folder belongs to the run or to the
  // user.
  BaseDir = dest;
  ReachedDest = dest;
  Task.Info.DestRoot = root.Path;
  Task.Info.DestLink = root.LinkText;
  return true;
}

// Returns an empty text and the mount path in local on success, else the message to log. Without
// an account in the task the name of the logged-on user is used.
QString TBackupRun::ConnectDestinationShare(const QString& share, QString& local) {
  const QString user = Task.Info.UserAccount;
  QString pwd = Task.Info.UserPwd;
  // Only a run someone watches (wait 0) asks for a missing password.
  const bool ask = Wait == 0 && Form.Prompts && Form.Prompts->CanAsk();
  // Asked only when an account is given without a password. If nobody can be asked, the connection
  // is tried with the empty password, and a cancelled question is reported like a failed
  // connection.
  if (!user.isEmpty() && pwd.isEmpty() && ask &&
      !Form.Prompts->InputPassword(
          Title, Format(Tr("Network connection to \"%s\" for user \"%s\" requires a password!"), {share, user}), pwd))
    return Tr("Error connecting to network resource: ") + SystemErrorMessage(ERROR_CANCELLED);
  const int code = ConnectNetworkPath(share, user.isEmpty() ? GetLogonUserName() : user, TUserAccount{user, pwd}, false,
                                      NetworkLogonPrompt(ask ? Form.Prompts : nullptr), NetworkRetryPause());
  if (code == 0) local = ResolveNetworkPath(share);
  // Being connected is not enough: a share without a local path cannot be written to, so that case
  // falls through and is reported as a bad network path.
  if (code == 0 && !local.isEmpty()) return {};
  const QString detail = GetNetworkErrorText();
  return Tr("Error connecting to network resource: ") + SystemErrorMessage(code == 0 ? ERROR_BAD_NETPATH : code) +
         (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QStringLiteral(")"));
}

// Turns the mode found by SetModeAndHeader into the settings the source loop reads, and fixes
// BaseDir. It needs the opened destination, because the slot folder is created below it. False
// means that folder could not be made.
bool TBackupRun::ApplyModeAndBase() {
  bool ok = true;
  if (AutoNr < 1 && Form.SpecMode >= 1) {
    // SpecMode is read as two bits: 1 sets ArchBit only, 2 UseArch only and 3 both, matching the
    // way ModeIndex was built.
    Task.Mode.UseArch = Form.SpecMode & 2;
    Task.Mode.ArchBit = Form.SpecMode & 1;
    if (Form.SpecMode > 1 && !IsZipLayout(Task.Dest.DestMode)) Task.Mode.ClearDest = true;
  } else if (AutoNr >= 1 && Slot && Slot->SchedProps.StepMode >= 1) {
    // The slot folder of the schedule's position becomes the base folder;
    // an alternating step sets the archive-bit settings of this run.
    const TSchedule& sched = Slot->SchedProps;
    if (Alternating) {
      if (FullStep) {
        // This test reads the task's own UseArch, so it has to stand before the next line, which
        // turns the setting off for the full step.
        if (Task.Mode.UseArch) Task.Mode.ClearDest = false;
        Task.Mode.UseArch = false;
        Task.Mode.ArchBit = true;
      } else {
        Task.Mode.ClearDest = !IsZipLayout(Task.Dest.DestMode);
        Task.Mode.UseArch = true;
        // An incremental step resets the archive bit, so the next one copies only what changed
        // since. A differential step leaves it set, so its copies pile up from the last full
        // backup.
        Task.Mode.ArchBit = !Differential;
      }
    }
    StepText = SlotStepText(sched);
    // A differential step at position 3 of 14 days turns "/mnt/b" into "/mnt/b/BD03D". For a
    // schedule without alternation the step passed here has no effect, as no letter is added.
    BaseDir = AddTrailingDelimiter(BaseDir) + SlotFolderName(sched, FullStep ? 1 : Differential ? 2 : 3);
    ok = DestFiles.ForceDestSubDir(BaseDir, false);
  }
  QString line = Tr("Backup mode: ");
  if (IsZipLayout(Task.Dest.DestMode))
    line += Tr("Create new zip archives");
  else
    line += ModeText + TryFormat(Tr(" to \"%s\""), {BaseDir});
  // Read after BaseDir is final and before the run writes anything: WriteBaseBookkeeping later
  // replaces this file with the start time of the present run.
  if (Task.Mode.ClearDest) PreviousStart = Ftp ? ReadFtpTimestampFile(*Ftp) : ReadTimestampFile(BaseDir);
  Log(1, QStringLiteral("  ") + line, true);
  if (Form.Log.CurrentLogMode() >= 3 && !Task.Mode.ClearDest && (ModeIndex == 0 || IsZipLayout(Task.Dest.DestMode))) {
    QString arch;
    if (Task.Mode.UseArch) {
      arch = Tr("Archive bit: Use");
      if (Task.Mode.ArchBit) arch += Tr(" + Reset");
      if (Task.Mode.OnlyArch) arch += Tr(" (Only files with archive bit set)");
    } else if (!IsZipLayout(Task.Dest.DestMode)) {
      arch = Tr("Compare timestamps");
      if (Task.Mode.ArchBit) arch += Tr(" (Archive bit: Reset)");
    }
    // The indent puts the text under the mode: two leading spaces, the label's own length, then
    // the colon and its space make the length plus 4.
    if (!arch.isEmpty()) Log(1, QString(Tr("Backup mode").size() + 4, QLatin1Char(' ')) + arch);
  }
  if (!ok) {
    Log(1, QStringLiteral("  *** ") + Format(Tr("Could not create directory: \"%s\""), {BaseDir}), true);
    FatalText = Tr("Could not create directory:") + QStringLiteral("\r\n") + u'"' + BaseDir + u'"';
  }
  return ok;
}

// Decides whether the run's new archive takes its place. Until the last step the work is under a
// separate name, so each Discard leaves an older archive as it was. Layouts other than dmOneZip
// have no archive to finish here and return early.
void TBackupRun::FinishRunArchive() {
  const QString failed = Tr("Error writing to zip archive");
  if (ZipFailed) {
    FatalText = failed;
    return;
  }
  if (Task.Dest.DestMode != dmOneZip || !Archive) return;
  TRunLog& log = Form.Log;
  // Ownership moves to this method, so the archive is gone when it returns, whichever way it ends,
  // and CleanUp finds nothing left.
  std::unique_ptr<TBackupArchive> zip = std::move(Archive);
  const QString shown = RemoveFileExt(zip->WorkName());
  const QString notCreated = Format(Tr("Zip archive \"%s\" was not created!"), {shown});
  if (Status() != bsOK) {
    zip->Discard();
    log.WriteErrorToLog(QStringLiteral("B"), notCreated);
    return;
  }
  if (KeepOldArchive) {
    zip->Discard();  // the refusal was logged with the empty source
    return;
  }
  if (zip->Failed) {
    FatalText = failed;
  } else {
    QString text, detail;
    const int code = zip->Complete(Task.Processing.Verify && !Task.Dest.BuFtp, text, detail);
    if (code != 0) {
      const QString line = text + QStringLiteral(" (") + shown + QStringLiteral(")");
      MailLines << QStringLiteral("  *** ") + line;
      log.WriteErrorToLog(QStringLiteral("B"), line, detail, QString());
      FatalText = (code & 0xFF) == 12 ? Tr("Error verifying zip archive!") : failed;
    } else if (Task.Processing.Verify) {
      log.WriteToLog(2, QStringLiteral("      ") + Format(Tr("Zip archive \"%s\" was verified"), {zip->WorkName()}));
    }
  }
  // A fatal error from the source loop counts as well as one from above: an archive that could be
  // incomplete is never put in place.
  if (!FatalText.isEmpty()) {
    zip->Discard();
    log.WriteErrorToLog(QStringLiteral("B"), notCreated);
    return;
  }
  // An empty archive with empty folders dropped leaves the older one as it was.
  if (Task.CopyOptions.EmptyDirs && zip->Files() == 0) {
    zip->Discard();
    return;
  }
  if (Task.Dest.BuFtp)
    UploadRunArchive(*zip);
  else if (zip->PutInPlace(Task.Sync.BakFiles) > 0)
    ++C.ErrCount;
}

void TBackupRun::WriteBaseBookkeeping() {
  if (!Alternating && DestHoldsOnlyTimestamp(BaseDir)) {
    // A run that left nothing leaves no folder of its own behind.
    const QString stamp = AddTrailingDelimiter(BaseDir) + kTimeStampFileName;
    if (FileExistsXL(stamp, false)) DeleteFileXL(stamp, true);
    // The folder is removed only if the run made it for itself, as a slot folder or through a date
    // in its name. A destination the user entered plainly stays, even when empty.
    if (BaseDir != ReachedDest || HasDatePlaceholders(Task.Dest.Destination)) RemoveDirectoryXL(BaseDir);
    return;
  }
  try {
    // The stamp holds the start of the run, not its end, so a file changed while the run was
    // working is later than the stamp.
    if (Alternating || Task.Mode.ClearDest || Task.Scanning.WriteTsFile) WriteTimestampFile(BaseDir, Form.StartTime);
  } catch (const std::exception& e) {
    // A bookkeeping file that cannot be written is an error of the run, not its end.
    Form.Log.WriteErrorToLog(QStringLiteral("B"),
                             Format(Tr("Error writing file: \"%s\""),
                                    {AddTrailingDelimiter(BaseDir) + kTimeStampFileName}),
                             QString::fromLocal8Bit(e.what()), QString());
    ++C.ErrCount;
  }
  // Comes after the stamp is written, because creating a file changes the time of its folder and
  // would undo this.
  if (LastDestDir != BaseDir || Task.Dest.DestMode == dmOneFolder) {
    FILETIME ft;
    LocalDateTimeToFileTime(Form.StartTime, ft);
    if (int code = SetFileLocalTimeXL(BaseDir, ft, true))
      Form.Log.WriteErrorToLog(6, QStringLiteral("B"), Format(Tr("Error setting timestamp of \"%s\""), {BaseDir}),
                               code);
  }
}

// Settles how the run ended: stopped, completed or fatal, in that order of tests. It sets
// StatusText for log and mail, shows the final page or, for a quiet run, writes the event log, and
// returns the page's code, which may hold an after-action.
int TBackupRun::ShowRunResult(const QString& counters, bool& completed) {
  int statusResult = Form.BuAction >= 1 && Form.BuAction <= 4 ? 8 + Form.BuAction : srActionNone;
  // Without a page the progress window ends with the after-action chosen during the run.
  auto terminate = [&] {
    // A 0 from the window means nothing was chosen there, so the action preset by BuAction stays.
    if (const int code = Form.ProgressWindow ? Form.ProgressWindow->Terminate() : 0) statusResult = code;
  };
  auto eventLog = [&](const QString& text) {
    if (Wait == -1 && EventSourceRegistered)
      WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_ERROR_TYPE, 1, kEventRunFailed, {text});
  };
  if (Status() != bsOK) {
    const QString text = Status() == bsFull     ? Tr("Canceled because of full destination volume")
                         : Status() == bsBroken ? Tr("FTP connection lost!")
                                                : Tr("Canceled by user");
    StatusText = text;
    MailLines << QStringLiteral("  *** ") + text;
    // A full destination is an error of the run, not a cancel.
    const bool full = Status() == bsFull;
    // A full destination counts as an error and changes the exit code that way; a lost connection
    // and the user's cancel share the cancel code.
    if (full)
      SetErrorExitCode();
    else
      SetExitCode(ecCanceled);
    if (Wait != -1) {
      // Only the user's cancel is no failure.
      const QString hint = full || Status() == bsBroken ? Tr("Backup failed") : Tr("Backup canceled");
      statusResult = Form.ShowFinalStatus(full ? psError : psCancel, hint, text + QStringLiteral(" - ") + counters,
                                          QStringLiteral(" "), C.FileCount, C.TotalBytes, kColorRed, Wait);
    } else {
      eventLog(text);
      terminate();
    }
  } else if (FatalText.isEmpty()) {
    const QString line2 = SyncErrors ? Tr("Warning: There were errors during synchronization!") : QStringLiteral(" ");
    // Completed means the run reached its end, not that it was free of errors. With single files
    // failed, the entries' counters are kept and a slot still records its position; the errors
    // show in the status and the exit code.
    completed = true;
    if (C.WarnCount + C.ErrCount == 0) {
      QString summary = counters;
      if (Sync && C.SyncDeleted > 0)
        summary += QStringLiteral(" (") +
                   CountText(Tr("No files deleted"), Tr("1 file deleted"),
                             Tr("%u files deleted"), int(C.SyncDeleted), false) +
                   QStringLiteral(")");
      statusResult = Form.ShowFinalStatus(psOK, Tr("Backup completed"), summary, line2, C.FileCount,
                                          C.TotalBytes, kColorOk, Wait);
      StatusText = Tr("OK");
    } else {
      if (C.ErrCount > 0) {
        StatusText = CountText(QString(), Tr("1 error"), Tr("%u errors"), int(C.ErrCount), false) +
                     Tr(" during backup");
        if (C.ErrBytes > 0) StatusText += QStringLiteral(" (") + Form.SizeText(C.ErrBytes) + QStringLiteral(")");
        SetErrorExitCode();
      } else {
        StatusText = CountText(QString(), Tr("1 warning"), Tr("%u warnings"), int(C.WarnCount), false) +
                     Tr(" during backup");
      }
      // Only a quiet run skips the page. It reaches this point with warnings alone too, so these
      // also appear in the event log.
      if (Wait == -1) {
        eventLog(StatusText);
        terminate();
      } else {
        statusResult = Form.ShowFinalStatus(C.ErrCount > 0 ? psError : psWarning,
                                            C.ErrCount > 0 ? Tr("Backup ended with errors")
                                                           : Tr("Backup completed with warnings"),
                                            StatusText + QStringLiteral(" - ") + counters, line2, C.FileCount,
                                            C.TotalBytes, kColorRed, Wait);
      }
    }
  } else {
    SetErrorExitCode();
    if (Wait != -1) {
      statusResult = Form.ShowFinalStatus(psError, Tr("Backup failed"), FatalText, QString(), 0, 0, kColorRed, Wait);
    } else {
      eventLog(FatalText);
      terminate();
    }
    StatusText = FatalText;
  }
  return statusResult;
}

void TBackupRun::DisconnectShares() {
  QString remote, account;
  // Works through the open connections until -1 says there are none. The texts number their
  // arguments, so the account is shown before the remote name although it is passed second.
  for (int r; (r = DisconnectNetworkPath(remote, account)) != -1;) {
    if (r == 0)
      Log(1, QStringLiteral("  ==> ") +
                 TryFormat(Tr("Connection as \"%1:s\" to \"%0:s\" was terminated"), {remote, account}));
    else
      Log(1,
          QStringLiteral("  *** ") + TryFormat(Tr("Error on terminating the connection as \"%1:s\" to \"%0:s\": %2:s"),
                                               {remote, account, SystemErrorMessage(r)}));
  }
}

// Closes every run that got past Prepare, in an order that matters: data to disk, archive and
// bookkeeping, snapshot, program after, final page, log and mail. Each later step reports what the
// earlier ones found, so a step that can add errors belongs before ShowRunResult.
TBuResult TBackupRun::Complete(bool loopRan) {
  // The copies named without waiting for the disk, and the deletions, reach
  // it before the run counts them.
  int unwritten = FlushDeferredCommits();
  const int undeleted = deletions_.Flush();
  // Both flushes have already run at this point; only the first error is reported, and it counts
  // as one error however many files it concerns.
  if (unwritten == 0) unwritten = undeleted;
  if (unwritten) {
    Form.Log.WriteErrorToLog(QStringLiteral("B"), Format(Tr("Error writing to \"%s\""), {BaseDir}), unwritten);
    ++C.ErrCount;
  }
  if (loopRan) {
    Form.Log.WriteErrorSummary();
    if (Form.Log.CurrentLogMode() >= 3) Log(3, QString());
    FinishRunArchive();
    if (!Task.Dest.BuFtp) WriteBaseBookkeeping();  // the server's is written by FinishFtpRun
  }
  if (Task.Dest.BuFtp) FinishFtpRun(loopRan);
  // The archive bits the run reset are saved with it, never for copies that
  // may not be on disk (the flush above took its error: later ones see none).
  if (unwritten) ArchiveLedger().Discard();
  ArchiveLedger().Flush();
  // Released before the program after and the final page, since either may take long and the
  // snapshot would hold disk space meanwhile.
  ReleaseSnapshot();
  // Placed before the state is worked out, so a failure to save adds its warning in time for the
  // program after and the final page.
  if (loopRan && Status() == bsOK && FatalText.isEmpty()) KeepDevices();

  // Taken before the program after and the final page, so the elapsed time does not include
  // waiting for them.
  const TDateTime endTime = Now();
  Log(1, QStringLiteral("  ==> ") + Tr("End: ") + DateTimeToStr(endTime) + QStringLiteral(" - ") + Header, true);

  // The number the program after gets: 5 for a cancel or lost connection, 4 for anything with an
  // error or just a warning, 0 for a clean end. A full destination passes on the exit code already
  // set.
  int state;
  if (Status() == bsFull)
    state = Form.ExitCode == ecSuccess ? ecErrors : Form.ExitCode;
  else if (Status() != bsOK)
    state = 5;
  else {
    state = Form.ExitCode;
    if ((state == 0 && !FatalText.isEmpty()) || C.WarnCount + C.ErrCount > 0) state = 4;
  }
  RunProgramAfter(state);

  bool completed = false;
  const QString counters =
      CopiedFilesText(C.CopyCount, C.FileCount, C.CopiedBytes, C.TotalBytes, Form.Prefs.LogSettings);
  const int statusResult = ShowRunResult(counters, completed);

  // Every share the run connected with an account (destination and sources) is disconnected again.
  DisconnectShares();

  // The difference is in days, and adding 0.5 rounds to whole seconds: 0.0425 days are 3672
  // seconds, shown as 01:01:12. Hours do not wrap, so 90000 seconds are shown as 25:00:00.
  const int64_t secs = int64_t((endTime - Form.StartTime) * 86400.0 + 0.5);
  const QString elapsed = QStringLiteral("%1:%2:%3")
                              .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                              .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
                              .arg(secs % 60, 2, 10, QLatin1Char('0'));
  const QString statusPrefix = QStringLiteral("  ") + Tr("Status: ");
  const QString indent(statusPrefix.size(), QLatin1Char(' '));
  QStringList summary = {statusPrefix + StatusText + Tr(" - Elapsed time: ") + elapsed,
                         indent + Tr("Backup: ") + counters};
  if (Sync)
    summary << indent + Tr("Synchronization: ") +
                   CountText(Tr("No files deleted"), Tr("1 file deleted"),
                             Tr("%u files deleted"), int(C.SyncDeleted), false);
  for (const QString& line : summary) Log(1, line);
  for (const QString& line : summary) Form.RunSummary << line.trimmed();
  // The log names every failing folder; the terminal line the first of them.
  if (!FirstFailedSource.isEmpty())
    Form.RunSummary.insert(1, Tr("first source folder not available: \"%1\"").arg(FirstFailedSource));
  if (!programRefusal_.isEmpty()) Form.RunSummary << programRefusal_;  // the program after's
  // The final page's "Log": this run's log in the log viewer.
  if (statusResult & srShowLog) {
    if (Form.Log.ActMode != 0 && !Form.Log.LastLogFile.isEmpty()) {
      // The viewer reads the file, so the lines written so far have to be flushed to it first.
      Form.Log.FlushLogFile(1);
      if (Form.Main) Form.Main->ShowLog(Form.Log.LastLogFile);
    } else if (Form.Prompts) {
      Form.Prompts->ShowText(QString(), Tr("No log available!"), 0);
    }
  }
  // The after-action the run ends with, in the log and the report mail.
  QString action;
  // The log request is a bit added to the action code, so it is masked out before comparing. The
  // action is only announced here; it is carried out by the caller after this run has returned.
  switch (statusResult & ~srShowLog) {
    case srShutdown: action = Tr("The system will be shut down!"); break;
    case srLogOff: action = Tr("The user will be logged off!"); break;
    case srStandby: action = Tr("The system will enter the standby state!"); break;
    case srHibernate: action = Tr("The system will enter the hibernate state!"); break;
    default: break;
  }
  if (!action.isEmpty()) {
    Log(1, QStringLiteral("  ==> ") + action);
    MailLines << QStringLiteral("  ==> ") + action;
  }

  if (!completed) {
    // The entries go back to their counters from before the run, and the slot keeps its last
    // position, so the schedule does not treat this step as done.
    Form.RestoreEntryCounters();
  } else if (Slot) {
    // A completed slot run records its place in the schedule.
    if (Slot->SchedProps.StepMode > 0) Slot->SchedProps.LastZyk = Slot->SchedProps.AktZyk;
    // Uses the start time, so a long run does not shift the slot's schedule.
    Slot->LastTime = Form.StartTime;
  }
  QString mailStatus = StatusText;
  if (PreFailed) mailStatus += QStringLiteral(" (") + Tr("External program failed") + QStringLiteral(")");
  // Sent last, so the mail holds the summary, the program lines and the announced after-action. A
  // run that did not complete is marked as an error even if it counted none.
  SendReport(endTime, summary.join(QStringLiteral("\r\n")), mailStatus, C.ErrCount > 0 || !completed);

  const TBuResult result = StatusToBuResult(statusResult);
  // A page that was simply closed must not turn a failed run into a success. A chosen after-action
  // passes through unchanged, so a failed run can still shut the system down.
  return result == brOK && !completed ? brError : result;
}
