// The start's session as the desktop program sees it: its parts while the
// start runs, none once the start has ended.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/single_instance.h"
#include "app/vaultkeep_app.h"
#include "desktop/main_state.h"
#include "run/run_result.h"
#include "support/core_app.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

TEST(StartSession, TheDesktopProgramSeesTheSessionsPartsOnlyWhileTheStartRuns) {
  EnsureCoreApplication();
  TTempDir home;
  TEnvGuard env;
  env.set("HOME", home.path().toUtf8());
  env.set("XDG_CONFIG_HOME", home.file("cfg").toUtf8());
  TMainState state;
  TSingleInstance instance;
  const TInstanceCheck check;
  TRunViews views;
  views.Main = &state;
  views.Instance = &instance;
  views.Check = &check;
  bool prepared = false, dispatched = false;
  views.Prepare = [&](const QString&, const TCmdValues&) { prepared = state.Ini && state.AutoTasks; };
  views.Dispatching = [&](const TCmdValues&) {
    dispatched = state.Ini && state.AutoTasks && state.Form && state.Prompts && state.Tools;
  };
  EXPECT_EQ(RunVaultkeep({QStringLiteral("vaultkeep"), QStringLiteral("-force"), QStringLiteral("-prompt:quiet"),
                          home.file("missing.buj")},
                         views),
            ecTaskNotFound);
  EXPECT_TRUE(prepared);
  EXPECT_TRUE(dispatched);
  // The windows outlive the start: nothing of it is left to reach.
  EXPECT_EQ(state.Ini, nullptr);
  EXPECT_EQ(state.AutoTasks, nullptr);
  EXPECT_EQ(state.Form, nullptr);
  EXPECT_EQ(state.Prompts, nullptr);
  EXPECT_EQ(state.Tools, nullptr);
  EXPECT_EQ(state.Editor, nullptr);
}

}  // namespace
