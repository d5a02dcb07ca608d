#pragma once
// The entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart,
// named after the program file) that starts the program at log-in with
// "/auto": wanted while automatic backups are active or the program keeps
// running in the background ("/auto /stay" then, when no slot is active).
// It never asks for root: automatic tasks that use a snapshot need the
// program started as root by other means. Main thread.
#include <QString>

// Writes the entry when it is missing, unreadable, or starts another program
// file, other arguments or through pkexec; deletes it when it is not wanted
// (a missing file is no error). Failures are not reported: the next call
// tries again. Nothing without an autostart folder.
void UpdateAutostartLink(bool autoActive, bool keepRunning);
// The entry's path; empty when the autostart folder is unknown.
QString AutostartLinkFile();
