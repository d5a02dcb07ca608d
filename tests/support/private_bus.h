#pragma once
// A private dbus-daemon with fake services on it, all ended with the object.
#include <sys/types.h>

#include <QList>
#include <QString>
#include <QStringList>

#include "support/temp_dir.h"

class TPrivateBus {
 public:
  TPrivateBus();  // starts the daemon; on failure Address() is empty and Error() says why
  ~TPrivateBus();
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;

  const QString& Address() const { return address_; }
  const QString& Error() const { return error_; }
  // Runs Debian's python3 (which has python3-dbus) with Script and Args and
  // waits up to 10 s for ReadyFile to appear.
  bool StartPythonService(const QString& script, const QStringList& args, const QString& readyFile);
  // Starts fake_portal.py answering the desktop's colour scheme Scheme
  // ("0" none, "1" dark, "2" light).
  bool StartFakePortal(const QString& scheme);
  // Starts fake_tray.py: the notification server, and with Watcher the
  // notification area's watcher. Returns the folder of its records
  // ("items", "icons", "notify"); empty on failure.
  QString StartFakeTray(bool watcher);
  // Starts fake_gnome_session.py, the GNOME session manager. Returns the
  // folder of its record ("log"); empty on failure.
  QString StartFakeGnomeSession();
  // Starts fake_wm.py, a window manager that frames the windows of the X
  // display Display. Returns the folder of its record ("frames"); empty on
  // failure.
  QString StartFakeWindowManager(const QString& display);

 private:
  pid_t Spawn(const QStringList& argv, bool quiet = false);  // Quiet: standard error to /dev/null
  TTempDir dir_;
  QString address_;
  QString error_;
  QList<pid_t> children_;
};
