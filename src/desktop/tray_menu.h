#pragma once
// The rules of the notification icon's menu without widgets: the items of
// "Start backups", what a chosen item runs, the three icon styles, and where
// the schedule overview of a left click goes. The desktop program builds the
// menu (src/desktop/ui/notify_menu.h).
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

class TAutoTask;

// One item of "Start backups": Tag 0 runs every slot, 1 to 16 one slot.
struct TTaskMenuItem {
  QString Caption;
  QString Name;  // object name: "itmAll", "itmAuto" + slot number
  int Tag = 0;
};

// All "By request", then "%x - name" per slot with a task, in slot order (the
// slot number in hexadecimal). Empty when no slot has a task: the submenu is
// disabled then.
std::vector<TTaskMenuItem> BuildTaskMenu(const std::vector<TAutoTask>& autoTasks);

// What an item of Tag runs: "#0" and "all" for 0, "#n" and the slot's task
// name for a slot with a task; false for any other tag.
bool TaskMenuArgument(int tag, const std::vector<TAutoTask>& autoTasks, QString& argument, QString& name);

// The icon styles of the menu, in menu order; OldIcon is the value of
// [Config] OldIcon of the program INI.
struct TIconStyleItem {
  const char* Name;     // object name of the menu item
  const char* Caption;  // untranslated
  const char* Resource;
  int OldIcon;
};
extern const std::array<TIconStyleItem, 3> IconStyleItems;
// The notification icon of the style OldIcon ("BIC" for an unknown value).
QString IconOfStyle(int oldIcon);

// The top-left corner of the schedule overview of Size on the monitor with
// Bounds and WorkArea: 50 pixels in from the work area's corner at the
// panel's edge (the side where the work area is smaller than the monitor):
// the bottom-left corner for a panel at the left, the top-right for one at
// the top, else the bottom-right.
QPoint ScheduleOverviewPos(const QRect& bounds, const QRect& workArea, QSize size);
