/*
 * Runs a tool task from its file and reports the outcome. RunToolStart checks and loads the file
 * through the driver, opens the log with the task's own settings, lets the driver run and then
 * closes up. Everything that goes wrong on the way ends in one message text, and a message that is
 * not empty makes the result an error, sets the run summary and leads to the log lines and mail of
 * ReportFailure.
 */
#include "tools/tool_start.h"

#include <exception>

#include "engine/core/prompter.h"
#include "foundation/date_time.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/power_actions.h"
#include "program/program_values.h"
#include "run/log_names.h"
#include "run/main_services.h"
#include "run/report_mail.h"
#include "run/root_trust.h"
#include "run/run_context.h"
#include "tools/tool_task.h"

namespace {

// A message as one log or mail line.
QString OneLine(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")); }

QString ExceptionText(const std::exception& e) {
  return QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) + QLatin1Char(')');
}

// The log lines and the failure mail of a run that did not start or failed.
void ReportFailure(TTaskKind kind, const TToolTask& task, TRunContext& ctx, const QString& taskFile,
                   const QString& message, TInteraction interaction) {
  const TToolKindInfo& info = ToolKindInfo(kind);
  const QString taskText = Tr(TaskKindInfo(kind).Caption) + QStringLiteral(": ") + ExtractFileName(taskFile);
  const QString line = QStringLiteral("  *** ") + OneLine(message);
  const TDateTime start = Now();
  ctx.Log.BeginLog(start, taskText);
  ctx.Log.WriteToLog(1, line);
  TReportMail mail(ctx.Log, ctx.Prefs);
  mail.Run = &ctx;
  mail.Prompts = ctx.Prompts;
  mail.InitMail(task.MailMode, start, Tr(info.LogCaption), taskText);
  // RunToolStart calls this outside its own try block. An exception from the mail must therefore
  // end here as a log line, or closing the log and the driver's Finish would be skipped.
  try {
    mail.SendMail(task.MailMode, task.MailData, start, Now(), taskFile, Tr(info.MailSubject), line,
                  QStringLiteral("  ") + Tr("Status: ") + OneLine(message), true, interaction);
  } catch (const std::exception& e) {
    ctx.Log.WriteToLog(1, QStringLiteral("  *** ") + Tr("Sending mail") + ExceptionText(e));
  }
}

}  // namespace

bool TToolStartDriver::Load(const QString& taskFile) { return Task().LoadTaskFile(taskFile); }

void OpenToolLog(TTaskKind kind, const TToolTask& task, TRunContext& ctx, const QString& taskFile,
                 Prompter* prompts) {
  // The log is collected for the mail only when the task sends mail and that mail is to carry a
  // log.
  const bool mailLog = task.MailMode != mmNone && task.MailData.LogMode != mmNone;
  QString logName;
  ResolveTaskLogName(task.TaskLogName, taskFile, logName);
  ctx.Log.CheckLogError(ctx.Log.OpenLogFile(task.ProtMode, logName, mailLog), prompts);
  ctx.Log.InitLog(Tr(ToolKindInfo(kind).LogCaption));
}

TBuResult RunToolStart(TTaskKind kind, TToolStartDriver& driver, TRunContext& ctx, const QString& taskFile,
                       TInteraction interaction) {
  const TToolKindInfo& info = ToolKindInfo(kind);
  const bool quiet = IsQuietMode(interaction);
  const bool prompt = interaction == iaPrompt;
  TToolTask& task = driver.Task();
  if (quiet && ctx.Main) ctx.Main->StartIconAnimate(QChar(TaskKindInfo(kind).RunIcon));
  // The context may still hold the outcome of an earlier run, so the exit code and both texts
  // start afresh.
  ctx.SetExitCode(ecSuccess);
  ctx.RunSummary.clear();
  ctx.MailFailure.clear();
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), Tr(info.LogCaption) + QStringLiteral(": ") + ExtractFileName(taskFile));

  TBuResult result = brError;
  QString message;
  // Another user's task would run as root what that user chose.
  message = UntrustedFileReason(taskFile, Tr("Task file"));
  // The order matters: if the check above gave a reason, the "||" stops there and the file is
  // never loaded.
  const bool refused = !message.isEmpty() || !driver.Load(taskFile);
  if (refused) {
    if (message.isEmpty()) message = task.SaveError;
    ctx.SetExitCode(ecTaskNotFound);
  }
  // Comes after loading because the log's name, mode and mail settings belong to the task. It is
  // also done for a refused file, since ReportFailure needs a log to write to.
  OpenToolLog(kind, task, ctx, taskFile, quiet ? nullptr : ctx.Prompts);
  if (message.isEmpty()) {
    try {
      // The driver can report failure through Message as well as by its result; the text wins, and
      // brError is set below.
      result = driver.Run(ctx, prompt, quiet, message);
    } catch (const std::exception& e) {
      message = Tr("Unexpected error") + ExceptionText(e);
      ctx.SetExitCode(ecErrors);
    }
  }
  if (quiet && ctx.Main) ctx.Main->StopIconAnimate(false);
  if (!message.isEmpty()) {
    result = brError;
    ctx.RunSummary = QStringList{OneLine(message)};
    // A task file that is there but refused is said as a missing one is:
    // unless quiet or started by another program, also when nobody is asked.
    if (refused && !quiet && StartApp == 0 && ctx.Prompts)
      ctx.Prompts->ShowError(message, interaction == iaPrompt || interaction == iaErrorPrompt ? 0 : ctx.AutoWaitTime);
    else if (prompt && ctx.Prompts)
      ctx.Prompts->ShowError(message, 0);
    // Has to precede CloseLog, as it still writes to the log.
    ReportFailure(kind, task, ctx, taskFile, message, interaction);
  }
  ctx.CloseLog(result == brError);
  if (ctx.Main) ctx.Main->UpdateLogView();
  // Reached after refused, failed and completed runs alike, so a driver must cope with Finish when
  // Run was never called.
  driver.Finish();
  return result;
}
