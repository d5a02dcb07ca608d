#pragma once
// A backup job run in the test's own process, as the headless program runs it.
#include <QString>

#include "backup/backup_form.h"
#include "engine/core/progress_view.h"
#include "engine/core/prompter.h"
#include "program/program_values.h"
#include "run/main_services.h"

// Runs Task quietly on Form (as slot Nr when Nr > 0) with Progress and Main
// and no one to answer, its copies at Priority; the exit code.
inline int RunHeadlessJob(TBackupForm& form, ProgressView& progress, MainServices& main, int nr, const QString& task,
                          TThreadPriority priority = tpNormal) {
  THeadlessPrompter prompter({}, nullptr);
  form.Prompts = &prompter;
  form.ProgressWindow = &progress;
  form.Copy.Progress = &progress;
  form.Main = &main;
  form.SetExitCode(0);
  form.DoBackupJob(nr, iaQuiet, priority, task);
  form.Prompts = nullptr;
  return form.ExitCode;
}
