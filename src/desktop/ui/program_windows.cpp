/*
 * Answers the requests that other windows make of the program by passing each to the object that
 * does the work: the scheduler, the tool windows, the log viewer or the run form. The form, INI
 * and main window are fetched from the shared state at each request, so requests that need one
 * yield false, an empty string or nothing while it is missing. BindTools has to run before the
 * task kinds can open their windows through their Ops callbacks.
 */
#include "desktop/ui/program_windows.h"

#include <QWidget>

#include "desktop/main_state.h"
#include "app/start_modes.h"
#include "app/tool_tasks.h"
#include "backup/backup_form.h"
#include "desktop/ui/verify_hand_over.h"
#include "editor/desktop_shortcut.h"
#include "editor/schedule_button.h"
#include "editor/ui/log_viewer.h"
#include "foundation/program_identity.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "tools/cleanup_run.h"
#include "tools/ui/tool_window.h"
#include "tools/ui/verify_dialog.h"

// The tool windows receive confirm_ and the address of mailer_, so both are declared before tools_
// in the class: members are constructed in declaration order, whatever the order of this list.
TProgramWindows::TProgramWindows(TMainState& state)
    : state_(state),
      mailer_(ProgramDir, kFtpRootCertFile, kFtpClientCertFile, kFtpClientKeyFile,
              QString::fromLatin1(kFtpClientKeyPassword)),
      tools_(std::make_unique<TToolWindows>(confirm_, &mailer_)) {
  // Their "Scheduled tasks" button puts the saved task file in a schedule.
  tools_->OnMade = [this](TTaskKind kind, TToolWindow& window) { scheduler_.BindToolWindow(window, kind); };
}

// The tool windows go before the windows they use; the confirmation list
// keeps its viewer settings; the wizard goes with the scheduler's connection
// after them.
TProgramWindows::~TProgramWindows() {
  // As the last member, tools_ would go first anyway, but not until this body has ended; the reset
  // puts it before SaveSettings too.
  tools_.reset();
  // An exception leaving a destructor would end the program, so a failed save is swallowed.
  try {
    confirm_.SaveSettings();
  } catch (const std::exception&) {
    // The settings stay as they were in the file.
  }
}

// Tools is held by reference in the callbacks and must live as long as they can be called.
void TProgramWindows::BindTools(TToolTasks& tools) {
  for (TTaskKind kind : kToolKinds) {
    // The form and INI name are read at each call, so a window gets the current ones rather than
    // those at binding time. ResetPosition and SaveSettings below do without this lookup and need
    // no form.
    auto window = [this, &tools, kind]() -> TToolWindow& { return tools_->Window(kind, tools.Form(), tools.IniName()); };
    TToolKindOps& ops = tools.Ops(kind);
    ops.Start = [window](const QString& file, int wtDel, int selAction, TInteraction ia) {
      return window().StartTask(file, wtDel, selAction, ia);
    };
    ops.Edit = [window](const QString& file) { return window().EditTask(file); };
    ops.New = [window](const QString& buTask) { return window().NewTask(buTask); };
    ops.ResetPosition = [this, kind] { tools_->ResetPosition(kind); };
    ops.SaveSettings = [this, kind] { tools_->SaveSettings(kind); };
  }
}

// Returns an empty string without a form or INI. Both callbacks lead to the same dialog, one with
// folder arguments and one with FTP parameters.
QString TProgramWindows::VerifyOpenTaskBackup() {
  if (!state_.Form() || !state_.Ini()) return QString();
  TBackupForm& form = *state_.Form();
  TVerifyDialog& verify = tools_->Verify(form, state_.Ini()->IniName());
  TVerifyWindowCalls calls;
  calls.Dir = [&verify](const QString& buTask, const QString& source, const QString& base, const QString& dest,
                        const QString& driveId, int destMode, bool unCompress) {
    return verify.VerifyDir(buTask, source, base, dest, driveId, destMode, unCompress);
  };
  calls.Ftp = [&verify](const TFtpParams& ftpPar, const QString& buTask, const QString& dest, const QString& driveId) {
    return verify.VerifyFTP(ftpPar, buTask, dest, driveId);
  };
  return VerifyTaskBackup(form, GetUserDocumentsDir(), calls);
}

bool TProgramWindows::ScheduleTaskFile(const QString& taskFile) { return scheduler_.ScheduleEditorTask(taskFile); }

void TProgramWindows::EditTaskSchedule(const QString& taskFile) { scheduler_.EditEditorSchedule(taskFile); }

bool TProgramWindows::DeleteBackupFolder(const QString& root, const QString& dir, int& files) {
  return DeleteFolderBelow(root, dir, files);
}

// The cast gives null both for a missing window and for one that is no QWidget, and either counts
// as not minimized.
bool TProgramWindows::MainWindowMinimized() const {
  const auto* window = dynamic_cast<const QWidget*>(state_.Window);
  return window && window->isMinimized();
}

QString TProgramWindows::ShortcutAutoBackups() {
  return state_.Ini() ? ShortcutAutoTasks(state_.Ini()->AutoTasks) : QString();
}

void TProgramWindows::AddBackupTask(const QString& fileName) { state_.AddBackupTask(fileName); }

void TProgramWindows::StartBackup() {
  if (state_.Form()) state_.Form()->StartDirectBackup(QString());
}

// Without a run form the line is dropped.
void TProgramWindows::LogLine(const QString& line) {
  if (state_.Form())
    ProgramLog(*state_.Form(), QString(),
               QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + line);
}

void TProgramWindows::ShowVersion() { state_.ShowVersionInfo(); }

void TProgramWindows::ShowLog(const QString& logFile, bool modal, bool allowEdit) {
  viewer_.CloseShown();
  ShowLogViewer(viewer_, logFile, modal, allowEdit);
}

// False without a form or its prompter. The callback fetches the form again instead of using the
// pointer above, so a form that has gone meanwhile reads as not saved.
bool TProgramWindows::TimeSchedule(QPoint pos) {
  TBackupForm* form = state_.Form();
  return form && form->Prompts && sbAutoClick(state_, *form->Prompts, form->ActTaskName, pos, [this] {
           return state_.Form() && state_.Form()->EditStatus == esSaved;
         });
}
