// The start's session as the desktop program sees it: every part while the
// start runs, none once the start has ended.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>

#include "app/auto_runs.h"
#include "app/single_instance.h"
#include "app/tool_tasks.h"
#include "app/vaultkeep_app.h"
#include "backup/backup_form.h"
#include "desktop/main_state.h"
#include "program/program_ini.h"
#include "run/run_result.h"
#include "support/core_app.h"
#include "support/env_guard.h"
#include "support/null_task_editor.h"
#include "support/temp_dir.h"

namespace {

// What the desktop program reaches of the start, at the moment a run of the
// start reports its exit code.
class TWatchedState : public TMainState {
 public:
  // Looks at the session before passing the code on, while the run is still being reported. Each
  // report overwrites the result, so the last one counts.
  void SetExitCode(int code, int taskNr) override {
    runsSeen = Auto() && EndState() && Form() && Auto()->Prompts == Form()->Prompts;
    TMainState::SetExitCode(code, taskNr);
  }
  bool runsSeen = false;
};

// The session is sampled at three moments: Prepare finds only the INI and the command line values,
// Dispatching also the form, prompts, tools and editor, and the exit code report the run's own
// parts as well. After RunVaultkeep returns, all of them must be gone.
TEST(StartSession, TheDesktopProgramSeesEveryPartOfTheSessionOnlyWhileTheStartRuns) {
  EnsureCoreApplication();
  TTempDir home;
  // Home and configuration folder point into the temporary directory, which keeps the start away
  // from the user's own files.
  TEnvGuard env;
  env.set("HOME", home.path().toUtf8());
  env.set("XDG_CONFIG_HOME", home.file("cfg").toUtf8());
  TWatchedState state;
  TSingleInstance instance;
  const TInstanceCheck check;
  TRunViews views;
  views.Main = &state;
  views.Instance = &instance;
  views.Check = &check;
  TaskEditor* made = nullptr;
  // The caller takes ownership of the editor; the raw pointer is kept only to compare identities
  // while the start is alive.
  views.Editor = [&made](TBackupForm&) {
    auto editor = std::make_unique<TNullTaskEditor>();
    made = editor.get();
    return editor;
  };
  bool prepared = false, dispatched = false;
  views.Prepare = [&](const QString& iniName, const TCmdValues&) {
    // Slot numbers count from 1 but the array from 0, so AutoTask(1) must be element 0. The quiet,
    // slow and disable switches must already show here, before a form exists.
    prepared = state.Ini() && state.Ini()->IniName() == iniName && state.AutoTask(1) == &state.Ini()->AutoTasks[0] &&
               !state.Form() && !state.Auto() && !state.EndState() && state.InterActiveMode() == iaQuiet &&
               state.BuThPr() == tpLowest && state.NoAutoMenu();
  };
  views.Dispatching = [&](const TCmdValues&) {
    // Testing made itself matters: without it, two null pointers would pass as the same editor.
    dispatched = state.Ini() && state.Form() && state.Prompts() == state.Form()->Prompts && state.Tools() &&
                 state.Editor() == made && made && state.Form()->Editor == made && !state.Auto() && !state.EndState();
  };
  // The task file is never created, so the run ends with ecTaskNotFound. It still reports that
  // code through SetExitCode, which is what sets runsSeen.
  EXPECT_EQ(RunVaultkeep({QStringLiteral("vaultkeep"), QStringLiteral("-force"), QStringLiteral("-prompt:quiet"),
                          QStringLiteral("-speed:slow"), QStringLiteral("-disable"), home.file("missing.buj")},
                         views),
            ecTaskNotFound);
  EXPECT_TRUE(prepared);
  EXPECT_TRUE(dispatched);
  EXPECT_TRUE(state.runsSeen);
  // The windows outlive the start: nothing of it is left to reach.
  EXPECT_EQ(state.Start(), nullptr);
  EXPECT_EQ(state.Ini(), nullptr);
  EXPECT_EQ(state.AutoTask(1), nullptr);
  EXPECT_EQ(state.Form(), nullptr);
  EXPECT_EQ(state.Prompts(), nullptr);
  EXPECT_EQ(state.Tools(), nullptr);
  EXPECT_EQ(state.Editor(), nullptr);
  EXPECT_EQ(state.Auto(), nullptr);
  EXPECT_EQ(state.EndState(), nullptr);
  // Without a start, these fall back to defaults instead of keeping what -prompt:quiet and
  // -disable had set.
  EXPECT_EQ(state.InterActiveMode(), iaNone);
  EXPECT_FALSE(state.NoAutoMenu());
}

}  // namespace
