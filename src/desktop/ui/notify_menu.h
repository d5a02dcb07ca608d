#pragma once
// The notification icon's menu: the title item, "Start backups" with the
// slots, the tool windows' new tasks, standby, shutdown and log-off with and
// without the log-off backups, logs, help and version, the icon style, and
// resetting and ending the program. Desktops with a StatusNotifierWatcher
// read it over D-Bus, so it holds only labels, icons and check marks.
// Interface thread only.
#include <QMenu>

#include "widgets/svg_icons.h"

class QActionGroup;
class TMainState;

class TNotifyMenu : public QMenu {
 public:
  explicit TNotifyMenu(TMainState& state);
  // "Start backups" anew from the slots; disabled when none has a task.
  void RebuildTaskMenu();
  // The icon-style items show the state's style.
  void CheckIconStyle();

 private:
  void AddTitle();
  void AddRunMenus();
  void AddSystemMenus();
  void AddShowMenu();
  void AddIconStyleMenu();
  void AddProgramItems();
  void FillUtilities();
  void StartTask(int tag);

  TMainState& state_;
  TSVGIconItems icons_;
  QMenu* itStartBackup;
  QMenu* utils_;
  QActionGroup* iconStyles_;
};

// Shows the program's version and rights notice as an information message.
void ShowVersionMessage();
