#pragma once
// The four pages of the main window without widgets: their order in the
// page control, their titles and help topics, and the scaling of 96-dpi
// pixel sizes to the monitor that shows the window.
#include <QString>

#include "task/task_kinds.h"

// The pages in the order of "pcMain".
enum TMainPage { mpBackup = 0, mpAutoBackup = 1, mpScheduler = 2, mpTools = 3 };

struct TPageTitle {
  QString Title;        // shown in the title panel
  QString HelpCaption;  // caption of the context-help menu item
  int HelpTopic = 0;    // its topic code
};

// Title and help topic of a page; for the tools page those of its sub-page,
// one per tool kind at the kind's index of "pcTools".
TPageTitle MainPageTitle(TMainPage page, TTaskKind tools = tkRestore);
// The help page of a topic code: 1 "vk-auto.html", 2 "vk-sched.html",
// 3..5 the restore, verify and clean-up parts of "vk-panel.html", any other
// "vk-panel.html".
QString HelpTopicPage(int code);

// Value (96 dpi) on a monitor of MonitorDpi, rounded.
int ScaleToMonitorDpi(int value, int monitorDpi);
// Value from a form scaled for FormDpi to a monitor of MonitorDpi, rounded.
int ScaleFromFormDpi(int value, int monitorDpi, int formDpi);
