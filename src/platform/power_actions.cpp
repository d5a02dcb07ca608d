#include "platform/power_actions.h"

#include <QDBusUnixFileDescriptor>
#include <QHash>
#include <mutex>

#include "platform/logind.h"

namespace {

std::mutex g_mutex;
QHash<quintptr, std::shared_ptr<TPowerInhibitor>> g_blockers;  // guarded by g_mutex

bool Confirmed(const QString& text, const TPowerConfirmation& confirm) {
  return text.isEmpty() || (confirm && confirm(text));
}

// The caller's session: the one systemd gave the process, else logind's choice.
QString OwnSessionId() {
  QString id = qEnvironmentVariable("XDG_SESSION_ID");
  return id.isEmpty() ? QStringLiteral("auto") : id;
}

// Interactive false: an unattended run must not wait for a password dialog.
bool PowerCall(const char* method) { return CallLogindManager(QLatin1String(method), {false}); }

}  // namespace

bool EnableShutdownPrivilege() { return true; }

bool ExitWindowsConfirmed(const QString& confirmText, unsigned flags, unsigned reason,
                          const TPowerConfirmation& confirm) {
  if (!Confirmed(confirmText, confirm) || !EnableShutdownPrivilege()) return false;
  if (flags & EWX_REBOOT) return PowerCall("Reboot");
  if (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) return PowerCall("PowerOff");
  return CallLogindManager(QStringLiteral("TerminateSession"), {OwnSessionId()});
}

bool ShutdownConfirmed(const QString& confirmText, bool reboot, unsigned reason,
                       const TPowerConfirmation& confirm) {
  if (!Confirmed(confirmText, confirm) || !EnableShutdownPrivilege()) return false;
  return PowerCall(reboot ? "Reboot" : "PowerOff");
}

bool LockWorkStation() { return CallLogindManager(QStringLiteral("LockSession"), {OwnSessionId()}); }

bool SetSuspendStateDyn(bool hibernate, bool forceCritical, bool disableWakeEvent) {
  return PowerCall(hibernate ? "Hibernate" : "Suspend");
}

bool SuspendSystem(bool hibernate) {
  return EnableShutdownPrivilege() && SetSuspendStateDyn(hibernate, false, false);
}

bool GetPwrCapabilitiesDyn(TPowerCapabilities& caps) {
  caps = TPowerCapabilities{};
  QDBusMessage suspend, hibernate;
  if (!CallLogindManager(QStringLiteral("CanSuspend"), {}, &suspend) ||
      !CallLogindManager(QStringLiteral("CanHibernate"), {}, &hibernate))
    return false;
  // "yes", or "challenge" when polkit will ask first; "no" and "na" are not possible.
  auto possible = [](const QDBusMessage& m) {
    QString v = m.arguments().value(0).toString();
    return v == QLatin1String("yes") || v == QLatin1String("challenge");
  };
  caps.CanSuspend = possible(suspend);
  caps.CanHibernate = possible(hibernate);
  return true;
}

struct TPowerInhibitor::TLock {
  QDBusUnixFileDescriptor fd;  // the lock lasts while this descriptor is open
};

TPowerInhibitor::TPowerInhibitor() = default;
TPowerInhibitor::~TPowerInhibitor() = default;

bool TPowerInhibitor::Acquire(const QString& what, const QString& why, const QString& mode) {
  Release();
  QDBusMessage reply;
  if (!CallLogindManager(QStringLiteral("Inhibit"), {what, QStringLiteral("Vaultkeep"), why, mode}, &reply))
    return false;
  auto fd = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
  if (!fd.isValid()) return false;
  lock_ = std::make_unique<TLock>(TLock{fd});
  return true;
}

void TPowerInhibitor::Release() { lock_.reset(); }

bool TPowerInhibitor::IsHeld() const { return lock_ != nullptr; }

bool SetShutdownBlockReason(quintptr window, const QString& reason) {
  auto inhibitor = std::make_shared<TPowerInhibitor>();
  if (!inhibitor->Acquire(QStringLiteral("shutdown"), reason)) return false;
  std::lock_guard lock(g_mutex);
  g_blockers.insert(window, inhibitor);
  return true;
}

bool ClearShutdownBlockReason(quintptr window) {
  std::shared_ptr<TPowerInhibitor> released;
  std::lock_guard lock(g_mutex);
  released = g_blockers.take(window);
  return released != nullptr;
}

QString GetPowerErrorText() { return LastLogindError(); }
