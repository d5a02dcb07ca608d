#include "app/start_session.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "app/desktop_program.h"
#include "app/start_modes.h"
#include "app/tool_pane.h"
#include "app/vaultkeep_app.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/program_identity.h"
#include "program/printer_settings.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/root_trust.h"
#include "task/task_kinds.h"

namespace {

int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

TStartSession::TStartSession(TCmdValues cmd, const QString& appData, const TRunViews& views)
    : views_(views),
      desktop_(views.Main),
      cmd_(std::move(cmd)),
      ini_(VkSettings),
      iniName_(InitProgramValues(cmd_, appData, ini_, views.IniStart)),
      progress_(VkSettings.LogSettings) {
  if (desktop_) desktop_->SetStart(this);
  headlessMain_.AutoTasks = &ini_.AutoTasks;
  // Before the start's questions, so that a signal ends them as it ends the windows.
  host_.OnSignal = views.OnSignal;
  RunHost::setCurrent(&host_);
  if (views.Prepare) views.Prepare(iniName_, cmd_);
}

TStartSession::~TStartSession() {
  // The windows outlive the session: they must not reach a part once it is gone.
  if (desktop_) desktop_->SetStart(nullptr);
  host_.SetControl(nullptr);
  // The editor and the tool task files go before the form they show, all
  // while the run host still answers.
  tools_.reset();
  editor_.reset();
  form_.reset();
  RunHost::setCurrent(nullptr);
}

void TStartSession::BuildForm() {
  TBackupForm& form = form_.emplace(VkSettings);
  host_.SetControl(&form.Copy);
  windows_ = views_.Progress && cmd_.InterActiveMode != iaQuiet;
  // Without windows a terminal is still asked for a backup's password, never in a quiet start.
  Prompter& prompter = !IsQuietMode(cmd_.InterActiveMode) && TTerminalPrompter::Usable()
                           ? static_cast<Prompter&>(terminalPrompter_)
                           : headlessPrompter_;
  form.Prompts = windows_ && views_.Prompts ? views_.Prompts : &prompter;
  form.ProgressWindow = windows_ ? views_.Progress : &progress_;
  form.StatusWindow = windows_ ? views_.Status : nullptr;
  THeadlessMainServices& main = desktop_ ? *desktop_ : headlessMain_;
  form.Main = &main;
  form.Copy.Progress = form.ProgressWindow;
  if (windows_ && views_.ErrorList) form.Log.SetViews(views_.ErrorList);
  if (views_.PrintLog) {
    form.Log.PrintLog = [this](const QString& fileName) {
      TPrinterSettings settings;
      InitPrinterSettings(settings);
      LoadPrinterSettings(iniName_, QStringLiteral("Printer"), settings);
      views_.PrintLog(fileName, settings);
    };
  }
  // The command line's values for every run of this start.
  SetTrustOtherUsers(cmd_.TrustOthers);
  form.Log.CmdProtMode = cmd_.Pm < 0 ? -1 : ClampToInt(cmd_.Pm);
  form.CmdZip = cmd_.AltZip.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) ? cmd_.AltZip.chopped(4)
                                                                                  : cmd_.AltZip;
  form.CmdTmPeriod = cmd_.tp;
  if (windows_ && views_.Prompts) form.AskTimeSlot = TimeSlotQuestion(*views_.Prompts);
  if (!cmd_.SubDir.isEmpty()) form.BuDir = cmd_.SubDir;
  form.ReplSourceDir = cmd_.SDir;
  form.CmdAltUser = {cmd_.User, cmd_.Pwd};
  if (cmd_.BuM > 0) form.SpecMode = cmd_.BuM;
  form.AutoWaitTime = VkSettings.ViewSettings.AutoWaitTime;
  if (cmd_.Wt >= 0) form.AutoWaitTime = ClampToInt(cmd_.Wt);
  form.SizeProgress = VkSettings.ViewSettings.SizeProgress;
}

void TStartSession::BuildEditorAndTools() {
  TBackupForm& form = *form_;
  editor_ = views_.Editor ? views_.Editor(form) : nullptr;
  if (editor_) {
    editor_->LoadSettings(iniName_);
    if (cmd_.ResetForm) {
      editor_->SetDefaultPos();
      editor_->SetDefaultSize();
    }
    form.Editor = editor_.get();
  }
  TToolTasks& tools = tools_.emplace(form, iniName_);
  for (TTaskKind kind : kToolKinds)
    ExpandTaskPath(ToolList(ini_, kind).LastFile, TaskFileExt(kind), tools.Current[kind]);
  if (views_.Tools) views_.Tools(tools);
}

int TStartSession::Run(bool runSelf) {
  BuildForm();
  BuildEditorAndTools();
  TStartContext start;
  start.Cmd = &cmd_;
  start.Form = &*form_;
  start.Host = &host_;
  start.Ini = &ini_;
  start.IniName = iniName_;
  start.CmdLogDir = CmdDir(cmd_.LDir, TaskFolder);
  start.RunSelf = runSelf;
  start.Windows = windows_;
  start.PrintSummary = !windows_;
  start.Main = desktop_;
  start.Parts = this;
  start.Tools = &*tools_;
  start.StartDialog = views_.StartDialog;
  if (views_.Dispatching) views_.Dispatching(cmd_);
  const int exitCode = DispatchStart(start);
  // The tool windows keep their settings until the program ends.
  tools_->SaveSettings();
  return exitCode;
}
