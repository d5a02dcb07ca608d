#pragma once
// The questions of a start on a new configuration: the first-start question
// (default preferences, import of an exported archive, or the preferences
// dialog) and the icon-style question. Neither is asked by a start that runs
// a task: a scheduled or automatic run must not wait at a window. Main thread.
#include "app/command_line.h"
#include "program/vk_settings.h"

// The start runs a task file or tool task.
bool StartRunsTask(const TCmdValues& cmd);
// The program INI did not exist and was not named on the command line, and
// the start runs no task and may ask.
bool FirstStartQuestionDue(bool iniExisted, TIniLoc loc, const TCmdValues& cmd);
// The start runs no task, may ask, and the configuration file names no icon
// style (IconStyleSource 0).
bool IconStyleQuestionDue(const TCmdValues& cmd, int iconStyleSource);
