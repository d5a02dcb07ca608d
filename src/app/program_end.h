#pragma once
// The power actions at the end of a start: shut down, power off, restart or
// log off when the program ends, suspend or hibernate at once. Each goes to
// systemd-logind; a failure is shown through ShowError and written to the
// event log. Main thread.
#include <QString>
#include <functional>

#include "app/command_line.h"
#include "program/vk_settings.h"

using TShowPowerError = std::function<void(const QString& text)>;

// Carries out Mode. An idle shutdown happens only while no interactive
// session has programs running. True when logind took the request.
bool ShutdownSystem(TDownMode mode, const TShowPowerError& showError);
// Standby or hibernation by Mode; nothing for smNone. True when logind took it.
bool SuspendComputer(TSuspendMode mode, const TShowPowerError& showError);
