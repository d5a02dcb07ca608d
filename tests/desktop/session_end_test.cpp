// A refused session end on a fake job: the log-off slots run once no run is
// in progress, task files handed over meanwhile are dropped, and the session
// may end after them.
#include "desktop/session_end.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include "app/after_action.h"
#include "app/auto_runs.h"
#include "desktop/main_state.h"
#include "desktop/test_start.h"
#include "program/program_ini.h"
#include "program/vk_settings.h"
#include "run/run_context.h"
#include "support/core_app.h"
#include "support/temp_dir.h"

namespace {

TEST(SessionEnd, TheLogoffSlotsRunOnceAndThenTheSessionMayEnd) {
  EnsureCoreApplication();
  TTempDir dir;
  TVkSettings settings;
  TProgramIni ini(settings);
  ini.LoadFromIni(dir.file("vk.ini"), {});
  TMainState main;
  TTestStart startParts{main};
  startParts.ini = &ini;
  main.Resident = true;
  TAfterActionState end;
  end.CmdAllowAction = false;  // "-noaction" does not stop the log-off of a refused session end
  startParts.endState = &end;
  TBuStatus status = bsOK;
  QStringList ran;
  TRunContext ctx(settings);
  ctx.Main = &main;
  TAutoRuns runs(ini, status, ctx, [&](int nr, TInteraction, TThreadPriority, const QString&) {
    ran << QString::number(nr);
    main.OpenForwardedTask(true, dir.file("handed.buj"));
    EXPECT_TRUE(main.OpenTaskName().isEmpty()) << "a task handed over during the log-off backups is dropped";
    return brOK;
  });
  startParts.autoRuns = &runs;
  ini.AutoTasks[0] = TAutoTask(dir.file("a.buj"));
  ini.AutoTasks[0].BuProcess = asLogoff;
  ini.LogOffActive = true;
  TSessionEnd session(main);

  QString reason;
  {
    const TRunInProgress running(&main);  // a run goes on: the slots wait for its end
    EXPECT_FALSE(session.QueryEnd(reason));
    EXPECT_EQ(reason, "is interrupting logoff process to perform backups!\n"
                      "The logoff will be continued automatically afterwards!");
    EXPECT_FALSE(session.QueryEnd(reason));  // asked again meanwhile
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty());
  }
  QElapsedTimer clock;
  clock.start();
  while (!main.EndRequested() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(main.EndRequested());
  EXPECT_EQ(ran, QStringList{"1"});
  EXPECT_TRUE(end.DownTask);
  EXPECT_EQ(end.LogOffMode, dmLogOff);
  EXPECT_TRUE(EndActionAllowed(end, 4));
  EXPECT_TRUE(session.QueryEnd(reason));
  startParts.autoRuns = nullptr;
  startParts.endState = nullptr;
}

}  // namespace
