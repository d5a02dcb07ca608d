#pragma once
// The windows of all applications, front to back, where the window system
// lists them: X11 with a window manager that keeps _NET_CLIENT_LIST_STACKING.
// libxcb is loaded when first needed; without it, without $DISPLAY, or under
// Wayland (which offers no such list) the functions report nothing.
// Called from the interface thread.
#include <QList>
#include <QString>

struct TAppWindow {
  QString Title;    // at most 1024 characters
  quintptr Handle;  // the X window id
};

// Shown or minimized, not owned by another window (transient), and neither a
// tool window nor excluded from the taskbar.
bool IsAppWindow(quintptr window);
// Application windows with a title, front to back; false when there is no list.
bool GetAppWindowList(QList<TAppWindow>& list);
// The first and second entries of that list; 0 unless it has at least two.
quintptr GetTopAppWindow();
quintptr GetNextAppWindow();
