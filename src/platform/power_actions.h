#pragma once
// Log-off, power-off, restart, suspend and shutdown inhibitors through
// systemd-logind (polkit decides who may). Called from the interface thread;
// without a system bus every action fails and GetPowerErrorText says why.
#include <QString>
#include <functional>
#include <memory>

// Flags of ExitWindowsConfirmed.
enum : unsigned {
  EWX_LOGOFF = 0,
  EWX_SHUTDOWN = 0x1,
  EWX_REBOOT = 0x2,
  EWX_FORCE = 0x4,
  EWX_POWEROFF = 0x8,
  EWX_FORCEIFHUNG = 0x10,
};

// Asks the user to confirm a power action (Yes = true); the caller builds it
// from its prompter.
using TPowerConfirmation = std::function<bool(const QString& text)>;

// Nothing to enable on Linux: logind checks each call. Always true.
bool EnableShutdownPrivilege();
// Log-off (the caller's session), power-off or restart after an optional
// confirmation through Confirm (skipped for an empty text; without Confirm a
// requested confirmation counts as No). Reason has no Linux counterpart.
bool ExitWindowsConfirmed(const QString& confirmText, unsigned flags, unsigned reason,
                          const TPowerConfirmation& confirm = {});
bool ShutdownConfirmed(const QString& confirmText, bool reboot, unsigned reason,
                       const TPowerConfirmation& confirm = {});
// Locks the caller's session (its screen locker takes over).
bool LockWorkStation();
// Suspend or hibernate; true only when logind accepted the request.
bool SuspendSystem(bool hibernate);
bool SetSuspendStateDyn(bool hibernate, bool forceCritical, bool disableWakeEvent);

struct TPowerCapabilities {
  bool CanSuspend = false;
  bool CanHibernate = false;
};
bool GetPwrCapabilitiesDyn(TPowerCapabilities& caps);

// Holds a logind inhibitor lock ("shutdown", "sleep", "idle", joined by ":")
// until Release or destruction.
class TPowerInhibitor {
 public:
  TPowerInhibitor();
  ~TPowerInhibitor();
  TPowerInhibitor(const TPowerInhibitor&) = delete;
  TPowerInhibitor& operator=(const TPowerInhibitor&) = delete;
  // Mode "block" or "delay". Replaces a lock already held.
  bool Acquire(const QString& what, const QString& why, const QString& mode = QStringLiteral("block"));
  void Release();
  bool IsHeld() const;

 private:
  struct TLock;
  std::unique_ptr<TLock> lock_;
};

// Blocks shutdown with a reason while Window (any key the caller chooses) runs work.
bool SetShutdownBlockReason(quintptr window, const QString& reason);
bool ClearShutdownBlockReason(quintptr window);

QString GetPowerErrorText();
