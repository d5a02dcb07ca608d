#pragma once
// What calls "vaultkeep-sched tick" every minute: a systemd user timer, a
// marked block in the user's crontab, or nothing (the program's own schedule
// timer ticks while it runs). The logon event comes from an XDG autostart
// entry. Installed with the first task of the store and removed with the
// last, by the service. Every function returns a Windows code (0 = success).
#include <QByteArray>
#include <QString>
#include <cstdint>

enum class TWaker { None, Systemd, Cron };

// VK_SCHED_BACKEND ("systemd", "cron", "none") or, without it, the first
// available: a running user manager, then a crontab program with a cron
// daemon running (a process of ProcDir named so), else none.
TWaker ChooseWaker(const QString& procDir = QStringLiteral("/proc"));
// Whether a cron daemon runs: a process of ProcDir whose name is one of the
// cron daemons'.
bool CronDaemonRuns(const QString& procDir = QStringLiteral("/proc"));

// The files and lines the wakers consist of, for the scheduler program Program.
// Empty when Program cannot be written there (control characters; for
// systemd also quotes and backslashes).
QByteArray SystemdTimerUnit();
QByteArray SystemdServiceUnit(const QString& program);
QByteArray CronBlock(const QString& program);
// A crontab with our block in place of any earlier one, or without it; other
// lines stay as they are.
QByteArray CrontabWithBlock(const QByteArray& crontab, const QByteArray& block);
QByteArray CrontabWithoutBlock(const QByteArray& crontab);

// The autostart entry of the logon event.
QString LogonAutostartFile();

// Installs or removes the waker of Kind and the logon entry for Program.
int InstallWaker(TWaker kind, const QString& program);
int RemoveWaker(TWaker kind);
// Removes the logon entry and every waker found installed: the one chosen
// with the first task may not be the one ChooseWaker gives now (a cron
// daemon stopped, a user manager gone). With VK_SCHED_BACKEND set, only
// the waker it names.
int RemoveInstalledWakers();

// The program's own tick while it runs, for when no waker calls the
// scheduler: starts "vaultkeep-sched tick" detached, once a minute at most.
class TFallbackTicker {
 public:
  // NowMs: epoch milliseconds. Whether a tick was started.
  bool Tick(int64_t nowMs);

 private:
  int64_t lastMinute_ = -1;
};
